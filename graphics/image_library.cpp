// Lifetime of the image library: one initialisation per process, one shutdown at exit.
#include "graphics/image_library.h"

#include <FreeImage.h>

namespace {
struct ImageLibraryState {
  bool started = false;
};
ImageLibraryState imageLibrary;
}  // namespace

void ofStartImageLibrary() {
  if (imageLibrary.started) return;
  FreeImage_Initialise(FALSE);
  imageLibrary.started = true;
}

void ofShutdownImageLibrary() {
  if (!imageLibrary.started) return;
  FreeImage_DeInitialise();
  imageLibrary.started = false;
}

bool ofImageLibraryStarted() { return imageLibrary.started; }
