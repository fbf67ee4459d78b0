// Links the graphics module alone: a missing picture fails to load.
#include "graphics/image.h"

int main() {
  ofImage image;
  return image.load("/nonexistent/picture.png") ? 1 : 0;
}
