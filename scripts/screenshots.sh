#!/usr/bin/env bash
# Makes the README's pictures: docs/images/cyclic-plot.png, scan-rates.png, fit-plot.png and
# their colour plots colour-fit.png and colour-scan-rates.png with ondrel-sim plot-image= (and
# the example data files in docs/examples), and
# docs/images/main-window.png and import-dialog.png from the desktop program driven through its
# menus by the keyboard under a virtual X server. Run it again after any change that alters what
# they show.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
images=docs/images

scripts/setup.sh
needed=(xvfb x11-utils xdotool imagemagick)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
cmake -S . -B "$build" > "$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target ondrel ondrel-sim
bin=$(realpath "$build/bin")
mkdir -p "$images"

# (a) The Plot window's picture of a cyclic run, from the command line.
(cd "$work" && "$bin/ondrel-sim" scan=cyclic simulate find-peak plot-image=cyclic-plot.png)
cp "$work/cyclic-plot.png" "$images/cyclic-plot.png"
# The README's scan-rate series, and its example of a measured curve.
(cd "$work" && "$bin/ondrel-sim" scan=cyclic overlap=on linestyle=2:squares linestyle=3:points \
  V=0.1 simulate V=1 simulate V=10 simulate plot-image=scan-rates.png)
cp "$work/scan-rates.png" "$images/scan-rates.png"
# The README's ohmic-drop series.
(cd "$work" && "$bin/ondrel-sim" scan=cyclic overlap=on linestyle=2:squares linestyle=3:points \
  ARE=0.07 Cdl=2e-5 Ru=0 simulate Ru=100 simulate Ru=500 simulate plot-image=ohmic-drop.png > /dev/null)
cp "$work/ohmic-drop.png" "$images/ohmic-drop.png"
mkdir -p docs/examples
(cd "$work" && "$bin/ondrel-sim" V=0.1 Noise=1 simulate export=measured.DAT)
cp "$work/measured.DAT" docs/examples/measured.DAT
# The README's fitted scan-rate series: the three measured curves, and the fast one with its fit.
for v in 0.1 1 10; do
  (cd "$work" && "$bin/ondrel-sim" scan=cyclic Eze1=0.05 ks1=0.02 alph1=0.45 Noise=4 V=$v simulate \
    export=rate-$v.DAT > /dev/null)
  cp "$work/rate-$v.DAT" docs/examples/rate-$v.DAT
done
(cd "$work" && "$bin/ondrel-sim" V=10 import=rate-10.DAT ks1=0.1 linestyle=1:squares fit=Eze1,ks1,alph1 \
  plot-image=fit.png > /dev/null)
cp "$work/fit.png" "$images/fit-plot.png"
# The same two in the colour plot: the fit laid over its measurement, and the scan-rate series.
(cd "$work" && "$bin/ondrel-sim" plot-style=colour V=10 import=rate-10.DAT ks1=0.1 linestyle=1:squares \
  fit=Eze1,ks1,alph1 plot-size=800x480 plot-image=colour-fit.png > /dev/null)
cp "$work/colour-fit.png" "$images/colour-fit.png"
(cd "$work" && "$bin/ondrel-sim" plot-style=colour plot-grid=on scan=cyclic overlap=on V=0.1 simulate \
  V=1 simulate V=10 simulate plot-size=800x480 plot-image=colour-scan-rates.png > /dev/null)
cp "$work/colour-scan-rates.png" "$images/colour-scan-rates.png"

# (b) The real window on a virtual screen, driven by keys as a user would.
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x700x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

(cd "$work" && LC_ALL=C exec "$bin/ondrel") > "$work/ondrel.log" 2>&1 &
program=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name '^Ondrel 2.5a for Windows$' 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshots: the main window did not appear" >&2; cat "$work/ondrel.log" >&2; exit 1; }

# There is no window manager: give the keyboard to a window explicitly before typing into it.
keys() { xdotool windowfocus --sync "$1"; shift; for k in "$@"; do xdotool key "$k"; sleep 0.2; done; }

xdotool windowsize --sync "$window" 1024 700
# Parameter > Experimental; the cursor starts in E start. Twelve tabs lead past the twelve
# parameter boxes to the Scan group, Down selects Cyclic, and going back past the boxes and once
# more round reaches OK, which space presses (OK reads the dialog and hides it).
keys "$window" alt+p e
sleep 1
dialog=$(xdotool search --name '^Experimental$' | head -1)
tabs=(); for _ in $(seq 12); do tabs+=(Tab); done
back=(); for _ in $(seq 13); do back+=(shift+Tab); done
keys "$dialog" "${tabs[@]}" Down "${back[@]}" space
sleep 0.5
# Run > Simulate, then Analysis > Find Peak.
keys "$window" alt+r s
sleep 2
keys "$window" alt+a f
sleep 1
# Few colours: an 8-bit palette keeps the picture small without changing it visibly.
import -window root -colors 64 PNG8:"$images/main-window.png"

# (c) File > Import Data on the example potentiostat export: the file dialog takes the path
# typed into its name field, and the import dialog shows the file before reading it.
cp docs/examples/cv-export.txt "$work/cv-export.txt"
keys "$window" alt+f i
sleep 1
xdotool type --delay 20 "$work/cv-export.txt"
xdotool key Return
sleep 1.5
import -window root -colors 64 PNG8:"$images/import-dialog.png"
xdotool key Escape

# Analysis > Fit...: E° of reaction 1 ticked (the first box) and ks of reaction 1 (four tabs on:
# past E°'s start and bounds and the hidden rows of reactions 2 and 3), alt+f fits; the dialog
# after the fit, with its Results table.
keys "$window" alt+a t
sleep 1
fitDialog=$(xdotool search --name '^Fit$' | head -1)
[ -n "$fitDialog" ] || { echo "screenshots: the Fit dialog did not appear" >&2; exit 1; }
keys "$fitDialog" space Tab Tab Tab Tab space alt+f
sleep 4
# The dialog is taller than the virtual screen: the wheel scrolls it down to the Results table.
xdotool mousemove --window "$fitDialog" 300 300
for _ in $(seq 15); do xdotool click 5; sleep 0.05; done
xdotool mousemove 1000 690
sleep 0.5
import -window "$fitDialog" -colors 64 PNG8:"$images/fit-dialog.png"

ls -l "$images"
