#!/usr/bin/env bash
# Takes the README gallery (docs/examples/<example>.png) from real runs of the examples,
# each on a private Xvfb server, with sound on SDL's silent dummy driver. The board examples
# get a stand-in board on a pseudo-terminal that plays a short scene: a wave on analog pin
# 0, a button pressed a few times on pin 2; the PWM fader is set with its keys.
# Usage: scripts/example-screenshots.sh [build dir, default build-examples] [example...]
set -euo pipefail
cd "$(dirname "$0")/.."

examples_all=(noise_field shapes_and_text sound_spectrum
              board_analog_graph board_pwm_fader board_digital_input)
settle_seconds=3  # long enough for the noise to drift and the spectrum bars to rise
board_settle_seconds=11  # the board is ready 4 s after connecting; then the scene plays

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath -m "${1:-build-examples}")
  shift || true
  names=("$@")
  [ ${#names[@]} -eq 0 ] && names=("${examples_all[@]}")
  bash scripts/install-deps.sh
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPINPANEL_BUILD_TESTS=OFF \
    -DPINPANEL_BUILD_BENCH=OFF -DPINPANEL_BUILD_EXAMPLES=ON >/dev/null
  jobs=${BUILD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
  cmake --build "$build" -j"$jobs" --target "${names[@]}" >/dev/null
  mkdir -p docs/examples
  for name in "${names[@]}"; do
    LP_NUM_THREADS=0 SDL_AUDIODRIVER=dummy tests/with-display.sh bash "$0" --inside "$build" "$name"
  done
  exit 0
fi

# Inside a private X server from here on: one example, started from the repository root
# so that it finds data/.
build=$2 name=$3
out=$(mktemp)
board=$(mktemp)
board_pid=""
arguments=()
if [[ $name == board_* ]]; then
  # The stand-in board: prints its device path, then drops what it is sent and, from 4.5 s
  # on (the board is ready after 4 s), sends the scene of the example named.
  python3 -c '
import math, os, pty, select, sys, time, tty
scene = sys.argv[1]
master, slave = pty.openpty()
tty.setraw(master)
print(os.ttyname(slave), flush=True)
start = time.monotonic()
def drain(seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], max(0.0, end - time.monotonic()))
        if ready:
            try:
                os.read(master, 4096)
            except OSError:
                time.sleep(0.01)
drain(4.5)
if scene == "board_analog_graph":
    # A slow wave with a faster ripple, one value per 19 ms as the firmware samples.
    for i in range(10 ** 6):
        t = i * 0.019
        v = 512 + 330 * math.sin(t * 1.7) + 90 * math.sin(t * 9.0 + 1.0)
        v = max(0, min(1023, int(v)))
        os.write(master, bytes([0xE0, v & 0x7F, v >> 7]))
        drain(0.019)
elif scene == "board_digital_input":
    for port in [0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04]:
        os.write(master, bytes([0x90, port, 0x00]))
        drain(0.7)
drain(3600)
' "$name" >"$board" 2>/dev/null &
  board_pid=$!
  for _ in $(seq 50); do [ -s "$board" ] && break; sleep 0.1; done
  arguments=(--port "$(head -n1 "$board")")
  settle_seconds=$board_settle_seconds
fi
"$build/examples/$name" "${arguments[@]}" >"$out" 2>&1 &
pid=$!
# Escape ends an example the ordinary way; the sound system's library takes SIGTERM for
# itself, so a kill is only the last resort.
cleanup() {
  if kill -0 "$pid" 2>/dev/null; then
    [ -n "${window:-}" ] && xdotool mousemove --window "$window" 10 10 key Escape 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null || true
  rm -f "$out" "$board"
}
trap cleanup EXIT

window=""
for _ in $(seq 100); do
  window=$(xwininfo -root -children | awk '/ 640x480\+/ {print $1; exit}')
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "example-screenshots: the window of $name did not appear" >&2
  cat "$out" >&2
  exit 1
fi
# Without a window manager the window sits at (-1, -1): bring all of it on screen.
xdotool windowmove "$window" 0 0
if [ "$name" = board_pwm_fader ]; then
  # Three quarters of full: End, then four steps of 16 down.
  xdotool mousemove --window "$window" 320 240 key End key Down key Down key Down key Down
fi
sleep "$settle_seconds"
import -window root -crop 640x480+0+0 +repage -strip -define png:exclude-chunks=date,time \
  "docs/examples/$name.png"
echo "example-screenshots: wrote docs/examples/$name.png"
