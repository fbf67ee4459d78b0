// TrueType and OpenType fonts from Debian's font packages: slots, glyph textures and their
// texels, text drawn on its baseline read back as pixels, the pen rules, the metrics, and
// loads that fail or repeat.
#include "graphics/truetype_font.h"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include "tests/graphics/media_fixture.h"

namespace {

using drawtest::DrawTest;
using mediatest::InkBox;
using mediatest::inkBox;
using mediatest::kCffFont;
using mediatest::kTrueTypeFont;
using mediatest::logOf;

constexpr int kSize = 20;
constexpr int kSlotOfH = 'H' - 33;

class FontTest : public DrawTest, public ::testing::WithParamInterface<const char*> {};

int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

// The glyph's texels as (luminance, alpha) pairs, with the texture's size.
struct Texels {
  int width = 0, height = 0;
  std::vector<unsigned char> data;
  unsigned char alpha(int x, int y) const { return data[(size_t(y) * width + x) * 2 + 1]; }
  unsigned char luminance(int x, int y) const { return data[(size_t(y) * width + x) * 2]; }
};

Texels texelsOf(const ofTrueTypeFont& font, int slot) {
  Texels t;
  glBindTexture(GL_TEXTURE_2D, font.glyphTexture(slot));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &t.width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &t.height);
  t.data.resize(size_t(t.width) * t.height * 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, t.data.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Where a glyph's ink must appear when drawn with its pen at (x, baseline).
InkBox expectedInk(const ofGlyphRecord& g, int x, int baseline, int inset) {
  InkBox b;
  b.left = x + g.bitmapLeft + inset;
  b.top = baseline - g.bitmapTop + inset;
  b.right = b.left + g.bitmapWidth - 1;
  b.bottom = b.top + g.bitmapRows - 1;
  return b;
}

void expectBox(const InkBox& got, const InkBox& want, const std::string& what) {
  EXPECT_EQ(got.left, want.left) << what;
  EXPECT_EQ(got.top, want.top) << what;
  EXPECT_EQ(got.right, want.right) << what;
  EXPECT_EQ(got.bottom, want.bottom) << what;
}

// Alpha-weighted mean row of the ink in a window region.
double inkCentroidRow(int x0, int y0, int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  glFinish();
  glReadPixels(x0, drawtest::kHeight - y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  double sum = 0, weight = 0;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      double v = rgba[(size_t(row) * w + col) * 4];
      sum += v * (y1 - 1 - row);
      weight += v;
    }
  return weight > 0 ? sum / weight : -1;
}

// Whether `line` is `message` with " -- line N in <path of the font's source file>\n".
bool isSourceLineMessage(const std::string& line, const std::string& message) {
  const std::string lead = message + " -- line ";
  if (line.compare(0, lead.size(), lead) != 0) return false;
  size_t i = lead.size(), digits = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i, ++digits;
  const std::string tail = "truetype_font.cpp\n";
  return digits > 0 && line.compare(i, 4, " in ") == 0 && line.size() >= tail.size() &&
         line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
         line.find('/') != std::string::npos;
}

std::vector<unsigned char> region(int x0, int y0, int x1, int y1) {
  std::vector<unsigned char> rgba(size_t(x1 - x0) * (y1 - y0) * 4);
  glFinish();
  glReadPixels(x0, drawtest::kHeight - y1, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE,
               rgba.data());
  return rgba;
}

// ---- Loading --------------------------------------------------------------------------

TEST_P(FontTest, ShortFormLoadsNinetyFiveAntialiasedSlots) {
  ofTrueTypeFont font;
  EXPECT_EQ(logOf([&] { font.loadFont(GetParam(), kSize); }), "");
  ASSERT_TRUE(font.isLoaded());
  EXPECT_EQ(font.characterCount(), 95);
  EXPECT_EQ(font.sizeInPoints(), kSize);
  EXPECT_TRUE(font.isAntialiased());
  EXPECT_FALSE(font.hasContours());
  EXPECT_TRUE(font.glyphContours().empty());
  EXPECT_EQ(font.lineAdvance(), 28.6f);
  // 20 points at 96 dpi is 26.67 pixels per em: a capital is well over half of that.
  EXPECT_GT(font.glyph(kSlotOfH).bitmapRows, 13);
  EXPECT_LT(font.glyph(kSlotOfH).bitmapRows, 27);
}

// The same glyphs rasterised here with FreeType directly, as the reference.
class ReferenceFace {
 public:
  ReferenceFace(const char* file, bool antialiased) : antialiased_(antialiased) {
    EXPECT_EQ(FT_Init_FreeType(&library_), 0);
    EXPECT_EQ(FT_New_Face(library_, file, 0, &face_), 0);
    FT_Set_Char_Size(face_, kSize * 64, kSize * 64, 96, 96);
  }
  ~ReferenceFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_GlyphSlot render(int code) {
    FT_Load_Glyph(face_, FT_Get_Char_Index(face_, FT_ULong(code)), FT_LOAD_DEFAULT);
    FT_Render_Glyph(face_->glyph, antialiased_ ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    return face_->glyph;
  }

 private:
  bool antialiased_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

unsigned char coverage(const FT_Bitmap& b, int column, int row) {
  const unsigned char* line = b.buffer + row * b.pitch;
  if (b.pixel_mode == FT_PIXEL_MODE_MONO)
    return (line[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
  return line[column];
}

TEST_P(FontTest, EveryGlyphTextureFollowsTheSizeRuleAndHoldsItsBitmap) {
  for (bool antialiased : {true, false}) {
    ofTrueTypeFont font;
    font.loadFont(GetParam(), kSize, antialiased, false, false);
    ASSERT_TRUE(font.isLoaded());
    ReferenceFace reference(GetParam(), antialiased);
    const int inset = antialiased ? 3 : 1;  // one-bit bitmaps start at texel (1, 1)
    for (int slot = 0; slot < font.characterCount(); ++slot) {
      const ofGlyphRecord& g = font.glyph(slot);
      const std::string what = "slot " + std::to_string(slot) + (antialiased ? " aa" : " mono");
      FT_GlyphSlot ref = reference.render(slot + 33);
      EXPECT_EQ(g.slot, slot);
      EXPECT_EQ(g.bitmapWidth, int(ref->bitmap.width)) << what;
      EXPECT_EQ(g.bitmapRows, int(ref->bitmap.rows)) << what;
      EXPECT_EQ(g.bitmapLeft, ref->bitmap_left) << what;
      EXPECT_EQ(g.bitmapTop, ref->bitmap_top) << what;
      EXPECT_EQ(g.advance, int(ref->advance.x >> 6)) << what;

      ASSERT_TRUE(glIsTexture(font.glyphTexture(slot))) << what;
      Texels t = texelsOf(font, slot);
      ASSERT_EQ(t.width, powerOfTwoAtLeast(g.bitmapWidth + 6)) << what;
      ASSERT_EQ(t.height, powerOfTwoAtLeast(g.bitmapRows + 6)) << what;
      EXPECT_FLOAT_EQ(g.texSpanX, float(g.bitmapWidth + 4) / float(t.width)) << what;
      EXPECT_FLOAT_EQ(g.texSpanY, float(g.bitmapRows + 4) / float(t.height)) << what;
      EXPECT_FLOAT_EQ(g.texOffsetX, 1.0f / float(t.width)) << what;
      EXPECT_FLOAT_EQ(g.texOffsetY, 1.0f / float(t.height)) << what;
      for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
          const int column = x - inset, row = y - inset;
          const bool inside =
              column >= 0 && column < g.bitmapWidth && row >= 0 && row < g.bitmapRows;
          const unsigned char want = inside ? coverage(ref->bitmap, column, row) : 0;
          ASSERT_EQ(t.alpha(x, y), want) << what << " texel " << x << "," << y;
          ASSERT_EQ(t.luminance(x, y), 255) << what;
        }
      }
    }
    GLint filter = 0;
    glBindTexture(GL_TEXTURE_2D, font.glyphTexture(kSlotOfH));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(filter, antialiased ? GL_LINEAR : GL_NEAREST);
  }
}

TEST_P(FontTest, FullCharacterSetHasTwoHundredFiftySixSlots) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize, true, true, false);
  ASSERT_TRUE(font.isLoaded());
  EXPECT_EQ(font.characterCount(), 256);
  EXPECT_TRUE(font.hasFullCharacterSet());
  // Slot 222 holds code 255 and the last slot code 32, the space.
  EXPECT_GT(font.glyph(222).bitmapWidth, 0);
  EXPECT_EQ(font.glyph(255).bitmapWidth, 0);
  // With 256 slots, bytes above 127 are drawn.
  std::string text = "\xC9";  // E with acute accent
  EXPECT_GT(font.textWidth(text), 0);
}

// ---- Drawing --------------------------------------------------------------------------

TEST_P(FontTest, TextSitsOnItsBaseline) {
  for (bool antialiased : {true, false}) {
    testsupport::clearTo(0, 0, 0);
    ofTrueTypeFont font;
    font.loadFont(GetParam(), kSize, antialiased, false, false);
    font.drawText("H", 100, 200);
    expectBox(inkBox(50, 100, 250, 300),
              expectedInk(font.glyph(kSlotOfH), 100, 200, antialiased ? 2 : 0),
              antialiased ? "antialiased" : "one-bit");
  }
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_P(FontTest, DrawnTextFillsItsBoundingBoxLessTheVisibleMargin) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  const std::string text = "arduino not ready\n";
  font.drawText(text, 50, 300);
  ofRectangle box = font.textBoundingBox(text, 50, 300);
  InkBox want{int(box.x) + 2, int(box.y) + 2, int(box.x + box.width) - 3,
              int(box.y + box.height) - 3};
  expectBox(inkBox(0, 200, 800, 400), want, text);
  // Lower-case letters without descenders end on the baseline.
  testsupport::clearTo(0, 0, 0);
  font.drawText("arduino", 50, 300);
  EXPECT_NEAR(inkBox(0, 200, 800, 400).bottom, 300, 1);
}

TEST_P(FontTest, SpaceIsAsWideAsTheBitmapOfP) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  const ofGlyphRecord& p = font.glyph('p' - 33);
  ASSERT_NE(p.bitmapWidth, p.advance);  // otherwise the two rules would look alike
  font.drawText("H", 100, 200);
  InkBox plain = inkBox(50, 100, 300, 300);
  testsupport::clearTo(0, 0, 0);
  font.drawText(" H", 100, 200);
  InkBox spaced = inkBox(50, 100, 300, 300);
  EXPECT_EQ(spaced.left - plain.left, p.bitmapWidth);
  EXPECT_EQ(font.textWidth("H  H") - font.textWidth("HH"), 2 * p.bitmapWidth);
}

TEST_P(FontTest, LinesStepByTheLineAdvanceWhileMetricsStepByItsWholePixels) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  font.drawText("H\nH\n\nH", 100, 100);
  const double first = inkCentroidRow(50, 50, 300, 110);
  const double second = inkCentroidRow(50, 110, 300, 140);
  const double third = inkCentroidRow(50, 140, 300, 200);
  EXPECT_NEAR(second - first, 28.6, 0.06);
  EXPECT_NEAR(third - first, 3 * 28.6, 0.06);
  // Every line starts again at the pen's first x.
  EXPECT_EQ(inkBox(50, 110, 300, 140).left, inkBox(50, 50, 300, 110).left);

  const ofGlyphRecord& h = font.glyph(kSlotOfH);
  const float glyphBox = float(h.bitmapRows + 4);
  EXPECT_EQ(font.textHeight("H\nH"), 28 + glyphBox);
  EXPECT_EQ(font.textHeight("H\n\nH"), 56 + glyphBox);
  EXPECT_EQ(font.textBoundingBox("H\nH", 10, 100).y, float(100 - h.bitmapTop));

  font.setLineAdvance(40);
  EXPECT_EQ(font.lineAdvance(), 40);
  EXPECT_EQ(font.textHeight("H\nH"), 40 + glyphBox);
  font.loadFont(GetParam(), kSize);
  EXPECT_EQ(font.lineAdvance(), 28.6f);
}

TEST_P(FontTest, ControlBytesAndBytesBeyondTheLastSlotAreSkipped) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  font.drawText("HIJ", 100, 200);
  const auto plain = region(50, 100, 400, 300);
  testsupport::clearTo(0, 0, 0);
  font.drawText("H\tI\r\x01J\x80\xFF", 100, 200);
  EXPECT_TRUE(region(50, 100, 400, 300) == plain);
  ofRectangle a = font.textBoundingBox("HIJ", 5, 6), b = font.textBoundingBox("\tH\rIJ\x80", 5, 6);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
}

TEST_P(FontTest, BoundingBoxesOfTextWithoutGlyphs) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  struct Case {
    const char* text;
    ofRectangle want;
  } cases[] = {{"", {0, 0, 0, 0}}, {"  ", {-1, -1, 0, 0}}, {"\n\n", {-1, -1, 0, 0}}};
  for (const Case& k : cases) {
    ofRectangle got = font.textBoundingBox(k.text, 30, 40);
    EXPECT_EQ(got.x, k.want.x) << '"' << k.text << '"';
    EXPECT_EQ(got.y, k.want.y) << '"' << k.text << '"';
    EXPECT_EQ(got.width, k.want.width) << '"' << k.text << '"';
    EXPECT_EQ(got.height, k.want.height) << '"' << k.text << '"';
  }
  ofRectangle h = font.textBoundingBox("H", 30, 40);
  const ofGlyphRecord& g = font.glyph(kSlotOfH);
  EXPECT_EQ(h.x, float(30 + g.bitmapLeft));
  EXPECT_EQ(h.y, float(40 - g.bitmapTop));
  EXPECT_EQ(h.width, float(g.bitmapWidth + 4));
  EXPECT_EQ(h.height, float(g.bitmapRows + 4));
}

TEST_P(FontTest, AGlyphWithoutItsTextureIsSkippedButThePenAdvances) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize);
  font.drawText("HI", 100, 200);
  const InkBox both = inkBox(50, 100, 300, 300);
  unsigned int name = font.glyphTexture(kSlotOfH);
  glDeleteTextures(1, &name);
  testsupport::clearTo(0, 0, 0);
  std::string log = logOf([&] { font.drawText("HI", 100, 200); });
  EXPECT_TRUE(isSourceLineMessage(log, "OF_WARNING:  texture not bound for character")) << log;
  const InkBox onlyI = inkBox(50, 100, 300, 300);
  EXPECT_EQ(onlyI.right, both.right);
  EXPECT_GT(onlyI.left, both.left);
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTest, ::testing::Values(kCffFont, kTrueTypeFont),
                         [](const auto& info) {
                           return std::string(info.param == kCffFont ? "OpenTypeCff" : "TrueType");
                         });

// ---- Failures and reloading -----------------------------------------------------------

class FontLoadTest : public DrawTest {
 protected:
  mediatest::ScratchDir dir;
};

TEST_F(FontLoadTest, MissingOrCorruptFilesLeaveTheFontUnloaded) {
  std::ofstream(dir.file("corrupt.ttf"), std::ios::binary) << std::string(4096, '\x13');
  std::ifstream real(kTrueTypeFont, std::ios::binary);
  std::string head(2048, '\0');
  real.read(head.data(), std::streamsize(head.size()));
  std::ofstream(dir.file("truncated.ttf"), std::ios::binary) << head;
  std::ofstream(dir.file("empty.ttf"), std::ios::binary).flush();

  for (const std::string& file : {std::string("/nonexistent/font.ttf"), dir.file("corrupt.ttf"),
                                  dir.file("truncated.ttf"), dir.file("empty.ttf"),
                                  std::string()}) {
    ofTrueTypeFont font;
    std::string log = logOf([&] { font.loadFont(file, kSize); });
    EXPECT_FALSE(font.isLoaded()) << file;
    if (log.empty()) {
      EXPECT_EQ(font.characterCount(), 0) << file;
    }
    log = logOf([&] {
      font.drawText("hello", 10, 10);
      font.drawGlyph(3);
    });
    EXPECT_TRUE(isSourceLineMessage(log.substr(0, log.find('\n') + 1),
                                    "OF_ERROR: Error : font not allocated"))
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_EQ(font.textWidth("hello"), 0);
  }
}

TEST_F(FontLoadTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = dir.file("fifo.ttf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, dir.file(""), std::string("/dev/zero")}) {
    ofTrueTypeFont font;
    EXPECT_EQ(logOf([&] { font.loadFont(file, kSize); }), "") << file;  // and returns at once
    EXPECT_FALSE(font.isLoaded()) << file;
  }
}

// A corrupt font (16 units per em, a glyph 32000 units wide) asks for bitmaps some 53000
// pixels across: each slot is refused before rendering, reported like a glyph that fails to
// load and kept as an empty glyph. The same font with a sound em size renders normally.
TEST_F(FontLoadTest, OversizedGlyphsAreRefusedAndKeptEmpty) {
  const std::string hostile = std::string(HOSTILE_DIR) + "/";
  ofTrueTypeFont huge;
  const std::string log = logOf([&] { huge.loadFont(hostile + "huge_glyph.ttf", kSize, true, false, true); });
  ASSERT_TRUE(huge.isLoaded());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), huge.characterCount()) << log;
  EXPECT_EQ(log.substr(0, log.find('\n')), "OF_ERROR: error with FT_Load_Glyph 0");
  for (int slot = 0; slot < huge.characterCount(); ++slot) {
    const ofGlyphRecord& g = huge.glyph(slot);
    EXPECT_EQ(g.bitmapWidth + g.bitmapRows + g.advance, 0) << slot;
    EXPECT_TRUE(huge.glyphContours()[size_t(slot)].contours.empty()) << slot;
  }
  GLint textureWidth = 0;
  glBindTexture(GL_TEXTURE_2D, huge.glyphTexture('A' - 33));
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(textureWidth, 8);

  ofTrueTypeFont tiny;
  EXPECT_EQ(logOf([&] { tiny.loadFont(hostile + "tiny.ttf", kSize); }), "");
  EXPECT_GT(tiny.glyph('A' - 33).bitmapWidth, 10);
}

TEST_F(FontLoadTest, LoadingAgainReplacesTheFirstLoadsTextures) {
  ofTrueTypeFont font;
  font.loadFont(kCffFont, kSize, true, true, true);
  ASSERT_EQ(font.characterCount(), 256);
  std::vector<unsigned int> first;
  for (int i = 0; i < 256; ++i) first.push_back(font.glyphTexture(i));

  font.loadFont(kTrueTypeFont, 30);
  ASSERT_TRUE(font.isLoaded());
  EXPECT_FALSE(font.hasContours());
  EXPECT_EQ(font.glyphContours().size(), 256u);  // kept from the earlier load
  std::set<unsigned int> second;
  for (int i = 0; i < font.characterCount(); ++i) {
    EXPECT_TRUE(glIsTexture(font.glyphTexture(i)));
    second.insert(font.glyphTexture(i));
  }
  for (unsigned int name : first)
    if (!second.count(name)) {
      EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " leaked";
    }

  // A failed load after a good one frees the glyphs and keeps the requested contour flag.
  std::vector<unsigned int> before;
  for (int i = 0; i < font.characterCount(); ++i) before.push_back(font.glyphTexture(i));
  font.loadFont("/nonexistent.otf", kSize, true, false, true);
  EXPECT_FALSE(font.isLoaded());
  EXPECT_TRUE(font.hasContours());
  for (unsigned int name : before) EXPECT_FALSE(glIsTexture(name));
}

TEST_F(FontLoadTest, ContoursAreKeptPerSlot) {
  ofTrueTypeFont font;
  font.loadFont(kTrueTypeFont, kSize, true, false, true);
  ASSERT_TRUE(font.hasContours());
  ASSERT_EQ(font.glyphContours().size(), 95u);
  // "l" is a plain bar in this font: one contour of its four corners.
  const ofCharacterOutline& bar = font.glyphContours()['l' - 33];
  ASSERT_EQ(bar.contours.size(), 1u);
  ASSERT_EQ(bar.contours[0].size(), 4u);
  const ofGlyphRecord& g = font.glyph('l' - 33);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const ofPoint& p : bar.contours[0]) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  }
  // The outline lies where the bitmap does, y growing downwards from the baseline.
  EXPECT_NEAR(minY, -g.bitmapTop, 1.0);
  EXPECT_NEAR(maxY, 0, 1.0);
  EXPECT_NEAR(maxX - minX, g.bitmapWidth, 1.5);

  // Letters with counters have an inner contour; curves give many points.
  ofTrueTypeFont cff;
  cff.loadFont(kCffFont, kSize, true, false, true);
  const ofCharacterOutline& o = cff.glyphContours()['o' - 33];
  ASSERT_EQ(o.contours.size(), 2u);
  EXPECT_GT(o.contours[0].size(), 8u);
  EXPECT_TRUE(cff.glyphContours()['!' - 33 + 0].contours.size() >= 2);
}

// ---- Glyph atlas ----------------------------------------------------------------------

// The whole window after drawing `text` with `font` at (x, y) in a color over a gray
// background, so that both the ink and its blending show in every channel.
std::vector<unsigned char> drawnWindow(ofTrueTypeFont& font, const std::string& text, float x,
                                       float y) {
  testsupport::clearTo(40, 80, 120);
  glColor4f(1.0f, 0.8f, 0.3f, 0.9f);
  font.drawText(text, x, y);
  glColor4f(1, 1, 1, 1);
  return region(0, 0, drawtest::kWidth, drawtest::kHeight);
}

// The largest difference of two windows in any channel, and where it first occurs.
struct Difference {
  int most = 0;
  std::string where;
};

Difference differenceOf(const std::vector<unsigned char>& a,
                        const std::vector<unsigned char>& b) {
  Difference d;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int delta = std::abs(int(a[i]) - int(b[i]));
    if (delta <= d.most) continue;
    d.most = delta;
    const size_t pixel = i / 4;
    d.where = "pixel (" + std::to_string(pixel % drawtest::kWidth) + ", " +
              std::to_string(drawtest::kHeight - 1 - pixel / drawtest::kWidth) + ") channel " +
              std::to_string(i % 4) + ": " + std::to_string(a[i]) + " against " +
              std::to_string(b[i]);
  }
  return d;
}

// Text drawn from the atlas against the same text drawn glyph by glyph, for several fonts,
// sizes, both rasterisations, whole-pixel and fractional positions and several lines.
// One-bit glyphs (nearest texel) started at whole pixels come out identical; they are not
// compared at fractions, where an edge on a pixel centre is a tie either path may break the
// other way (a texel apart). Antialiased glyphs are
// filtered between texels, and at a texel centre the filter weight hangs on the last bits of
// the interpolated texture coordinate: those differ between a glyph's own texture and the
// atlas (coordinates of another size) and between a quad moved by the matrix and one moved
// in its vertices, so a channel may differ by one level of 255; never by more.
TEST_F(FontLoadTest, AtlasTextMatchesPerGlyphText) {
  const std::string everyGlyph = [] {
    std::string all;
    for (int c = 33; c < 127; ++c) all += char(c);
    return all.substr(0, 47) + "\n" + all.substr(47);
  }();
  const std::string texts[] = {"arduino not ready\n",
                               "The quick brown fox\njumps over\n\nlazy dogs", everyGlyph,
                               "H\tI\r\x01J\x80 x  y"};
  struct Position {
    float x, y;
  } positions[] = {{100, 200}, {10, 100}, {33.3f, 70.2f}};
  for (const char* file : {kCffFont, kTrueTypeFont}) {
    for (int size : {9, 20, 37}) {
      for (bool antialiased : {true, false}) {
        ofTrueTypeFont perGlyph, atlas;
        perGlyph.loadFont(file, size, antialiased, false, false);
        atlas.setGlyphAtlas(true);
        atlas.loadFont(file, size, antialiased, false, false);
        ASSERT_TRUE(atlas.hasGlyphAtlas());
        ASSERT_FALSE(perGlyph.hasGlyphAtlas());
        for (const std::string& text : texts) {
          for (const Position& at : positions) {
            const bool wholePixels = at.x == float(int(at.x)) && at.y == float(int(at.y));
            if (!antialiased && !wholePixels) continue;
            const std::string what = std::string(file) + " size " + std::to_string(size) +
                                     (antialiased ? " aa" : " mono") + " at " +
                                     std::to_string(at.x) + "," + std::to_string(at.y) +
                                     " text \"" + text + "\"";
            const auto want = drawnWindow(perGlyph, text, at.x, at.y);
            const auto got = drawnWindow(atlas, text, at.x, at.y);
            const Difference d = differenceOf(got, want);
            ASSERT_LE(d.most, antialiased ? 1 : 0) << what << ": " << d.where;
          }
        }
      }
    }
  }
}

TEST_F(FontLoadTest, AtlasIsOffByDefaultAndLeavesTheGlyphRecordsAsTheyAre) {
  ofTrueTypeFont plain, atlas;
  EXPECT_FALSE(plain.glyphAtlasRequested());
  plain.loadFont(kTrueTypeFont, kSize, true, true, false);
  EXPECT_FALSE(plain.hasGlyphAtlas());
  atlas.setGlyphAtlas(true);
  EXPECT_EQ(logOf([&] { atlas.loadFont(kTrueTypeFont, kSize, true, true, false); }), "");
  ASSERT_TRUE(atlas.hasGlyphAtlas());
  ASSERT_EQ(atlas.characterCount(), 256);
  std::set<unsigned int> plainNames;
  for (int slot = 0; slot < 256; ++slot) {
    const ofGlyphRecord &a = plain.glyph(slot), &b = atlas.glyph(slot);
    EXPECT_EQ(a.bitmapWidth, b.bitmapWidth);
    EXPECT_EQ(a.bitmapRows, b.bitmapRows);
    EXPECT_EQ(a.bitmapLeft, b.bitmapLeft);
    EXPECT_EQ(a.bitmapTop, b.bitmapTop);
    EXPECT_EQ(a.advance, b.advance);
    EXPECT_EQ(a.texSpanX, b.texSpanX);
    EXPECT_EQ(a.texOffsetY, b.texOffsetY);
    EXPECT_EQ(atlas.glyphTexture(slot), atlas.glyphTexture(0));  // one texture for all
    plainNames.insert(plain.glyphTexture(slot));
  }
  EXPECT_EQ(plainNames.size(), 256u);
  EXPECT_TRUE(atlas.textBoundingBox("Hello\nworld", 3, 4).width ==
              plain.textBoundingBox("Hello\nworld", 3, 4).width);

  // One glyph drawn on its own from the atlas matches too.
  for (ofTrueTypeFont* font : {&plain, &atlas}) {
    testsupport::clearTo(0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glTranslatef(100, 200, 0);
    font->drawGlyph(kSlotOfH);
    glPopMatrix();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    expectBox(inkBox(50, 100, 250, 300), expectedInk(font->glyph(kSlotOfH), 100, 200, 2),
              font == &atlas ? "atlas" : "own texture");
  }

  // Loading again without the option goes back to one texture per glyph, and the atlas
  // texture of the first load is gone.
  const unsigned int atlasName = atlas.glyphTexture(0);
  atlas.setGlyphAtlas(false);
  atlas.loadFont(kTrueTypeFont, kSize);
  EXPECT_FALSE(atlas.hasGlyphAtlas());
  EXPECT_NE(atlas.glyphTexture(0), atlas.glyphTexture(1));
  EXPECT_FALSE(glIsTexture(atlasName));
}

TEST_F(FontLoadTest, AtlasTextWithoutItsTextureWarnsPerGlyphAndDrawsNothing) {
  ofTrueTypeFont font;
  font.setGlyphAtlas(true);
  font.loadFont(kCffFont, kSize);
  unsigned int name = font.glyphTexture(0);
  glDeleteTextures(1, &name);
  testsupport::clearTo(0, 0, 0);
  const std::string log = logOf([&] { font.drawText("H I", 100, 200); });
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(isSourceLineMessage(log.substr(0, log.find('\n') + 1),
                                  "OF_WARNING:  texture not bound for character"))
      << log;
  EXPECT_TRUE(inkBox(0, 100, 400, 300).empty());
}

// A font too large for one texture keeps one texture per glyph.
TEST_F(FontLoadTest, AFontTooLargeForOneAtlasKeepsOneTexturePerGlyph) {
  ofTrueTypeFont font;
  font.setGlyphAtlas(true);
  font.loadFont(kTrueTypeFont, 400, true, true, false);
  ASSERT_TRUE(font.isLoaded());
  EXPECT_FALSE(font.hasGlyphAtlas());
  EXPECT_NE(font.glyphTexture(0), font.glyphTexture(1));
  EXPECT_TRUE(glIsTexture(font.glyphTexture(kSlotOfH)));
  testsupport::clearTo(0, 0, 0);
  font.drawText("H", 100, 500);
  EXPECT_FALSE(inkBox(0, 0, 800, 600).empty());
}

}  // namespace
