// Screenshots of a real window, read back from the written files with the image library.
#include "support/screenshot.h"

#include <FreeImage.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/image.h"
#include "runtime/app_runner.h"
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

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A screenshot is what an image with its texture, allocated, filled from the window and
// saved, writes: the same bytes, whatever the format (none for those that cannot hold an RGB
// picture), also where an existing file's content decides it, and for a width whose rows
// the library pads. The window holds every byte value in every channel, rows and columns apart.
TEST_F(ScreenshotTest, ScreenshotsWriteWhatAnImageOfTheWindowWrites) {
  std::vector<unsigned char> rgb(size_t(drawtest::kWidth) * drawtest::kHeight * 3);
  for (int y = 0; y < drawtest::kHeight; ++y)
    for (int x = 0; x < drawtest::kWidth; ++x) {
      unsigned char* p = &rgb[(size_t(y) * drawtest::kWidth + x) * 3];
      p[0] = (unsigned char)(x * 7 + y);
      p[1] = (unsigned char)(y * 3);
      p[2] = (unsigned char)(x ^ y);
    }
  glWindowPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(drawtest::kWidth, drawtest::kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  FIBITMAP* small = FreeImage_Allocate(8, 8, 24);
  ASSERT_TRUE(FreeImage_Save(FIF_JPEG, small, (dir_ + "/was-jpeg.png").c_str(), 0));
  FreeImage_Unload(small);

  struct Case {
    const char* name;
    int width, height;  // the window's size as the runtime reports it
    bool picture;  // false: no picture (nothing, or the same stub on both sides)
  };
  const Case cases[] = {
      {"shot.bmp", drawtest::kWidth, drawtest::kHeight, true},
      {"shot.png", drawtest::kWidth, drawtest::kHeight, true},
      {"shot.tif", drawtest::kWidth, drawtest::kHeight, true},
      {"shot.jpg", drawtest::kWidth, drawtest::kHeight, true},
      {"shot.webp", drawtest::kWidth, drawtest::kHeight, true},
      {"was-jpeg.png", drawtest::kWidth, drawtest::kHeight, true},
      {"shot.gif", drawtest::kWidth, drawtest::kHeight, false},  // 8-bit pictures only
      {"shot.pfm", drawtest::kWidth, drawtest::kHeight, false},  // float pictures only
      {"padded.bmp", 799, 597, true},  // 2397 bytes a row, padded to 2400
      {"padded.png", 799, 597, true},
      {"padded.tif", 799, 597, true},
      {"tiny.bmp", 1, 1, true},
      {"empty.bmp", 0, drawtest::kHeight, false},
  };
  ofAppBaseWindow* const fixtureWindow = ofCurrentWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::FixedSizeWindow window(c.width, c.height);
    ofCurrentWindow = &window;
    const std::string ours = dir_ + "/" + c.name;
    const std::string reference = dir_ + "/reference-" + c.name;
    if (fs::exists(ours)) fs::copy_file(ours, reference);
    ofImage image;
    image.allocate(c.width, c.height, IMAGE_RGB);
    image.captureScreen(0, 0, c.width, c.height);
    image.save(reference);
    ofWriteScreenshot(c.name);
    ofCurrentWindow = fixtureWindow;
    ASSERT_EQ(fs::exists(reference), fs::exists(ours));
    if (c.picture) {
      EXPECT_GT(fs::file_size(ours), 50u);
    }
    if (fs::exists(ours)) {
      EXPECT_TRUE(fileBytes(ours) == fileBytes(reference));
    }
  }
  EXPECT_FALSE(fs::exists(dir_ + "/empty.bmp"));
}

}  // namespace
