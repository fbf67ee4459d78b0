// The checks an image file passes before any decoder sees its pixels: it is a regular file,
// open once so that the file checked is the file decoded; its format is one of the decoders
// left on (recognised by content, else by the name's extension); its declared size is known
// and within bounds, and (PNG) its chunks fit in the file and the file in the picture.
// Also what a file was when it was read (its identity), to tell later whether it changed,
// and writing a picture in the format its file name (or the file already there) names.
//
// Internal to the graphics module: FreeImage appears here because the image's decoding and
// these checks share one open file and its I/O callbacks.
#pragma once

#include <FreeImage.h>

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace imaging {

// Largest picture a load accepts: 8192 x 8192 pixels, and at most 256 MiB for the bitmap
// the decoder makes (64 Mpixel at 32 bits; fewer pixels of the 48-bit and float kinds).
constexpr uint64_t kMaxImagePixels = uint64_t(64) << 20;
constexpr uint64_t kMaxDecodedBytes = uint64_t(256) << 20;

// A regular file open for reading, handed to the library through its I/O callbacks.
class ImageFile {
 public:
  explicit ImageFile(const std::string& path);
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  bool isOpen() const { return file_ != nullptr; }
  int descriptor() const { return fileno(file_); }
  FreeImageIO* io() { return &io_; }
  // Both give the file from its start, as each reader of it expects.
  fi_handle handle() { return stream(); }
  FILE* stream();

 private:
  FILE* file_ = nullptr;
  FreeImageIO io_;
};

// The size a picture declares, before any pixel is decoded.
struct DeclaredSize {
  uint64_t width = 0, height = 0, bits = 0;
};

// Content first, then the file name's extension; FIF_UNKNOWN for formats that are off.
FREE_IMAGE_FORMAT formatOf(ImageFile& file, const std::string& path);

// Writes the bitmap to `path` in the format that an existing regular file's content names,
// else the one the name's extension names; nothing for a format that is off or unknown, or
// one the library cannot read (the test is for reading support). A failed write is not told.
void writePicture(FIBITMAP* bitmap, const std::string& path);

// Reads the declared size (and, for PNG, checks the chunks against the file); false when
// the size is unknown or the file cannot hold what it declares.
bool declaredSize(ImageFile& file, FREE_IMAGE_FORMAT format, DeclaredSize* size);

// Whether a picture of that size may be decoded; textureLimit 0 means no texture limit.
bool sizeAcceptable(const DeclaredSize& size, int textureLimit);

// What a file was when its pixels were read: device, inode, size and both time stamps.
struct FileIdentity {
  bool known = false;  // false until recorded
  dev_t device = 0;
  ino_t inode = 0;
  off_t bytes = 0;
  timespec modified{};
  timespec changed{};
};

FileIdentity identityOf(const struct stat& info);

// Coarsest time stamps in common use (FAT: 2 s) plus the kernel's stamping tick, rounded up:
// a time at least this much older than a read's start cannot belong to a later write.
constexpr time_t kClearlyOlderSeconds = 3;

// Whether the file that `read` describes is still there unchanged as `now`, for a read
// that began at `readStart` (the real-time clock). Time stamps are coarse (a second on
// some file systems, the kernel's tick on others), so a rewrite right after the read can
// keep size and times: a file whose modification or change time is not clearly older than
// the read's start counts as changed.
bool unchangedSince(const FileIdentity& read, const FileIdentity& now, const timespec& readStart);

}  // namespace imaging
