// TrueType and OpenType fonts drawn as one small texture per character.
//
// loadFont rasterises every glyph once (FreeType) into a GL_LUMINANCE_ALPHA texture with a
// margin of empty texels; drawText then lays strings out as rows of textured quads on their
// baseline. With makeContours the font also keeps every character's outline as polygons,
// used by the text-as-shapes operations. Strings are bytes 0-255; slot i holds the character
// code (i + 33) mod 256, so a byte c is looked up in slot c - 33. Space and newline have no
// slot: a space is as wide as the bitmap of "p", a newline moves one line advance down.
// Loading and drawing need the OpenGL context the font is used in.
//
// Glyph atlas (off by default): with setGlyphAtlas(true) before loadFont, the glyphs are
// packed into one texture instead of one each, and drawText draws a whole string with one
// texture bind and one draw call. The pixels drawn are the same; glyphTexture() then names
// the atlas for every slot. A font whose atlas would exceed the driver's texture limit is
// loaded with one texture per glyph instead (hasGlyphAtlas() tells which).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/glyph_outline.h"
#include "support/types.h"

// Metrics and texture placement of one slot's glyph, filled after rendering it.
struct ofGlyphRecord {
  int32_t slot = 0;
  int32_t bitmapTop = 0;    // bitmap rows above the baseline
  int32_t bitmapWidth = 0;  // pixels
  int32_t advance = 0;      // pen advance in whole pixels (26.6 advance >> 6)
  int32_t bitmapRows = 0;   // pixels
  int32_t bitmapLeft = 0;   // pixels from the pen position to the bitmap's left edge
  float texSpanX = 0;       // (bitmapWidth + 2 visibleMargin) / textureWidth
  float texSpanY = 0;       // (bitmapRows + 2 visibleMargin) / textureHeight
  float texOffsetX = 0;     // (textureMargin - visibleMargin) / textureWidth
  float texOffsetY = 0;     // (textureMargin - visibleMargin) / textureHeight
};

class ofTrueTypeFont {
 public:
  // Where a slot's quad samples the glyph atlas, in texture coordinates.
  struct AtlasCell {
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
  };

  // Empty texels kept around a glyph bitmap inside its texture.
  static constexpr int32_t textureMargin = 3;
  // How many of those margin texels the drawn quad shows on each side.
  static constexpr int32_t visibleMargin = 2;
  // The letter "p": its bitmap width is the width of a space.
  static constexpr int spaceWidthSlot = 'p' - 33;

  ofTrueTypeFont() = default;
  virtual ~ofTrueTypeFont();
  // A font owns raw texture names; copying would delete them twice.
  ofTrueTypeFont(const ofTrueTypeFont&) = delete;
  ofTrueTypeFont& operator=(const ofTrueTypeFont&) = delete;

  // Short form: antialiased, 95 slots, no contours.
  void loadFont(std::string fileName, int size);
  void loadFont(std::string fileName, int size, bool antialiased, bool fullCharacterSet,
                bool makeContours);

  // Draws the text with its first baseline starting at (x, y).
  void drawText(std::string text, float x, float y);
  // Draws one glyph quad with its pen position at the current model-view origin.
  void drawGlyph(int slot);

  // The area drawText would cover at (x, y); lines step by the truncated line advance.
  // Empty text, or a font that is not loaded, gives (0, 0, 0, 0); text with no glyph in it
  // (only spaces and newlines) gives (-1, -1, 0, 0).
  ofRectangle textBoundingBox(std::string text, float x, float y);
  float textWidth(std::string text);
  float textHeight(std::string text);

  void setLineAdvance(float advance);
  float lineAdvance() const;

  // Whether the next loadFont packs the glyphs into one texture; off by default. A loaded
  // font keeps its textures until it is loaded again.
  void setGlyphAtlas(bool on) { atlasRequested_ = on; }
  bool glyphAtlasRequested() const { return atlasRequested_; }
  // Whether the loaded glyphs live in one atlas texture.
  bool hasGlyphAtlas() const { return atlasTexture_ != 0; }

  // Text as shapes, from the contours kept when loaded with makeContours.
  // Their bodies live in graphics/font_shapes.cpp.
  ofCharacterOutline getCharacterAsPoints(int code);
  void drawGlyphAsShape(int slot, float x, float y);
  void drawTextAsShapes(std::string text, float x, float y);

  // Read-only views of the loaded state.
  bool isLoaded() const { return loaded_; }
  int characterCount() const { return characterCount_; }
  int sizeInPoints() const { return sizeInPoints_; }
  bool isAntialiased() const { return antialiased_; }
  bool hasFullCharacterSet() const { return fullCharacterSet_; }
  bool hasContours() const { return makeContours_; }
  // Valid for 0 <= slot < characterCount() while loaded.
  const ofGlyphRecord& glyph(int slot) const { return glyphs_[slot]; }
  unsigned int glyphTexture(int slot) const {
    return atlasTexture_ != 0 ? atlasTexture_ : glyphTextures_[slot];
  }
  const std::vector<ofCharacterOutline>& glyphContours() const { return glyphContours_; }

 private:
  struct QuadEdges {
    float left, right, top, bottom;
  };
  struct TexelSpan {
    float s0, t0, s1, t1;
  };

  void releaseGlyphs();
  static QuadEdges quadOf(const ofGlyphRecord& g);
  // Where the slot's quad samples its texture (its own or the atlas).
  TexelSpan texelSpanOf(int slot) const;
  // Appends the glyph's quad with its pen at (penX, penY) as two triangles.
  void appendAtlasQuad(int slot, float penX, float penY);
  void drawAtlasText(const std::string& text, float spaceWidth);

  bool loaded_ = false;
  bool antialiased_ = false;
  bool fullCharacterSet_ = false;
  int32_t characterCount_ = 0;                     // 95 or 256 once loaded
  std::vector<ofCharacterOutline> glyphContours_;  // one per slot when contours were made
  float lineAdvance_ = 0;                          // baseline to baseline
  std::vector<ofGlyphRecord> glyphs_;              // one per slot
  std::vector<unsigned int> glyphTextures_;        // one texture name per slot
  int32_t sizeInPoints_ = 0;
  bool makeContours_ = false;  // the last loadFont asked for contours

  bool atlasRequested_ = false;        // the next load packs the glyphs into one texture
  unsigned int atlasTexture_ = 0;      // the atlas of the loaded glyphs; 0 = one texture each
  std::vector<AtlasCell> atlasCells_;  // one per slot while there is an atlas
  std::vector<float> atlasVertices_;   // drawText's arrays, kept between calls
  std::vector<float> atlasTexCoords_;
};
