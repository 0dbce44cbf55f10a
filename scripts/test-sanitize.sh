#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build-asan -DONDREL_SANITIZE=ON -DONDREL_WITH_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  -DONDREL_WERROR="$werror" > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
cmake --build build-asan -j"$(nproc)"
# Leaks are checked apart (scripts/leak-check.sh): the window system's libraries keep caches for the
# life of the process, which LeakSanitizer would count here.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
