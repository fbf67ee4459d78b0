#!/usr/bin/env bash
# Takes the README screenshot (docs/screenshot.png) from a real run of the tool on a private
# Xvfb server: a stand-in board (a pseudo-terminal that swallows what it is sent) is bound
# as COM19, the script waits until the board counts as ready, switches a few pins on and
# captures the window. Usage: scripts/screenshot.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath -m "${1:-build}")
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPINPANEL_BUILD_TESTS=OFF \
    -DPINPANEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target pinpanel >/dev/null
  LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy exec tests/with-display.sh "$0" --inside "$build"
fi

# Inside the private X server from here on.
build=$2
work=$(mktemp -d)
board_pid="" tool_pid=""
cleanup() {
  [ -n "$tool_pid" ] && kill "$tool_pid" 2>/dev/null || true
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in board: prints its device path, then reads and drops everything.
python3 -c '
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(master)
print(os.ttyname(slave), flush=True)
os.close(slave)
while True:
    try:
        if not os.read(master, 4096):
            pass
    except OSError:
        pass
' >"$work/board" &
board_pid=$!
for _ in $(seq 50); do [ -s "$work/board" ] && break; sleep 0.1; done
device=$(head -n1 "$work/board")

ln -s "$PWD/data" "$work/data"
(cd "$work" && COM19="$device" exec "$build/tool/pinpanel" >"$work/out" 2>&1) &
tool_pid=$!

window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -children | awk '/ 800x600\+/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot: the tool's window did not appear" >&2
  cat "$work/out" >&2
  exit 1
fi

# Without a window manager the window sits at (-1, -1): bring all of it on screen.
xdotool windowmove "$window" 0 0
sleep 5  # past the board's 4 s start-up delay: the pins are in output mode now
for x in 537 477 457 377 317; do  # pins 2, 5, 6, 9 and 12
  xdotool mousemove --window "$window" "$x" 97 click 1
  sleep 0.1
done
sleep 0.3
mkdir -p docs
import -window root -crop 800x600+0+0 +repage -strip -define png:exclude-chunks=date,time \
  docs/screenshot.png
echo "screenshot: wrote docs/screenshot.png"
