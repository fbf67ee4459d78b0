// Images through the real image library: fixtures of every file kind written by the test
// itself, the layouts they load as, save round trips, screen capture, conversions and the
// texture kept in step, read back from the window where drawing matters.
#include "graphics/image.h"

#include <FreeImage.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/image_library.h"
#include "graphics/primitives.h"
#include "graphics/style.h"
#include "tests/graphics/media_fixture.h"

namespace {

using drawtest::DrawTest;
using mediatest::inkBox;
using mediatest::logOf;
using mediatest::ScratchDir;
using testsupport::readPixel;
using testsupport::Rgba;

using Bytes = std::vector<unsigned char>;

constexpr int kW = 4, kH = 3;  // fixture size

class ImageTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    ofStartImageLibrary();
  }
  ScratchDir dir;
};

// ---- Fixture files --------------------------------------------------------------------

// Saves a bitmap the test built and frees it; returns the path.
std::string writeBitmap(const ScratchDir& dir, const std::string& name, FIBITMAP* bitmap,
                        FREE_IMAGE_FORMAT format) {
  std::string path = dir.file(name);
  EXPECT_TRUE(FreeImage_Save(format, bitmap, path.c_str(), 0)) << name;
  FreeImage_Unload(bitmap);
  return path;
}

// Library rows run bottom up; fixtures are described top row first.
unsigned rowFromTop(int y) { return unsigned(kH - 1 - y); }

FIBITMAP* colorBitmap(int bits) {
  FIBITMAP* b = FreeImage_Allocate(kW, kH, bits);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      RGBQUAD c{};
      c.rgbRed = BYTE(x == 0 && y == 0 ? 200 : 10 * x);
      c.rgbGreen = BYTE(x == 0 && y == 0 ? 100 : 20 * y);
      c.rgbBlue = BYTE(x == 0 && y == 0 ? 50 : 5);
      c.rgbReserved = BYTE(x == 0 && y == 0 ? 128 : 255);
      FreeImage_SetPixelColor(b, unsigned(x), rowFromTop(y), &c);
    }
  }
  return b;
}

// An indexed bitmap: index 1 at the top-left corner, 0 elsewhere.
FIBITMAP* indexedBitmap(int bits, RGBQUAD zero, RGBQUAD one) {
  FIBITMAP* b = FreeImage_Allocate(kW, kH, bits);
  RGBQUAD* palette = FreeImage_GetPalette(b);
  palette[0] = zero;
  palette[1] = one;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      BYTE index = (x == 0 && y == 0) ? 1 : 0;
      FreeImage_SetPixelIndex(b, unsigned(x), rowFromTop(y), &index);
    }
  return b;
}

FIBITMAP* grayBitmap() {
  FIBITMAP* b = FreeImage_Allocate(kW, kH, 8);
  RGBQUAD* palette = FreeImage_GetPalette(b);
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      BYTE value = (x == 0 && y == 0) ? 77 : BYTE(x * 60 + y);
      FreeImage_SetPixelIndex(b, unsigned(x), rowFromTop(y), &value);
    }
  return b;
}

// A bitmap of a non-standard type; `set(line, x, isTopLeft)` fills one pixel.
template <typename Pixel>
FIBITMAP* typedBitmap(FREE_IMAGE_TYPE type, const std::function<void(Pixel&, bool)>& set) {
  FIBITMAP* b = FreeImage_AllocateT(type, kW, kH);
  for (int y = 0; y < kH; ++y) {
    Pixel* line = reinterpret_cast<Pixel*>(FreeImage_GetScanLine(b, int(rowFromTop(y))));
    for (int x = 0; x < kW; ++x) set(line[x], x == 0 && y == 0);
  }
  return b;
}

struct KindCase {
  const char* name;
  std::function<std::string(const ScratchDir&)> write;
  int kind;
  int bits;
  Bytes firstPixel;  // empty: not checked
};

std::vector<KindCase> kindCases() {
  const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0};
  const RGBQUAD olive{30, 20, 10, 0}, teal{60, 50, 40, 0};  // blue, green, red
  return {
      {"24-bit RGB",
       [](auto& d) { return writeBitmap(d, "rgb.png", colorBitmap(24), FIF_PNG); },
       IMAGE_RGB,
       24,
       {200, 100, 50}},
      {"32-bit RGBA",
       [](auto& d) { return writeBitmap(d, "rgba.png", colorBitmap(32), FIF_PNG); },
       IMAGE_RGBA,
       32,
       {200, 100, 50, 128}},
      {"8-bit paletted",
       [=](auto& d) { return writeBitmap(d, "pal8.png", indexedBitmap(8, teal, olive), FIF_PNG); },
       IMAGE_RGB,
       24,
       {10, 20, 30}},
      // GIF: the one decoder whose size is read from the file's blocks by hand.
      {"8-bit GIF",
       [=](auto& d) { return writeBitmap(d, "pal8.gif", indexedBitmap(8, teal, olive), FIF_GIF); },
       IMAGE_RGB,
       24,
       {10, 20, 30}},
      {"4-bit paletted",
       [=](auto& d) { return writeBitmap(d, "pal4.png", indexedBitmap(4, teal, olive), FIF_PNG); },
       IMAGE_RGB,
       24,
       {10, 20, 30}},
      {"8-bit gray",
       [](auto& d) { return writeBitmap(d, "gray.png", grayBitmap(), FIF_PNG); },
       IMAGE_GRAY,
       8,
       {77}},
      {"8-bit gray with white as zero",
       [](auto& d) {
         FIBITMAP* b = grayBitmap();
         RGBQUAD* palette = FreeImage_GetPalette(b);
         for (int i = 0; i < 256; ++i) {
           const BYTE v = BYTE(255 - i);
           palette[i] = RGBQUAD{v, v, v, 0};
         }
         return writeBitmap(d, "inverted.bmp", b, FIF_BMP);
       },
       IMAGE_GRAY,
       8,
       {178}},
      {"1-bit",
       [=](auto& d) { return writeBitmap(d, "mono.png", indexedBitmap(1, black, white), FIF_PNG); },
       IMAGE_RGB,
       24,
       {255, 255, 255}},
      {"16-bit gray",
       [](auto& d) {
         return writeBitmap(
             d, "gray16.png",
             typedBitmap<unsigned short>(
                 FIT_UINT16, [](unsigned short& p, bool tl) { p = tl ? 0x4D00 : 0xFFFF; }),
             FIF_PNG);
       },
       IMAGE_GRAY,
       8,
       {77}},
      {"48-bit RGB",
       [](auto& d) {
         return writeBitmap(d, "rgb16.png",
                            typedBitmap<FIRGB16>(FIT_RGB16,
                                                 [](FIRGB16& p, bool tl) {
                                                   p.red = tl ? 0xC800 : 0;
                                                   p.green = tl ? 0x6400 : 0;
                                                   p.blue = tl ? 0x3200 : 0;
                                                 }),
                            FIF_PNG);
       },
       IMAGE_RGB,
       24,
       {200, 100, 50}},
      {"64-bit RGBA",
       [](auto& d) {
         return writeBitmap(d, "rgba16.png",
                            typedBitmap<FIRGBA16>(FIT_RGBA16,
                                                  [](FIRGBA16& p, bool tl) {
                                                    p.red = tl ? 0xC800 : 0;
                                                    p.green = tl ? 0x6400 : 0;
                                                    p.blue = tl ? 0x3200 : 0;
                                                    p.alpha = tl ? 0x8000 : 0xFFFF;
                                                  }),
                            FIF_PNG);
       },
       IMAGE_RGBA,
       32,
       {200, 100, 50, 128}},
      {"float gray",
       [](auto& d) {
         return writeBitmap(
             d, "gray.pfm",
             typedBitmap<float>(FIT_FLOAT, [](float& p, bool tl) { p = tl ? 0.0f : 1.0f; }),
             FIF_PFM);
       },
       IMAGE_GRAY,
       8,
       {0}},
      {"float RGB",
       [](auto& d) {
         return writeBitmap(d, "rgb.pfm",
                            typedBitmap<FIRGBF>(FIT_RGBF,
                                                [](FIRGBF& p, bool tl) {
                                                  p.red = tl ? 1.0f : 0.5f;
                                                  p.green = p.blue = 0.25f;
                                                }),
                            FIF_PFM);
       },
       IMAGE_RGB,
       24,
       {}},
  };
}

Bytes bytesOf(ofImage& img) {
  const ofPixelStore& s = img.pixelStore();
  const unsigned char* p = img.getPixelData();
  return Bytes(p, p + size_t(s.width) * s.height * s.pixelBytes);
}

// ---- Loading --------------------------------------------------------------------------

TEST_F(ImageTest, EveryFileKindLoadsAsOneOfTheThreeLayouts) {
  for (const KindCase& k : kindCases()) {
    std::string path = k.write(dir);
    ofImage img;
    ASSERT_TRUE(img.load(path)) << k.name;
    EXPECT_EQ(img.kind(), k.kind) << k.name;
    EXPECT_EQ(img.bitsPerPixel(), k.bits) << k.name;
    EXPECT_EQ(img.width(), kW) << k.name;
    EXPECT_EQ(img.height(), kH) << k.name;
    if (!k.firstPixel.empty()) {
      Bytes first(img.getPixelData(), img.getPixelData() + k.firstPixel.size());
      EXPECT_EQ(first, k.firstPixel) << k.name;
    }
    ofTextureInfo tex = img.getTextureReference().getTextureData();
    EXPECT_TRUE(tex.hasStorage) << k.name;
    EXPECT_EQ(tex.dataWidth, kW) << k.name;
  }
}

TEST_F(ImageTest, UnreadableFilesLeaveTheImageAsItWas) {
  std::string good = writeBitmap(dir, "good.png", colorBitmap(24), FIF_PNG);
  std::ifstream in(good, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto write = [&](const std::string& name, const std::string& data) {
    std::ofstream(dir.file(name), std::ios::binary) << data;
    return dir.file(name);
  };
  const std::string files[] = {
      dir.file("missing.png"),
      write("truncated.png", content.substr(0, content.size() / 2)),
      write("header-only.png", content.substr(0, 8)),
      write("garbage.png", std::string(300, '\x5a')),
      write("empty.png", ""),
      write("unknown.xyz", "not an image"),
  };
  ofImage img;
  ASSERT_TRUE(img.load(good));
  const Bytes before = bytesOf(img);
  for (const std::string& f : files) {
    EXPECT_EQ(logOf([&] { EXPECT_FALSE(img.load(f)) << f; }), "") << f;
    EXPECT_EQ(img.kind(), IMAGE_RGB) << f;
    EXPECT_EQ(bytesOf(img), before) << f;
  }
}

// ---- Hostile files --------------------------------------------------------------------

// Tiny files that crashed a decoder (XPM text named .png, PSD, ICO, RLE TGA, HDR, PBM, Sun
// raster), stalled one for half a minute (PCX) or declared a picture of gigabytes (PNG,
// TGA, ICO, GIF, a 2 GB PNG text chunk): each is refused like an unreadable file, at once,
// with the image left as it was.
TEST_F(ImageTest, HostileFilesAreRefusedBeforeTheyAreDecoded) {
  const char* names[] = {"xpm_text.png",        "psd_overrun.psd",    "ico_overrun.ico",
                         "tga_rle_overrun.tga", "hdr_overrun.hdr",    "hdr_negative_width.hdr",
                         "pbm_overrun.pbm",     "ras_overrun.ras",    "pcx_long_lines.pcx",
                         "huge_truncated.png",  "huge.tga",           "huge.ico",
                         "huge.gif",            "text_chunk_2gb.png"};
  std::string good = writeBitmap(dir, "good.png", colorBitmap(24), FIF_PNG);
  ofImage img;
  ASSERT_TRUE(img.load(good));
  const Bytes before = bytesOf(img);
  for (const char* name : names) {
    const std::string path = std::string(HOSTILE_DIR) + "/" + name;
    EXPECT_EQ(logOf([&] { EXPECT_FALSE(img.load(path)) << name; }), "") << name;
    EXPECT_EQ(img.kind(), IMAGE_RGB) << name;
    EXPECT_EQ(bytesOf(img), before) << name;
  }
}

// "" when a plain load and a load after a read-ahead both refuse the file, and a read-ahead
// of it left to the library's shutdown ends, within 20 s; otherwise what happened instead.
// It runs in a child process, so that a hang or an abort fails the test instead of ending it.
std::string refusedEveryWay(const std::string& path) {
  return mediatest::inChildProcess(20, [&] {
    ofImage img;
    img.enableTexture(false);
    if (img.load(path)) return false;
    ofPrefetchImage(path);
    if (img.load(path)) return false;
    ofPrefetchImage(path);
    ofShutdownImageLibrary();
    return true;
  });
}

// Formats whose decoders hung (an OpenEXR header claiming a 1 MiB attribute: 16 bytes) or
// aborted the process on an assertion (a JPEG XR directory entry: 26 bytes), even for the
// header alone, are off: each file is refused at once.
TEST_F(ImageTest, DecodersThatHangOrAbortAreOff) {
  for (const char* name : {"exr_header_loop.exr", "jxr_assertion.jxr"})
    EXPECT_EQ(refusedEveryWay(std::string(HOSTILE_DIR) + "/" + name), "") << name;
}

// A PNG's size must fit its picture, and zeros where a chunk should start end the walk: a
// small picture stretched to 100 GB (a sparse file) is refused at once, with or without its
// end chunk, read ahead or not; a few bytes of padding after the end still load.
TEST_F(ImageTest, PngFilesMuchLargerThanTheirPictureAreRefusedAtOnce) {
  const std::string good = writeBitmap(dir, "good.png", colorBitmap(24), FIF_PNG);
  std::ifstream in(good, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr size_t kEndChunkBytes = 12;
  constexpr off_t kHundredGigabytes = off_t(100) << 30;
  auto write = [&](const std::string& name, const std::string& data, off_t stretchTo) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << data;
    if (stretchTo > 0) {
      EXPECT_EQ(truncate(path.c_str(), stretchTo), 0) << name;
    }
    return path;
  };
  const std::string refused[] = {
      write("stretched.png", content, kHundredGigabytes),
      write("stretched-without-end.png", content.substr(0, content.size() - kEndChunkBytes),
            kHundredGigabytes),
  };
  for (const std::string& path : refused) EXPECT_EQ(refusedEveryWay(path), "") << path;
  ofImage plain, padded;
  ASSERT_TRUE(plain.load(good));
  ASSERT_TRUE(padded.load(write("padded.png", content + std::string(4096, '\0'), 0)));
  EXPECT_EQ(bytesOf(padded), bytesOf(plain));
}

TEST_F(ImageTest, OnlyRegularFilesAreOpened) {
  const std::string fifo = dir.file("fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ofImage img;
  EXPECT_FALSE(img.load(fifo));  // would block until a writer came
  EXPECT_FALSE(img.load(dir.file("")));  // the folder itself
  EXPECT_FALSE(img.load("/dev/zero"));
  EXPECT_EQ(img.kind(), IMAGE_NONE);
}

TEST_F(ImageTest, PicturesBeyondTheTextureLimitLoadOnlyWithoutATexture) {
  const int limit = ofTextureSizeLimit();
  ASSERT_GT(limit, 0);
  const std::string fits = writeBitmap(dir, "fits.png", FreeImage_Allocate(limit, 1, 24), FIF_PNG);
  const std::string wide = writeBitmap(dir, "wide.png", FreeImage_Allocate(1, limit + 1, 24), FIF_PNG);
  ofImage textured;
  EXPECT_TRUE(textured.load(fits));
  EXPECT_FALSE(textured.load(wide));
  EXPECT_EQ(textured.width(), float(limit));
  ofImage pixelsOnly;
  pixelsOnly.enableTexture(false);
  EXPECT_TRUE(pixelsOnly.load(wide));
  EXPECT_EQ(pixelsOnly.height(), float(limit + 1));
}

// ---- Reading ahead --------------------------------------------------------------------

// A picture read ahead loads exactly as the file has it: every layout, a file rewritten after
// the read-ahead began, and a load of another file in between.
TEST_F(ImageTest, PrefetchedPicturesLoadAsTheFileHasThem) {
  for (const KindCase& k : kindCases()) {
    const std::string path = k.write(dir);
    ofImage plain;
    ASSERT_TRUE(plain.load(path)) << k.name;
    ofPrefetchImage(path);
    ofImage ahead;
    ASSERT_TRUE(ahead.load(path)) << k.name;
    EXPECT_EQ(ahead.kind(), plain.kind()) << k.name;
    EXPECT_EQ(bytesOf(ahead), bytesOf(plain)) << k.name;
    EXPECT_TRUE(ahead.getTextureReference().getTextureData().hasStorage) << k.name;
  }

  const std::string path = writeBitmap(dir, "changing.png", colorBitmap(24), FIF_PNG);
  const std::string other = writeBitmap(dir, "other.png", colorBitmap(32), FIF_PNG);
  ofPrefetchImage(path);
  ofImage first;
  ASSERT_TRUE(first.load(other));
  EXPECT_EQ(first.kind(), IMAGE_RGBA);
  ofWaitForImagePrefetch();  // the old content is read
  writeBitmap(dir, "changing.png", FreeImage_Allocate(kW, kH, 24), FIF_PNG);  // all black
  ASSERT_TRUE(first.load(path));
  EXPECT_EQ(bytesOf(first), Bytes(size_t(kW) * kH * 3, 0));
}

// What a load refuses it refuses after a read-ahead too, silently; a read-ahead nobody loads
// ends with the image library.
TEST_F(ImageTest, PrefetchedFilesAreRefusedAsWithoutIt) {
  const std::string good = writeBitmap(dir, "good.png", colorBitmap(24), FIF_PNG);
  ofImage img;
  ASSERT_TRUE(img.load(good));
  const Bytes before = bytesOf(img);
  const std::string refused[] = {dir.file("missing.png"), dir.file(""),
                                 std::string(HOSTILE_DIR) + "/huge.gif",
                                 std::string(HOSTILE_DIR) + "/psd_overrun.psd"};
  for (const std::string& path : refused) {
    EXPECT_EQ(logOf([&] {
                ofPrefetchImage(path);
                EXPECT_FALSE(img.load(path)) << path;
              }),
              "")
        << path;
    EXPECT_EQ(bytesOf(img), before) << path;
  }

  const int limit = ofTextureSizeLimit();
  const std::string wide = writeBitmap(dir, "wide.png", FreeImage_Allocate(1, limit + 1, 24), FIF_PNG);
  ofPrefetchImage(wide);
  EXPECT_FALSE(img.load(wide));
  ofImage pixelsOnly;
  pixelsOnly.enableTexture(false);
  ofPrefetchImage(wide);
  EXPECT_TRUE(pixelsOnly.load(wide));

  ofPrefetchImage(good);
  ofShutdownImageLibrary();
  ofStartImageLibrary();
  ASSERT_TRUE(img.load(good));
  EXPECT_EQ(bytesOf(img), before);
}

// ---- Saving ---------------------------------------------------------------------------

TEST_F(ImageTest, SaveRoundTripKeepsTheBytes) {
  const Bytes gray = {0, 40, 80, 120, 160, 200};
  const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  Bytes rgba;
  for (int i = 0; i < 6; ++i)
    rgba.insert(rgba.end(), {BYTE(i * 40), 7, BYTE(255 - i), BYTE(i * 50)});
  struct Case {
    int kind;
    const Bytes* pixels;
  } cases[] = {{IMAGE_GRAY, &gray}, {IMAGE_RGB, &rgb}, {IMAGE_RGBA, &rgba}};
  for (const Case& k : cases) {
    ofImage img;
    img.setFromPixels(k.pixels->data(), 3, 2, k.kind);
    std::string path = dir.file("round" + std::to_string(k.kind) + ".png");
    img.save(path);
    EXPECT_EQ(bytesOf(img), *k.pixels) << "kind " << k.kind << ": the image's own bytes";
    ofImage back;
    ASSERT_TRUE(back.load(path)) << "kind " << k.kind;
    EXPECT_EQ(back.kind(), k.kind);
    EXPECT_EQ(bytesOf(back), *k.pixels) << "kind " << k.kind << ": the file's bytes";
  }
}

TEST_F(ImageTest, SaveUsesTheFormatOfAnExistingFileAndNeedsPixels) {
  std::string path = writeBitmap(dir, "photo.png", colorBitmap(24), FIF_JPEG);
  ofImage img;
  ASSERT_TRUE(img.load(path));
  img.save(path);
  EXPECT_EQ(FreeImage_GetFileType(path.c_str(), 0), FIF_JPEG);

  ofImage empty;
  EXPECT_EQ(logOf([&] { empty.save(dir.file("nothing.png")); }),
            "OF_ERROR: error saving image - pixels aren't allocated\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("nothing.png")));
}

// ---- Pixels ---------------------------------------------------------------------------

TEST_F(ImageTest, BadKindsAreRefused) {
  ofImage img;
  EXPECT_EQ(logOf([&] { img.allocate(10, 10, 7); }),
            "OF_ERROR: error = bad imageType in ofImage::allocate\n");
  EXPECT_EQ(img.kind(), IMAGE_NONE);
  EXPECT_FALSE(img.pixelStore().hasData);

  const Bytes source(300, 1);
  std::string log = logOf([&] { img.setFromPixels(source.data(), 10, 10, IMAGE_NONE); });
  EXPECT_NE(log.find("OF_ERROR: error = bad imageType in ofImage::setFromPixels\n"),
            std::string::npos);
  EXPECT_FALSE(img.pixelStore().hasData);

  img.allocate(2, 2, IMAGE_RGB);
  EXPECT_EQ(logOf([&] { img.changeType(9); }),
            "OF_ERROR: error = bad imageType in ofImage::changeType\n");
  EXPECT_EQ(img.kind(), IMAGE_RGB);
}

TEST_F(ImageTest, SetFromPixelsSwapsBlueFirstSources) {
  struct Case {
    int kind;
    Bytes source, rgbFirst;
  } cases[] = {
      {IMAGE_RGB, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {IMAGE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8}},
      {IMAGE_GRAY, {1, 2}, {1, 2}},
  };
  for (const Case& k : cases) {
    ofImage img;
    img.setFromPixels(k.source.data(), 2, 1, k.kind, false);
    EXPECT_EQ(bytesOf(img), k.rgbFirst) << "kind " << k.kind;
    img.setFromPixels(k.source.data(), 2, 1, k.kind, true);
    EXPECT_EQ(bytesOf(img), k.source) << "kind " << k.kind;
  }
  // An empty picture copies nothing and needs no source.
  ofImage empty;
  empty.setFromPixels(nullptr, 0, 0, IMAGE_RGB);
  EXPECT_EQ(empty.kind(), IMAGE_RGB);
  EXPECT_EQ(empty.width(), 0);
}

TEST_F(ImageTest, CaptureScreenPutsTheTopRowFirst) {
  ofSetDrawColor(255, 0, 0);
  ofDrawRect(0, 0, 800, 10);
  ofSetDrawColor(0, 0, 255);
  ofDrawRect(0, 590, 800, 10);
  ofSetDrawColor(0, 255, 0);
  ofDrawRect(100, 50, 5, 5);
  ofSetDrawColor(255, 255, 255);

  ofImage shot;
  shot.captureScreen(0, 0, 800, 600);
  ASSERT_EQ(shot.kind(), IMAGE_RGB);
  const unsigned char* p = shot.getPixelData();
  EXPECT_EQ(Bytes(p, p + 3), (Bytes{255, 0, 0}));
  const size_t last = size_t(599) * 800 * 3;
  EXPECT_EQ(Bytes(p + last, p + last + 3), (Bytes{0, 0, 255}));

  // A smaller region of a different size: the store follows it.
  shot.captureScreen(100, 50, 10, 10);
  EXPECT_EQ(shot.width(), 10);
  p = shot.getPixelData();
  EXPECT_EQ(Bytes(p, p + 3), (Bytes{0, 255, 0}));
  EXPECT_EQ(Bytes(p + 5 * 3, p + 6 * 3), (Bytes{0, 0, 0}));
  EXPECT_EQ(Bytes(p + 5 * 30, p + 5 * 30 + 3), (Bytes{0, 0, 0}));
}

TEST_F(ImageTest, ChangeTypeConvertsAndKeepsTheTextureInStep) {
  const Bytes rgb = {255, 0, 0, 0, 0, 255};  // red, blue
  ofImage img;
  img.setFromPixels(rgb.data(), 2, 1, IMAGE_RGB);

  img.changeType(IMAGE_RGBA);
  EXPECT_EQ(img.kind(), IMAGE_RGBA);
  EXPECT_EQ(bytesOf(img), (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
  EXPECT_EQ(img.getTextureReference().getTextureData().internalFormat, GL_RGBA);

  img.changeType(IMAGE_RGB);  // fewer channels: the RGBA texture stays, RGB data goes in
  EXPECT_EQ(bytesOf(img), rgb);
  ofTextureInfo tex = img.getTextureReference().getTextureData();
  EXPECT_EQ(tex.internalFormat, GL_RGBA);
  EXPECT_EQ(tex.uploadFormat, unsigned(GL_RGB));

  // Gray weighs red more than blue, whatever order the library keeps channels in.
  img.changeType(IMAGE_GRAY);
  ASSERT_EQ(img.kind(), IMAGE_GRAY);
  Bytes gray = bytesOf(img);
  EXPECT_NEAR(gray[0], 54, 2);  // 0.2126 x 255
  EXPECT_NEAR(gray[1], 18, 2);  // 0.0722 x 255

  img.changeType(IMAGE_RGB);
  EXPECT_EQ(bytesOf(img), (Bytes{gray[0], gray[0], gray[0], gray[1], gray[1], gray[1]}));
  EXPECT_EQ(img.getTextureReference().getTextureData().internalFormat, GL_RGB);
}

TEST_F(ImageTest, ResizeKeepsKindAndChannelOrder) {
  Bytes rgb;
  for (int i = 0; i < kW * kH; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  ofImage img;
  img.setFromPixels(rgb.data(), kW, kH, IMAGE_RGB);
  img.resize(8, 6);
  EXPECT_EQ(img.width(), 8);
  EXPECT_EQ(img.height(), 6);
  EXPECT_EQ(img.kind(), IMAGE_RGB);
  EXPECT_EQ(Bytes(img.getPixelData(), img.getPixelData() + 3), (Bytes{200, 100, 50}));
  EXPECT_EQ(img.getTextureReference().getTextureData().dataWidth, 8);
}

// ---- Drawing, copies and release ------------------------------------------------------

TEST_F(ImageTest, DrawnImageCoversItsSizeUnlessTheTextureIsOff) {
  std::string path = writeBitmap(dir, "rgb.png", colorBitmap(24), FIF_PNG);
  ofImage img;
  ASSERT_TRUE(img.load(path));
  img.drawAt(0, 0);
  EXPECT_EQ(readPixel(0, 0), (Rgba{200, 100, 50, 255}));
  mediatest::InkBox box = inkBox(0, 0, 20, 20);
  EXPECT_EQ(box.right, kW - 1);
  EXPECT_EQ(box.bottom, kH - 1);

  testsupport::clearTo(0, 0, 0);
  img.enableTexture(false);
  img.drawAt(0, 0);
  EXPECT_TRUE(inkBox(0, 0, 20, 20).empty());
  img.release();
  EXPECT_TRUE(img.textureEnabled());
  EXPECT_EQ(img.kind(), IMAGE_NONE);
  EXPECT_EQ(img.getPixelData(), nullptr);
}

TEST_F(ImageTest, CopiesOwnTheirPixelsAndTexture) {
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  ofImage a;
  a.setFromPixels(rgb.data(), 2, 1, IMAGE_RGB);
  ofImage b(a);
  EXPECT_EQ(bytesOf(b), rgb);
  EXPECT_NE(b.getPixelData(), a.getPixelData());
  EXPECT_NE(b.getTextureReference().getTextureData().textureName,
            a.getTextureReference().getTextureData().textureName);

  ofImage c;
  c.allocate(5, 5, IMAGE_GRAY);
  c = a;
  EXPECT_EQ(c.kind(), IMAGE_RGB);
  EXPECT_EQ(bytesOf(c), rgb);
  ofImage& self = c;
  c = self;
  EXPECT_EQ(bytesOf(c), rgb);

  ofImage empty;
  c = empty;
  EXPECT_EQ(c.kind(), IMAGE_NONE);
  EXPECT_EQ(logOf([&] { empty.getTextureReference(); }),
            "OF_WARNING: ofImage - getTextureReference - texture is not allocated\n");
}

// ---- Grabs and their texture ----------------------------------------------------------

constexpr int kGrabW = 64, kGrabH = 48;  // the grabbed part of the window, at its top left

// Paints the grabbed part with a pattern of its own per seed, every channel varying.
void paintGrabArea(int seed) {
  Bytes rgb(size_t(kGrabW) * kGrabH * 3);
  for (int y = 0; y < kGrabH; ++y)
    for (int x = 0; x < kGrabW; ++x) {
      unsigned char* p = &rgb[(size_t(y) * kGrabW + x) * 3];
      p[0] = (unsigned char)(x * 4 + seed * 50);
      p[1] = (unsigned char)(y * 5 + seed * 20);
      p[2] = (unsigned char)((x ^ y) * 3 + seed * 70);
    }
  glWindowPos2i(0, drawtest::kHeight - kGrabH);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(kGrabW, kGrabH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

// RGB bytes of a window rectangle, origin top-left, rows as they are read (bottom first).
Bytes readRegion(int x, int y, int w, int h) {
  Bytes out(size_t(w) * h * 3);
  glFinish();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, drawtest::kHeight - y - h, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
  return out;
}

// Everything of the record but the name, which differs between two textures.
std::string describe(const ofTextureInfo& t) {
  char text[256];
  std::snprintf(text, sizeof text, "%d %x %d %x %x %g %g %g %g %g %g %d %d", t.hasStorage,
                t.uploadFormat, t.internalFormat, t.bindTarget, t.componentType, t.maxS, t.maxT,
                t.storageWidth, t.storageHeight, t.dataWidth, t.dataHeight, t.flipVertically,
                t.textureName != 0);
  return text;
}

// What a grab's image draws, holds, reports and logs after `then`.
struct GrabOutcome {
  Bytes drawn, pixels;
  std::string texture, log;
  bool operator==(const GrabOutcome& o) const {
    return drawn == o.drawn && pixels == o.pixels && texture == o.texture && log == o.log;
  }
};

// Grabs the painted part of the window, paints it anew, runs `then`, draws the image
// elsewhere at the grab's size and reads it back. With `handedOut` the texture is handed
// out first, and so every upload is made at once.
GrabOutcome grabAndDraw(const std::function<void(ofImage&)>& then, bool handedOut) {
  ofImage img;
  if (handedOut) logOf([&] { img.getTextureReference(); });
  GrabOutcome out;
  out.log = logOf([&] {
    paintGrabArea(1);
    img.captureScreen(0, 0, kGrabW, kGrabH);
    paintGrabArea(2);
    then(img);
    testsupport::clearTo(0, 0, 0);
    img.drawAt(200, 100, kGrabW, kGrabH);
  });
  out.drawn = readRegion(200, 100, kGrabW, kGrabH);
  const ofPixelStore& store = img.pixelStore();
  if (store.data) {
    const unsigned char* p = store.data.get();
    out.pixels.assign(p, p + size_t(store.width) * store.height * store.pixelBytes);
  }
  out.log += logOf([&] { out.texture = describe(img.getTextureReference().getTextureData()); });
  return out;
}

// A grab uploads its pixels when the texture is next needed; whatever follows the grab, the
// image draws, holds, reports and logs what it did when every grab was uploaded at once.
TEST_F(ImageTest, AGrabUploadedLaterLooksAsIfUploadedAtOnce) {
  ofSetDrawColor(255, 255, 255);
  const std::string file = writeBitmap(dir, "rgb.png", colorBitmap(24), FIF_PNG);
  Bytes other(size_t(kGrabW) * kGrabH * 3);
  for (size_t i = 0; i < other.size(); ++i) other[i] = (unsigned char)(i * 7);
  const std::pair<const char*, std::function<void(ofImage&)>> cases[] = {
      {"nothing", [](ofImage&) {}},
      {"a second grab", [](ofImage& i) { i.captureScreen(0, 0, kGrabW, kGrabH); }},
      {"two more grabs",
       [](ofImage& i) {
         i.captureScreen(0, 0, kGrabW, kGrabH);
         paintGrabArea(3);
         i.captureScreen(0, 0, kGrabW, kGrabH);
       }},
      {"a grab of another size", [](ofImage& i) { i.captureScreen(8, 4, 32, 16); }},
      {"resize", [](ofImage& i) { i.resize(20, 10); }},
      {"to gray", [](ofImage& i) { i.changeType(IMAGE_GRAY); }},
      {"to RGBA", [](ofImage& i) { i.changeType(IMAGE_RGBA); }},
      {"new pixels", [&](ofImage& i) { i.setFromPixels(other.data(), kGrabW, kGrabH, IMAGE_RGB); }},
      {"new pixels of another size",
       [&](ofImage& i) { i.setFromPixels(other.data(), 16, 8, IMAGE_RGB); }},
      {"allocate", [](ofImage& i) { i.allocate(kGrabW, kGrabH, IMAGE_RGB); }},
      {"release", [](ofImage& i) { i.release(); }},
      {"save", [&](ofImage& i) { i.save(dir.file("grab.bmp")); }},
      {"load", [&](ofImage& i) { EXPECT_TRUE(i.load(file)); }},
      {"texture off and on",
       [](ofImage& i) {
         i.enableTexture(false);
         i.enableTexture(true);
       }},
      {"texture off, new pixels, on",
       [&](ofImage& i) {
         i.enableTexture(false);
         i.setFromPixels(other.data(), kGrabW, kGrabH, IMAGE_RGB);
         i.enableTexture(true);
       }},
      {"texture off, a grab, on",
       [](ofImage& i) {
         i.enableTexture(false);
         i.captureScreen(0, 0, kGrabW, kGrabH);
         i.enableTexture(true);
       }},
      {"written through getPixelData", [](ofImage& i) { i.getPixelData()[0] ^= 0xFF; }},
      {"written and refreshed",
       [](ofImage& i) {
         i.getPixelData()[0] ^= 0xFF;
         i.refreshTexture();
       }},
      {"copied and assigned back",
       [](ofImage& i) {
         ofImage copy(i);
         i = copy;
       }},
      {"assigned from an image without texture",
       [&](ofImage& i) {
         ofImage off;
         off.enableTexture(false);
         off.setFromPixels(other.data(), kGrabW, kGrabH, IMAGE_RGB);
         i = off;
         i.enableTexture(true);
       }},
      {"assigned from a smaller image without texture",
       [&](ofImage& i) {
         ofImage off;
         off.enableTexture(false);
         off.setFromPixels(other.data(), 16, 8, IMAGE_GRAY);
         i = off;
         i.enableTexture(true);
       }},
      {"assigned from an empty image", [](ofImage& i) { i = ofImage(); }},
  };
  for (const auto& [name, then] : cases) {
    SCOPED_TRACE(name);
    const GrabOutcome later = grabAndDraw(then, false);
    const GrabOutcome atOnce = grabAndDraw(then, true);
    EXPECT_TRUE(later == atOnce) << later.texture << " / " << atOnce.texture << "\n"
                                 << later.log << " / " << atOnce.log;
  }
}

// Drawn elsewhere, a grab shows the pixels grabbed, whatever the window shows since; a grab
// never drawn gives way to the next; a texture handed out has each grab in it at once.
TEST_F(ImageTest, GrabsAreDrawnWithTheirOwnPixels) {
  ofSetDrawColor(255, 255, 255);
  ofImage img;
  Bytes grabbed[4];
  auto grab = [&](int seed) {
    paintGrabArea(seed);
    grabbed[seed] = readRegion(0, 0, kGrabW, kGrabH);
    img.captureScreen(0, 0, kGrabW, kGrabH);
    paintGrabArea(0);
    testsupport::clearTo(0, 0, 0);
  };
  grab(1);
  img.drawAt(200, 100);
  EXPECT_TRUE(readRegion(200, 100, kGrabW, kGrabH) == grabbed[1]);
  grab(2);
  grab(3);
  img.drawAt(300, 100);
  EXPECT_TRUE(readRegion(300, 100, kGrabW, kGrabH) == grabbed[3]);

  ofTexture& texture = img.getTextureReference();
  const ofTextureInfo before = texture.getTextureData();
  grab(2);
  texture.drawAt(400, 100);
  EXPECT_TRUE(readRegion(400, 100, kGrabW, kGrabH) == grabbed[2]);
  // Read by its name with plain GL, the texture holds the grab, top row first.
  grab(1);
  const ofTextureInfo after = texture.getTextureData();
  EXPECT_EQ(after.textureName, before.textureName);
  ASSERT_EQ(after.bindTarget, unsigned(GL_TEXTURE_RECTANGLE_ARB));
  Bytes texels(size_t(kGrabW) * kGrabH * 3);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, after.textureName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  EXPECT_TRUE(texels == Bytes(img.getPixelData(), img.getPixelData() + texels.size()));
}

// Destroying or releasing an image whose grab was never drawn uploads nothing: the texture
// bound at the time stays bound (an upload would bind the image's own).
TEST_F(ImageTest, AGrabNeverDrawnIsNeverUploaded) {
  GLuint mine = 0;
  glGenTextures(1, &mine);
  for (bool destroy : {true, false}) {
    SCOPED_TRACE(destroy ? "destroyed" : "released");
    auto img = std::make_unique<ofImage>();
    img->captureScreen(0, 0, kGrabW, kGrabH);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, mine);
    if (destroy)
      img.reset();
    else
      img->release();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    EXPECT_EQ(GLuint(bound), mine);
  }
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDeleteTextures(1, &mine);
}

// The calls that put an owed grab into the texture without drawing it leave the program's
// texture bound and enabled, as they did when they made no GL call at all.
TEST_F(ImageTest, CallsThatUploadAnOwedGrabKeepTheBoundTexture) {
  GLuint mine[2] = {};  // a name takes the target it is first bound to
  glGenTextures(2, mine);
  const std::pair<const char*, std::function<void(ofImage&)>> calls[] = {
      {"getPixelData", [](ofImage& img) { img.getPixelData(); }},
      {"getTextureReference", [](ofImage& img) { img.getTextureReference(); }},
      {"enableTexture(false)", [](ofImage& img) { img.enableTexture(false); }},
  };
  for (const auto& [name, call] : calls) {
    for (int t = 0; t < 2; ++t) {
      const GLenum target = t == 0 ? GL_TEXTURE_RECTANGLE_ARB : GL_TEXTURE_2D;
      SCOPED_TRACE(std::string(name) + (t == 1 ? " 2D" : " rectangle"));
      const GLenum binding = target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_RECTANGLE_ARB;
      ofImage img;
      img.captureScreen(0, 0, kGrabW, kGrabH);
      glBindTexture(target, mine[t]);
      glEnable(target);
      call(img);
      GLint bound = 0;
      glGetIntegerv(binding, &bound);
      EXPECT_EQ(GLuint(bound), mine[t]);
      EXPECT_TRUE(glIsEnabled(target));
      glDisable(target);
      glBindTexture(target, 0);
    }
  }
  glDeleteTextures(2, mine);
}

}  // namespace
