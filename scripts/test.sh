#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan, and runs every test
# under a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${BUILD_DIR:-build-test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPINPANEL_SANITIZE=ON -DPINPANEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

export LP_NUM_THREADS=0            # llvmpipe renders on the calling thread: less CPU
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
tests/with-display.sh \
  ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-4}" "$@"
