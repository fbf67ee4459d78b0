#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UBSan (benchmarks included, so
# that they keep compiling), and runs every test
# under a private Xvfb display; then checks the installed package and the Debian package
# (scripts/check-package.sh, in build-package/). Extra arguments go to ctest (e.g.
# -R name) and skip the package check; PINPANEL_CHECK_PACKAGE=0 skips it too.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${BUILD_DIR:-build-test}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPINPANEL_SANITIZE=ON -DPINPANEL_BUILD_BENCH=ON >/dev/null
jobs=${BUILD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
cmake --build "$build" -j"$jobs"

export LP_NUM_THREADS=0            # llvmpipe renders on the calling thread: less CPU
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
tests/with-display.sh \
  ctest --test-dir "$build" --output-on-failure -j"${TEST_JOBS:-4}" "$@"

# The package is built without sanitizers, as users build it.
if [ $# -eq 0 ] && [ "${PINPANEL_CHECK_PACKAGE:-1}" != 0 ]; then
  env -u ASAN_OPTIONS -u LSAN_OPTIONS -u UBSAN_OPTIONS BUILD_JOBS="$jobs" \
    bash scripts/check-package.sh "${PACKAGE_BUILD_DIR:-build-package}"
fi
