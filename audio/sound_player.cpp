// ofSoundPlayer on the shared sound system's back-end.
#include "audio/sound_player.h"

#include <limits>

#include "audio/sound_system.h"
#include "support/log.h"
#include "support/paths.h"

ofSoundPlayer::~ofSoundPlayer() { unloadFile(); }

ofSoundBackend* ofSoundPlayer::backend() const {
  if (sound == 0 || session_ == 0 || session_ != ofSoundSystemSession()) return nullptr;
  return ofSoundSystemBackend();
}

void ofSoundPlayer::loadFile(std::string fileName, bool stream) {
  const std::string path = ofDataPath(std::move(fileName));
  multiPlay = false;
  ofOpenSoundSystem();
  unloadFile();
  ofSoundBackend* system = ofSoundSystemBackend();
  loadResult = system->loadSound(path, stream ? ofSoundLoadMode::Stream : ofSoundLoadMode::Sample, &sound);
  session_ = ofSoundSystemSession();
  if (loadResult != kSoundResultOk) {
    loadedOk = false;
    sound = 0;
    ofLogMessage(LOG_LEVEL_ERROR, "ofSoundPlayer: Could not load sound file %s", path.c_str());
    return;
  }
  loadedOk = true;
  lengthSamples = system->soundLength(sound);
  isStream = stream;
}

void ofSoundPlayer::unloadFile() {
  if (loadedOk) {
    halt();
    // Streams are released too: each one keeps a file open and a decoding buffer.
    if (ofSoundBackend* system = backend()) system->releaseSound(sound);
  }
  sound = 0;
  channel = 0;
}

void ofSoundPlayer::start() {
  ofSoundBackend* system = backend();
  if (!system) return;
  // A looping sound never overlaps itself; others only with multi-play.
  if ((looping || !multiPlay) && channel != 0) system->stopChannel(channel);
  // The channel starts paused and is let go only once it has all its settings: the output
  // may render a buffer between any two of these calls, and that buffer must already sound
  // as asked.
  channel = system->startSound(sound, true);
  baseFrequency = system->channelFrequency(channel);
  system->setChannelVolume(channel, volume);
  system->setChannelPan(channel, pan);
  system->setChannelFrequency(channel, baseFrequency * speed);
  system->setChannelLoop(channel, looping ? ofLoopMode::Normal : ofLoopMode::Off);
  if (!paused) system->setChannelPaused(channel, false);
  system->service();
}

void ofSoundPlayer::halt() {
  if (ofSoundBackend* system = backend(); system && channel != 0) system->stopChannel(channel);
}

bool ofSoundPlayer::isSounding() {
  if (!loadedOk) return false;
  ofSoundBackend* system = backend();
  return system && channel != 0 && system->channelPlaying(channel);
}

void ofSoundPlayer::applyVolume(float v) {
  if (isSounding()) backend()->setChannelVolume(channel, v);
  volume = v;
}

void ofSoundPlayer::applyPan(float p) {
  if (isSounding()) backend()->setChannelPan(channel, p);
  pan = p;
}

void ofSoundPlayer::applySpeed(float x) {
  if (isSounding()) backend()->setChannelFrequency(channel, baseFrequency * x);
  speed = x;
}

void ofSoundPlayer::applyLooping(bool on) {
  if (isSounding()) backend()->setChannelLoop(channel, on ? ofLoopMode::Normal : ofLoopMode::Off);
  looping = on;
}

void ofSoundPlayer::applyPaused(bool on) {
  if (!isSounding()) return;
  backend()->setChannelPaused(channel, on);
  paused = on;
}

void ofSoundPlayer::allowMultiPlay(bool on) { multiPlay = on; }

void ofSoundPlayer::seekTo(float fraction) {
  if (!isSounding()) return;
  // Fractions outside 0..1 (or not numbers) would not convert to a sample number.
  double target = double(lengthSamples) * double(fraction);
  if (!(target >= 0.0)) target = 0.0;
  if (target > double(std::numeric_limits<uint32_t>::max())) target = double(std::numeric_limits<uint32_t>::max());
  backend()->setChannelPosition(channel, uint32_t(target));
}

float ofSoundPlayer::playbackFraction() {
  if (!isSounding()) return 0.0f;
  const uint32_t position = backend()->channelPosition(channel);
  return lengthSamples == 0 ? 0.0f : float(position) / float(lengthSamples);
}
