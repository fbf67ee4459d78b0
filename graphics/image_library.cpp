// Lifetime of the image library: one initialisation per process, one shutdown at exit.
//
// Every start turns every decoder off except the few that have been fuzzed with hostile
// files and survived: an allow-list, not a deny-list. Decoders nobody had shown unsafe
// turned out to loop for ever on a 16-byte header (OpenEXR) or to abort on an assertion
// (JPEG XR); the others overran buffers or could not read a picture's size without
// allocating for all of it. A format that is off is neither recognised nor read nor written.
#include "graphics/image_library.h"

#include <FreeImage.h>

#include "graphics/image_prefetch.h"

namespace {

// ---- Constants ------------------------------------------------------------------------

// The decoders left on. Each reads a picture's size before its pixels (GIF through our own
// block walk), and each has survived the image fuzz target (graphics/fuzz/image_fuzz.cpp).
constexpr FREE_IMAGE_FORMAT kTrustedFormats[] = {
    FIF_PNG, FIF_JPEG, FIF_BMP, FIF_GIF, FIF_TIFF, FIF_WEBP, FIF_PFM,
};

// ---- Module state ---------------------------------------------------------------------

struct ImageLibraryState {
  bool started = false;
};
ImageLibraryState imageLibrary;

// ---- Internal helpers -----------------------------------------------------------------

bool trusted(FREE_IMAGE_FORMAT format) {
  for (FREE_IMAGE_FORMAT t : kTrustedFormats)
    if (t == format) return true;
  return false;
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

void ofStartImageLibrary() {
  if (imageLibrary.started) return;
  FreeImage_Initialise(FALSE);
  // Plugins found at start-up count too: anything not on the list is off.
  for (int i = 0; i < FreeImage_GetFIFCount(); ++i) {
    const auto format = FREE_IMAGE_FORMAT(i);
    FreeImage_SetPluginEnabled(format, trusted(format) ? TRUE : FALSE);
  }
  imageLibrary.started = true;
}

void ofShutdownImageLibrary() {
  if (!imageLibrary.started) return;
  ofFinishImagePrefetch();  // a worker may still be decoding
  FreeImage_DeInitialise();
  imageLibrary.started = false;
}

bool ofImageLibraryStarted() { return imageLibrary.started; }
