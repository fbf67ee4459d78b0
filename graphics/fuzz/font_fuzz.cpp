// libFuzzer target: ofTrueTypeFont::loadFont on arbitrary font files, in a real OpenGL
// context (a hidden GLUT window; run under an X server such as tests/with-display.sh).
// Input: one byte of options (bit 0 one-bit glyphs, bit 1 all 256 slots, bit 2 contours),
// one byte choosing the size (8-71), then the font file.
#include <epoxy/gl.h>
#include <GL/freeglut.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/truetype_font.h"
#include "tests/common/gl_driver_pin.h"

namespace {

constexpr size_t kHeaderBytes = 2;
constexpr int kSmallestSize = 8;
constexpr int kSizeChoices = 64;

void openContext() {
  int argc = 1;
  char name[] = "font_fuzz";
  char* argv[] = {name, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
  glutInitWindowSize(64, 64);
  glutCreateWindow("font_fuzz");
  glutHideWindow();
  // The driver would be unloaded at exit before the leak check could name its allocations.
  testsupport::pinGlDriver();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  openContext();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  static const std::string path = "/dev/shm/font_fuzz_" + std::to_string(getpid()) + ".ttf";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + kHeaderBytes, 1, size - kHeaderBytes, file);
  std::fclose(file);

  const bool antialiased = !(data[0] & 1), fullSet = data[0] & 2, contours = data[0] & 4;
  ofTrueTypeFont font;
  font.loadFont(path, kSmallestSize + data[1] % kSizeChoices, antialiased, fullSet, contours);
  if (font.isLoaded()) font.textBoundingBox("arduino not ready", 0, 0);
  return 0;
}
