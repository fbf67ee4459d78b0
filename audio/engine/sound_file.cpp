// Sound file decoding through libsndfile, from regular files only.
#include "audio/engine/sound_file.h"

#include <sndfile.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <new>

#include "support/regular_file.h"

namespace engine {

namespace {

constexpr int kDecodeBlockFrames = 4096;
// A header's length is only a claim: room is set aside for at most one frame per byte of
// the file (what an uncompressed 8-bit mono file holds). Compressed files hold more, and
// their samples grow the buffer as they are actually read.
constexpr uint64_t kReservedFramesPerFileByte = 1;

// Keeps the first `channels` of every frame of `fileChannels` channels.
void reduceChannels(const float* in, int fileChannels, float* out, int channels, int frames) {
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) out[f * channels + c] = in[f * fileChannels + c];
}

}  // namespace

bool decodeSoundFile(const std::string& path, DecodedSound* sound) {
  SoundFileReader reader;
  if (!reader.open(path)) return false;
  DecodedSound result;
  result.channels = reader.channels();
  result.sampleRate = reader.sampleRate();
  // Some decoders only estimate the length, and a hostile header may claim any: trust the
  // frames actually read. A sound too long for memory fails to load like any unreadable file.
  try {
    std::vector<float> block(size_t(kDecodeBlockFrames) * size_t(result.channels));
    const uint64_t reserved = std::min<uint64_t>(reader.frameCount(), reader.fileBytes() * kReservedFramesPerFileByte);
    result.samples.reserve(size_t(reserved) * size_t(result.channels));
    uint64_t total = 0;
    for (;;) {
      int got = reader.read(block.data(), kDecodeBlockFrames);
      if (got <= 0) break;
      result.samples.insert(result.samples.end(), block.begin(), block.begin() + got * result.channels);
      total += uint64_t(got);
      if (total >= std::numeric_limits<uint32_t>::max()) return false;
    }
    result.frameCount = uint32_t(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  *sound = std::move(result);
  return true;
}

SoundFileReader::~SoundFileReader() {
  if (file_) sf_close(static_cast<SNDFILE*>(file_));
  if (fd_ >= 0) ::close(fd_);
}

bool SoundFileReader::open(const std::string& path) {
  // Regular files only: a FIFO would block the open until a writer came.
  const int fd = ofOpenRegularFile(path);
  if (fd < 0) return false;
  SF_INFO info{};
  // The descriptor stays ours (closed after the file), whether or not the open succeeds.
  SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!file || info.channels < 1 || info.samplerate < 1) {
    if (file) sf_close(file);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  struct stat status {};
  fileBytes_ = ::fstat(fd, &status) == 0 ? uint64_t(status.st_size) : 0;
  // Read integer formats on the -1..1 scale with no clipping surprises.
  sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
  file_ = file;
  fileChannels_ = info.channels;
  channels_ = std::min(info.channels, kMaxSoundChannels);
  sampleRate_ = info.samplerate;
  frameCount_ = uint32_t(std::clamp<sf_count_t>(info.frames, 0, std::numeric_limits<uint32_t>::max()));
  if (fileChannels_ != channels_) scratch_.resize(size_t(kDecodeBlockFrames) * size_t(fileChannels_));
  return true;
}

bool SoundFileReader::seek(uint32_t frame) {
  if (!file_) return false;
  return sf_seek(static_cast<SNDFILE*>(file_), sf_count_t(frame), SEEK_SET) >= 0;
}

int SoundFileReader::read(float* out, int frames) {
  if (!file_ || frames <= 0) return 0;
  auto* file = static_cast<SNDFILE*>(file_);
  if (fileChannels_ == channels_) return int(sf_readf_float(file, out, frames));
  int done = 0;
  while (done < frames) {
    int want = std::min(frames - done, kDecodeBlockFrames);
    int got = int(sf_readf_float(file, scratch_.data(), want));
    if (got <= 0) break;
    reduceChannels(scratch_.data(), fileChannels_, out + done * channels_, channels_, got);
    done += got;
  }
  return done;
}

}  // namespace engine
