// Screenshots and screen grabs beside the bare calls doing the same work, paired (each
// iteration runs both back to back; the ratio counter is the median of ours / bare):
// - ofWriteScreenshot of the 800 x 600 window as BMP and as PNG, beside glReadPixels and a
//   FreeImage save of the rows as read (anchor: at most 1.1 times);
// - ofImage::captureScreen of the window into an image that keeps it, and into a fresh image,
//   beside glReadPixels and turning the rows top first in place (anchor: at most 1.1 times);
// - a grab drawn at once, beside the same read-back and turn, a texture upload and a quad.
// The window holds a photo-like picture, so that PNG compresses as it would for a real frame.
// Run under xvfb-run with a 24-bit screen, LP_NUM_THREADS=0.
#include <FreeImage.h>
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/bench_window.h"
#include "bench/common/paired.h"
#include "graphics/image.h"
#include "graphics/image_library.h"
#include "support/screenshot.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
const char* const kExtensions[] = {".bmp", ".png"};  // by benchmark argument
const FREE_IMAGE_FORMAT kFormats[] = {FIF_BMP, FIF_PNG};

std::string folder;

// Smooth gradients with noise on top, drawn into the back buffer.
void drawPicture() {
  std::vector<unsigned char> rgb(size_t(kWidth) * kHeight * 3);
  unsigned seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int((seed >> 16) & 31);
      unsigned char* p = &rgb[(size_t(y) * kWidth + x) * 3];
      p[0] = (unsigned char)((x * 255 / kWidth + noise) & 255);
      p[1] = (unsigned char)((y * 255 / kHeight + noise) & 255);
      p[2] = (unsigned char)(((x + y) / 6 + noise) & 255);
    }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glRasterPos2f(-1, -1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFinish();
}

// The window's rows as read, bottom first, in the channel order FreeImage keeps.
void readBgr(unsigned char* pixels) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_BGR, GL_UNSIGNED_BYTE, pixels);
}

// Argument: the format (0 BMP, 1 PNG), and whether the bare side keeps one pixel buffer for
// all its screenshots (1) or, as a one-off screenshot function does, takes one per call (0).
void BM_ScreenshotPaired(benchmark::State& state) {
  const std::string name = folder + "/ours" + kExtensions[state.range(0)];
  const std::string bareName = folder + "/bare" + kExtensions[state.range(0)];
  const FREE_IMAGE_FORMAT format = kFormats[state.range(0)];
  const bool keepBuffer = state.range(1) == 1;
  std::vector<unsigned char> kept(size_t(kWidth) * kHeight * 3);
  benchpair::runPaired(
      state, [&] { ofWriteScreenshot(name); },
      [&] {
        // A buffer per call is taken as the image takes its pixels: uninitialised.
        std::unique_ptr<unsigned char[]> perCall;
        if (!keepBuffer) perCall.reset(new unsigned char[kept.size()]);
        unsigned char* pixels = keepBuffer ? kept.data() : perCall.get();
        readBgr(pixels);
        FIBITMAP* bitmap = FreeImage_ConvertFromRawBits(pixels, kWidth, kHeight, kWidth * 3,
                                                        24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                        FI_RGBA_BLUE_MASK, FALSE);
        FreeImage_Save(format, bitmap, bareName.c_str(), 0);
        FreeImage_Unload(bitmap);
      });
}

// Read back and turned top row first, as a program that keeps the pixels does it.
void bareGrab(std::vector<unsigned char>& pixels, std::vector<unsigned char>& row) {
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  const size_t rowBytes = size_t(kWidth) * 3;
  for (int i = 0; i < kHeight / 2; ++i) {
    unsigned char* a = pixels.data() + rowBytes * i;
    unsigned char* b = pixels.data() + rowBytes * (kHeight - 1 - i);
    std::memcpy(row.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.data(), rowBytes);
  }
  benchmark::DoNotOptimize(pixels.data());
}

// Argument 0: into an image that keeps the grab (0) or into a fresh image each time (1);
// argument 1: the image's texture on (1, as by default: the grab is uploaded to be drawn)
// or off (0, enableTexture(false): the pixels only).
void BM_GrabPaired(benchmark::State& state) {
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 3), row(size_t(kWidth) * 3);
  const bool fresh = state.range(0) == 1, texture = state.range(1) == 1;
  ofImage kept;
  kept.enableTexture(texture);
  kept.allocate(kWidth, kHeight, IMAGE_RGB);
  benchpair::runPaired(
      state,
      [&] {
        if (fresh) {
          ofImage image;
          image.enableTexture(texture);
          image.captureScreen(0, 0, kWidth, kHeight);
          benchmark::DoNotOptimize(&image);
        } else {
          kept.captureScreen(0, 0, kWidth, kHeight);
        }
        glFinish();
      },
      [&] { bareGrab(pixels, row); });
}

// A grab drawn at once: into an image that keeps it (argument 0) or a fresh image (1), drawn
// to the window's size, beside the bare read-back and flip, an upload into a kept texture of
// that size and the same quad.
void BM_GrabDrawnPaired(benchmark::State& state) {
  std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 3), row(size_t(kWidth) * 3);
  const bool fresh = state.range(0) == 1;
  ofImage kept;
  kept.allocate(kWidth, kHeight, IMAGE_RGB);
  GLuint bare = 0;
  glGenTextures(1, &bare);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, bare);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGB, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Drawn over the picture it was grabbed from, texel for pixel: the picture stays the same.
  const float x = 0;
  benchpair::runPaired(
      state,
      [&] {
        if (fresh) {
          ofImage image;
          image.captureScreen(0, 0, kWidth, kHeight);
          image.drawAt(x, 0);
        } else {
          kept.captureScreen(0, 0, kWidth, kHeight);
          kept.drawAt(x, 0);
        }
        glFinish();
      },
      [&] {
        bareGrab(pixels, row);
        glEnable(GL_TEXTURE_RECTANGLE_ARB);
        glBindTexture(GL_TEXTURE_RECTANGLE_ARB, bare);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 0, 0, kWidth, kHeight, GL_RGB,
                        GL_UNSIGNED_BYTE, pixels.data());
        const GLfloat texCoords[] = {0, 0, kWidth, 0, kWidth, kHeight, 0, kHeight};
        const GLfloat vertices[] = {x, 0, x + kWidth, 0, x + kWidth, kHeight, x, kHeight};
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, vertices);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_RECTANGLE_ARB);
        glFinish();
      });
  glDeleteTextures(1, &bare);
}

BENCHMARK(BM_ScreenshotPaired)
    ->ArgNames({"png", "bareKeepsBuffer"})
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabPaired)
    ->ArgNames({"fresh", "texture"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrabDrawnPaired)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchwindow::open("capture bench", kWidth, kHeight);
  ofStartImageLibrary();
  std::string pattern = (std::filesystem::temp_directory_path() / "capture-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  folder = pattern;
  drawPicture();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
