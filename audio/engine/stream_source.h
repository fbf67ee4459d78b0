// Streams for the audio engine: a sound decoded while it plays. One decoder thread fills
// each stream's ring of frame chunks; the mixer in the audio callback empties it. The
// callback never touches the file and never waits.
//
// Every restart (a new play, a seek) gets a serial number; chunks carry the serial they
// were decoded for, so the reader drops what was decoded before the restart. At the end of
// the file the decoder goes on from the start while the stream loops, or writes an end
// marker otherwise.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/sound_file.h"

namespace engine {

constexpr int kStreamChunkFrames = 2048;
constexpr int kStreamChunkCount = 8;  // about 0.37 s of 44.1 kHz sound in flight

struct StreamChunk {
  uint32_t serial = 0;
  uint32_t firstFrame = 0;
  uint32_t frameCount = 0;
  bool endOfSound = false;
  float samples[kStreamChunkFrames * kMaxSoundChannels];
};

class StreamDecoder;

class StreamSource {
 public:
  bool open(const std::string& path);
  int channels() const { return reader_.channels(); }
  int sampleRate() const { return reader_.sampleRate(); }
  uint32_t frameCount() const { return reader_.frameCount(); }

  // Control side (one thread). Asks for decoding to go on from `frame` and returns the
  // serial the new chunks carry. A restart at the frame the stream already starts at,
  // before anyone has read from it, keeps the chunks decoded so far.
  uint32_t restartAt(uint32_t frame);
  // Whether the decoder goes on from the start at the end of the file.
  void setLooping(bool looping) { looping_.store(looping); }

  // Reader side (the mixer, one at a time).
  void markRead() { read_by_consumer_.store(true); }
  // Drops queued chunks of earlier serials. The caller acts as the reader: only while no
  // channel plays the stream.
  void dropStale(uint32_t serial);
  const StreamChunk* front() const;
  const StreamChunk* afterFront() const;
  void pop();

  // The decoder that fills this stream; the reader wakes it when the ring runs low.
  void attach(StreamDecoder* decoder) { decoder_ = decoder; }

  // Decoder side: fills up to `maxChunks` free chunks; true when it decoded anything.
  bool decode(int maxChunks = kStreamChunkCount);

 private:
  SoundFileReader reader_;
  StreamChunk chunks_[kStreamChunkCount];
  std::atomic<uint32_t> written_{0};
  std::atomic<uint32_t> read_{0};
  std::atomic<uint64_t> request_{0};  // serial << 32 | first frame
  std::atomic<bool> looping_{false};
  std::atomic<bool> read_by_consumer_{false};
  StreamDecoder* decoder_ = nullptr;
  // Control side.
  uint32_t requestSerial_ = 0;
  uint32_t requestFrame_ = 0;
  // Decoder side.
  uint32_t serial_ = 0;
  uint32_t nextFrame_ = 0;
  bool atEnd_ = false;
};

// The one thread that decodes every stream of an engine.
class StreamDecoder {
 public:
  ~StreamDecoder();
  void start();
  void stop();
  void add(StreamSource* source);
  // Returns once the thread no longer uses the source.
  void remove(StreamSource* source);
  // Decodes the first chunks of a restarted stream on the caller's thread, so that its
  // first buffer sounds without waiting for the thread.
  void prime(StreamSource* source, int chunks);
  void wake();
  // For the reader in the audio callback: takes no lock.
  void wakeFromReader();

 private:
  void run();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::vector<StreamSource*> sources_;
  bool quit_ = false;
  std::atomic<bool> woken_{false};
};

}  // namespace engine
