// Writes the sound fuzzer's seeds: a short two-channel tone in each container and encoding
// libsndfile writes here, into the folder given as the only argument.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Seed {
  const char* name;
  int format;
};

constexpr Seed kSeeds[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
    {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
    {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

constexpr int kRate = 8000, kChannels = 2, kFrames = 800;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::vector<float> samples(size_t(kFrames) * kChannels);
  for (int f = 0; f < kFrames; ++f)
    for (int c = 0; c < kChannels; ++c) samples[f * kChannels + c] = 0.5f * std::sin(0.1f * f * (c + 1));
  for (const Seed& seed : kSeeds) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = seed.format;
    const std::string path = std::string(argv[1]) + "/" + seed.name;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) continue;  // an encoding this build of the library does not write
    sf_writef_float(file, samples.data(), kFrames);
    sf_close(file);
  }
  return 0;
}
