#!/usr/bin/env bash
# Measures the board tester (input change to screen, idle CPU beside the pin panel, memory
# under an analog flood) with a simulated Uno, on a private Xvfb server, from an optimised
# build without sanitizers.
#   bench/tool/measure_tester.sh [build dir] [latency samples] [flood seconds]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$(realpath -m "${1:-build-bench}")
samples=${2:-60}
flood=${3:-30}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPINPANEL_SANITIZE=OFF \
  -DPINPANEL_BUILD_TESTS=OFF -DPINPANEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-6}" --target pinpanel measure_tester >/dev/null

# The same rendering set-up as the tests: llvmpipe on the calling thread.
export LP_NUM_THREADS=0
export SDL_AUDIODRIVER=dummy
tests/with-display.sh "$build/bench/tool/measure_tester" "$build/tool/pinpanel" "$PWD/data" "$samples" "$flood"
