// Sound file decoding for the audio engine: whole files into memory, or frame blocks on
// demand for streams. Any format libsndfile reads (WAV, FLAC, OGG/Vorbis, MP3, ...).
// Sounds are kept as mono or stereo float frames; files with more channels keep their
// first two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

constexpr int kMaxSoundChannels = 2;

// A sound decoded completely: interleaved frames of 1 or 2 channels.
struct DecodedSound {
  int channels = 0;
  int sampleRate = 0;
  uint32_t frameCount = 0;
  std::vector<float> samples;
};

// Decodes the whole file; false when it cannot be opened or read as sound.
bool decodeSoundFile(const std::string& path, DecodedSound* sound);

// Reads a file block by block (for streams). Not thread-safe: one user at a time.
class SoundFileReader {
 public:
  SoundFileReader() = default;
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  bool open(const std::string& path);
  int channels() const { return channels_; }
  int sampleRate() const { return sampleRate_; }
  // The length the file declares (not always what it holds).
  uint32_t frameCount() const { return frameCount_; }
  uint64_t fileBytes() const { return fileBytes_; }

  // Moves to a frame; false when the file cannot seek there.
  bool seek(uint32_t frame);
  // Reads up to `frames` frames of channels() interleaved floats; 0 at the end.
  int read(float* out, int frames);

 private:
  void* file_ = nullptr;  // SNDFILE
  int fd_ = -1;           // the file's descriptor, closed after it
  int fileChannels_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  uint32_t frameCount_ = 0;
  uint64_t fileBytes_ = 0;
  std::vector<float> scratch_;  // file-channel frames before reduction
};

}  // namespace engine
