// Pictures as packed 8-bit pixels with a texture kept in step, read and written through
// FreeImage.
//
// FreeImage keeps 24- and 32-bit pixels blue first on this platform; the image keeps them
// red first and swaps around every hand-over where the channel order matters (loading,
// saving, conversion to gray). Bicubic rescaling and 24/32-bit conversions treat the
// channels alike, so those hand the bytes over as they are.
//
// Loading reads regular files only, through one open descriptor, and reads the picture's
// declared size before its pixels: a size beyond kMaxImagePixels, kMaxDecodedBytes or the
// driver's texture limit (when the image keeps a texture and a context is current) is
// refused like any unreadable file, before a decoder allocates anything for it.
//
// A picture can be read ahead on a worker thread (ofPrefetchImage) while the program still
// opens its window; the load of the same file that follows takes those pixels over when the
// name still leads to the same, unchanged file, and reads the file itself otherwise.
#include "graphics/image.h"

#include <epoxy/gl.h>
#include <FreeImage.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/image_library.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/regular_file.h"
#include "support/window_size.h"

// ---- Constants ------------------------------------------------------------------------

namespace {

constexpr const char* kSaveWithoutPixels = "error saving image - pixels aren't allocated";
constexpr const char* kBadKindAllocate = "error = bad imageType in ofImage::allocate";
constexpr const char* kBadKindSetFromPixels = "error = bad imageType in ofImage::setFromPixels";
constexpr const char* kBadKindChangeType = "error = bad imageType in ofImage::changeType";
constexpr const char* kNoTexture = "ofImage - getTextureReference - texture is not allocated";

constexpr int kGrayRampEntries = 256;

// Largest picture a load accepts: 8192 x 8192 pixels, and at most 256 MiB for the bitmap
// the decoder makes (64 Mpixel at 32 bits; fewer pixels of the 48-bit and float kinds).
constexpr uint64_t kMaxImagePixels = uint64_t(64) << 20;
constexpr uint64_t kMaxDecodedBytes = uint64_t(256) << 20;
// GIF pages decode to 8 bits per pixel and become 24-bit pictures: bound them as 32.
constexpr unsigned kGifBoundBits = 32;
// The decoder of this format always makes a picture of the same size.
constexpr unsigned kKoalaWidth = 320, kKoalaHeight = 200;

// PNG layout: signature, then chunks of length (4 bytes, big-endian), type (4), data, CRC (4).
constexpr long kPngSignatureBytes = 8;
constexpr uint64_t kPngChunkFrameBytes = 12;
constexpr char kPngLastChunk[] = "IEND";

// GIF layout: signature and logical screen (13 bytes), block introducers.
constexpr size_t kGifHeaderBytes = 13;
constexpr unsigned char kGifExtension = 0x21;
constexpr unsigned char kGifImage = 0x2C;
constexpr unsigned char kGifColorTableFlag = 0x80;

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

// ---- Image files ----------------------------------------------------------------------

// A regular file open for reading, handed to the library through its I/O callbacks, so that
// the file checked is the file decoded.
class ImageFile {
 public:
  explicit ImageFile(const std::string& path) {
    int fd = ofOpenRegularFile(path);
    if (fd < 0) return;
    file_ = fdopen(fd, "rb");
    if (!file_) ::close(fd);
  }
  ~ImageFile() {
    if (file_) std::fclose(file_);
  }
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  int descriptor() const { return fileno(file_); }
  FreeImageIO* io() { return &io_; }
  // Both give the file from its start, as each reader of it expects.
  fi_handle handle() { return stream(); }
  FILE* stream() {
    std::rewind(file_);
    return file_;
  }

 private:
  static unsigned readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return unsigned(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
  }
  static unsigned writeProc(void*, unsigned, unsigned, fi_handle) { return 0; }
  static int seekProc(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
  }
  static long tellProc(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

  FILE* file_ = nullptr;
  FreeImageIO io_{readProc, writeProc, seekProc, tellProc};
};

// Content first, then the file name's extension.
FREE_IMAGE_FORMAT formatOf(ImageFile& file, const std::string& path) {
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  if (file.isOpen()) format = FreeImage_GetFileTypeFromHandle(file.io(), file.handle(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  return format;
}

// The size a picture declares, before any pixel is decoded.
struct DeclaredSize {
  uint64_t width = 0, height = 0, bits = 0;
};

bool readBytes(FILE* file, unsigned char* out, size_t count) {
  return std::fread(out, 1, count, file) == count;
}

unsigned littleEndian16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// The GIF decoder reads no header alone: walk the blocks to the first picture's descriptor.
// Both the logical screen and that picture must fit. False when there is no picture.
bool gifDeclaredSize(FILE* file, DeclaredSize* size) {
  unsigned char header[kGifHeaderBytes];
  if (!readBytes(file, header, sizeof header)) return false;
  const uint64_t screenWidth = littleEndian16(header + 6), screenHeight = littleEndian16(header + 8);
  if (header[10] & kGifColorTableFlag) {
    if (std::fseek(file, 3L << ((header[10] & 7) + 1), SEEK_CUR) != 0) return false;
  }
  for (;;) {
    int introducer = std::fgetc(file);
    if (introducer == kGifExtension) {
      if (std::fgetc(file) == EOF) return false;  // the extension's label
      for (int length = std::fgetc(file); length != 0; length = std::fgetc(file)) {
        if (length == EOF || std::fseek(file, length, SEEK_CUR) != 0) return false;
      }
    } else if (introducer == kGifImage) {
      unsigned char descriptor[8];  // left, top, width, height
      if (!readBytes(file, descriptor, sizeof descriptor)) return false;
      size->width = std::max<uint64_t>(screenWidth, littleEndian16(descriptor + 4));
      size->height = std::max<uint64_t>(screenHeight, littleEndian16(descriptor + 6));
      size->bits = kGifBoundBits;
      return true;
    } else {
      return false;  // trailer, end of file or garbage before the first picture
    }
  }
}

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// PNG chunks each declare their length, and the decoder allocates that much before reading
// (a few bytes can ask for 2 GB of text): every chunk must fit in what the file holds.
bool pngChunksFit(FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return false;
  const uint64_t fileBytes = uint64_t(info.st_size);
  uint64_t at = kPngSignatureBytes;
  unsigned char frame[8];  // length and type
  while (std::fseek(file, long(at), SEEK_SET) == 0 && readBytes(file, frame, sizeof frame)) {
    const uint64_t chunkBytes = kPngChunkFrameBytes + bigEndian32(frame);
    if (chunkBytes > fileBytes - at) return false;
    if (std::memcmp(frame + 4, kPngLastChunk, 4) == 0) break;
    at += chunkBytes;
  }
  return true;  // a file that ends between chunks is the decoder's to refuse
}

// Reads the declared size: the header alone through the library where its decoder can, the
// GIF blocks by hand, the fixed size of the one fixed-size format. False when unknown.
bool declaredSize(ImageFile& file, FREE_IMAGE_FORMAT format, DeclaredSize* size) {
  if (format == FIF_PNG && !pngChunksFit(file.stream())) return false;
  if (FreeImage_FIFSupportsNoPixels(format)) {
    FIBITMAP* header = FreeImage_LoadFromHandle(format, file.io(), file.handle(), FIF_LOAD_NOPIXELS);
    if (!header) return false;
    size->width = FreeImage_GetWidth(header);
    size->height = FreeImage_GetHeight(header);
    size->bits = FreeImage_GetBPP(header);
    FreeImage_Unload(header);
    return true;
  }
  if (format == FIF_GIF) return gifDeclaredSize(file.stream(), size);
  if (format == FIF_KOALA) {
    *size = {kKoalaWidth, kKoalaHeight, 24};
    return true;
  }
  return false;
}

// Whether a picture of that size may be decoded; textureLimit 0 means no texture limit.
bool sizeAcceptable(const DeclaredSize& size, int textureLimit) {
  const uint64_t pixels = size.width * size.height;  // both below 2^32: no overflow
  if (pixels > kMaxImagePixels) return false;
  if (pixels * std::max<uint64_t>(size.bits, 8) / 8 > kMaxDecodedBytes) return false;
  if (textureLimit > 0 && (size.width > uint64_t(textureLimit) || size.height > uint64_t(textureLimit)))
    return false;
  return true;
}

// What a file was when its pixels were read: device, inode, size and both time stamps.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t bytes = 0;
  timespec modified{};
  timespec changed{};
};

FileIdentity identityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode && a.bytes == b.bytes &&
         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
}

// Reads the picture at `path` into `store`, red first and top row first, and records what
// the file was in `identity` when given. `store` stays as it is on failure. textureLimit 0
// means no texture limit.
bool readPicture(const std::string& path, int textureLimit, ofPixelStore& store,
                 FileIdentity* identity = nullptr) {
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

  storeFromBitmap(store, bitmap);
  swapRedBlue(store);
  FreeImage_Unload(bitmap);
  return true;
}

// ---- Reading ahead --------------------------------------------------------------------

// What the worker thread reads; the loop thread looks at it only once the worker is joined.
struct PrefetchResult {
  bool read = false;
  ofPixelStore pixels;
  FileIdentity identity;
};

// The one picture being read ahead. The destructor waits for the worker, so that a program
// ending before the exit sequence (no display to open) does not end with it running.
struct ImagePrefetch {
  std::string path;  // data path of the picture; empty when none is read ahead
  std::thread worker;
  std::unique_ptr<PrefetchResult> result;

  ~ImagePrefetch() { finish(); }
  // Waits for the worker; the picture stays.
  void wait() {
    if (worker.joinable()) worker.join();
  }
  // Waits for the worker and forgets the picture.
  void finish() {
    wait();
    path.clear();
    result.reset();
  }
};
ImagePrefetch imagePrefetch;

// Moves the pixels read ahead for `path` into `store` when the name still leads to the file
// that was read and the picture fits the texture limit; false otherwise (the caller then
// reads the file itself). The read-ahead is used up either way.
bool takePrefetched(const std::string& path, int textureLimit, ofPixelStore& store) {
  if (imagePrefetch.path.empty() || imagePrefetch.path != path) return false;
  imagePrefetch.wait();
  std::unique_ptr<PrefetchResult> result = std::move(imagePrefetch.result);
  imagePrefetch.finish();
  if (!result || !result->read) return false;
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || !sameFile(identityOf(now), result->identity)) return false;
  const DeclaredSize size{uint64_t(result->pixels.width), uint64_t(result->pixels.height),
                          uint64_t(result->pixels.pixelBits)};
  if (!sizeAcceptable(size, textureLimit)) return false;
  store = std::move(result->pixels);
  return true;
}

}  // namespace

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
  allocatePixels(pixels_, other.imageWidth_, other.imageHeight_, other.imageBits_);
  std::memcpy(pixels_.data.get(), other.pixels_.data.get(), storeBytes(pixels_));
  texture_.release();
  textureEnabled_ = other.textureEnabled_;
  if (textureEnabled_) texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  refreshTexture();
}

void ofImage::release() {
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
  if (!takePrefetched(path, textureLimit, pixels_) && !readPicture(path, textureLimit, pixels_))
    return false;

  if (pixels_.hasData && textureEnabled_)
    texture_.allocate(pixels_.width, pixels_.height, int(pixels_.uploadFormat));
  refreshTexture();
  return true;
}

void ofPrefetchImage(const std::string& fileName) {
  imagePrefetch.finish();
  ofStartImageLibrary();  // on this thread, so the worker finds the decoders set up
  imagePrefetch.path = ofDataPath(fileName);
  imagePrefetch.result.reset(new PrefetchResult);
  PrefetchResult* result = imagePrefetch.result.get();
  const std::string path = imagePrefetch.path;
  try {
    imagePrefetch.worker = std::thread([result, path] {
      result->read = readPicture(path, 0, result->pixels, &result->identity);
    });
  } catch (const std::system_error&) {
    imagePrefetch.finish();  // no thread to spare: the load reads the file itself
  }
}

void ofWaitForImagePrefetch() { imagePrefetch.wait(); }

void ofFinishImagePrefetch() { imagePrefetch.finish(); }

void ofImage::save(std::string fileName) {
  if (!pixels_.hasData) {
    ofLogMessage(LOG_LEVEL_ERROR, "%s", kSaveWithoutPixels);
    return;
  }
  // The library expects blue first: the copy is made so, the image's own pixels stay as they are.
  FIBITMAP* bitmap = bitmapFromStore(pixels_, true);
  if (!bitmap) return;

  std::string path = ofDataPath(fileName);
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  {
    ImageFile existing(path);  // only a regular file's content is looked at
    format = formatOf(existing, path);
  }
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format))
    FreeImage_Save(format, bitmap, path.c_str(), 0);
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
  if (!pixels_.hasData) allocate(width, height, IMAGE_RGB);
  int screenHeight = ofQueryWindowHeight();
  if (width != imageWidth_ || height != imageHeight_) resize(width, height);
  // A store that could not take the new size would be overrun by the read.
  if (!pixels_.hasData || pixels_.width != width || pixels_.height != height) return;

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, screenHeight - y - height, width, height, pixels_.uploadFormat, GL_UNSIGNED_BYTE,
               pixels_.data.get());
  glPopClientAttrib();

  // The frame buffer delivers the bottom row first.
  size_t rowBytes = size_t(pixels_.width) * pixels_.pixelBytes;
  std::vector<unsigned char> row(rowBytes);
  unsigned char* data = pixels_.data.get();
  for (int i = 0; i < pixels_.height / 2; ++i) {
    unsigned char* a = data + rowBytes * i;
    unsigned char* b = data + rowBytes * (pixels_.height - 1 - i);
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  refreshTexture();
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
      texture_.release();
      texture_.allocate(pixels_.width, pixels_.height, GL_RGB);
    }
  } else {
    converted = FreeImage_ConvertTo32Bits(bitmap);
    if (converted && (oldKind == IMAGE_GRAY || oldKind == IMAGE_RGB)) {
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
  if (pixels_.hasData && textureEnabled_)
    texture_.upload(pixels_.data.get(), pixels_.width, pixels_.height, pixels_.uploadFormat);
  imageWidth_ = pixels_.width;
  imageHeight_ = pixels_.height;
  imageBits_ = pixels_.pixelBits;
  imageKind_ = pixels_.kind;
}

// ---- Drawing and interfaces -----------------------------------------------------------

void ofImage::drawAt(float x, float y, float w, float h) {
  if (textureEnabled_) texture_.drawAt(x, y, w, h);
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
  if (!texture_.isAllocated()) ofLogMessage(LOG_LEVEL_WARNING, "%s", kNoTexture);
  return texture_;
}

void ofImage::enableTexture(bool on) { textureEnabled_ = on; }

unsigned char* ofImage::getPixelData() { return pixels_.data.get(); }
