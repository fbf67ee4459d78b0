#!/usr/bin/env bash
# Installs what is missing, builds the tool and starts it from the folder that holds data/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPINPANEL_BUILD_TESTS=OFF -DPINPANEL_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target pinpanel
exec ./build/tool/pinpanel
