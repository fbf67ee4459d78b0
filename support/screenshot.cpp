// Screenshots through a temporary image: allocate at the window's size, read the window's
// pixels, save under the given name.
#include "support/screenshot.h"

#include <cstdint>

#include "graphics/image.h"
#include "runtime/app_runner.h"
#include "support/text.h"

namespace {

constexpr const char* kNumberedExtension = ".png";

struct ScreenshotState {
  int32_t counter = 0;  // number of the next numbered screenshot
};
ScreenshotState screenshotState;

}  // namespace

void ofWriteScreenshot(std::string fileName) {
  const int width = ofWindowWidth();
  const int height = ofWindowHeight();
  ofImage image;
  image.allocate(width, height, IMAGE_RGB);
  image.captureScreen(0, 0, width, height);
  image.save(fileName);
}

void ofWriteNumberedScreenshot() {
  ofWriteScreenshot(ofFormatInt(screenshotState.counter) + kNumberedExtension);
  ++screenshotState.counter;
}
