// The screenshot writer: a temporary image allocated at the given size, filled from the
// window and saved.
#include "graphics/screen_capture.h"

#include "graphics/image.h"

void ofSaveScreenImage(const std::string& fileName, int width, int height) {
  ofImage image;
  image.allocate(width, height, IMAGE_RGB);
  image.captureScreen(0, 0, width, height);
  image.save(fileName);
}
