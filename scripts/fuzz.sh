#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default 600).
# New inputs go to build-fuzz/corpus/<target>; the committed seeds stay in tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
command -v clang++-14 >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -qq clang-14 libclang-rt-14-dev; }
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DONDREL_FUZZ=ON -DONDREL_WITH_QT=OFF \
  -DONDREL_WITH_TESTS=OFF -DONDREL_WITH_BENCH=OFF -DONDREL_WITH_PYTHON=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build-fuzz -j"$(nproc)"
for target in build-fuzz/bin/fuzz_*; do
  name=$(basename "$target"); name=${name#fuzz_}
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "build-fuzz/corpus/$name" "tests/fuzz/corpus/$name" 2>&1 | tail -n 12
done
