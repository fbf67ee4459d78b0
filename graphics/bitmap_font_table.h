// The built-in 8 x 14 bitmap font: one 16-byte record per glyph, indexed by character code.
#pragma once

#include <cstdint>

// Cell geometry shared by the table and the text drawing.
constexpr int kBitmapGlyphWidth = 8;
constexpr int kBitmapGlyphHeight = 14;
constexpr int kBitmapGlyphBaseline = 3;  // rows below the baseline, for descenders

// Byte 0: advance in pixels (always 8). Bytes 1-14: the rows, bottom row first, most
// significant bit leftmost. Byte 15: always 0.
struct ofBitmapGlyph {
  uint8_t bytes[16];
};

// 256 entries by character code; codes 127-159 share the blank record of the space.
extern const ofBitmapGlyph* const bitmapGlyphTable[256];
