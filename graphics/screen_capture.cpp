// The screenshot writer: the window's pixels read straight into a FreeImage bitmap and saved.
//
// A bitmap keeps its rows bottom up, as the frame buffer delivers them, and on this platform
// its bytes blue first, padded to four bytes a row: read with GL_BGR (GL_RGB where the
// library keeps red first) and a pack alignment of 4, the rows need neither a turn nor a
// swap, and the file is byte for byte what an image of the window would save. The bitmap is
// kept from one screenshot to the next of the same size, so that a program saving frame
// after frame reuses one buffer instead of mapping and unmapping a fresh one each time.
#include "graphics/screen_capture.h"

#include <FreeImage.h>
#include <epoxy/gl.h>

#include <algorithm>

#include "graphics/image_guards.h"
#include "graphics/image_library.h"
#include "support/paths.h"
#include "support/window_size.h"

// ---- Constants ------------------------------------------------------------------------

namespace {

constexpr int kBitsPerPixel = 24;
// FreeImage pads every row to a multiple of four bytes, as GL packs rows with this alignment.
constexpr GLint kRowAlignment = 4;
#if FREEIMAGE_COLORORDER == FREEIMAGE_COLORORDER_BGR
constexpr GLenum kLibraryOrder = GL_BGR;
#else
constexpr GLenum kLibraryOrder = GL_RGB;
#endif

// ---- Module state ---------------------------------------------------------------------

struct ScreenCaptureState {
  FIBITMAP* bitmap = nullptr;  // the last screenshot's pixels; NULL before the first
  ~ScreenCaptureState() {
    if (bitmap) FreeImage_Unload(bitmap);
  }
};
ScreenCaptureState screenCapture;

// ---- Internal helpers -----------------------------------------------------------------

// The kept bitmap, made anew when the size changed; NULL for an empty size, which the library
// refuses (and so nothing is written, as for an empty image).
FIBITMAP* bitmapOfSize(int width, int height) {
  FIBITMAP*& kept = screenCapture.bitmap;
  if (kept && int(FreeImage_GetWidth(kept)) == width && int(FreeImage_GetHeight(kept)) == height)
    return kept;
  if (kept) FreeImage_Unload(kept);
  kept = FreeImage_Allocate(width, height, kBitsPerPixel);
  return kept;
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

void ofSaveScreenImage(const std::string& fileName, int width, int height) {
  ofStartImageLibrary();  // as a new image would: the exit sequence may have shut it down
  width = std::max(width, 0);
  height = std::max(height, 0);
  FIBITMAP* bitmap = bitmapOfSize(width, height);
  if (!bitmap) return;

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, kRowAlignment);
  glReadPixels(0, ofQueryWindowHeight() - height, width, height, kLibraryOrder, GL_UNSIGNED_BYTE,
               FreeImage_GetBits(bitmap));
  glPopClientAttrib();

  imaging::writePicture(bitmap, ofDataPath(fileName));
}
