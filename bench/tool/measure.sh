#!/usr/bin/env bash
# Measures the pin panel tool (first frame, idle CPU, peak memory, click-to-wire latency)
# side by side with a bare freeglut program, on a private Xvfb server, from an optimised
# build without sanitizers. Usage: bench/tool/measure.sh [build dir] [first-frame runs]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$(realpath -m "${1:-build-bench}")
runs=${2:-7}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPINPANEL_SANITIZE=OFF \
  -DPINPANEL_BUILD_TESTS=OFF -DPINPANEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-6}" --target pinpanel bare_picture_window measure_tool >/dev/null

# The same rendering set-up as the tests: llvmpipe on the calling thread.
export LP_NUM_THREADS=0
export SDL_AUDIODRIVER=dummy
tests/with-display.sh "$build/bench/tool/measure_tool" \
  "$build/tool/pinpanel" "$build/bench/tool/bare_picture_window" "$PWD/data" "$runs"
