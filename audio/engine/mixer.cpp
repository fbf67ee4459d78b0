// The software mixer: channel table, voice rendering with linear-interpolation
// resampling, and the output history for the spectrum.
#include "audio/engine/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/engine/stream_source.h"

namespace engine {

namespace {

// Channel ids: generation above the slot number; generation 0 is never used.
constexpr int kSlotBits = 8;
constexpr uint64_t kSlotMask = (uint64_t(1) << kSlotBits) - 1;
static_assert(kMaxMixerChannels <= (1 << kSlotBits), "slot numbers fit their bits");

// Positions are frames in 32.32 fixed point.
constexpr int kFractionBits = 32;
constexpr uint64_t kFractionMask = (uint64_t(1) << kFractionBits) - 1;
constexpr float kFractionScale = 1.0f / 4294967296.0f;

// The history ring holds twice what a reader takes, so that the audio thread can go on
// writing while a reader copies.
constexpr uint64_t kHistoryRingFrames = 2 * uint64_t(kHistoryFrames);
static_assert((kHistoryRingFrames & (kHistoryRingFrames - 1)) == 0, "frame counts wrap with the ring");

float clampUnit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

}  // namespace

// A channel as the control side sees it (guarded by the mutex).
struct Mixer::Control {
  uint32_t generation = 0;
  bool active = false;
  const SoundSource* source = nullptr;
  float volume = 1.0f;
  float pan = 0.0f;
  float frequency = 0.0f;
  bool paused = false;
  bool looping = false;
  bool seekPending = false;
  uint32_t seekFrame = 0;
  uint32_t streamSerial = 0;
  uint64_t startOrder = 0;
  uint32_t position = 0;  // written by render()
};

// A channel as render() plays it.
struct Mixer::Voice {
  bool active = false;
  uint32_t generation = 0;
  const SoundSource* source = nullptr;
  bool paused = false;
  bool looping = false;
  bool ended = false;
  float gainLeft = 0.0f;
  float gainRight = 0.0f;
  uint64_t step = 0;   // frames per output frame, 32.32
  uint64_t phase = 0;  // sample sounds: position, 32.32
  // Streams: the reader's place in the chunk ring.
  uint32_t serial = 0;
  uint32_t chunkFirst = 0;  // first frame of the front chunk (expected, before it arrives)
  uint32_t offset = 0;      // frames into the front chunk
  uint32_t fraction = 0;

  uint32_t framePosition() const { return source->stream ? chunkFirst + offset : uint32_t(phase >> kFractionBits); }
};

// ---------------------------------------------------------------------------------------
// Voice rendering

namespace {

// Sample sounds: every frame is there, so they are read directly. Runs of frames that
// stay clear of the last frame go through a loop without end checks.
template <int C>
inline void mixSampleFrame(const float* data, uint32_t index, uint32_t next, uint64_t phase, const Mixer::Voice& v,
                           float* out) {
  const float t = float(phase & kFractionMask) * kFractionScale;
  const float* a = data + size_t(index) * C;
  const float* b = data + size_t(next) * C;
  const float left = a[0] + (b[0] - a[0]) * t;
  const float right = C == 2 ? a[1] + (b[1] - a[1]) * t : left;
  out[0] += left * v.gainLeft;
  out[1] += right * v.gainRight;
}

template <int C>
void mixSampleVoice(Mixer::Voice& v, float* out, int frames) {
  const float* data = v.source->samples;
  const uint32_t count = v.source->frameCount;
  if (count == 0) {
    v.ended = true;
    return;
  }
  const uint64_t end = uint64_t(count) << kFractionBits;
  const uint64_t lastFrame = uint64_t(count - 1) << kFractionBits;
  int i = 0;
  while (i < frames) {
    if (v.phase >= end) {
      if (!v.looping) {
        v.ended = true;
        return;
      }
      v.phase %= end;
    }
    if (v.phase < lastFrame) {
      // Every frame of this run has a following frame to interpolate towards.
      uint64_t run = uint64_t(frames - i);
      if (v.step > 0) run = std::min(run, (lastFrame - v.phase + v.step - 1) / v.step);
      for (uint64_t k = 0; k < run; ++k, ++i) {
        const auto index = uint32_t(v.phase >> kFractionBits);
        mixSampleFrame<C>(data, index, index + 1, v.phase, v, out + 2 * i);
        v.phase += v.step;
      }
      continue;
    }
    // The last frame leads back to the first when looping, else it holds.
    const auto index = uint32_t(v.phase >> kFractionBits);
    mixSampleFrame<C>(data, index, v.looping ? 0 : index, v.phase, v, out + 2 * i);
    v.phase += v.step;
    ++i;
  }
}

// Moves the stream reader to the chunk holding its frame; nullptr while the decoder has
// not caught up (the voice waits) or at the end (v.ended).
const StreamChunk* settleStream(Mixer::Voice& v, StreamSource& s) {
  for (;;) {
    const StreamChunk* c = s.front();
    if (!c) return nullptr;
    if (c->serial != v.serial) {
      // Decoded for a restart that this voice takes at its next buffer (a seek that came
      // in during this one): kept for it.
      if (int32_t(c->serial - v.serial) > 0) return nullptr;
      s.pop();  // decoded before the voice's latest restart
      continue;
    }
    if (c->endOfSound) {
      if (!v.looping || v.source->frameCount == 0) {
        v.ended = true;
        return nullptr;
      }
      s.pop();  // looping was switched on late: the decoder goes on from the start
      v.chunkFirst = 0;
      continue;
    }
    if (c->firstFrame != v.chunkFirst) {  // the decoder went round to the start
      if (!v.looping) {
        v.ended = true;
        return nullptr;
      }
      v.chunkFirst = c->firstFrame;
    }
    if (v.offset < c->frameCount) return c;
    v.offset -= c->frameCount;
    v.chunkFirst = c->firstFrame + c->frameCount;
    s.pop();
  }
}

void mixStreamVoice(Mixer::Voice& v, float* out, int frames) {
  StreamSource& s = *v.source->stream;
  const int channels = v.source->channels;
  for (int i = 0; i < frames; ++i) {
    const StreamChunk* c = settleStream(v, s);
    if (!c) return;
    const float* a = c->samples + size_t(v.offset) * size_t(channels);
    const float* b = a;
    if (v.offset + 1 < c->frameCount) {
      b = a + channels;
    } else if (const StreamChunk* n = s.afterFront(); n && n->serial == v.serial && n->frameCount > 0) {
      b = n->samples;
    }
    const float t = float(v.fraction) * kFractionScale;
    const float left = a[0] + (b[0] - a[0]) * t;
    const float right = channels == 2 ? a[1] + (b[1] - a[1]) * t : left;
    out[2 * i] += left * v.gainLeft;
    out[2 * i + 1] += right * v.gainRight;
    const uint64_t advanced = uint64_t(v.fraction) + v.step;
    v.fraction = uint32_t(advanced & kFractionMask);
    v.offset += uint32_t(advanced >> kFractionBits);
  }
}

void mixVoice(Mixer::Voice& v, float* out, int frames) {
  if (v.source->stream) {
    mixStreamVoice(v, out, frames);
  } else if (v.source->channels == 2) {
    mixSampleVoice<2>(v, out, frames);
  } else {
    mixSampleVoice<1>(v, out, frames);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Channel control

Mixer::Mixer(int channelCount)
    : controls_(size_t(std::clamp(channelCount, 1, kMaxMixerChannels))),
      voices_(controls_.size()),
      history_(new std::atomic<float>[kHistoryRingFrames * kOutputChannels]()) {}

Mixer::~Mixer() = default;

Mixer::Control* Mixer::find(uint64_t channel) {
  const size_t slot = size_t(channel & kSlotMask);
  const auto generation = uint32_t(channel >> kSlotBits);
  if (slot >= controls_.size()) return nullptr;
  Control& c = controls_[slot];
  return c.active && c.generation == generation && generation != 0 ? &c : nullptr;
}

uint64_t Mixer::start(const SoundSource* source, bool paused, uint32_t streamSerial) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t slot = 0;
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i].active) {
      slot = i;
      break;
    }
    if (controls_[i].startOrder < controls_[slot].startOrder) slot = i;
  }
  Control& c = controls_[slot];
  const uint32_t generation = c.generation + 1 == 0 ? 1 : c.generation + 1;
  c = Control{};
  c.generation = generation;
  c.active = true;
  c.source = source;
  c.frequency = float(source->sampleRate);
  c.paused = paused;
  c.streamSerial = streamSerial;
  c.startOrder = ++startCount_;
  if (source->stream) source->stream->setLooping(false);
  return (uint64_t(generation) << kSlotBits) | slot;
}

void Mixer::stop(uint64_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Control* c = find(channel)) c->active = false;
}

bool Mixer::playing(uint64_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  return find(channel) != nullptr;
}

void Mixer::setVolume(uint64_t channel, float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Control* c = find(channel)) c->volume = clampUnit(volume);
}

void Mixer::setPan(uint64_t channel, float pan) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Control* c = find(channel)) c->pan = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
}

void Mixer::setFrequency(uint64_t channel, float hertz) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Reverse playback is not offered: a negative rate holds the channel where it is.
  if (Control* c = find(channel))
    c->frequency = std::isfinite(hertz) ? std::clamp(hertz, 0.0f, kMaxRateRatio * kOutputRate) : 0.0f;
}

float Mixer::frequency(uint64_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Control* c = find(channel);
  return c ? c->frequency : 0.0f;
}

void Mixer::setPaused(uint64_t channel, bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (Control* c = find(channel)) c->paused = paused;
}

void Mixer::setLooping(uint64_t channel, bool looping) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control* c = find(channel);
  if (!c) return;
  c->looping = looping;
  if (c->source->stream) c->source->stream->setLooping(looping);
}

bool Mixer::setPosition(uint64_t channel, uint32_t frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  Control* c = find(channel);
  if (!c || frame >= c->source->frameCount) return false;
  c->seekPending = true;
  c->seekFrame = frame;
  if (!c->source->stream) return false;
  c->streamSerial = c->source->stream->restartAt(frame);
  return true;
}

uint32_t Mixer::position(uint64_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Control* c = find(channel);
  if (!c) return 0;
  return c->seekPending ? c->seekFrame : c->position;
}

void Mixer::stopAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Control& c : controls_) c.active = false;
}

void Mixer::setMasterVolume(float volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  masterVolume_ = clampUnit(volume);
}

void Mixer::stopSource(const SoundSource* source) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Control& c : controls_)
      if (c.source == source) c.active = false;
  }
  waitForRender();
}

void Mixer::waitForRender() {
  // A render that began before the stop may still hold the source; the next one will not.
  while (rendering_.load()) std::this_thread::yield();
}

// ---------------------------------------------------------------------------------------
// Rendering

void Mixer::syncVoices() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    Control& c = controls_[i];
    Voice& v = voices_[i];
    if (!c.active) {
      v.active = false;
      continue;
    }
    if (!v.active || v.generation != c.generation) {
      v = Voice{};
      v.active = true;
      v.generation = c.generation;
      v.source = c.source;
      v.serial = c.streamSerial;
    }
    if (c.seekPending) {
      c.seekPending = false;
      c.position = c.seekFrame;
      v.phase = uint64_t(c.seekFrame) << kFractionBits;
      v.serial = c.streamSerial;
      v.chunkFirst = c.seekFrame;
      v.offset = 0;
      v.fraction = 0;
    }
    const float gain = c.volume * masterVolume_;
    v.gainLeft = gain * std::min(1.0f, 1.0f - c.pan);
    v.gainRight = gain * std::min(1.0f, 1.0f + c.pan);
    v.step = uint64_t(double(c.frequency) / kOutputRate * double(uint64_t(1) << kFractionBits));
    v.paused = c.paused;
    v.looping = c.looping;
    // This voice reads the stream from now on: a later restart at the same frame must not
    // take the chunks it has been through for fresh ones.
    if (c.source->stream) c.source->stream->markRead();
  }
}

void Mixer::publishVoices() {
  for (size_t i = 0; i < controls_.size(); ++i) {
    Control& c = controls_[i];
    Voice& v = voices_[i];
    if (!v.active || !c.active || c.generation != v.generation || c.seekPending) continue;
    c.position = v.framePosition();
    if (v.ended) {
      c.active = false;
      v.active = false;
    }
  }
}

void Mixer::recordHistory(const float* out, int frames) {
  const uint64_t first = historyEnd_.load(std::memory_order_relaxed);
  historyReserved_.store(first + uint64_t(frames), std::memory_order_relaxed);
  // Release stores: a reader that sees any of these samples also sees the reservation.
  for (int f = 0; f < frames; ++f) {
    const size_t slot = size_t((first + uint64_t(f)) % kHistoryRingFrames) * kOutputChannels;
    history_[slot].store(out[2 * f], std::memory_order_release);
    history_[slot + 1].store(out[2 * f + 1], std::memory_order_release);
  }
  historyEnd_.store(first + uint64_t(frames), std::memory_order_release);
}

void Mixer::render(float* out, int frames) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rendering_.store(true);
    syncVoices();
  }
  std::memset(out, 0, sizeof(float) * size_t(frames) * kOutputChannels);
  for (Voice& v : voices_)
    if (v.active && !v.paused && !v.ended) mixVoice(v, out, frames);
  for (int i = 0; i < frames * kOutputChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  recordHistory(out, frames);
  std::lock_guard<std::mutex> lock(mutex_);
  publishVoices();
  rendering_.store(false);
}

void Mixer::copyHistory(int outputChannel, float* out, int count) {
  const auto channel = size_t(std::clamp(outputChannel, 0, kOutputChannels - 1));
  count = std::clamp(count, 0, kHistoryFrames);
  for (;;) {
    const uint64_t from = historyEnd_.load(std::memory_order_acquire) - uint64_t(count);
    for (int i = 0; i < count; ++i) {
      const size_t slot = size_t((from + uint64_t(i)) % kHistoryRingFrames) * kOutputChannels;
      out[i] = history_[slot + channel].load(std::memory_order_acquire);
    }
    // Done unless the writer has since reserved the slots of the oldest frame read.
    if (historyReserved_.load(std::memory_order_relaxed) - from <= kHistoryRingFrames) return;
  }
}

}  // namespace engine
