// Lifetime of the image library: one initialisation per process, one shutdown at exit.
//
// Every start turns off the decoders that cannot be trusted with hostile files: some overrun
// their buffers on malformed files (found by fuzzing), the others cannot read a picture's
// size without decoding it, so a few bytes declaring a huge picture would make them
// allocate gigabytes before anything could refuse it.
#include "graphics/image_library.h"

#include <FreeImage.h>

#include "graphics/image.h"

namespace {

// ---- Constants ------------------------------------------------------------------------

constexpr FREE_IMAGE_FORMAT kDisabledDecoders[] = {
    // Overrun buffers or read through null pointers on malformed files (found by fuzzing),
    // or (PCX) spend half a minute on the line lengths of a 200-byte file.
    FIF_XPM, FIF_PSD, FIF_ICO, FIF_TARGA, FIF_HDR, FIF_RAS, FIF_PCX,
    FIF_PBM, FIF_PBMRAW, FIF_PGM, FIF_PGMRAW, FIF_PPM, FIF_PPMRAW,  // one decoder for all six
    // No header-only loading, so the size is unknown until the pixels are allocated.
    FIF_IFF, FIF_MNG, FIF_WBMP, FIF_XBM, FIF_DDS, FIF_SGI, FIF_J2K, FIF_JP2, FIF_PICT,
};

// ---- Module state ---------------------------------------------------------------------

struct ImageLibraryState {
  bool started = false;
};
ImageLibraryState imageLibrary;

}  // namespace

// ---- Public operations ----------------------------------------------------------------

void ofStartImageLibrary() {
  if (imageLibrary.started) return;
  FreeImage_Initialise(FALSE);
  for (FREE_IMAGE_FORMAT format : kDisabledDecoders) FreeImage_SetPluginEnabled(format, FALSE);
  imageLibrary.started = true;
}

void ofShutdownImageLibrary() {
  if (!imageLibrary.started) return;
  ofFinishImagePrefetch();  // a worker may still be decoding
  FreeImage_DeInitialise();
  imageLibrary.started = false;
}

bool ofImageLibraryStarted() { return imageLibrary.started; }
