// libFuzzer target: sound file decoding on arbitrary file contents, whole (as a sample load
// does) and block by block with a seek (as a stream does).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/engine/sound_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The decoder reads files: one scratch file per fuzzing process, in memory.
  static const std::string path = "/dev/shm/sound_fuzz_" + std::to_string(getpid()) + ".snd";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  engine::DecodedSound sound;
  engine::decodeSoundFile(path, &sound);

  engine::SoundFileReader reader;
  if (reader.open(path)) {
    std::vector<float> block(size_t(512) * size_t(reader.channels()));
    reader.read(block.data(), 512);
    reader.seek(reader.frameCount() / 2);
    reader.read(block.data(), 512);
  }
  return 0;
}
