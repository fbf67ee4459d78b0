// Text as shapes with real fonts: a TrueType font (quadratic outlines) and an OpenType
// font (cubic outlines), drawn through the shape operations and read back as pixels and
// as feedback primitives.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "graphics/shapes.h"
#include "graphics/style.h"
#include "graphics/truetype_font.h"
#include "tests/graphics/draw_fixture.h"

namespace {

using drawtest::Primitive;
using testsupport::readPixel;
using testsupport::Rgba;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCabin = "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf";
constexpr int kSize = 64;
const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};

class FontShapesTest : public drawtest::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ofUseFill();
    ofSetPolyMode(POLY_WINDING_ODD);
    ofSetDrawColor(255, 255, 255);
  }
};

int countKind(const std::vector<Primitive>& prims, Primitive::Kind kind) {
  return int(std::count_if(prims.begin(), prims.end(),
                           [kind](const Primitive& p) { return p.kind == kind; }));
}

// Even-odd count of the contours around (x, y).
bool insideOdd(const ofCharacterOutline& outline, float x, float y) {
  bool inside = false;
  for (const auto& c : outline.contours) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      if ((c[i].y > y) != (c[j].y > y) &&
          x < (c[j].x - c[i].x) * (y - c[i].y) / (c[j].y - c[i].y) + c[i].x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

// Distance from (x, y) to the nearest contour edge.
float edgeDistance(const ofCharacterOutline& outline, float x, float y) {
  float best = 1e9f;
  for (const auto& c : outline.contours) {
    for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      const float dx = c[i].x - c[j].x, dy = c[i].y - c[j].y;
      const float len2 = dx * dx + dy * dy;
      float t = len2 > 0 ? ((x - c[j].x) * dx + (y - c[j].y) * dy) / len2 : 0;
      t = std::clamp(t, 0.0f, 1.0f);
      best = std::min(best, std::hypot(x - (c[j].x + t * dx), y - (c[j].y + t * dy)));
    }
  }
  return best;
}

// How many of the contours enclose (x, y).
int enclosingContours(const ofCharacterOutline& outline, float x, float y) {
  int n = 0;
  for (const auto& c : outline.contours) n += insideOdd(ofCharacterOutline{{c}}, x, y);
  return n;
}

class CounterTest : public FontShapesTest,
                    public ::testing::WithParamInterface<const char*> {};

// Every pixel of the glyph's box away from the edges is lit exactly when its centre lies
// inside an odd number of contours; the counters (inside two) stay empty.
TEST_P(CounterTest, CountersStayEmptyWhenFilled) {
  ofTrueTypeFont font;
  font.loadFont(GetParam(), kSize, true, false, true);
  ASSERT_TRUE(font.isLoaded());
  const int penX = 100, penY = 200;
  for (char ch : std::string("oe8")) {
    SCOPED_TRACE(std::string(1, ch));
    testsupport::clearTo(0, 0, 0);
    const ofCharacterOutline outline = font.getCharacterAsPoints(ch);
    ASSERT_GE(outline.contours.size(), 2u);
    font.drawGlyphAsShape(ch - 33, float(penX), float(penY));
    int counter = 0, lit = 0, wrong = 0;
    for (int py = penY - kSize; py < penY + 4; ++py) {
      for (int px = penX - 4; px < penX + kSize; ++px) {
        const float x = px + 0.5f - penX, y = py + 0.5f - penY;
        if (edgeDistance(outline, x, y) < 1.5f) continue;
        const int n = enclosingContours(outline, x, y);
        counter += n == 2;
        lit += n % 2;
        wrong += !(readPixel(px, py) == (n % 2 ? kWhite : kBlack));
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lit, 100);
    EXPECT_GT(counter, 20);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, CounterTest, ::testing::Values(kDejaVu, kCabin),
                         [](const auto& info) {
                           return std::string(info.index == 0 ? "TrueType" : "OpenType");
                         });

// Outlined under the odd rule, every contour of the glyph is its own strip, closed back
// onto its first point.
TEST_F(FontShapesTest, OutlinedGlyphContoursAreClosedStrips) {
  ofTrueTypeFont font;
  font.loadFont(kDejaVu, kSize, true, false, true);
  ASSERT_TRUE(font.isLoaded());
  ofUseOutline();
  const float penX = 100, penY = 200;
  const ofCharacterOutline outline = font.getCharacterAsPoints('o');
  ASSERT_EQ(outline.contours.size(), 2u);
  const auto prims = drawtest::captureFeedback([&] { font.drawGlyphAsShape('o' - 33, penX, penY); });
  ASSERT_EQ(countKind(prims, Primitive::kPolygon), 0);
  // A contour of n points closed is a strip of n + 1 vertices: n segments.
  ASSERT_EQ(prims.size(), outline.contours[0].size() + outline.contours[1].size());
  size_t first = 0;
  for (const auto& contour : outline.contours) {
    const float x = contour[0].x + penX, y = contour[0].y + penY;
    const size_t last = first + contour.size() - 1;
    EXPECT_NEAR(prims[first].vertices[0].x, x, 0.05f);
    EXPECT_NEAR(prims[first].vertices[0].y, y, 0.05f);
    EXPECT_NEAR(prims[last].vertices[1].x, x, 0.05f);
    EXPECT_NEAR(prims[last].vertices[1].y, y, 0.05f);
    first = last + 1;
  }
}

TEST_F(FontShapesTest, CharacterAsPointsCopiesTheSlot) {
  ofTrueTypeFont font;
  font.loadFont(kDejaVu, kSize, true, false, true);
  ASSERT_TRUE(font.isLoaded());
  EXPECT_TRUE(font.getCharacterAsPoints(32).contours.empty());
  EXPECT_TRUE(font.getCharacterAsPoints(10).contours.empty());
  EXPECT_TRUE(font.getCharacterAsPoints(33 + 95).contours.empty());
  const ofCharacterOutline a = font.getCharacterAsPoints('A');
  const ofCharacterOutline& slot = font.glyphContours()[32];
  ASSERT_FALSE(a.contours.empty());
  ASSERT_EQ(a.contours.size(), slot.contours.size());
  for (size_t k = 0; k < a.contours.size(); ++k) {
    ASSERT_EQ(a.contours[k].size(), slot.contours[k].size());
    for (size_t i = 0; i < a.contours[k].size(); ++i) {
      EXPECT_EQ(a.contours[k][i].x, slot.contours[k][i].x);
      EXPECT_EQ(a.contours[k][i].y, slot.contours[k][i].y);
    }
  }
}

// Lines one line advance apart, starting again at x; a space as wide as the bitmap of "p".
TEST_F(FontShapesTest, TextFollowsThePenRulesOfDrawText) {
  ofTrueTypeFont font;
  font.loadFont(kDejaVu, kSize, true, false, true);
  ASSERT_TRUE(font.isLoaded());
  ofUseOutline();
  const float x = 50, y = 100;
  const auto prims = drawtest::captureFeedback([&] { font.drawTextAsShapes("I I\nI\nI", x, y); });
  ASSERT_FALSE(prims.empty());

  // "I" is a bar from its left bearing; collect the left edges of the bars and the
  // baselines (the largest y of each bar).
  const ofCharacterOutline bar = font.getCharacterAsPoints('I');
  float barLeft = 1e9f, barBottom = -1e9f;
  for (const ofPoint& p : bar.contours[0]) {
    barLeft = std::min(barLeft, p.x);
    barBottom = std::max(barBottom, p.y);
  }
  std::vector<std::pair<float, float>> corners;  // every drawn vertex
  for (const Primitive& p : prims) {
    for (const auto& v : p.vertices) corners.push_back({v.x, v.y});
  }
  auto has = [&](float px, float py) {
    return std::any_of(corners.begin(), corners.end(), [&](const auto& c) {
      return std::fabs(c.first - px) < 0.05f && std::fabs(c.second - py) < 0.05f;
    });
  };
  const float advance = float(font.glyph('I' - 33).advance);
  const float space = float(font.glyph('p' - 33).bitmapWidth);
  const float line = font.lineAdvance();
  EXPECT_TRUE(has(x + barLeft, y + barBottom));
  EXPECT_TRUE(has(x + advance + space + barLeft, y + barBottom));
  EXPECT_TRUE(has(x + barLeft, y + line + barBottom));
  EXPECT_TRUE(has(x + barLeft, y + 2 * line + barBottom));
  EXPECT_FALSE(has(x + advance + space + barLeft, y + line + barBottom));
}

TEST_F(FontShapesTest, MessagesWithoutContoursOrFont) {
  const std::string noContours =
      "OF_ERROR: Error : contours not created for this font - call loadFont with "
      "makeContours set to true\n";
  ofTrueTypeFont plain;
  plain.loadFont(kDejaVu, kSize);
  ASSERT_TRUE(plain.isLoaded());
  ofTrueTypeFont empty;

  struct Case {
    const char* name;
    std::function<void()> call;
    std::string expected;  // prefix of the output
  };
  const Case cases[] = {
      {"points", [&] { EXPECT_TRUE(plain.getCharacterAsPoints('A').contours.empty()); },
       "OF_ERROR: getCharacterAsPoints: contours not created,  call loadFont with makeContours "
       "set to true\n"},
      {"text", [&] { plain.drawTextAsShapes("A", 10, 10); }, noContours},
      {"glyph", [&] { plain.drawGlyphAsShape(32, 10, 10); }, noContours},
      {"unloaded text", [&] { empty.drawTextAsShapes("A", 10, 10); },
       "OF_ERROR: Error : font not allocated -- line "},
      {"unloaded glyph", [&] { empty.drawGlyphAsShape(32, 10, 10); },
       "OF_ERROR: Error : font not allocated -- line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::clearTo(0, 0, 0);
    testing::internal::CaptureStdout();
    c.call();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(readPixel(30, 0), kBlack);
  }
}

}  // namespace
