// Reading ahead, seen through the library's own format sniffing (wrapped here, so that the
// tests count how often a file is actually read): an unchanged file is taken over without a
// second read, a refused one is not read again, a rewrite right after the read-ahead is
// seen however coarse the time stamps, and threads that share the read-ahead take turns.
#include "graphics/image_prefetch.h"

#include <FreeImage.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "graphics/image.h"
#include "graphics/image_guards.h"
#include "graphics/image_library.h"
#include "tests/graphics/media_fixture.h"

namespace {
std::atomic<int> fileReads{0};  // format sniffs: one per read of a file
// While set, file times come in whole seconds, as on ext4 with 128-byte inodes.
std::atomic<bool> wholeSecondTimes{false};

template <typename Fn>
Fn nextDefinition(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void roundTimes(struct stat* info) {
  if (!wholeSecondTimes) return;
  info->st_mtim.tv_nsec = 0;
  info->st_ctim.tv_nsec = 0;
}
}  // namespace

// These take the place of the libraries' definitions for the whole test program and pass
// every call on to them.
int stat(const char* __restrict path, struct stat* __restrict info) noexcept {
  static const auto real = nextDefinition<int (*)(const char*, struct stat*)>("stat");
  const int result = real(path, info);
  if (result == 0) roundTimes(info);
  return result;
}

int fstat(int fd, struct stat* info) noexcept {
  static const auto real = nextDefinition<int (*)(int, struct stat*)>("fstat");
  const int result = real(fd, info);
  if (result == 0) roundTimes(info);
  return result;
}

FREE_IMAGE_FORMAT FreeImage_GetFileTypeFromHandle(FreeImageIO* io, fi_handle handle, int size) {
  ++fileReads;
  static const auto real =
      nextDefinition<FREE_IMAGE_FORMAT (*)(FreeImageIO*, fi_handle, int)>("FreeImage_GetFileTypeFromHandle");
  return real(io, handle, size);
}

namespace {

using mediatest::ScratchDir;
using Bytes = std::vector<unsigned char>;

constexpr int kW = 4, kH = 3;

class ImagePrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ofStartImageLibrary(); }
  void TearDown() override { ofShutdownImageLibrary(); }
  ScratchDir dir;
};

// A 24-bit BMP (its size depends only on the picture's) whose pixels all hold `level`.
std::string writeBmp(const std::string& path, BYTE level) {
  FIBITMAP* bitmap = FreeImage_Allocate(kW, kH, 24);
  for (unsigned y = 0; y < kH; ++y) std::fill_n(FreeImage_GetScanLine(bitmap, y), kW * 3, level);
  EXPECT_TRUE(FreeImage_Save(FIF_BMP, bitmap, path.c_str(), 0));
  FreeImage_Unload(bitmap);
  return path;
}

Bytes pixelsOf(const std::string& path) {
  ofImage img;
  img.enableTexture(false);
  if (!img.load(path)) return {};
  const ofPixelStore& s = img.pixelStore();
  return Bytes(s.data.get(), s.data.get() + size_t(s.width) * s.height * s.pixelBytes);
}

// Waits until the file's time stamps are clearly older than the present, as a file is that
// was not written just before the program started.
void waitUntilSettled(const std::string& path) {
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  const time_t newest = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
  while (time(nullptr) <= newest + imaging::kClearlyOlderSeconds) usleep(100 * 1000);
}

TEST_F(ImagePrefetchTest, AnUnchangedFileIsReadOnceWhetherItLoadsOrNot) {
  const std::string picture = writeBmp(dir.file("gray.bmp"), 0x80);
  const std::string refused = dir.file("huge.gif");  // declares a picture beyond every bound
  std::filesystem::copy_file(std::string(HOSTILE_DIR) + "/huge.gif", refused);
  const Bytes expected = pixelsOf(picture);
  ASSERT_EQ(expected, Bytes(size_t(kW) * kH * 3, 0x80));
  waitUntilSettled(picture);
  waitUntilSettled(refused);

  ofPrefetchImage(picture);
  ofWaitForImagePrefetch();
  int reads = fileReads;
  EXPECT_EQ(pixelsOf(picture), expected);
  EXPECT_EQ(fileReads, reads) << "the load read the file again";

  ofPrefetchImage(refused);
  ofWaitForImagePrefetch();
  reads = fileReads;
  ofImage img;
  EXPECT_EQ(mediatest::logOf([&] { EXPECT_FALSE(img.load(refused)); }), "");
  EXPECT_EQ(fileReads, reads) << "the load read the refused file again";
}

// Rewritten at once with the same size where times are whole seconds: size and times stay as
// they were (the first rewrites within a second). The read-ahead's pixels must not be used.
TEST_F(ImagePrefetchTest, ARewriteRightAfterTheReadAheadIsSeenWithCoarseTimes) {
  const std::string path = dir.file("rewritten.bmp");
  const Bytes after(size_t(kW) * kH * 3, 0x20);
  wholeSecondTimes = true;
  int unchangedStamps = 0;
  for (int round = 0; round < 20; ++round) {
    writeBmp(path, 0xD0);
    ofPrefetchImage(path);
    ofWaitForImagePrefetch();
    struct stat before {}, now {};
    stat(path.c_str(), &before);
    writeBmp(path, 0x20);
    stat(path.c_str(), &now);
    if (before.st_mtim.tv_sec == now.st_mtim.tv_sec && before.st_ctim.tv_sec == now.st_ctim.tv_sec)
      ++unchangedStamps;
    EXPECT_EQ(pixelsOf(path), after) << "round " << round;
  }
  wholeSecondTimes = false;
  EXPECT_GT(unchangedStamps, 0);  // the case this is about did happen
}

// Threads that read the same picture ahead and load it take turns instead of joining one
// worker together (which hung for ever); every load gets the file's pixels.
TEST_F(ImagePrefetchTest, ThreadsThatShareTheReadAheadTakeTurns) {
  const std::string path = writeBmp(dir.file("shared.bmp"), 0x55);
  const Bytes expected = pixelsOf(path);
  EXPECT_EQ(mediatest::inChildProcess(60,
                                      [&] {
                                        std::atomic<bool> allRight{true};
                                        auto work = [&] {
                                          for (int i = 0; i < 200; ++i) {
                                            ofPrefetchImage(path);
                                            if (i % 3 == 0) ofWaitForImagePrefetch();
                                            if (pixelsOf(path) != expected) allRight = false;
                                          }
                                        };
                                        std::thread a(work), b(work);
                                        a.join();
                                        b.join();
                                        ofFinishImagePrefetch();
                                        return allRight.load();
                                      }),
            "");
}

}  // namespace
