// libFuzzer target: ofImage::load on arbitrary file contents, without a window (the image
// keeps no texture, so no OpenGL context is needed and only the library's size bound holds).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The loaders read files: one scratch file per fuzzing process, in memory.
  static const std::string path = "/dev/shm/image_fuzz_" + std::to_string(getpid()) + ".png";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ofImage image;
  image.enableTexture(false);
  image.load(path);
  return 0;
}
