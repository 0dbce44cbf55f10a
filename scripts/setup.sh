#!/usr/bin/env bash
# Installs the Debian packages that building and testing Ondrel needs, when any is missing.
set -euo pipefail

packages=(cmake make g++ pkg-config libgtest-dev googletest libbenchmark-dev qt6-base-dev libgl-dev libeigen3-dev locales valgrind desktop-file-utils libceres-dev nlohmann-json3-dev pybind11-dev python3-dev python3-numpy python3-pytest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
