// Textures against a real context: storage sizes and coordinates, uploads that do not fit,
// copies from the frame buffer, and the area a drawn texture covers, read back as pixels.
#include "graphics/texture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/style.h"
#include "tests/graphics/media_fixture.h"

namespace {

using drawtest::DrawTest;
using mediatest::inkBox;
using mediatest::logOf;
using testsupport::readPixel;
using testsupport::Rgba;

// The whole log text for data that does not fit, line break included. An upload and a copy from
// the screen are expected to give the same message.
constexpr const char* kTooBig =
    "OF_ERROR: image data too big for allocated texture. not uploading...\n";

class TextureTest : public DrawTest {
 protected:
  // The rectangle preference, the texel inset and the origin mode are global, not kept per
  // texture. Resetting them here rather than at the end of a test also covers one that stops early
  // at a failed ASSERT.
  void TearDown() override {
    ofEnableRectangleTextures();
    ofEnableTexelInset();
    ofSetRectOrigin(RECT_ORIGIN_CORNER);
    DrawTest::TearDown();
  }
};

// A texture of one color, width x height.
void fillSolid(ofTexture& tex, int width, int height, unsigned char r, unsigned char g,
               unsigned char b, bool rectangle) {
  // The cast makes the whole product a size_t. Pixels are packed as three bytes each, matching
  // GL_RGB.
  std::vector<unsigned char> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
  // Storage has to come before the upload, which is refused when the data does not fit. Allocating
  // at exactly the size of the data rules that out.
  tex.allocate(width, height, GL_RGB, rectangle);
  tex.upload(rgb.data(), width, height, GL_RGB);
}

TEST_F(TextureTest, NewTextureHasNoStorageAndSaysSo) {
  ofTexture tex;
  EXPECT_EQ(tex.width(), 0);
  EXPECT_EQ(tex.height(), 0);
  ofTextureInfo info;
  // logOf returns the logged text, so the record is carried out of the lambda through the captured
  // variable.
  EXPECT_EQ(logOf([&] { info = tex.getTextureData(); }),
            "OF_ERROR: getTextureData() - texture has not been allocated\n");
  EXPECT_FALSE(info.hasStorage);
  EXPECT_EQ(info.textureName, 0u);
  EXPECT_EQ(info.bindTarget, unsigned(GL_TEXTURE_2D));
  // With no storage there is nothing to map a pixel onto, and the coordinate is 0.
  EXPECT_EQ(tex.texCoordAtPixel(3, 4).x, 0);
  tex.drawAt(10, 10);  // an empty quad
}

TEST_F(TextureTest, RectangleStorageIsExactAndTwoDimensionalStorageIsPowerOfTwo) {
  // The rectangle expectations below need this extension, so the test stops here without it.
  ASSERT_TRUE(epoxy_has_gl_extension("GL_ARB_texture_rectangle"));
  std::vector<unsigned char> rgb(800 * 600 * 3, 7);

  ofTexture rect;
  rect.allocate(800, 600, GL_RGB);  // the preference is on
  ofTextureInfo r = rect.getTextureData();
  EXPECT_EQ(r.bindTarget, unsigned(GL_TEXTURE_RECTANGLE_ARB));
  EXPECT_EQ(r.storageWidth, 800);
  EXPECT_EQ(r.storageHeight, 600);
  // Rectangle textures are addressed in texels: the far edge is 800 by 600 and pixel 400 has
  // coordinate 400.
  EXPECT_EQ(r.maxS, 800);
  EXPECT_EQ(r.maxT, 600);
  EXPECT_EQ(rect.texCoordAtPixel(400, 300).x, 400);
  EXPECT_NE(r.textureName, 0u);

  ofDisableRectangleTextures();
  EXPECT_FALSE(ofUsingRectangleTextures());
  ofTexture pot;
  pot.allocate(800, 600, GL_RGB);
  ofTextureInfo p = pot.getTextureData();
  EXPECT_EQ(p.bindTarget, unsigned(GL_TEXTURE_2D));
  // Both sides are rounded up to a power of two, so 800 and 600 each become 1024.
  EXPECT_EQ(p.storageWidth, 1024);
  EXPECT_EQ(p.storageHeight, 1024);
  // Before an upload the usable area is the whole storage, hence 1. The upload then shrinks it to
  // the part filled: 800 / 1024 = 0.78125 and 600 / 1024 = 0.5859375.
  EXPECT_EQ(p.maxS, 1);
  EXPECT_EQ(p.maxT, 1);
  pot.upload(rgb.data(), 800, 600, GL_RGB);
  p = pot.getTextureData();
  EXPECT_EQ(p.maxS, 0.78125f);
  EXPECT_EQ(p.maxT, 0.5859375f);
  EXPECT_EQ(p.uploadFormat, unsigned(GL_RGB));
  EXPECT_EQ(pot.texCoordAtFraction(1, 1).y, 0.5859375f);
  // 400 / 1024. These quotients are exact in binary, which is why plain equality works.
  EXPECT_EQ(pot.texCoordAtPixel(400, 300).x, 0.390625f);
  GLint width = 0;
  // The size query answers for the bound texture, so this asks GL itself and not the record
  // whether the storage is 1024 wide.
  pot.bind();
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  pot.unbind();
  EXPECT_EQ(width, 1024);

  ofTexture floats;
  // No upload takes place here: the upload format and component type follow from the internal
  // format alone.
  floats.allocate(4, 4, GL_RGBA32F_ARB, false);
  ofTextureInfo f = floats.getTextureData();
  EXPECT_EQ(f.uploadFormat, unsigned(GL_RGBA));
  EXPECT_EQ(f.componentType, unsigned(GL_FLOAT));
}

TEST_F(TextureTest, DataTooBigForTheStorageIsRefused) {
  ofTexture tex;
  fillSolid(tex, 800, 600, 255, 0, 0, true);
  // One column too many is enough to be refused; the height fits.
  std::vector<unsigned char> big(801 * 600 * 3, 0);
  EXPECT_EQ(logOf([&] { tex.upload(big.data(), 801, 600, GL_RGB); }), kTooBig);
  // A refused upload leaves the size and the coordinate range as the last good upload set them.
  EXPECT_EQ(tex.width(), 800);
  EXPECT_EQ(tex.getTextureData().maxS, 800);
  tex.drawAt(0, 0);
  EXPECT_EQ(readPixel(400, 300), (Rgba{255, 0, 0, 255}));  // old contents kept

  // A refused copy still marks the texture as flipped.
  EXPECT_EQ(logOf([&] { tex.copyFromScreen(0, 0, 801, 10); }), kTooBig);
  EXPECT_TRUE(tex.getTextureData().flipVertically);
  EXPECT_EQ(tex.width(), 800);
}

TEST_F(TextureTest, DrawnCoverageFollowsAnchorAndOriginMode) {
  struct Case {
    const char* name;
    std::function<void(ofTexture&)> setUp;
    // Edges are inclusive pixel positions: 100 by 50 drawn at (10, 20) covers 10 to 109 and 20 to
    // 69.
    mediatest::InkBox want;  // clipped to the window
  };
  // An anchor is subtracted from the draw position. Half of 100 by 50 moves the quad by 50 and 25,
  // to -40 to 59 and -5 to 44, clipped to start at 0. An offset of 10 and 5 gives 0 to 99 and 15
  // to 64. Center mode must match the half anchor, and clearing the anchor must give the corner
  // case again.
  const std::vector<Case> cases = {
      {"corner", [](ofTexture&) {}, {10, 20, 109, 69}},
      {"anchor fraction", [](ofTexture& t) { t.setAnchorFraction(0.5f, 0.5f); }, {0, 0, 59, 44}},
      {"anchor offset", [](ofTexture& t) { t.setAnchorOffset(10, 5); }, {0, 15, 99, 64}},
      {"center mode", [](ofTexture&) { ofSetRectOrigin(RECT_ORIGIN_CENTER); }, {0, 0, 59, 44}},
      {"anchor cleared",
       [](ofTexture& t) {
         t.setAnchorFraction(0.5f, 0.5f);
         t.clearAnchor();
       },
       {10, 20, 109, 69}},
  };
  for (bool rectangle : {true, false}) {
    for (const Case& k : cases) {
      testsupport::clearTo(0, 0, 0);
      // The center case changes a global mode, so it is put back before each case; the anchor goes
      // away with the texture.
      ofSetRectOrigin(RECT_ORIGIN_CORNER);
      ofTexture tex;
      fillSolid(tex, 100, 50, 255, 255, 255, rectangle);
      k.setUp(tex);
      tex.drawAt(10, 20);
      mediatest::InkBox got = inkBox(0, 0, 300, 200);
      std::string what = std::string(k.name) + (rectangle ? " (rectangle)" : " (2D)");
      EXPECT_EQ(got.left, k.want.left) << what;
      EXPECT_EQ(got.top, k.want.top) << what;
      EXPECT_EQ(got.right, k.want.right) << what;
      EXPECT_EQ(got.bottom, k.want.bottom) << what;
    }
  }
}

// Texture coordinates of the quad's corners as the rasteriser received them.
std::vector<float> drawnS(ofTexture& tex) {
  static GLfloat buffer[1024];
  // GL needs the buffer before it enters feedback mode, and takes its size as a count of floats,
  // not bytes.
  glFeedbackBuffer(GLsizei(sizeof(buffer) / sizeof(buffer[0])), GL_3D_COLOR_TEXTURE, buffer);
  glRenderMode(GL_FEEDBACK);
  tex.drawAt(0, 0);
  // Going back to render mode returns the number of values written. It is negative if the buffer
  // was too small, and then the loop does not run and the list stays empty.
  const int count = glRenderMode(GL_RENDER);
  // Polygon tokens: token, vertex count, then per vertex x y z, r g b a, s t r q.
  std::vector<float> s;
  for (int i = 0; i < count;) {
    if (int(buffer[i]) != GL_POLYGON_TOKEN) break;
    const int n = int(buffer[i + 1]);
    // A vertex takes 3 + 4 + 4 = 11 values and s follows the position and color, at offset 7. A
    // polygon of four vertices therefore takes 2 + 4 * 11 = 46 values, which is the step to the
    // next token.
    for (int v = 0; v < n; ++v) s.push_back(buffer[i + 2 + v * 11 + 7]);
    i += 2 + n * 11;
  }
  return s;
}

TEST_F(TextureTest, TexelInsetPullsTwoDimensionalCoordinatesInByOneTexel) {
  std::vector<unsigned char> rgb(800 * 600 * 3, 0);
  ofTexture pot;
  pot.allocate(800, 600, GL_RGB, false);
  pot.upload(rgb.data(), 800, 600, GL_RGB);
  // Only the extremes matter, so the order of the corners has no influence. The list must not be
  // empty, since both iterators are dereferenced.
  auto minMax = [](const std::vector<float>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
  };
  auto inset = minMax(drawnS(pot));
  // One texel of the 1024 wide storage is 1 / 1024. The inset moves the left edge from 0 to that,
  // and the right edge from 800 / 1024 to 799 / 1024.
  EXPECT_FLOAT_EQ(inset.first, 1 / 1024.0f);
  EXPECT_FLOAT_EQ(inset.second, 0.78125f - 1 / 1024.0f);
  ofDisableTexelInset();
  auto plain = minMax(drawnS(pot));
  EXPECT_FLOAT_EQ(plain.first, 0);
  EXPECT_FLOAT_EQ(plain.second, 0.78125f);

  ofEnableTexelInset();  // rectangle textures never inset; feedback reports s / width
  ofTexture rect;
  rect.allocate(800, 600, GL_RGB, true);
  rect.upload(rgb.data(), 800, 600, GL_RGB);
  auto r = minMax(drawnS(rect));
  EXPECT_FLOAT_EQ(r.first, 0);
  EXPECT_NEAR(r.second, 800, 1e-3);
}

TEST_F(TextureTest, CopyFromScreenShowsTheRegionUpright) {
  for (int mode : {RECT_ORIGIN_CORNER, RECT_ORIGIN_CENTER}) {
    testsupport::clearTo(0, 0, 0);
    // The shapes below are placed by their corner, so the mode under test is set only once they
    // are drawn and copied.
    ofSetRectOrigin(RECT_ORIGIN_CORNER);
    ofSetDrawColor(255, 0, 0);
    ofDrawRect(0, 0, 40, 20);  // top half red
    ofSetDrawColor(0, 0, 255);
    ofDrawRect(0, 20, 40, 20);  // bottom half blue
    ofSetDrawColor(255, 255, 255);

    ofTexture tex;
    tex.allocate(40, 40, GL_RGB);
    tex.copyFromScreen(0, 0, 40, 40);
    // Wipes the source shapes, so the colors read below can only come from the texture.
    testsupport::clearTo(0, 0, 0);
    ofSetRectOrigin(mode);
    // A side of 40 centered on 120 starts at 100, so both modes cover 100 to 139 and share the
    // checks below.
    tex.drawAt(mode == RECT_ORIGIN_CORNER ? 100 : 120, mode == RECT_ORIGIN_CORNER ? 100 : 120);
    // The halves meet at row 120, so row 105 is in the red one and row 135 in the blue one. GL
    // counts frame buffer rows from the bottom, so a copy shown without turning it over would swap
    // them.
    EXPECT_EQ(readPixel(110, 105), (Rgba{255, 0, 0, 255})) << "mode " << mode;
    EXPECT_EQ(readPixel(110, 135), (Rgba{0, 0, 255, 255})) << "mode " << mode;
    EXPECT_EQ(inkBox(50, 50, 200, 200).bottom, 139) << "mode " << mode;
  }
}

TEST_F(TextureTest, FiltersAndWrapModes) {
  ofTexture tex;
  tex.allocate(8, 8, GL_RGB, false);
  // The two filters differ, as do the two wrap modes, so swapped arguments would be caught.
  tex.setFilters(GL_NEAREST, GL_LINEAR);
  tex.setWrapModes(GL_REPEAT, GL_CLAMP_TO_EDGE);
  GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
  // Filters and wrap modes belong to the texture object, and these queries read the one that is
  // bound.
  tex.bind();
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
  tex.unbind();
  EXPECT_EQ(minFilter, GL_NEAREST);
  EXPECT_EQ(magFilter, GL_LINEAR);
  EXPECT_EQ(wrapS, GL_REPEAT);
  EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
}

TEST_F(TextureTest, CopyingWarnsAndCopiesNothingAndReleaseForgetsTheName) {
  ofTexture source;
  fillSolid(source, 4, 4, 1, 2, 3, true);
  // The copy lives only inside the lambda, so its warning is captured and its state is checked
  // before it is destroyed.
  std::string log = logOf([&] {
    ofTexture copy(source);
    EXPECT_FALSE(copy.isAllocated());
    EXPECT_EQ(copy.width(), 0);
  });
  EXPECT_EQ(log,
            "OF_WARNING: overloaded ofTexture copy constructor to do nothing. please use FBO or "
            "other means to copy textures\n");

  ofTexture target;
  fillSolid(target, 2, 2, 0, 0, 0, true);
  log = logOf([&] { target = source; });
  EXPECT_EQ(log,
            "OF_WARNING: overloaded ofTexture = operator to do nothing. please use FBO or other "
            "means to copy textures\n");
  // Assignment leaves the target as it was: still 2 wide, not 4 like the source.
  EXPECT_EQ(target.width(), 2);

  // Saved first, because release forgets the name and the check on the deleted texture needs it.
  const unsigned name = source.getTextureData().textureName;
  source.release();
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(logOf([&] { EXPECT_EQ(source.getTextureData().textureName, 0u); }).empty(), false);
  source.release();  // a second release deletes nothing
}

// Width of the storage GL has for a texture, by its name: 0 while none has been made.
GLint storedWidth(GLenum target, unsigned name) {
  // Remembers the current binding and puts it back, since the size query needs the texture bound.
  // Binding by raw name instead of through ofTexture matters too: bind() would create the very
  // storage this is meant to detect as absent.
  GLint bound = 0, width = 0;
  glGetIntegerv(target == GL_TEXTURE_RECTANGLE_ARB ? GL_TEXTURE_BINDING_RECTANGLE_ARB
                                                   : GL_TEXTURE_BINDING_2D,
                &bound);
  glBindTexture(target, name);
  glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(target, GLuint(bound));
  return width;
}

// A texture allocated with its storage put off records it as allocated at once (and, as
// allocate does, is left bound) and makes the storage on its first use, whichever that is;
// after that it works as any other.
TEST_F(TextureTest, StorageLaterIsMadeOnFirstUse) {
  std::vector<unsigned char> red(40 * 30 * 3, 0);
  for (size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  // Each entry must be the first use of a fresh texture. Fetching the record is one of them, so
  // the test cannot call getTextureData before the use without spoiling the case.
  const std::pair<const char*, std::function<void(ofTexture&)>> uses[] = {
      {"bind", [](ofTexture& t) { t.bind(); t.unbind(); }},
      {"draw", [](ofTexture& t) { t.drawAt(300, 300); }},
      {"upload", [&](ofTexture& t) { t.upload(red.data(), 40, 30, GL_RGB); }},
      {"copy from the screen", [](ofTexture& t) { t.copyFromScreen(0, 0, 40, 30); }},
      {"filters", [](ofTexture& t) { t.setFilters(GL_LINEAR, GL_LINEAR); }},
      {"record", [](ofTexture& t) { t.getTextureData(); }},
  };
  for (bool rectangle : {true, false}) {
    // allocateStorageLater is given no target here, so the global preference selects it.
    rectangle ? ofEnableRectangleTextures() : ofDisableRectangleTextures();
    const GLenum target = rectangle ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
    for (const auto& [name, use] : uses) {
      SCOPED_TRACE(std::string(name) + (rectangle ? ", rectangle" : ", 2D"));
      ofTexture tex;
      tex.allocateStorageLater(40, 30, GL_RGB);
      // The name is taken from the binding that the allocation leaves behind, because asking the
      // texture for its record would already create the storage.
      GLint bound = 0;
      glGetIntegerv(rectangle ? GL_TEXTURE_BINDING_RECTANGLE_ARB : GL_TEXTURE_BINDING_2D, &bound);
      ASSERT_NE(bound, 0);
      // The texture counts as allocated and knows what it can hold, although GL still reports a
      // width of 0.
      EXPECT_TRUE(tex.isAllocated());
      EXPECT_TRUE(tex.canHold(40, 30));
      EXPECT_EQ(storedWidth(target, GLuint(bound)), 0);

      use(tex);
      // Rectangle storage is exactly 40 wide; 2D storage rounds 40 up to 64.
      EXPECT_EQ(storedWidth(target, GLuint(bound)), rectangle ? 40 : 64);
      EXPECT_EQ(tex.getTextureData().textureName, GLuint(bound));
      // Some of the uses put no red into the texture, so it is filled here before drawing. At
      // (100, 100) it covers 100 to 139 and 100 to 129.
      tex.upload(red.data(), 40, 30, GL_RGB);
      testsupport::clearTo(0, 0, 0);
      tex.drawAt(100, 100);
      EXPECT_EQ(readPixel(120, 115), (Rgba{255, 0, 0, 255}));
      EXPECT_EQ(inkBox(50, 50, 200, 200).right, 139);
      EXPECT_EQ(inkBox(50, 50, 200, 200).bottom, 129);
    }
  }
  // The record, asked for, keeps the binding as it was; a texture never used is released
  // as any other.
  ofTexture asked, unused;
  // The loop ended with rectangle textures off, so both of these are 2D. The order counts: the one
  // allocated last stays bound, so the binding read below is the name of unused.
  asked.allocateStorageLater(8, 8, GL_RGB);
  unused.allocateStorageLater(8, 8, GL_RGB);
  GLint before = 0, after = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
  // The record belongs to the texture that is not bound. Creating its storage must leave the other
  // one bound, which the second query confirms.
  EXPECT_NE(GLint(asked.getTextureData().textureName), before);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
  EXPECT_EQ(after, before);
  const unsigned unusedName = GLuint(before);
  unused.release();
  EXPECT_FALSE(glIsTexture(unusedName));
}

}  // namespace
