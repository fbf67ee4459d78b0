#!/usr/bin/env bash
# Takes the board tester's README screenshots (docs/tester.png, docs/tester-chooser.png) from
# its end-to-end test, which drives the tester against simulated boards on a private Xvfb
# server and keeps its captures when TESTER_SHOTS names a folder.
# Usage: scripts/tester-screenshots.sh [build dir with the tests, default build-test]
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build-test}")
cmake --build "$build" -j"${BUILD_JOBS:-6}" --target pinpanel pinpanel_tester_test >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 TESTER_SHOTS="$shots" \
  tests/with-display.sh "$build/tests/tool/pinpanel_tester_test" \
  --gtest_filter='Tester.ReachesEveryPinOfAMega:Tester.ChoosesThePortWithKeysOrMouseAndRemembersIt' >/dev/null
convert "$shots/mega-driven.ppm" docs/tester.png
convert "$shots/chooser.ppm" docs/tester-chooser.png
echo "docs/tester.png docs/tester-chooser.png"
