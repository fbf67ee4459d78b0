// Screenshots: the window's size from the installed query, the pixels read and saved by the
// installed writer, and the running number of numbered screenshots.
#include "support/screenshot.h"

#include <cstdint>

#include "support/text.h"
#include "support/window_size.h"

namespace {

constexpr const char* kNumberedExtension = ".png";

struct ScreenshotState {
  int32_t counter = 0;                  // number of the next numbered screenshot
  ofScreenImageWriter writer = nullptr;  // constant-initialised: installed during static init
};
ScreenshotState screenshotState;

}  // namespace

void ofInstallScreenImageWriter(ofScreenImageWriter writer) { screenshotState.writer = writer; }

void ofWriteScreenshot(std::string fileName) {
  if (!screenshotState.writer) return;
  screenshotState.writer(fileName, ofQueryWindowWidth(), ofQueryWindowHeight());
}

void ofWriteNumberedScreenshot() {
  ofWriteScreenshot(ofFormatInt(screenshotState.counter) + kNumberedExtension);
  ++screenshotState.counter;
}
