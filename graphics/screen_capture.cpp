// The screenshot writer: a temporary image allocated at the given size, filled from the
// window and saved.
//
// The image is only read and saved, never drawn, so it keeps no texture: the pixels read,
// turned and written are the same, without an upload of them nobody would see.
#include "graphics/screen_capture.h"

#include "graphics/image.h"

void ofSaveScreenImage(const std::string& fileName, int width, int height) {
  ofImage image;
  image.enableTexture(false);
  image.allocate(width, height, IMAGE_RGB);
  image.captureScreen(0, 0, width, height);
  image.save(fileName);
}
