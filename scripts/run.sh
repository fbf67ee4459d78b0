#!/usr/bin/env bash
# Installs what building and running need, builds the tool and starts it from the folder
# that holds data/. Options after the script's name go to the tool (e.g. --port, --list).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPINPANEL_BUILD_TESTS=OFF -DPINPANEL_BUILD_BENCH=OFF \
  -DPINPANEL_BUILD_EXAMPLES=OFF >/dev/null
jobs=${BUILD_JOBS:-$(nproc)}
cmake --build build -j"$jobs" --target pinpanel
exec ./build/tool/pinpanel "$@"
