// The checks an image file passes before it is decoded: one open regular file, a trusted
// format, a declared size within bounds, PNG chunks and file size that fit the picture;
// the identity of a file read, with the rule that coarse time stamps call for; and the
// format a picture is written in, found the same way.
#include "graphics/image_guards.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "support/regular_file.h"

namespace imaging {

namespace {

// ---- Constants ------------------------------------------------------------------------

// GIF pages decode to 8 bits per pixel and become 24-bit pictures: bound them as 32.
constexpr unsigned kGifBoundBits = 32;

// GIF layout: signature and logical screen (13 bytes), block introducers.
constexpr size_t kGifHeaderBytes = 13;
constexpr unsigned char kGifExtension = 0x21;
constexpr unsigned char kGifImage = 0x2C;
constexpr unsigned char kGifColorTableFlag = 0x80;

// PNG layout: signature, then chunks of length (4 bytes, big-endian), type (4), data, CRC
// (4). The first chunk is the 13-byte header: width, height, bit depth, color type,
// compression, filter and interlace method.
constexpr uint64_t kPngSignatureBytes = 8;
constexpr uint64_t kPngChunkFrameBytes = 12;
constexpr uint32_t kPngHeaderBytes = 13;
constexpr uint32_t kPngMaxChunkLength = 0x7FFFFFFF;  // lengths are 31-bit
constexpr char kPngHeaderChunk[] = "IHDR";
constexpr char kPngLastChunk[] = "IEND";
// Channels per pixel of each PNG color type (index); 0 for types that do not exist.
constexpr unsigned kPngChannels[] = {1, 0, 3, 1, 2, 0, 4};
// What a PNG may hold beside its image data (text, profiles, metadata, chunk framing).
constexpr uint64_t kPngOtherChunksBytes = uint64_t(16) << 20;
// Worst case of the image data against the raw rows: stored deflate blocks and small
// image data chunks cost a few bytes each; interlacing adds filter bytes per pass.
constexpr uint64_t kPngDataExpansion = 2;
// The chunk walk reads the file through a window of this size.
constexpr size_t kChunkWindowBytes = 64 * 1024;

// ---- Internal helpers -----------------------------------------------------------------

unsigned readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return unsigned(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}
unsigned writeProc(void*, unsigned, unsigned, fi_handle) { return 0; }
int seekProc(fi_handle handle, long offset, int origin) {
  return std::fseek(static_cast<FILE*>(handle), offset, origin);
}
long tellProc(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

bool readBytes(FILE* file, unsigned char* out, size_t count) {
  return std::fread(out, 1, count, file) == count;
}

unsigned littleEndian16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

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

// Reads a file at any offset through one window, so that stepping over thousands of small
// chunks costs a copy each rather than a system call.
class WindowReader {
 public:
  explicit WindowReader(int fd) : fd_(fd), window_(new unsigned char[kChunkWindowBytes]) {}
  // Copies `count` (at most the window's size) bytes at `offset`; false past the end.
  bool read(uint64_t offset, unsigned char* out, size_t count) {
    if (offset < start_ || offset + count > start_ + filled_) {
      const ssize_t got = ::pread(fd_, window_.get(), kChunkWindowBytes, off_t(offset));
      if (got < 0) return false;
      start_ = offset;
      filled_ = size_t(got);
      if (count > filled_) return false;
    }
    std::memcpy(out, window_.get() + (offset - start_), count);
    return true;
  }

 private:
  int fd_;
  std::unique_ptr<unsigned char[]> window_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

bool isChunkType(const unsigned char* type) {
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = type[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// Most bytes a PNG of the header's picture can need: the other chunks' allowance plus the
// worst-case encoding of the raw rows (a filter byte and the pixel bytes per row). 0 when
// the header describes no picture a load would accept.
uint64_t pngFileBound(const unsigned char* header) {
  const uint64_t width = bigEndian32(header), height = bigEndian32(header + 4);
  const unsigned depth = header[8], colorType = header[9];
  if (colorType >= sizeof kPngChannels / sizeof kPngChannels[0] || kPngChannels[colorType] == 0)
    return 0;
  // Pictures beyond the pixel bound are refused anyway; below it nothing here overflows.
  if (width * height > kMaxImagePixels || depth > 16) return 0;
  const uint64_t rowBytes = (width * kPngChannels[colorType] * depth + 7) / 8;
  // Interlacing: up to seven passes, each row of each pass with its own filter byte.
  const uint64_t rawBytes = (height + 8) * (rowBytes + 8);
  return kPngOtherChunksBytes + kPngDataExpansion * rawBytes;
}

// PNG chunks each declare their length, and the decoder allocates that much before reading
// (a few bytes can ask for 2 GB of text): every chunk must fit in what the file holds.
// The walk is bounded: the file may be no larger than the declared picture can need, and
// zeros or garbage where a chunk should start end it at once.
bool pngChunksFit(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const uint64_t fileBytes = uint64_t(info.st_size);
  WindowReader reader(fd);
  unsigned char frame[8];  // length and type
  if (!reader.read(kPngSignatureBytes, frame, sizeof frame)) return true;  // the decoder's to refuse
  unsigned char header[kPngHeaderBytes];
  if (bigEndian32(frame) != kPngHeaderBytes || std::memcmp(frame + 4, kPngHeaderChunk, 4) != 0 ||
      !reader.read(kPngSignatureBytes + sizeof frame, header, sizeof header))
    return false;
  const uint64_t bound = pngFileBound(header);
  if (bound == 0 || fileBytes > bound) return false;
  for (uint64_t at = kPngSignatureBytes; reader.read(at, frame, sizeof frame);) {
    const uint32_t length = bigEndian32(frame);
    if (length > kPngMaxChunkLength || !isChunkType(frame + 4)) return false;
    const uint64_t chunkBytes = kPngChunkFrameBytes + length;
    if (chunkBytes > fileBytes - at) return false;
    if (std::memcmp(frame + 4, kPngLastChunk, 4) == 0) break;
    at += chunkBytes;
  }
  return true;  // a file that ends between chunks is the decoder's to refuse
}

bool clearlyOlder(const timespec& time, const timespec& reference) {
  return time.tv_sec < reference.tv_sec - kClearlyOlderSeconds;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

ImageFile::ImageFile(const std::string& path) : io_{readProc, writeProc, seekProc, tellProc} {
  int fd = ofOpenRegularFile(path);
  if (fd < 0) return;
  file_ = fdopen(fd, "rb");
  if (!file_) ::close(fd);
}

ImageFile::~ImageFile() {
  if (file_) std::fclose(file_);
}

FILE* ImageFile::stream() {
  std::rewind(file_);
  return file_;
}

FREE_IMAGE_FORMAT formatOf(ImageFile& file, const std::string& path) {
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  if (file.isOpen()) format = FreeImage_GetFileTypeFromHandle(file.io(), file.handle(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  // A format that is off counts as unknown here, whatever the library answered.
  if (format != FIF_UNKNOWN && !FreeImage_IsPluginEnabled(format)) format = FIF_UNKNOWN;
  return format;
}

void writePicture(FIBITMAP* bitmap, const std::string& path) {
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
  {
    ImageFile existing(path);  // only a regular file's content is looked at
    format = formatOf(existing, path);
  }
  if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format))
    FreeImage_Save(format, bitmap, path.c_str(), 0);
}

bool declaredSize(ImageFile& file, FREE_IMAGE_FORMAT format, DeclaredSize* size) {
  if (format == FIF_PNG && !pngChunksFit(file.descriptor())) return false;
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
  return false;
}

bool sizeAcceptable(const DeclaredSize& size, int textureLimit) {
  const uint64_t pixels = size.width * size.height;  // both below 2^32: no overflow
  if (pixels > kMaxImagePixels) return false;
  if (pixels * std::max<uint64_t>(size.bits, 8) / 8 > kMaxDecodedBytes) return false;
  if (textureLimit > 0 && (size.width > uint64_t(textureLimit) || size.height > uint64_t(textureLimit)))
    return false;
  return true;
}

FileIdentity identityOf(const struct stat& info) {
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool unchangedSince(const FileIdentity& read, const FileIdentity& now, const timespec& readStart) {
  if (!read.known || !now.known) return false;
  if (!clearlyOlder(read.modified, readStart) || !clearlyOlder(read.changed, readStart)) return false;
  return read.device == now.device && read.inode == now.inode && read.bytes == now.bytes &&
         sameTime(read.modified, now.modified) && sameTime(read.changed, now.changed);
}

}  // namespace imaging
