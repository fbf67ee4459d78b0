// The utilities and the drawing module stand below the runtime: this program links them
// without it (no test fixture either, since the fixtures link the runtime). Reaching the
// window then goes through hooks nobody has installed: the size counts as 0 and a
// screenshot writes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/image.h"
#include "graphics/screen.h"
#include "graphics/screen_capture.h"
#include "graphics/texture.h"
#include "support/math.h"
#include "support/paths.h"
#include "support/random.h"
#include "support/screenshot.h"
#include "support/window_size.h"

namespace {

// Taking their addresses links in the drawing code that reads the window's size; it must
// resolve without the runtime.
TEST(LayeringTest, DrawingCodeThatReadsTheWindowLinksWithoutTheRuntime) {
  void (*projection)() = ofSetupScreenProjection;
  void (*writer)(const std::string&, int, int) = ofSaveScreenImage;
  void (ofImage::*capture)(int, int, int, int) = &ofImage::captureScreen;
  void (ofTexture::*copy)(int, int, int, int) = &ofTexture::copyFromScreen;
  EXPECT_NE(projection, nullptr);
  EXPECT_NE(writer, nullptr);
  EXPECT_NE(capture, nullptr);
  EXPECT_NE(copy, nullptr);
}

TEST(LayeringTest, WithoutTheRuntimeTheWindowCountsAsEmpty) {
  EXPECT_EQ(ofQueryWindowWidth(), 0);
  EXPECT_EQ(ofQueryWindowHeight(), 0);
  ofSeedRandomWithValue(7);
  const int next = ofRandomRaw();
  ofSeedRandomWithValue(7);
  EXPECT_EQ(ofRandomInWidth(), 0.0f);  // an empty range draws nothing
  EXPECT_EQ(ofRandomInHeight(), 0.0f);
  EXPECT_EQ(ofRandomRaw(), next);
}

TEST(LayeringTest, WithoutTheRuntimeAScreenshotWritesNothing) {
  char pattern[] = "/tmp/layering-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  ofSetDataRoot(dir + "/");
  ofWriteScreenshot("shot.png");
  ofWriteNumberedScreenshot();
  ofSetDataRoot("data/");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// An installed query is read on every call, truncated toward zero like the forwarders.
TEST(LayeringTest, AnInstalledQueryGivesTheSize) {
  ofInstallWindowSizeQuery([] { return ofPoint(640.9f, 480.5f); });
  EXPECT_EQ(ofQueryWindowWidth(), 640);
  EXPECT_EQ(ofQueryWindowHeight(), 480);
  ofInstallWindowSizeQuery(nullptr);
  EXPECT_EQ(ofQueryWindowWidth(), 0);
}

}  // namespace
