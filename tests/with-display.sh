#!/usr/bin/env bash
# Runs a command against a private Xvfb server of its own, so tests that open windows,
# move the pointer or send keys never meet another test's windows.
set -euo pipefail

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -noreset 5>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
if ! read -r -t 20 display <"$fifo"; then
  echo "with-display: Xvfb did not start" >&2
  exit 1
fi

DISPLAY=":$display" "$@"
