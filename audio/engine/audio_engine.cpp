// Our audio engine: the SDL output device, the sound table and the glue between the
// mixer, the stream decoder and the spectrum analyser.
#include "audio/engine/audio_engine.h"

#include <SDL.h>

#include <new>
#include <unordered_map>
#include <vector>

#include "audio/engine/mixer.h"
#include "audio/engine/sound_file.h"
#include "audio/engine/spectrum.h"
#include "audio/engine/stream_source.h"
#include "support/log.h"

namespace {

constexpr int kOutputBufferFrames = 1024;
constexpr const char* kSilentDriver = "dummy";
constexpr ofChannelGroupId kMasterGroupId = 1;
// Chunks a stream start decodes at once (about 90 ms of 44.1 kHz sound).
constexpr int kStreamPrimeChunks = 2;

// Result codes of loadSound besides kSoundResultOk.
constexpr int kResultUnreadableFile = 1;
constexpr int kResultNotInitialised = 2;

struct SoundRecord {
  engine::SoundSource source;
  engine::DecodedSound decoded;                  // samples
  std::unique_ptr<engine::StreamSource> stream;  // streams
};

void renderCallback(void* mixer, Uint8* stream, int bytes) {
  const int frames = bytes / int(sizeof(float) * engine::kOutputChannels);
  static_cast<engine::Mixer*>(mixer)->render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace

struct ofAudioEngine::State {
  bool initialised = false;
  bool audioStarted = false;
  SDL_AudioDeviceID device = 0;
  std::unique_ptr<engine::Mixer> mixer;
  engine::StreamDecoder decoder;
  engine::SpectrumAnalyser analyser;
  std::vector<float> spectrumInput;
  std::unordered_map<ofSoundId, std::unique_ptr<SoundRecord>> sounds;
  ofSoundId nextSound = 1;

  SoundRecord* find(ofSoundId id) {
    auto it = sounds.find(id);
    return it == sounds.end() ? nullptr : it->second.get();
  }

  // Starts SDL audio and opens the output device; false when either fails.
  bool openDevice(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    audioStarted = true;
    SDL_AudioSpec want{};
    want.freq = engine::kOutputRate;
    want.format = AUDIO_F32SYS;
    want.channels = engine::kOutputChannels;
    want.samples = kOutputBufferFrames;
    want.callback = renderCallback;
    want.userdata = mixer.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      *error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audioStarted = false;
      return false;
    }
    return true;
  }

  void releaseRecord(SoundRecord* record) {
    mixer->stopSource(&record->source);
    if (record->stream) decoder.remove(record->stream.get());
  }
};

ofAudioEngine::ofAudioEngine() : state_(std::make_unique<State>()) {}

ofAudioEngine::~ofAudioEngine() { close(); }

void ofAudioEngine::initialise(int channelCount, unsigned /*flags: no options exist*/) {
  State& s = *state_;
  if (s.initialised) return;
  s.mixer = std::make_unique<engine::Mixer>(channelCount);
  s.spectrumInput.assign(size_t(2 * engine::kMaxSpectrumValues), 0.0f);
  std::string error;
  if (!s.openDevice(&error)) {
    ofLogMessage(LOG_LEVEL_WARNING, "ofAudioEngine: no audio device could be opened (%s); sounds play silently",
                 error.c_str());
    // Overrides a driver named in the environment too; the setting is dropped afterwards.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, kSilentDriver, SDL_HINT_OVERRIDE);
    s.openDevice(&error);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  s.decoder.start();
  if (s.device) SDL_PauseAudioDevice(s.device, 0);
  s.initialised = true;
}

ofChannelGroupId ofAudioEngine::masterGroup() { return kMasterGroupId; }

void ofAudioEngine::close() {
  State& s = *state_;
  if (!s.initialised) return;
  if (s.device) SDL_CloseAudioDevice(s.device);  // no render runs after this
  s.device = 0;
  s.decoder.stop();
  s.sounds.clear();
  if (s.audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.audioStarted = false;
  s.initialised = false;
}

void ofAudioEngine::service() {
  if (state_->initialised) state_->decoder.wake();
}

void ofAudioEngine::outputSpectrum(float* values, int count, int outputChannel) {
  State& s = *state_;
  if (!s.initialised || count < engine::kMinSpectrumValues || count > engine::kMaxSpectrumValues) {
    std::fill(values, values + std::max(count, 0), 0.0f);
    return;
  }
  s.mixer->copyHistory(outputChannel, s.spectrumInput.data(), 2 * count);
  s.analyser.analyse(s.spectrumInput.data(), count, values);
}

int ofAudioEngine::loadSound(const std::string& path, ofSoundLoadMode mode, ofSoundId* sound) {
  State& s = *state_;
  *sound = 0;
  if (!s.initialised) return kResultNotInitialised;
  // Without memory for the sound (its samples, a stream's buffers) the load fails like one
  // of an unreadable file.
  try {
    auto record = std::make_unique<SoundRecord>();
    engine::SoundSource& source = record->source;
    if (mode == ofSoundLoadMode::Stream) {
      record->stream = std::make_unique<engine::StreamSource>();
      if (!record->stream->open(path)) return kResultUnreadableFile;
      source.channels = record->stream->channels();
      source.sampleRate = record->stream->sampleRate();
      source.frameCount = record->stream->frameCount();
      source.stream = record->stream.get();
    } else {
      if (!engine::decodeSoundFile(path, &record->decoded)) return kResultUnreadableFile;
      source.channels = record->decoded.channels;
      source.sampleRate = record->decoded.sampleRate;
      source.frameCount = record->decoded.frameCount;
      source.samples = record->decoded.samples.data();
    }
    // The sound is in the table before the decoder thread may see its stream.
    const auto placed = s.sounds.emplace(s.nextSound, std::move(record)).first;
    if (engine::StreamSource* stream = placed->second->stream.get()) {
      try {
        s.decoder.add(stream);
      } catch (const std::bad_alloc&) {
        s.sounds.erase(placed);
        throw;
      }
    }
  } catch (const std::bad_alloc&) {
    return kResultUnreadableFile;
  }
  *sound = s.nextSound++;
  return kSoundResultOk;
}

uint32_t ofAudioEngine::soundLength(ofSoundId sound) {
  SoundRecord* record = state_->find(sound);
  return record ? record->source.frameCount : 0;
}

void ofAudioEngine::releaseSound(ofSoundId sound) {
  State& s = *state_;
  SoundRecord* record = s.find(sound);
  if (!record) return;
  s.releaseRecord(record);
  s.sounds.erase(sound);
}

ofChannelId ofAudioEngine::startSound(ofSoundId sound, bool paused) {
  State& s = *state_;
  SoundRecord* record = s.find(sound);
  if (!record) return 0;
  uint32_t serial = 0;
  if (record->stream) {
    // With its channel stopped nothing reads the stream: clear out what was decoded for the
    // previous play and decode the start here.
    s.mixer->stopSource(&record->source);
    serial = record->stream->restartAt(0);
    record->stream->setLooping(false);  // until the channel says otherwise
    record->stream->dropStale(serial);
    s.decoder.prime(record->stream.get(), kStreamPrimeChunks);
    s.decoder.wake();
  }
  return s.mixer->start(&record->source, paused, serial);
}

// Channel calls go straight to the mixer, which ignores ids that name nothing. Before
// initialise and after close there is no mixer.
void ofAudioEngine::stopChannel(ofChannelId channel) {
  if (state_->initialised) state_->mixer->stop(channel);
}

bool ofAudioEngine::channelPlaying(ofChannelId channel) {
  return state_->initialised && state_->mixer->playing(channel);
}

void ofAudioEngine::setChannelVolume(ofChannelId channel, float volume) {
  if (state_->initialised) state_->mixer->setVolume(channel, volume);
}

void ofAudioEngine::setChannelPan(ofChannelId channel, float pan) {
  if (state_->initialised) state_->mixer->setPan(channel, pan);
}

void ofAudioEngine::setChannelFrequency(ofChannelId channel, float hertz) {
  if (state_->initialised) state_->mixer->setFrequency(channel, hertz);
}

float ofAudioEngine::channelFrequency(ofChannelId channel) {
  return state_->initialised ? state_->mixer->frequency(channel) : 0.0f;
}

void ofAudioEngine::setChannelPaused(ofChannelId channel, bool paused) {
  if (state_->initialised) state_->mixer->setPaused(channel, paused);
}

void ofAudioEngine::setChannelLoop(ofChannelId channel, ofLoopMode mode) {
  if (!state_->initialised) return;
  state_->mixer->setLooping(channel, mode == ofLoopMode::Normal);
  state_->decoder.wake();
}

void ofAudioEngine::setChannelPosition(ofChannelId channel, uint32_t frame) {
  if (state_->initialised && state_->mixer->setPosition(channel, frame)) state_->decoder.wake();
}

uint32_t ofAudioEngine::channelPosition(ofChannelId channel) {
  return state_->initialised ? state_->mixer->position(channel) : 0;
}

void ofAudioEngine::stopGroup(ofChannelGroupId group) {
  if (state_->initialised && group == kMasterGroupId) state_->mixer->stopAll();
}

void ofAudioEngine::setGroupVolume(ofChannelGroupId group, float volume) {
  if (state_->initialised && group == kMasterGroupId) state_->mixer->setMasterVolume(volume);
}
