// The screenshot writer: an image of the window's size, filled from the window and saved.
//
// The image is only read and saved, never drawn, so it keeps no texture: the pixels read,
// turned and written are the same, without an upload of them nobody would see. It is kept
// from one screenshot to the next, so that a program saving frame after frame reuses one
// pixel buffer instead of mapping and unmapping a fresh one each time.
#include "graphics/screen_capture.h"

#include <memory>

#include "graphics/image.h"
#include "graphics/image_library.h"

namespace {

struct ScreenCaptureState {
  std::unique_ptr<ofImage> image;  // made on the first screenshot
};
ScreenCaptureState screenCapture;

}  // namespace

void ofSaveScreenImage(const std::string& fileName, int width, int height) {
  ofStartImageLibrary();  // as a new image would: the exit sequence may have shut it down
  if (!screenCapture.image) {
    screenCapture.image = std::make_unique<ofImage>();
    screenCapture.image->enableTexture(false);
  }
  ofImage& image = *screenCapture.image;
  image.allocate(width, height, IMAGE_RGB);
  image.captureScreen(0, 0, width, height);
  image.save(fileName);
}
