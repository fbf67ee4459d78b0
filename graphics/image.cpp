// Pictures as packed 8-bit pixels with a texture kept in step, read and written through
// FreeImage.
//
// FreeImage keeps 24- and 32-bit pixels blue first on this platform; the image keeps them
// red first and swaps around every hand-over where the channel order matters (loading,
// saving, conversion to gray). Bicubic rescaling and 24/32-bit conversions treat the
// channels alike, so those hand the bytes over as they are.
//
// Loading goes through the checks of image_guards (one open regular file, a trusted format,
// a declared size within bounds, checked before a decoder allocates anything) and may take
// over a picture read ahead (image_prefetch).
#include "graphics/image.h"

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "graphics/image_guards.h"
#include "graphics/image_library.h"
#include "graphics/image_prefetch.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/window_size.h"

// ---- Constants ------------------------------------------------------------------------

namespace {

constexpr const char* kSaveWithoutPixels = "error saving image - pixels aren't allocated";
constexpr const char* kBadKindAllocate = "error = bad imageType in ofImage::allocate";
constexpr const char* kBadKindSetFromPixels = "error = bad imageType in ofImage::setFromPixels";
constexpr const char* kBadKindChangeType = "error = bad imageType in ofImage::changeType";
constexpr const char* kNoTexture = "ofImage - getTextureReference - texture is not allocated";

constexpr int kGrayRampEntries = 256;

// Bits per pixel of each image kind; 0 for kinds without pixels.
int bitsForKind(int kind) {
  switch (kind) {
    case IMAGE_GRAY:
      return 8;
    case IMAGE_RGB:
      return 24;
    case IMAGE_RGBA:
      return 32;
    default:
      return 0;
  }
}

// ---- Pixel store helpers --------------------------------------------------------------

// Gives the store width x height pixels of `bits`; keeps the bytes when nothing changes.
void allocatePixels(ofPixelStore& store, int width, int height, int bits) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (store.hasData && store.width == width && store.height == height && store.pixelBits == bits)
    return;
  store.data.reset();
  store.width = width;
  store.height = height;
  store.pixelBits = bits;
  store.pixelBytes = bits / 8;
  switch (bits) {
    case 8:
      store.uploadFormat = GL_LUMINANCE;
      store.kind = IMAGE_GRAY;
      break;
    case 24:
      store.uploadFormat = GL_RGB;
      store.kind = IMAGE_RGB;
      break;
    case 32:
      store.uploadFormat = GL_RGBA;
      store.kind = IMAGE_RGBA;
      break;
    default:
      break;
  }
  store.data.reset(new unsigned char[size_t(store.pixelBytes) * width * height]);
  store.hasData = true;
}

size_t storeBytes(const ofPixelStore& store) {
  return size_t(store.pixelBytes) * store.width * store.height;
}

// Exchanges bytes 0 and 2 of every pixel. The loops have a fixed stride so the compiler
// can vectorise them: this runs on every load and save of a whole picture.
void swapRedBlue(ofPixelStore& store) {
  unsigned char* p = store.data.get();
  const size_t count = size_t(store.width) * store.height;
  if (store.pixelBytes == 3) {
    for (size_t i = 0; i < count; ++i) std::swap(p[i * 3], p[i * 3 + 2]);
  } else if (store.pixelBytes == 4) {
    for (size_t i = 0; i < count; ++i) std::swap(p[i * 4], p[i * 4 + 2]);
  }
}

// Copies `count` pixels of Bytes bytes, exchanging bytes 0 and 2 of each.
template <int Bytes>
void copySwappingRedBlue(const unsigned char* from, unsigned char* to, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* f = from + i * Bytes;
    unsigned char* t = to + i * Bytes;
    t[0] = f[2];
    t[1] = f[1];
    t[2] = f[0];
    if (Bytes == 4) t[3] = f[3];
  }
}

// A FreeImage bitmap holding a copy of the store's bytes in their current order, or with
// red and blue exchanged (blueFirst, the library's order, for saving): the same bitmap as
// swapping the store before the copy would give. Gray stores get the gray ramp as their
// palette. NULL when FreeImage refuses.
FIBITMAP* bitmapFromStore(ofPixelStore& store, bool blueFirst = false) {
  FIBITMAP* bitmap = nullptr;
  if (blueFirst && store.pixelBytes > 1) {
    // What the raw-bits conversion does (an empty bitmap, rows filled bottom up), with the
    // exchange done on the way instead of in a pass of its own.
    bitmap = FreeImage_Allocate(store.width, store.height, store.pixelBits, 0, 0, 0);
    const size_t rowBytes = size_t(store.width) * store.pixelBytes;
    for (int y = 0; bitmap && y < store.height; ++y) {
      const unsigned char* from = store.data.get() + rowBytes * size_t(y);
      unsigned char* to = FreeImage_GetScanLine(bitmap, store.height - 1 - y);
      if (store.pixelBytes == 3) copySwappingRedBlue<3>(from, to, size_t(store.width));
      if (store.pixelBytes == 4) copySwappingRedBlue<4>(from, to, size_t(store.width));
    }
  } else {
    bitmap = FreeImage_ConvertFromRawBits(store.data.get(), store.width, store.height,
                                          store.width * store.pixelBytes, store.pixelBits, 0, 0, 0,
                                          TRUE);
  }
  if (bitmap && store.kind == IMAGE_GRAY) {
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (int i = 0; palette && i < kGrayRampEntries; ++i) {
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
  }
  return bitmap;
}

// Reads an 8-, 24- or 32-bit bitmap into the store, top row first, in FreeImage's order.
void storeFromBitmap(ofPixelStore& store, FIBITMAP* bitmap) {
  int width = int(FreeImage_GetWidth(bitmap));
  int height = int(FreeImage_GetHeight(bitmap));
  int bits = int(FreeImage_GetBPP(bitmap));
  allocatePixels(store, width, height, bits);
  FreeImage_ConvertToRawBits(store.data.get(), bitmap, width * store.pixelBytes, bits,
                             FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
}

// Replaces `bitmap` by `converted` (unloading the old one); NULL when the conversion failed.
FIBITMAP* replaceBitmap(FIBITMAP* bitmap, FIBITMAP* converted) {
  FreeImage_Unload(bitmap);
  return converted;
}

// Brings bitmaps with more than 8 bits per channel, or float channels, to plain 8-bit
// bitmaps: the 24-bit conversion returns NULL for them. NULL when that is not possible.
FIBITMAP* toPlainBitmap(FIBITMAP* bitmap) {
  switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
      return bitmap;
    case FIT_UINT16:
      return replaceBitmap(bitmap, FreeImage_ConvertTo8Bits(bitmap));  // high byte
    case FIT_RGB16:
      return replaceBitmap(bitmap, FreeImage_ConvertTo24Bits(bitmap));
    case FIT_RGBA16:
      return replaceBitmap(bitmap, FreeImage_ConvertTo32Bits(bitmap));
    case FIT_RGBF:
    case FIT_RGBAF:
      return replaceBitmap(bitmap, FreeImage_ToneMapping(bitmap, FITMO_DRAGO03, 0, 0));
    default:  // other gray types: scaled linearly from their own range to 0-255
      return replaceBitmap(bitmap, FreeImage_ConvertToStandardType(bitmap, TRUE));
  }
}

// Brings a freshly read bitmap to 8-bit gray, 24-bit or 32-bit; NULL when that is not
// possible. The input is unloaded whenever it is replaced.
FIBITMAP* toStoreLayout(FIBITMAP* bitmap) {
  bitmap = toPlainBitmap(bitmap);
  if (!bitmap) return nullptr;
  unsigned bits = FreeImage_GetBPP(bitmap);
  if (bits == 24 || bits == 32) return bitmap;
  // 8-bit gray stays gray; a white-to-black ramp is turned round so that 0 is black.
  // Color palettes and all other depths become 24 bits.
  if (bits == 8) {
    FREE_IMAGE_COLOR_TYPE colors = FreeImage_GetColorType(bitmap);
    if (colors == FIC_MINISBLACK) return bitmap;
    if (colors == FIC_MINISWHITE)
      return replaceBitmap(bitmap, FreeImage_ConvertToGreyscale(bitmap));
  }
  return replaceBitmap(bitmap, FreeImage_ConvertTo24Bits(bitmap));
}

}  // namespace

// ---- Reading files --------------------------------------------------------------------

bool imaging::readPicture(const std::string& path, int textureLimit, ofPixelStore& store,
                          FileIdentity* identity) {
  ImageFile file(path);
  if (!file.isOpen()) return false;
  if (identity) {
    struct stat info {};
    if (::fstat(file.descriptor(), &info) != 0) return false;
    *identity = identityOf(info);
  }
  FREE_IMAGE_FORMAT format = formatOf(file, path);
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return false;
  DeclaredSize size;
  if (!declaredSize(file, format, &size)) return false;
  if (!sizeAcceptable(size, textureLimit)) return false;
  FIBITMAP* bitmap = FreeImage_LoadFromHandle(format, file.io(), file.handle(), 0);
  if (!bitmap) return false;
  bitmap = toStoreLayout(bitmap);
  if (!bitmap) return false;

  // The store's buffer is the one allocation of ours; without memory the load fails.
  ofPixelStore read;
  try {
    storeFromBitmap(read, bitmap);
  } catch (const std::bad_alloc&) {
    FreeImage_Unload(bitmap);
    return false;
  }
  FreeImage_Unload(bitmap);
  swapRedBlue(read);
  store = std::move(read);
  return true;
}

// ---- Lifetime -------------------------------------------------------------------------

ofImage::ofImage() { ofStartImageLibrary(); }

ofImage::ofImage(const ofImage& other) : ofBaseImage() {
  ofStartImageLibrary();
  clone(other);
}

ofImage& ofImage::operator=(const ofImage& other) {
  if (this != &other) clone(other);
  refreshTexture();
  return *this;
}

ofImage::~ofImage() { release(); }

void ofImage::clone(const ofImage& other) {
  if (!other.pixels_.hasData) {
    release();
    textureEnabled_ = other.textureEnabled_;
    return;
  }
  dropOwedUpload();  // the texture is released below
  allocatePixels(pixels_, other.imageWidth_, other.imageHeight_, other.imageBits_);
  std::memcpy(pixels_.data.get(), other.pixels_.data.get(), storeBytes(pixels_));
  texture_.release();
  textureEnabled_ = other.textureEnabled_;
  if (textureEnabled_) texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  refreshTexture();
}

void ofImage::release() {
  dropOwedUpload();
  pixels_.data.reset();
  if (textureEnabled_) texture_.release();
  pixels_.width = pixels_.height = pixels_.pixelBits = pixels_.pixelBytes = 0;
  pixels_.uploadFormat = GL_LUMINANCE;
  pixels_.kind = IMAGE_NONE;
  pixels_.hasData = false;
  imageWidth_ = imageHeight_ = imageBits_ = 0;
  imageKind_ = IMAGE_NONE;
  textureEnabled_ = true;
}

// ---- Files ----------------------------------------------------------------------------

bool ofImage::load(std::string fileName) {
  const std::string path = ofDataPath(fileName);
  const int textureLimit = textureEnabled_ ? ofTextureSizeLimit() : 0;
  switch (imaging::takePrefetched(path, textureLimit, pixels_)) {
    case imaging::Prefetched::Taken:
      break;
    case imaging::Prefetched::Refused:
      return false;
    case imaging::Prefetched::None:
      if (!imaging::readPicture(path, textureLimit, pixels_)) return false;
      break;
  }

  if (pixels_.hasData && textureEnabled_)
    texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  refreshTexture();
  return true;
}

void ofImage::save(std::string fileName) {
  if (!pixels_.hasData) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kSaveWithoutPixels);
    return;
  }
  // The library expects blue first: the copy is made so, the image's own pixels stay as they are.
  FIBITMAP* bitmap = bitmapFromStore(pixels_, true);
  if (!bitmap) return;

  imaging::writePicture(bitmap, ofDataPath(fileName));
  FreeImage_Unload(bitmap);
}

// ---- Pixels ---------------------------------------------------------------------------

void ofImage::allocate(int width, int height, int kind) {
  int bits = bitsForKind(kind);
  if (bits == 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kBadKindAllocate);
    return;
  }
  allocatePixels(pixels_, width, height, bits);
  if (pixels_.hasData && textureEnabled_)
    texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  refreshTexture();
}

void ofImage::setFromPixels(const unsigned char* source, int width, int height, int kind,
                            bool sourceIsRgb) {
  if (!pixels_.hasData) allocate(width, height, kind);
  if (width != imageWidth_ || height != imageHeight_ || kind != imageKind_) {
    release();
    allocate(width, height, kind);
  }
  int bits = bitsForKind(imageKind_);
  if (bits == 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kBadKindSetFromPixels);
    return;
  }
  allocatePixels(pixels_, width, height, bits);
  // An empty picture copies nothing, so it may come without a source.
  if (storeBytes(pixels_) > 0) std::memcpy(pixels_.data.get(), source, storeBytes(pixels_));
  if (pixels_.pixelBytes > 1 && !sourceIsRgb) swapRedBlue(pixels_);
  refreshTexture();
}

void ofImage::captureScreen(int x, int y, int width, int height) {
  if (!pixels_.hasData) {
    // allocate, with its upload of the undefined pixels owed (the grab's own replaces it)
    // and, where that upload may wait, the texture's storage too.
    allocatePixels(pixels_, width, height, bitsForKind(IMAGE_RGB));
    if (textureEnabled_ && !textureHandedOut_)
      texture_.allocateStorageLater(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
    else if (textureEnabled_)
      texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
    refreshTextureLater();
  }
  int screenHeight = ofQueryWindowHeight();
  if (width != imageWidth_ || height != imageHeight_) resize(width, height);
  // A store that could not take the new size would be overrun by the read.
  if (!pixels_.hasData || pixels_.width != width || pixels_.height != height) return;

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, screenHeight - y - height, width, height, pixels_.uploadFormat, GL_UNSIGNED_BYTE,
               pixels_.data.get());
  glPopClientAttrib();

  // The frame buffer delivers the bottom row first. A picture without columns has no rows
  // to turn (and no row buffer to turn them through).
  size_t rowBytes = size_t(pixels_.width) * pixels_.pixelBytes;
  std::vector<unsigned char> row(rowBytes);
  unsigned char* data = pixels_.data.get();
  for (int i = 0; rowBytes > 0 && i < pixels_.height / 2; ++i) {
    unsigned char* a = data + rowBytes * i;
    unsigned char* b = data + rowBytes * (pixels_.height - 1 - i);
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  refreshTextureLater();
}

void ofImage::resize(int width, int height) {
  if (!pixels_.hasData) return;
  FIBITMAP* bitmap = bitmapFromStore(pixels_);
  if (!bitmap) return;
  FIBITMAP* scaled = FreeImage_Rescale(bitmap, width, height, FILTER_BICUBIC);
  FreeImage_Unload(bitmap);
  if (!scaled) return;
  scaled = toStoreLayout(scaled);
  if (!scaled) return;
  dropOwedUpload();  // the texture is made anew for the new size
  storeFromBitmap(pixels_, scaled);
  FreeImage_Unload(scaled);

  if (textureEnabled_) {
    texture_.release();
    texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  }
  refreshTexture();
}

void ofImage::changeType(int kind) {
  if (kind == pixels_.kind) return;
  if (bitsForKind(kind) == 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kBadKindChangeType);
    return;
  }
  if (!pixels_.hasData) return;

  int oldKind = pixels_.kind;
  // The gray weights depend on the channel order: hand the library blue-first bytes.
  bool toGray = kind == IMAGE_GRAY;
  if (toGray) swapRedBlue(pixels_);
  FIBITMAP* bitmap = bitmapFromStore(pixels_);
  if (toGray) swapRedBlue(pixels_);
  if (!bitmap) return;

  FIBITMAP* converted = nullptr;
  if (kind == IMAGE_GRAY) {
    converted = FreeImage_ConvertToGreyscale(bitmap);
  } else if (kind == IMAGE_RGB) {
    converted = FreeImage_ConvertTo24Bits(bitmap);
    if (converted && oldKind == IMAGE_GRAY) {
      dropOwedUpload();
      texture_.release();
      texture_.allocate(pixels_.width, pixels_.height, GL_RGB);
    }
  } else {
    converted = FreeImage_ConvertTo32Bits(bitmap);
    if (converted && (oldKind == IMAGE_GRAY || oldKind == IMAGE_RGB)) {
      dropOwedUpload();
      texture_.release();
      texture_.allocate(pixels_.width, pixels_.height, GL_RGBA);
    }
  }
  FreeImage_Unload(bitmap);
  if (!converted) return;
  storeFromBitmap(pixels_, converted);
  FreeImage_Unload(converted);
  refreshTexture();
}

void ofImage::refreshTexture() {
  if (pixels_.hasData && textureEnabled_) {
    texture_.upload(pixels_.data.get(), pixels_.width, pixels_.height, pixels_.uploadFormat);
    uploadOwed_ = false;
  }
  recordSize();
}

void ofImage::recordSize() {
  imageWidth_ = pixels_.width;
  imageHeight_ = pixels_.height;
  imageBits_ = pixels_.pixelBits;
  imageKind_ = pixels_.kind;
}

// A grab is mostly read and saved, or drawn once: its upload waits for the first use of the
// texture, and a grab that replaces one never drawn replaces its upload too. A texture
// handed out may be used without the image knowing (bound, or drawn by its name), so its
// uploads are made at once.
void ofImage::refreshTextureLater() {
  const bool canWait = pixels_.hasData && textureEnabled_ && !textureHandedOut_ &&
                       texture_.canHold(pixels_.width, pixels_.height);
  if (!canWait) {
    refreshTexture();
    return;
  }
  uploadOwed_ = true;
  recordSize();
}

void ofImage::settleTexture() {
  if (!uploadOwed_) return;
  uploadOwed_ = false;
  texture_.upload(pixels_.data.get(), pixels_.width, pixels_.height, pixels_.uploadFormat);
}

void ofImage::settleTextureKeepingGlState() {
  if (!uploadOwed_) return;
  const GLenum target = texture_.info_.bindTarget;
  const GLuint bound = texture_.boundName();
  const bool enabled = glIsEnabled(target);
  settleTexture();
  glBindTexture(target, bound);
  if (enabled) glEnable(target);
}

// A released texture still reports the sizes of its last upload: those of the owed one. No
// GL call is made, so a destructor makes none it did not make before.
void ofImage::dropOwedUpload() {
  if (!uploadOwed_) return;
  uploadOwed_ = false;
  texture_.acceptUpload(pixels_.width, pixels_.height, pixels_.uploadFormat);
}

// ---- Drawing and interfaces -----------------------------------------------------------

void ofImage::drawAt(float x, float y, float w, float h) {
  if (!textureEnabled_) return;
  settleTexture();
  texture_.drawAt(x, y, w, h);
}

void ofImage::drawAt(float x, float y) {
  drawAt(x, y, float(pixels_.width), float(pixels_.height));
}

float ofImage::height() { return float(imageHeight_); }
float ofImage::width() { return float(imageWidth_); }

void ofImage::setAnchorFraction(float fx, float fy) {
  if (textureEnabled_) texture_.setAnchorFraction(fx, fy);
}

void ofImage::setAnchorOffset(float x, float y) {
  if (textureEnabled_) texture_.setAnchorOffset(x, y);
}

void ofImage::clearAnchor() {
  if (textureEnabled_) texture_.clearAnchor();
}

ofTexture& ofImage::getTextureReference() {
  settleTextureKeepingGlState();
  textureHandedOut_ = true;
  if (!texture_.isAllocated()) ofLogMessage(LOG_LEVEL_WARNING, "%s", kNoTexture);
  return texture_;
}

void ofImage::enableTexture(bool on) {
  // A texture turned off keeps what it held: the owed grab is put in first.
  if (!on) settleTextureKeepingGlState();
  textureEnabled_ = on;
}

unsigned char* ofImage::getPixelData() {
  settleTextureKeepingGlState();
  return pixels_.data.get();
}
