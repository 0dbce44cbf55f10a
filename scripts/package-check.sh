#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get, runs the installed programs' checks and
# removes it again: the acceptance check of the package on a fresh Debian 12 machine.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build-package)
# Installs what it needs with apt-get (through sudo when not root). The machine is left without
# the ondrel package, whether the check passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-package}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

step() { printf '\n== %s\n' "$*"; }
fail() { printf 'package-check: FAILED: %s\n' "$*" >&2; exit 1; }

step "packages for building and checking"
scripts/setup.sh
# dpkg-shlibdeps (dpkg-dev) finds the library dependencies; desktop-file-validate and man check
# the installed desktop entry and manual page.
tools=(dpkg-dev desktop-file-utils man-db)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

step "build (Release, without tests and benchmarks) into $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DONDREL_WITH_TESTS=OFF -DONDREL_WITH_BENCH=OFF
cmake --build "$build" -j"$(nproc)"

step "cpack -G DEB"
rm -f "$build"/ondrel_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/ondrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one ondrel_*.deb in $build"
deb=$(realpath "${debs[0]}")

step "dpkg-deb -I $deb"
dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins python3-numpy; do
  grep -q "$lib" <<<"$depends" || fail "Depends does not name $lib: $depends"
done

step "dpkg-deb -c $deb"
contents=$(dpkg-deb -c "$deb")
echo "$contents"
for f in ./usr/bin/ondrel ./usr/bin/ondrel-sim ./usr/share/applications/ondrel.desktop \
         ./usr/share/icons/hicolor/scalable/apps/ondrel.svg ./usr/share/man/man1/ondrel-sim.1; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f"
done
grep -q "/dist-packages/ondrel/__init__.py\$" <<<"$contents" || fail "the package lacks the Python module"

step "apt-get install $deb"
trap 'printf "\n== apt-get remove -y ondrel\n"; $sudo apt-get remove -y ondrel' EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$deb"

step "the installed programs find their libraries"
for program in /usr/bin/ondrel /usr/bin/ondrel-sim; do
  if ldd "$program" | grep 'not found'; then fail "$program lacks libraries"; fi
done

step "/usr/bin/ondrel-sim simulate find-peak"
work=$(mktemp -d)
trap 'rm -rf "$work"; printf "\n== apt-get remove -y ondrel\n"; $sudo apt-get remove -y ondrel' EXIT
/usr/bin/ondrel-sim --version
(cd "$work" && /usr/bin/ondrel-sim simulate find-peak) | tee "$work/out.txt"
grep -q 'Ep =' "$work/out.txt" || fail "ondrel-sim printed no peak"

step "python3 -c 'import ondrel'"
(cd "$work" && /usr/bin/python3 -c "import ondrel; print(ondrel.__file__); print(ondrel.simulate().peaks)") \
  | tee "$work/python.txt"
grep -q '^/usr/lib/python3' "$work/python.txt" || fail "python3 did not import the installed module"

step "desktop-file-validate /usr/share/applications/ondrel.desktop"
desktop-file-validate /usr/share/applications/ondrel.desktop

step "man -l /usr/share/man/man1/ondrel-sim.1"
page=/usr/share/man/man1/ondrel-sim.1
if [ ! -f "$page" ]; then
  # Slim container images tell dpkg to leave out /usr/share/man; read the page from the package.
  echo "$page was not installed (dpkg path-exclude?); reading it from the package instead"
  dpkg-deb -x "$deb" "$work/extract"
  page=$work/extract/usr/share/man/man1/ondrel-sim.1
fi
MANPAGER=cat MANWIDTH=80 man -l "$page" | tee "$work/man.txt"
grep -q 'ondrel-sim' "$work/man.txt" || fail "man -l showed no page"

printf '\npackage-check: OK (%s)\n' "$(basename "$deb")"
