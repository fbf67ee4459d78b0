// Bitmap text: one glBitmap per character from the constant glyph table. Only each
// line's start passes through the matrices; the glyphs are drawn in window pixels.
#include "graphics/bitmap_font.h"

#include <GL/gl.h>

#include "graphics/bitmap_font_table.h"

namespace {

constexpr char kNewline = '\n';
constexpr int kFirstDrawnCode = 32;
// Baseline-to-baseline step: the glyph size times 1.7. Accumulated in a float and
// truncated per line, so lines start 13, 27, 40, 54 ... units below the first.
constexpr float kLineStep = kBitmapGlyphWidth * 1.7f;

// Draws one glyph at the raster position; OpenGL moves the position by its advance.
void plotGlyph(int code) {
  const ofBitmapGlyph& glyph = *bitmapGlyphTable[code];
  const GLsizei advance = glyph.bytes[0];
  glBitmap(advance, kBitmapGlyphHeight, 0, kBitmapGlyphBaseline, float(advance), 0,
           &glyph.bytes[1]);
}

}  // namespace

void ofPlotBitmapText(std::string text, float x, float y) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  float lineOffset = 0;
  glRasterPos2f(x, y);
  for (char c : text) {
    if (c == kNewline) {
      lineOffset += kLineStep;
      glRasterPos2f(x, y + static_cast<int>(lineOffset));
    } else if (static_cast<signed char>(c) >= kFirstDrawnCode) {
      plotGlyph(static_cast<unsigned char>(c));
    }
  }

  glPopClientAttrib();
}
