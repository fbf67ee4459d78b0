// Test double for the sound back-end: records every call in order, counts the system
// lifetime calls, and answers with configurable values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_backend.h"
#include "audio/sound_system.h"

namespace audiotest {

// What the double saw and what it will answer; reset() before each test.
struct BackendRecord {
  int created = 0;
  int initialised = 0;
  int masterGroupQueries = 0;
  int closed = 0;
  int initChannels = -1;
  unsigned initFlags = 99;
  std::vector<std::string> calls;  // e.g. "startSound 7 paused=0", "setChannelVolume 101 0.5"
  std::vector<int> spectrumCounts;
  // Answers.
  int loadResult = kSoundResultOk;
  uint32_t length = 44100;
  float frequency = 22050.0f;
  bool playing = true;
  uint32_t position = 0;
  float spectrumValue = 0.0f;  // every raw spectrum value
};

BackendRecord& backendRecord();
void resetBackendRecord();

// Installs the double as the sound system's back-end (undone by ofSetSoundBackendFactory(nullptr)).
void useRecordingBackend();

// Calls recorded since the last reset whose text starts with `prefix`.
std::vector<std::string> callsStartingWith(const std::string& prefix);

// Fixture: a fresh record and the double installed; the system closed and our engine
// restored afterwards.
class RecordingBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetBackendRecord();
    useRecordingBackend();
  }
  void TearDown() override {
    ofCloseSoundSystem();
    ofSetSoundBackendFactory(nullptr);
  }
};

}  // namespace audiotest
