// Stream chunk ring and the decoder thread.
#include "audio/engine/stream_source.h"

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// How often the decoder looks for room in the rings without being woken.
constexpr std::chrono::milliseconds kDecoderPollInterval{3};

// Both halves travel in one 64-bit atomic, so the decoder cannot pair a new serial with an old
// frame. Serial 3 with frame 5 becomes 0x300000005.
uint64_t packRequest(uint32_t serial, uint32_t frame) { return (uint64_t(serial) << 32) | frame; }

}  // namespace

bool StreamSource::open(const std::string& path) { return reader_.open(path); }

uint32_t StreamSource::restartAt(uint32_t frame) {
  bool untouched = !read_by_consumer_.exchange(false);
  // On a fresh stream both sides hold serial 0 and frame 0, so restartAt(0) posts nothing and
  // returns 0.
  if (untouched && frame == requestFrame_) return requestSerial_;
  ++requestSerial_;
  requestFrame_ = frame;
  request_.store(packRequest(requestSerial_, frame));
  return requestSerial_;
}

const StreamChunk* StreamSource::front() const {
  uint32_t r = read_.load(std::memory_order_relaxed);
  if (r == written_.load(std::memory_order_acquire)) return nullptr;
  return &chunks_[r % kStreamChunkCount];
}

const StreamChunk* StreamSource::afterFront() const {
  uint32_t r = read_.load(std::memory_order_relaxed);
  // The counters run freely and are reduced only for indexing. Unsigned subtraction keeps the fill
  // level right when they wrap, and 8 slots divide 2^32 evenly.
  if (written_.load(std::memory_order_acquire) - r < 2) return nullptr;
  return &chunks_[(r + 1) % kStreamChunkCount];
}

void StreamSource::dropStale(uint32_t serial) {
  while (const StreamChunk* c = front()) {
    if (c->serial == serial) break;
    pop();
  }
}

void StreamSource::pop() {
  // The ring must not be empty here: nothing checks, and read_ would overtake written_.
  const uint32_t r = read_.load(std::memory_order_relaxed) + 1;
  read_.store(r, std::memory_order_release);
  // Half the ring free: ask for more now rather than at the decoder's next look.
  if (decoder_ && written_.load(std::memory_order_acquire) - r == uint32_t(kStreamChunkCount / 2))
    decoder_->wakeFromReader();
}

bool StreamSource::decode(int maxChunks) {
  uint64_t request = request_.load();
  auto serial = uint32_t(request >> 32);
  if (serial != serial_) {
    serial_ = serial;
    nextFrame_ = uint32_t(request);
    atEnd_ = !reader_.seek(nextFrame_);
  }
  bool worked = false;
  for (int made = 0; made < maxChunks;) {
    uint32_t w = written_.load(std::memory_order_relaxed);
    // The acquire pairs with the release in pop(), so a slot is refilled only after the reader has
    // let go of it.
    if (w - read_.load(std::memory_order_acquire) >= uint32_t(kStreamChunkCount)) break;
    if (atEnd_) {
      // looping_ is looked at again on every call, so a stream that has ended resumes from frame 0
      // once looping is switched on.
      if (!looping_.load() || !reader_.seek(0)) break;
      atEnd_ = false;
      nextFrame_ = 0;
    }
    StreamChunk& chunk = chunks_[w % kStreamChunkCount];
    int got = reader_.read(chunk.samples, kStreamChunkFrames);
    chunk.serial = serial_;
    chunk.firstFrame = nextFrame_;
    chunk.frameCount = uint32_t(std::max(got, 0));
    chunk.endOfSound = got <= 0;
    // A looping stream goes straight on from the start, without an end marker (unless
    // there is nothing to loop over).
    if (chunk.endOfSound && looping_.load() && nextFrame_ != 0) {
      // The slot was not published, so the next round refills it. After the rewind nextFrame_ is
      // 0, so a second empty read writes an end marker instead of going round forever.
      atEnd_ = true;
      continue;
    }
    // Publishes the chunk: the release makes its fields and samples visible before the reader sees
    // the new count.
    written_.store(w + 1, std::memory_order_release);
    worked = true;
    ++made;
    if (chunk.endOfSound) {
      atEnd_ = true;
    } else {
      nextFrame_ += chunk.frameCount;
    }
  }
  return worked;
}

StreamDecoder::~StreamDecoder() { stop(); }

void StreamDecoder::start() {
  if (thread_.joinable()) return;
  quit_ = false;
  thread_ = std::thread([this] { run(); });
}

void StreamDecoder::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wakeUp_.notify_one();
  thread_.join();
}

void StreamDecoder::add(StreamSource* source) {
  source->attach(this);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.push_back(source);
  }
  // Called after the lock is dropped, because wake() takes the same non-recursive mutex.
  wake();
}

void StreamDecoder::remove(StreamSource* source) {
  // run() holds this mutex for a whole decoding pass, so getting it means no decode of this source
  // is in progress.
  std::lock_guard<std::mutex> lock(mutex_);
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
  source->attach(nullptr);
}

void StreamDecoder::prime(StreamSource* source, int chunks) {
  // The lock keeps the decoder thread out of decode(), whose decoder-side fields have no
  // protection of their own.
  std::lock_guard<std::mutex> lock(mutex_);
  source->decode(chunks);
}

void StreamDecoder::wake() {
  {
    // Setting the flag under the lock keeps it from falling between the decoder's check and its
    // sleep, where the notification would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    woken_.store(true);
  }
  wakeUp_.notify_one();
}

void StreamDecoder::wakeFromReader() {
  // Without the lock a wake-up can be missed; the decoder's regular look covers that.
  woken_.store(true);
  wakeUp_.notify_one();
}

void StreamDecoder::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    for (StreamSource* source : sources_) source->decode();
    // The mutex is free only during this wait. A wake-up that came during the pass left woken_
    // set, so the wait returns at once.
    wakeUp_.wait_for(lock, kDecoderPollInterval, [this] { return quit_ || woken_.load(); });
    woken_.store(false);
  }
}

}  // namespace engine
