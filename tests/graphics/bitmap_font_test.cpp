// Bitmap text against a real window: every pixel of a drawn glyph cell compared with the
// glyph table, line steps, skipped bytes, color and the saved pixel-store state.
#include "graphics/bitmap_font.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "graphics/bitmap_font_table.h"
#include "graphics/style.h"
#include "tests/graphics/draw_fixture.h"

namespace {

using testsupport::readPixel;
using testsupport::Rgba;

const Rgba kBlack{0, 0, 0, 255};

class BitmapFontTest : public drawtest::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ofSetDrawColor(255, 255, 255);
  }
};

// Whether the glyph cell for `code` whose baseline starts at (x, y) holds exactly the
// table's pixels (set bits lit in `color`, clear bits black). Record byte k (1-14, bottom
// row first) lies on screen row y + 3 - k: byte 4 is the row just above y.
::testing::AssertionResult cellMatches(int code, int x, int y, Rgba color) {
  const ofBitmapGlyph& glyph = *bitmapGlyphTable[code];
  for (int k = 1; k <= kBitmapGlyphHeight; ++k) {
    for (int col = 0; col < kBitmapGlyphWidth; ++col) {
      const bool set = glyph.bytes[k] & (0x80 >> col);
      const Rgba got = readPixel(x + col, y + 3 - k);
      if (!(got == (set ? color : kBlack))) {
        return ::testing::AssertionFailure()
               << "code " << code << " row byte " << k << " column " << col << ": got "
               << int(got.r) << "," << int(got.g) << "," << int(got.b);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

const Rgba kWhite{255, 255, 255, 255};

// The records the rest of the system relies on, bottom row first.
TEST(BitmapGlyphTable, TellingRecords) {
  struct Case {
    int code;
    uint8_t rows[14];
  };
  const Case cases[] = {
      {32, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {48, {0x00, 0x00, 0x00, 0x18, 0x24, 0x42, 0x42, 0x42, 0x42, 0x42, 0x24, 0x18, 0x00, 0x00}},
      {65, {0x00, 0x00, 0x00, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x24, 0x18, 0x00, 0x00}},
      {103, {0x00, 0x3C, 0x42, 0x3C, 0x40, 0x38, 0x44, 0x44, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {124, {0x00, 0x00, 0x00, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    const ofBitmapGlyph& g = *bitmapGlyphTable[c.code];
    for (int k = 0; k < 14; ++k) EXPECT_EQ(g.bytes[k + 1], c.rows[k]) << c.code << " row " << k;
  }
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(bitmapGlyphTable[code]->bytes[0], 8) << code;
    EXPECT_EQ(bitmapGlyphTable[code]->bytes[15], 0) << code;
  }
  for (int code = 127; code < 160; ++code) EXPECT_EQ(bitmapGlyphTable[code], bitmapGlyphTable[32]);
}

// Letters and digits rest on the baseline (byte 4); only the descender letters use bytes
// 1-3; capitals and digits are nine rows high.
TEST(BitmapGlyphTable, PrintableGlyphsSitOnTheBaseline) {
  const std::string descenders = "gjpqy,;_";
  for (int code = 33; code < 127; ++code) {
    const ofBitmapGlyph& g = *bitmapGlyphTable[code];
    const bool below = g.bytes[1] | g.bytes[2] | g.bytes[3];
    EXPECT_EQ(below, descenders.find(char(code)) != std::string::npos) << char(code);
    bool any = false;
    for (int k = 1; k <= 14; ++k) any |= g.bytes[k] != 0;
    EXPECT_TRUE(any) << char(code);
    const bool alnum = std::isalnum(code);
    if (alnum && descenders.find(char(code)) == std::string::npos) {
      EXPECT_NE(g.bytes[4], 0) << char(code);
    }
    if (std::isupper(code) || std::isdigit(code)) {
      EXPECT_NE(g.bytes[12], 0) << char(code);
      EXPECT_EQ(g.bytes[13] | g.bytes[14], 0) << char(code);
    }
  }
}

TEST_F(BitmapFontTest, TwoGlyphsEightPixelsApartMatchTheTable) {
  ofPlotBitmapText("AB", 10, 20);
  EXPECT_TRUE(cellMatches('A', 10, 20, kWhite));
  EXPECT_TRUE(cellMatches('B', 18, 20, kWhite));
  EXPECT_TRUE(cellMatches(' ', 26, 20, kWhite));
}

TEST_F(BitmapFontTest, NewlinesStepByTruncatedMultiplesOf13_6) {
  ofPlotBitmapText("A\nB", 10, 20);
  EXPECT_TRUE(cellMatches('A', 10, 20, kWhite));
  EXPECT_TRUE(cellMatches('B', 10, 33, kWhite));

  // Float accumulation: 40.8 truncates to 40, and ten steps reach 136 (not 135).
  for (auto [lines, drop] : {std::pair{3, 40}, {10, 136}}) {
    SCOPED_TRACE(lines);
    testsupport::clearTo(0, 0, 0);
    ofPlotBitmapText(std::string(size_t(lines), '\n') + "g", 100, 100);
    EXPECT_TRUE(cellMatches('g', 100, 100 + drop, kWhite));
  }
}

TEST_F(BitmapFontTest, ControlAndHighBytesDrawNothingAndDoNotAdvance) {
  ofPlotBitmapText("A\t\r\xC8\x7F" "B", 10, 20);
  EXPECT_TRUE(cellMatches('A', 10, 20, kWhite));
  // 127 is drawn blank and advances, like the space.
  EXPECT_TRUE(cellMatches(' ', 18, 20, kWhite));
  EXPECT_TRUE(cellMatches('B', 26, 20, kWhite));
}

TEST_F(BitmapFontTest, TakesTheCurrentDrawColor) {
  ofSetDrawColor(0, 255, 0);
  ofPlotBitmapText("0|", 40, 60);
  EXPECT_TRUE(cellMatches('0', 40, 60, Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(cellMatches('|', 48, 60, Rgba{0, 255, 0, 255}));
}

TEST_F(BitmapFontTest, OnlyTheLineStartIsTransformed) {
  glPushMatrix();
  glTranslatef(100, 50, 0);
  glScalef(3, 3, 1);
  ofPlotBitmapText("A", 10, 10);  // start (130, 80), glyph unscaled
  glPopMatrix();
  EXPECT_TRUE(cellMatches('A', 130, 80, kWhite));
}

TEST_F(BitmapFontTest, RestoresTheClientPixelStore) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 1);
  ofPlotBitmapText("Ag", 10, 20);
  EXPECT_TRUE(cellMatches('g', 18, 20, kWhite));
  GLint alignment = 0, rowLength = 0, lsbFirst = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &lsbFirst);
  EXPECT_EQ(alignment, 8);
  EXPECT_EQ(rowLength, 7);
  EXPECT_EQ(lsbFirst, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, 0);
}

}  // namespace
