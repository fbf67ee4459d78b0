// Screenshots of a real window, read back from the written files with the image library.
#include "support/screenshot.h"

#include <FreeImage.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/paths.h"
#include "tests/graphics/draw_fixture.h"

namespace {

namespace fs = std::filesystem;

class ScreenshotTest : public drawtest::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    char pattern[] = "/tmp/screenshot-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ofSetDataRoot(dir_ + "/");
  }
  void TearDown() override {
    ofSetDataRoot("data/");
    fs::remove_all(dir_);
    DrawTest::TearDown();
  }

  // Blue window with a red 10 x 10 square in the top-left corner.
  static void drawPattern() {
    testsupport::clearTo(0, 0, 255);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, drawtest::kHeight - 10, 10, 10);
    testsupport::clearTo(255, 0, 0);
    glDisable(GL_SCISSOR_TEST);
  }

  std::string dir_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Pixel (x, y) counted from the top-left corner of the file's picture.
Rgb filePixel(FIBITMAP* bitmap, int x, int y) {
  RGBQUAD q;
  const unsigned height = FreeImage_GetHeight(bitmap);
  EXPECT_TRUE(FreeImage_GetPixelColor(bitmap, x, height - 1 - y, &q));
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

TEST_F(ScreenshotTest, NumberedScreenshotsHoldTheWindowTopRowFirst) {
  drawPattern();
  for (int i = 0; i < 3; ++i) ofWriteNumberedScreenshot();
  for (const char* name : {"0.png", "1.png", "2.png"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_TRUE(fs::exists(path));
    ASSERT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_PNG);
    FIBITMAP* bitmap = FreeImage_Load(FIF_PNG, path.c_str(), 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(bitmap), unsigned(drawtest::kWidth));
    EXPECT_EQ(FreeImage_GetHeight(bitmap), unsigned(drawtest::kHeight));
    EXPECT_EQ(filePixel(bitmap, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(filePixel(bitmap, 9, 9), (Rgb{255, 0, 0}));
    EXPECT_EQ(filePixel(bitmap, 10, 0), (Rgb{0, 0, 255}));
    EXPECT_EQ(filePixel(bitmap, 0, drawtest::kHeight - 1), (Rgb{0, 0, 255}));
    FreeImage_Unload(bitmap);
  }
  EXPECT_FALSE(fs::exists(dir_ + "/3.png"));
}

TEST_F(ScreenshotTest, NamedScreenshotTakesTheFormatFromTheName) {
  drawPattern();
  ofWriteScreenshot("shot.bmp");
  const std::string path = dir_ + "/shot.bmp";
  ASSERT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_BMP);
  FIBITMAP* bitmap = FreeImage_Load(FIF_BMP, path.c_str(), 0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(filePixel(bitmap, 5, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(filePixel(bitmap, 5, 20), (Rgb{0, 0, 255}));
  FreeImage_Unload(bitmap);
}

}  // namespace
