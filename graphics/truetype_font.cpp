// TrueType and OpenType fonts: FreeType rasterises every glyph once at load time into its
// own GL_LUMINANCE_ALPHA texture; drawing lays out textured quads along the baseline.
//
// FreeType objects live only while loading. Each glyph texture is a power of two wide and
// high with at least textureMargin empty texels around the bitmap; the drawn quad shows
// visibleMargin of them, so one texel maps to one pixel.
//
// Fonts are opened as regular files only and read into memory in one go; FreeType parses
// the face from there. A glyph whose bitmap would need a texture beyond kMaxGlyphTexels or
// the driver's texture limit (corrupt fonts declare such outlines) is refused before it is
// rendered, like a glyph that fails to load: it is logged and kept as an empty glyph.
#include "graphics/truetype_font.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "support/log.h"
#include "support/math.h"
#include "support/paths.h"
#include "support/regular_file.h"

// ---- Constants ------------------------------------------------------------------------

namespace {

constexpr int kBasicSlots = 95;  // codes 33-127
constexpr int kFullSlots = 256;  // codes 33-255, then 0-32 (never drawn)
constexpr int kFirstCode = 33;   // the code held by slot 0
constexpr int kDotsPerInch = 96;
constexpr double kLineAdvancePerPoint = 1.43;
constexpr int kMonoInset = 1;  // one-bit bitmaps start at texel (1, 1)
constexpr unsigned char kTexelLuminance = 255;
constexpr unsigned char kMonoInk = 255;
// Largest glyph texture: 1024 x 1024 texels (2 MiB), room for a glyph about 1000 pixels
// across; 256 such slots stay within what the driver can hold.
constexpr int64_t kMaxGlyphTexels = int64_t(1) << 20;
// Largest atlas: 4096 x 4096 texels (32 MiB); a font that needs more (256 slots at some 200
// points) keeps one texture per glyph.
constexpr int64_t kMaxAtlasTexels = int64_t(1) << 24;

constexpr const char* kLibraryFailed = " PROBLEM WITH FT lib";
constexpr const char* kGlyphFailed = "error with FT_Load_Glyph %i";
constexpr const char* kNotLoaded = "Error : font not allocated -- line %d in %s";
constexpr const char* kTextureMissing = " texture not bound for character -- line %d in %s";

// ---- Internal helpers -----------------------------------------------------------------

// The glyph slot's outline as plain points for the outline builder.
ofGlyphOutlineInput outlineOf(const FT_Outline& outline) {
  ofGlyphOutlineInput input;
  input.points.resize(size_t(std::max<int>(outline.n_points, 0)));
  for (int p = 0; p < outline.n_points; ++p) {
    input.points[p].x = outline.points[p].x;
    input.points[p].y = outline.points[p].y;
    input.points[p].tag = static_cast<unsigned char>(outline.tags[p]);
  }
  for (int k = 0; k < outline.n_contours; ++k) input.contourEnds.push_back(outline.contours[k]);
  return input;
}

// Whether a bitmap of width x rows pixels gets a texture within the bounds; textureLimit 0
// means the driver's limit is unknown.
bool glyphFits(int64_t width, int64_t rows, int textureLimit) {
  if (width < 0 || rows < 0) return false;
  const int64_t w = width + 2 * ofTrueTypeFont::textureMargin;
  const int64_t h = rows + 2 * ofTrueTypeFont::textureMargin;
  if (w > kMaxGlyphTexels || h > kMaxGlyphTexels) return false;  // also keeps the rounding in range
  const int64_t textureWidth = ofPowerOfTwoAtLeast(int(w));
  const int64_t textureHeight = ofPowerOfTwoAtLeast(int(h));
  if (textureLimit > 0 && (textureWidth > textureLimit || textureHeight > textureLimit)) return false;
  return textureWidth * textureHeight <= kMaxGlyphTexels;
}

// Whether the outline in the glyph slot renders to a bitmap within the bounds: its control
// box, rounded out to whole pixels, holds the bitmap the renderer would allocate.
bool outlineFits(FT_GlyphSlot slot, int textureLimit) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return true;  // bitmaps are checked as loaded
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  const int64_t width = ((int64_t(box.xMax) + 63) >> 6) - (int64_t(box.xMin) >> 6);
  const int64_t rows = ((int64_t(box.yMax) + 63) >> 6) - (int64_t(box.yMin) >> 6);
  return glyphFits(width, rows, textureLimit);
}

// The whole font file, read through one regular-file descriptor; false when it cannot be read.
// FreeType then parses the face from memory instead of asking the file for every table.
bool readFontFile(const std::string& path, std::unique_ptr<FT_Byte[]>& bytes, size_t& size) {
  const int fd = ofOpenRegularFile(path);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && info.st_size > 0;
  if (ok) {
    // A file too large to hold fails like one that cannot be opened, instead of throwing.
    size = size_t(info.st_size);
    bytes.reset(new (std::nothrow) FT_Byte[size]);
    ok = bytes != nullptr;
  }
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t got = ::read(fd, bytes.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // a file that shrank meanwhile is parsed as far as it goes
    done += size_t(got);
  }
  ::close(fd);
  size = done;
  return ok && done > 0;
}

// A buffer of width x height empty (luminance, alpha) texels. The buffer is kept as 16-bit
// units so that the empty texels are written in one vectorised fill.
void clearTexels(int width, int height, std::vector<uint16_t>& texels) {
  const unsigned char emptyTexel[2] = {kTexelLuminance, 0};
  uint16_t empty;
  std::memcpy(&empty, emptyTexel, sizeof empty);
  texels.assign(size_t(width) * height, empty);
}

// Writes the rendered bitmap's coverage as the alpha of the texels of a buffer `rowTexels`
// wide, the glyph's cell starting at texel (cellX, cellY): antialiased bitmaps textureMargin
// texels into the cell, one-bit bitmaps kMonoInset.
void writeGlyphTexels(const FT_Bitmap& bitmap, std::vector<uint16_t>& texels, size_t rowTexels,
                      int cellX, int cellY) {
  if (!bitmap.buffer) return;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(texels.data());
  const int width = int(bitmap.width), rows = int(bitmap.rows);
  // The pixel mode decides how the buffer is read, so an unexpected mode can never make
  // the reads run past the rows FreeType provided.
  if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const int margin = ofTrueTypeFont::textureMargin;
    for (int r = 0; r < rows; ++r) {
      const unsigned char* src = bitmap.buffer + r * bitmap.pitch;
      unsigned char* alpha =
          bytes + (size_t(cellY + r + margin) * rowTexels + cellX + margin) * 2 + 1;
      for (int c = 0; c < width; ++c) alpha[c * 2] = src[c];
    }
  } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
    for (int r = 0; r < rows; ++r) {
      const unsigned char* src = bitmap.buffer + r * bitmap.pitch;
      unsigned char* alpha =
          bytes + (size_t(cellY + r + kMonoInset) * rowTexels + cellX + kMonoInset) * 2 + 1;
      for (int c = 0; c < width; ++c)
        alpha[c * 2] = (src[c >> 3] & (0x80 >> (c & 7))) ? kMonoInk : 0;
    }
  }
}

// Sets the parameters every glyph texture has, on the bound texture.
void setGlyphTextureParameters(GLfloat filter) {
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

// The glyph's cell in the atlas: the texels of its own texture that its quad can sample,
// the bitmap with textureMargin texels around it.
int cellWidth(const ofGlyphRecord& g) { return g.bitmapWidth + 2 * ofTrueTypeFont::textureMargin; }
int cellHeight(const ofGlyphRecord& g) { return g.bitmapRows + 2 * ofTrueTypeFont::textureMargin; }

// One texture per glyph: its cell with the empty texels up to the power-of-two size.
void uploadGlyphTexture(GLuint name, const FT_Bitmap& bitmap, GLfloat filter,
                        std::vector<uint16_t>& texels) {
  const int margins = 2 * ofTrueTypeFont::textureMargin;
  const int textureWidth = ofPowerOfTwoAtLeast(int(bitmap.width) + margins);
  const int textureHeight = ofPowerOfTwoAtLeast(int(bitmap.rows) + margins);
  clearTexels(textureWidth, textureHeight, texels);
  writeGlyphTexels(bitmap, texels, size_t(textureWidth), 0, 0);
  glBindTexture(GL_TEXTURE_2D, name);
  setGlyphTextureParameters(filter);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, textureWidth, textureHeight, 0,
               GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, texels.data());
}

// A rendered bitmap kept until all glyphs are rendered and the atlas can be laid out.
struct KeptBitmap {
  FT_Bitmap bitmap{};  // its buffer points into `bytes`
  std::vector<unsigned char> bytes;

  explicit KeptBitmap(const FT_Bitmap& from) : bitmap(from) {
    const size_t size = size_t(std::abs(from.pitch)) * from.rows;
    if (from.buffer && size > 0) bytes.assign(from.buffer, from.buffer + size);
    bitmap.buffer = bytes.empty() ? nullptr : bytes.data();
    bitmap.pitch = std::abs(from.pitch);  // rows are copied top first either way
  }
  KeptBitmap(const KeptBitmap&) = delete;
  KeptBitmap& operator=(const KeptBitmap&) = delete;
};

// Shelves of glyph cells, tallest first, in a power-of-two texture about as wide as high.
// Fills cellX/cellY per slot and the size; false when the atlas would be too large.
bool layOutAtlas(const std::vector<ofGlyphRecord>& glyphs, int textureLimit,
                 std::vector<int>& cellX, std::vector<int>& cellY, int& width, int& height) {
  std::vector<int> order(glyphs.size());
  int64_t area = 0;
  int widest = 1;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    order[i] = int(i);
    area += int64_t(cellWidth(glyphs[i])) * cellHeight(glyphs[i]);
    widest = std::max(widest, cellWidth(glyphs[i]));
  }
  std::stable_sort(order.begin(), order.end(), [&glyphs](int a, int b) {
    return cellHeight(glyphs[a]) > cellHeight(glyphs[b]);
  });
  cellX.assign(glyphs.size(), 0);
  cellY.assign(glyphs.size(), 0);
  width = ofPowerOfTwoAtLeast(widest);
  while (int64_t(width) * width < area) width *= 2;
  for (;;) {
    int x = 0, y = 0, shelf = 0;
    for (int slot : order) {
      const int w = cellWidth(glyphs[slot]), h = cellHeight(glyphs[slot]);
      if (x + w > width) x = 0, y += shelf, shelf = 0;
      cellX[slot] = x, cellY[slot] = y;
      x += w;
      shelf = std::max(shelf, h);
    }
    height = ofPowerOfTwoAtLeast(y + shelf);
    if (height <= width) break;
    width *= 2;  // too tall: wider shelves
  }
  if (textureLimit > 0 && (width > textureLimit || height > textureLimit)) return false;
  return int64_t(width) * height <= kMaxAtlasTexels;
}

// The atlas texture of all glyphs and each slot's cell in it; 0 when it would be too large.
GLuint buildAtlas(const std::vector<ofGlyphRecord>& glyphs,
                  const std::vector<std::unique_ptr<KeptBitmap>>& kept, GLfloat filter,
                  int textureLimit, std::vector<ofTrueTypeFont::AtlasCell>& cells) {
  std::vector<int> cellX, cellY;
  int width = 0, height = 0;
  if (!layOutAtlas(glyphs, textureLimit, cellX, cellY, width, height)) return 0;
  std::vector<uint16_t> texels;
  clearTexels(width, height, texels);
  // The quad starts visibleMargin texels before the bitmap, as in a glyph's own texture.
  const int inset = ofTrueTypeFont::textureMargin - ofTrueTypeFont::visibleMargin;
  const int margins = 2 * ofTrueTypeFont::visibleMargin;
  cells.assign(glyphs.size(), ofTrueTypeFont::AtlasCell());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    writeGlyphTexels(kept[i]->bitmap, texels, size_t(width), cellX[i], cellY[i]);
    ofTrueTypeFont::AtlasCell& cell = cells[i];
    cell.s0 = float(cellX[i] + inset) / float(width);
    cell.s1 = float(cellX[i] + inset + glyphs[i].bitmapWidth + margins) / float(width);
    cell.t0 = float(cellY[i] + inset) / float(height);
    cell.t1 = float(cellY[i] + inset + glyphs[i].bitmapRows + margins) / float(height);
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  setGlyphTextureParameters(filter);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, width, height, 0, GL_LUMINANCE_ALPHA,
               GL_UNSIGNED_BYTE, texels.data());
  return name;
}

}  // namespace

// The quad of a glyph relative to its pen position.
ofTrueTypeFont::QuadEdges ofTrueTypeFont::quadOf(const ofGlyphRecord& g) {
  const float p = float(visibleMargin);
  return {float(g.bitmapLeft), float(g.bitmapLeft + g.bitmapWidth) + 2 * p, float(-g.bitmapTop),
          float(g.bitmapRows - g.bitmapTop) + 2 * p};
}

// ---- Lifetime -------------------------------------------------------------------------

ofTrueTypeFont::~ofTrueTypeFont() {
  if (!loaded_) return;
  for (unsigned int& name : glyphTextures_) glDeleteTextures(1, &name);
  if (atlasTexture_ != 0) glDeleteTextures(1, &atlasTexture_);
  glyphs_.clear();
  glyphTextures_.clear();
}

void ofTrueTypeFont::releaseGlyphs() {
  glyphs_.clear();
  if (!glyphTextures_.empty())
    glDeleteTextures(GLsizei(glyphTextures_.size()), glyphTextures_.data());
  glyphTextures_.clear();
  if (atlasTexture_ != 0) glDeleteTextures(1, &atlasTexture_);
  atlasTexture_ = 0;
  atlasCells_.clear();
  characterCount_ = 0;
}

// ---- Loading --------------------------------------------------------------------------

void ofTrueTypeFont::loadFont(std::string fileName, int size) {
  loadFont(fileName, size, true, false, false);
}

void ofTrueTypeFont::loadFont(std::string fileName, int size, bool antialiased,
                              bool fullCharacterSet, bool makeContours) {
  makeContours_ = makeContours;
  if (loaded_) releaseGlyphs();
  loaded_ = false;

  std::string path = ofDataPath(fileName);
  antialiased_ = antialiased;
  fullCharacterSet_ = fullCharacterSet;
  sizeInPoints_ = size;

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kLibraryFailed);
    return;
  }
  // Only a regular file is read; its bytes outlive the face opened on them.
  std::unique_ptr<FT_Byte[]> fileBytes;
  size_t fileSize = 0;
  FT_Face face = nullptr;
  if (!readFontFile(path, fileBytes, fileSize) ||
      FT_New_Memory_Face(library, fileBytes.get(), FT_Long(fileSize), 0, &face) != 0) {
    FT_Done_FreeType(library);
    return;
  }
  FT_Set_Char_Size(face, size * 64, size * 64, kDotsPerInch, kDotsPerInch);
  lineAdvance_ = float(size * kLineAdvancePerPoint);

  characterCount_ = fullCharacterSet ? kFullSlots : kBasicSlots;
  glyphs_.assign(size_t(characterCount_), ofGlyphRecord());
  glyphTextures_.assign(size_t(characterCount_), 0);
  if (!atlasRequested_) glGenTextures(characterCount_, glyphTextures_.data());
  std::vector<std::unique_ptr<KeptBitmap>> kept;  // for the atlas
  if (makeContours) glyphContours_.assign(size_t(characterCount_), ofCharacterOutline());

  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  const FT_Render_Mode renderMode = antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
  const GLfloat filter = antialiased ? GL_LINEAR : GL_NEAREST;
  std::vector<uint16_t> texels;
  GLint textureLimit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureLimit);
  const FT_Bitmap noBitmap{};
  // Drawn text takes the current color; the glyph's alpha multiplies the color's alpha.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  for (int i = 0; i < characterCount_; ++i) {
    FT_UInt glyphIndex = FT_Get_Char_Index(face, FT_ULong((i + kFirstCode) % 256));
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT) != 0)
      ofLogMessage(LOG_LEVEL_ERROR, kGlyphFailed, i);
    FT_GlyphSlot slot = face->glyph;
    // An oversized glyph is neither rendered nor kept: it stays an empty glyph.
    bool fits = outlineFits(slot, textureLimit);
    if (fits) {
      FT_Render_Glyph(slot, renderMode);
      fits = glyphFits(slot->bitmap.width, slot->bitmap.rows, textureLimit);
    }
    if (!fits) ofLogMessage(LOG_LEVEL_ERROR, kGlyphFailed, i);
    if (makeContours && fits) glyphContours_[i] = buildCharacterOutline(outlineOf(slot->outline));

    const FT_Bitmap& bitmap = fits ? slot->bitmap : noBitmap;
    int width = int(bitmap.width), rows = int(bitmap.rows);
    int textureWidth = ofPowerOfTwoAtLeast(width + 2 * textureMargin);
    int textureHeight = ofPowerOfTwoAtLeast(rows + 2 * textureMargin);

    ofGlyphRecord& g = glyphs_[i];
    g.slot = i;
    g.bitmapTop = fits ? slot->bitmap_top : 0;
    g.bitmapWidth = width;
    g.advance = fits ? int32_t(slot->advance.x >> 6) : 0;
    g.bitmapRows = rows;
    g.bitmapLeft = fits ? slot->bitmap_left : 0;
    g.texSpanX = float(width + 2 * visibleMargin) / float(textureWidth);
    g.texSpanY = float(rows + 2 * visibleMargin) / float(textureHeight);
    g.texOffsetX = float(textureMargin - visibleMargin) / float(textureWidth);
    g.texOffsetY = float(textureMargin - visibleMargin) / float(textureHeight);

    if (atlasRequested_) {
      kept.emplace_back(std::make_unique<KeptBitmap>(bitmap));
    } else {
      uploadGlyphTexture(glyphTextures_[i], bitmap, filter, texels);
    }
  }
  if (atlasRequested_) atlasTexture_ = buildAtlas(glyphs_, kept, filter, textureLimit, atlasCells_);
  if (atlasRequested_ && atlasTexture_ == 0) {
    // Too large for one texture: one texture per glyph, as without the atlas.
    glGenTextures(characterCount_, glyphTextures_.data());
    for (int i = 0; i < characterCount_; ++i)
      uploadGlyphTexture(glyphTextures_[i], kept[size_t(i)]->bitmap, filter, texels);
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  loaded_ = true;
}

// ---- Drawing --------------------------------------------------------------------------

void ofTrueTypeFont::drawGlyph(int slot) {
  if (!loaded_) {
    ofLogMessage(LOG_LEVEL_ERROR, kNotLoaded, __LINE__, __FILE__);
    return;
  }
  if (slot < 0 || slot >= characterCount_) return;
  const GLuint texture = glyphTexture(slot);
  if (!glIsTexture(texture)) {
    ofLogMessage(LOG_LEVEL_WARNING, kTextureMissing, __LINE__, __FILE__);
    return;
  }
  const QuadEdges q = quadOf(glyphs_[slot]);
  const TexelSpan t = texelSpanOf(slot);
  const GLfloat vertices[] = {q.left, q.top, q.left, q.bottom, q.right, q.bottom, q.right, q.top};
  const GLfloat texCoords[] = {t.s0, t.t0, t.s0, t.t1, t.s1, t.t1, t.s1, t.t0};
  glBindTexture(GL_TEXTURE_2D, texture);
  glNormal3f(0, 0, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

ofTrueTypeFont::TexelSpan ofTrueTypeFont::texelSpanOf(int slot) const {
  if (atlasTexture_ != 0) {
    const AtlasCell& c = atlasCells_[size_t(slot)];
    return {c.s0, c.t0, c.s1, c.t1};
  }
  const ofGlyphRecord& g = glyphs_[size_t(slot)];
  return {g.texOffsetX, g.texOffsetY, g.texOffsetX + g.texSpanX, g.texOffsetY + g.texSpanY};
}

void ofTrueTypeFont::drawText(std::string text, float x, float y) {
  if (!loaded_) {
    ofLogMessage(LOG_LEVEL_ERROR, kNotLoaded, __LINE__, __FILE__);
    return;
  }
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glPushMatrix();
  glTranslatef(x, y, 0);

  const float spaceWidth = float(glyphs_[spaceWidthSlot].bitmapWidth);
  if (atlasTexture_ != 0) {
    drawAtlasText(text, spaceWidth);
  } else {
    float penX = 0;  // distance from the start of the line
    for (unsigned char c : text) {
      if (c == '\n') {
        glTranslatef(-penX, lineAdvance_, 0);
        penX = 0;
      } else if (c == ' ') {
        glTranslatef(spaceWidth, 0, 0);
        penX += spaceWidth;
      } else {
        int slot = int(c) - kFirstCode;
        if (slot < 0 || slot >= characterCount_) continue;
        drawGlyph(slot);
        const float advance = float(glyphs_[slot].advance);
        glTranslatef(advance, 0, 0);
        penX += advance;
      }
    }
  }

  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glPopAttrib();
}

// The same layout as the per-glyph loop, with the pen kept here instead of in the matrix:
// every glyph's quad goes into one array, drawn with one bind and one call.
void ofTrueTypeFont::drawAtlasText(const std::string& text, float spaceWidth) {
  atlasVertices_.clear();
  atlasTexCoords_.clear();
  const bool present = glIsTexture(atlasTexture_);
  float penX = 0, penY = 0;
  for (unsigned char c : text) {
    if (c == '\n') {
      penX = 0;
      penY += lineAdvance_;
    } else if (c == ' ') {
      penX += spaceWidth;
    } else {
      int slot = int(c) - kFirstCode;
      if (slot < 0 || slot >= characterCount_) continue;
      if (present) {
        appendAtlasQuad(slot, penX, penY);
      } else {
        ofLogMessage(LOG_LEVEL_WARNING, kTextureMissing, __LINE__, __FILE__);
      }
      penX += float(glyphs_[slot].advance);
    }
  }
  if (atlasVertices_.empty()) return;
  glBindTexture(GL_TEXTURE_2D, atlasTexture_);
  glNormal3f(0, 0, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, atlasVertices_.data());
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, atlasTexCoords_.data());
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(atlasVertices_.size() / 2));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void ofTrueTypeFont::appendAtlasQuad(int slot, float penX, float penY) {
  const QuadEdges q = quadOf(glyphs_[size_t(slot)]);
  const float l = penX + q.left, r = penX + q.right, t = penY + q.top, b = penY + q.bottom;
  const TexelSpan s = texelSpanOf(slot);
  // The triangles of the per-glyph fan: (left top, left bottom, right bottom) and
  // (left top, right bottom, right top).
  const float vertices[] = {l, t, l, b, r, b, l, t, r, b, r, t};
  const float texCoords[] = {s.s0, s.t0, s.s0, s.t1, s.s1, s.t1,
                             s.s0, s.t0, s.s1, s.t1, s.s1, s.t0};
  atlasVertices_.insert(atlasVertices_.end(), std::begin(vertices), std::end(vertices));
  atlasTexCoords_.insert(atlasTexCoords_.end(), std::begin(texCoords), std::end(texCoords));
}

// ---- Metrics --------------------------------------------------------------------------

ofRectangle ofTrueTypeFont::textBoundingBox(std::string text, float x, float y) {
  // A font without glyphs measures nothing.
  if (text.empty() || !loaded_) return ofRectangle();

  const float spaceWidth = float(glyphs_[spaceWidthSlot].bitmapWidth);
  const int lineStep = int(lineAdvance_);  // truncated, unlike the drawing step
  float penX = 0, penY = 0;
  bool first = true;
  float minX = -1, minY = -1, maxX = -1, maxY = -1;
  for (unsigned char c : text) {
    if (c == '\n') {
      penY += float(lineStep);
      penX = 0;
    } else if (c == ' ') {
      penX += spaceWidth;
    } else {
      int slot = int(c) - kFirstCode;
      if (slot < 0 || slot >= characterCount_) continue;
      const ofGlyphRecord& g = glyphs_[slot];
      float left = x + penX + float(g.bitmapLeft);
      float right = left + float(g.bitmapWidth + 2 * visibleMargin);
      float top = y + penY - float(g.bitmapTop);
      float bottom = y + penY + float(g.bitmapRows - g.bitmapTop + 2 * visibleMargin);
      if (first) {
        minX = left, minY = top, maxX = right, maxY = bottom;
        first = false;
      } else {
        minX = std::min(minX, left);
        minY = std::min(minY, top);
        maxX = std::max(maxX, right);
        maxY = std::max(maxY, bottom);
      }
      penX += float(g.advance);
    }
  }
  ofRectangle box;
  box.x = minX;
  box.y = minY;
  box.width = maxX - minX;
  box.height = maxY - minY;
  return box;
}

float ofTrueTypeFont::textWidth(std::string text) { return textBoundingBox(text, 0, 0).width; }

float ofTrueTypeFont::textHeight(std::string text) { return textBoundingBox(text, 0, 0).height; }

void ofTrueTypeFont::setLineAdvance(float advance) { lineAdvance_ = advance; }

float ofTrueTypeFont::lineAdvance() const { return lineAdvance_; }
