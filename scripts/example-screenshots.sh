#!/usr/bin/env bash
# Takes the README gallery (docs/examples/<example>.png) from real runs of the examples,
# each on a private Xvfb server, with sound on SDL's silent dummy driver.
# Usage: scripts/example-screenshots.sh [build dir] [example...]
set -euo pipefail
cd "$(dirname "$0")/.."

examples_all=(noise_field shapes_and_text sound_spectrum)
settle_seconds=3  # long enough for the noise to drift and the spectrum bars to rise

if [ "${1:-}" != "--inside" ]; then
  build=$(realpath -m "${1:-build}")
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
"$build/examples/$name" >"$out" 2>&1 &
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
  rm -f "$out"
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
sleep "$settle_seconds"
import -window root -crop 640x480+0+0 +repage -strip -define png:exclude-chunks=date,time \
  "docs/examples/$name.png"
echo "example-screenshots: wrote docs/examples/$name.png"
