#!/usr/bin/env bash
# Builds the image, font or sound loading fuzzer with clang (libFuzzer, AddressSanitizer,
# UBSan) and runs it with bounded memory. The font fuzzer needs an OpenGL context: it runs
# under a private Xvfb server.
#   scripts/fuzz-media.sh image|font|sound [seconds, default 300] [more libFuzzer options...]
# The corpus grows in $FUZZ_DIR/<target>-corpus (default build-fuzz/); crashes land in
# $FUZZ_DIR with the target's name in front.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz-media.sh image|font|sound [seconds] [libFuzzer options...]}
shift
seconds=${1:-300}
shift || true
out=${FUZZ_DIR:-build-fuzz}
corpus=$out/$target-corpus
seeds=$out/$target-seeds
mkdir -p "$corpus" "$seeds"

common=(
  support/window_size.cpp graphics/style.cpp
  support/log.cpp support/paths.cpp support/regular_file.cpp support/math.cpp
  support/random.cpp support/clock.cpp support/platform/desktop_posix.cpp
)
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer
       -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I.)
# The targets log through standard output: closed (-close_fd_mask=1), reports go to stderr.
libfuzzer=(-rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 -close_fd_mask=1)

case $target in
  image)
    clang++ "${flags[@]}" graphics/fuzz/image_fuzz.cpp graphics/image.cpp graphics/image_guards.cpp \
      graphics/image_prefetch.cpp graphics/image_library.cpp graphics/texture.cpp "${common[@]}" \
      -lfreeimage -lepoxy -lGL -lGLU -pthread -o "$out/image_fuzz"
    # Seeds: one small picture per format ImageMagick writes here (some decoders are turned
    # off: their seeds still mutate into other formats).
    for format in png jpg bmp tga gif ico tif pcx ppm pgm pbm psd hdr sun webp pfm exr jxr; do
      convert -size 7x5 gradient:red-blue "$seeds/gradient.$format" 2>/dev/null || true
    done
    convert -size 6x4 xc:'rgba(0,128,255,0.5)' "$seeds/alpha.png"
    convert -size 9x3 gradient: -colors 5 "$seeds/palette.png"
    convert -size 5x5 gradient: -colorspace Gray "$seeds/gray.png"
    run=("$out/image_fuzz" -max_len=16384)
    ;;
  font)
    clang++ "${flags[@]}" $(pkg-config --cflags freetype2) graphics/fuzz/font_fuzz.cpp \
      graphics/truetype_font.cpp graphics/glyph_outline.cpp graphics/font_shapes.cpp \
      graphics/shapes.cpp tests/common/gl_driver_pin.cpp "${common[@]}" $(pkg-config --libs freetype2) \
      -lglut -lepoxy -lGL -lGLU -o "$out/font_fuzz"
    # Seeds: two option bytes (see the target), then a TrueType or an OpenType font.
    python3 tests/graphics/hostile/make_fonts.py "$seeds"
    seed() { { printf "$2"; cat "$3"; } >"$seeds/$1"; }
    seed tiny '\x00\x0c' "$seeds/tiny.ttf"
    seed tiny-mono-all '\x07\x30' "$seeds/tiny.ttf"
    seed cff '\x00\x0c' data/franklinGothic.otf
    seed cff-contours '\x04\x0c' data/franklinGothic.otf
    seed truetype '\x00\x0c' /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
    rm "$seeds/tiny.ttf" "$seeds/huge_glyph.ttf"
    export LP_NUM_THREADS=0
    run=(tests/with-display.sh "$out/font_fuzz" -max_len=65536)
    ;;
  sound)
    clang++ "${flags[@]}" audio/fuzz/sound_fuzz.cpp audio/engine/sound_file.cpp \
      support/regular_file.cpp -lsndfile -o "$out/sound_fuzz"
    # Seeds: a short tone in every container and encoding the library writes here, and a
    # FLAC stream header alone that declares 2^36 - 1 frames.
    clang++ -std=c++17 audio/fuzz/sound_seeds.cpp -lsndfile -o "$out/sound_seeds"
    "$out/sound_seeds" "$seeds"
    python3 -c 'import sys; sys.stdout.buffer.write(bytes.fromhex(
      "664c614380000022100010000000000000000ac442ffffffffff") + bytes(16))' >"$seeds/header-only.flac"
    run=("$out/sound_fuzz" -max_len=16384)
    ;;
  *)
    echo "unknown target: $target (image, font or sound)" >&2
    exit 2
    ;;
esac

export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
exec "${run[@]}" -max_total_time="$seconds" "${libfuzzer[@]}" -artifact_prefix="$out/$target-" \
  "$@" "$corpus" "$seeds"
