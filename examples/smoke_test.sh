#!/usr/bin/env bash
# Smoke test of one example: run from the source root (so that it finds data/) on the
# caller's X server, it must open its 640 x 480 window, log no error, and end with status
# 0 when Escape is pressed (under the sanitizers: nothing reported, leaks included).
# Usage: examples/smoke_test.sh <program> [LD_PRELOAD list]
set -uo pipefail
cd "$(dirname "$0")/.."
program=$1 preload=${2:-}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

LD_PRELOAD=$preload "$program" >"$out" 2>&1 &
pid=$!
window=""
for _ in $(seq 300); do
  window=$(xwininfo -root -children | awk '/ 640x480\+/ {print $1; exit}')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "smoke_test: $program opened no window" >&2
  kill -KILL "$pid" 2>/dev/null
  cat "$out" >&2
  exit 1
fi
sleep 1  # a few frames: updates, drawing, sound
xdotool mousemove --window "$window" 10 10 key Escape
for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "smoke_test: $program did not end on Escape" >&2
  kill -KILL "$pid" 2>/dev/null
  cat "$out" >&2
  exit 1
fi
wait "$pid"
status=$?
cat "$out"
[ "$status" -eq 0 ] || { echo "smoke_test: $program ended with status $status" >&2; exit 1; }
if grep -q 'OF_ERROR\|OF_FATAL_ERROR' "$out"; then
  echo "smoke_test: $program logged an error" >&2
  exit 1
fi
