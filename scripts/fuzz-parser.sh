#!/usr/bin/env bash
# Builds the Firmata parser fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) and runs
# it with bounded memory.
#   scripts/fuzz-parser.sh [seconds, default 300] [more libFuzzer options...]
# The corpus grows in $FUZZ_DIR/corpus (default build-fuzz/corpus); crashes land in $FUZZ_DIR.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-300}
shift || true
out=${FUZZ_DIR:-build-fuzz}
mkdir -p "$out/corpus" "$out/seeds"

sources=(
  board/fuzz/parser_fuzz.cpp
  board/arduino.cpp board/arduino_input.cpp board/arduino_layout.cpp board/serial.cpp
  board/platform/serial_backend.cpp board/platform/serial_posix.cpp
  board/platform/serial_devices_linux.cpp
  support/log.cpp support/clock.cpp support/paths.cpp
  support/platform/desktop_posix.cpp support/platform/terminal_restore_posix.cpp
)
clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. "${sources[@]}" -pthread -o "$out/parser_fuzz"

# Seeds: one of each message kind (two set-up bytes first: pin modes, history depths).
seed() { printf "$2" >"$out/seeds/$1"; }
seed analog '\x07\x11\xe3\x10\x02\xe3\x11\x02\xe3\x11\x02'
seed digital '\x07\x11\x90\x24\x00\x90\x04\x00\x92\x3f\x00'
seed version '\x00\x00\xf9\x02\x03'
seed firmware '\x00\x00\xf0\x79\x02\x03\x41\x00\x42\x00\xf7'
seed string '\x00\x21\xf0\x71\x48\x00\x69\x00\xf7\xf0\x71\x4f\x00\xf7'
seed sysex '\x00\x00\xf0\x05\x01\x02\xf7\xf0\x01\x90\x02\xf7\xf0\xf7'
seed mixed '\x05\x32\xe0\x10\x91\x05\x00\xf9\x04\xc3\x05\xe9\x10\x02\xf0\x79\xf7'
# A board describing itself: four pins' capabilities, the analog mapping, pin states, and
# reports in the board's numbering afterwards; then answers cut short or out of bounds.
seed layout '\x07\x11\xf0\x6c\x7f\x00\x01\x0b\x01\x01\x01\x7f\x00\x01\x03\x08\x04\x0e\x7f\x02\x0a\x7f\xf7\xf0\x6a\x7f\x7f\x7f\x00\xf7\xf0\x6e\x02\x03\x40\x01\xf7\xf0\x6e\x01\x00\x01\xf7\x90\x06\x00\xe0\x10\x02'
seed layout-bad '\x00\x00\xf0\x6c\x00\x01\x7f\x00\xf7\xf0\x6c\x00\xf7\xf0\x6a\x00\x00\xf7\xf0\x6a\x10\xf7\xf0\x6e\x05\xf7\xf0\x6e\x05\x01\x01\x02\x03\x04\x05\xf7'

exec "$out/parser_fuzz" -max_total_time="$seconds" -dict=board/fuzz/parser.dict -rss_limit_mb=1024 -malloc_limit_mb=64 \
  -max_len=16384 -print_final_stats=1 -artifact_prefix="$out/" "$@" "$out/corpus" "$out/seeds"
