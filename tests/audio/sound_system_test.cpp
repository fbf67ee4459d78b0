// The shared sound system's lifetime over a recording back-end: opened once on first use,
// in order; closed once; never opened when no sound is used.
#include <gtest/gtest.h>

#include "audio/sound_control.h"
#include "audio/sound_player.h"
#include "audio/sound_system.h"
#include "recording_backend.h"
#include "runtime/app_runner.h"

namespace {

using audiotest::backendRecord;

// Tests here read the double's lifetime counters and its call list. The base fixture closes the
// system after each test, so each one begins with it closed.
class SoundSystemLifetime : public audiotest::RecordingBackendTest {};

TEST_F(SoundSystemLifetime, NothingOpensTheSystemWhenNoSoundIsUsed) {
  {
    // The inner block destroys the player before the checks, so its destructor is covered by the
    // claim that nothing opens the system.
    ofSoundPlayer player;
    player.start();
    player.halt();
    player.applyVolume(0.3f);
    player.applyPaused(true);
    player.applyLooping(true);
    player.seekTo(0.5f);
    EXPECT_FALSE(player.isSounding());
    EXPECT_EQ(player.playbackFraction(), 0.0f);
    player.unloadFile();
    // Servicing does nothing on a closed system; it must not count as first use.
    ofServiceSoundSystem();
  }
  ofCloseSoundSystem();
  EXPECT_FALSE(ofSoundSystemIsOpen());
  EXPECT_EQ(backendRecord().created, 0);
  EXPECT_TRUE(backendRecord().calls.empty());
}

TEST_F(SoundSystemLifetime, OpensOnceInOrderForAnyNumberOfSoundCalls) {
  ofSoundPlayer a, b;
  a.loadFile("a.wav");
  // The load above has already opened the system. These calls mix the other entry points, and none
  // of them may open it a second time.
  ofStopAllSounds();
  ofSetMasterVolume(0.5f);
  ofSoundGetSpectrum(64);
  b.loadFile("b.ogg", true);
  a.start();
  ofServiceSoundSystem();

  const auto& r = backendRecord();
  EXPECT_TRUE(ofSoundSystemIsOpen());
  EXPECT_EQ(r.created, 1);
  EXPECT_EQ(r.initialised, 1);
  EXPECT_EQ(r.masterGroupQueries, 1);
  EXPECT_EQ(r.initChannels, 32);
  EXPECT_EQ(r.initFlags, 0u);
  ASSERT_GE(r.calls.size(), 3u);
  // The master group can be asked for only after initialisation, and later group calls use the id
  // it returned, 55 here.
  EXPECT_EQ(r.calls[0], "create");
  EXPECT_EQ(r.calls[1], "initialise 32 0");
  EXPECT_EQ(r.calls[2], "masterGroup");
  EXPECT_EQ(audiotest::callsStartingWith("stopGroup"), std::vector<std::string>{"stopGroup 55"});
  EXPECT_EQ(audiotest::callsStartingWith("setGroupVolume"), std::vector<std::string>{"setGroupVolume 55 0.5"});
}

TEST_F(SoundSystemLifetime, ExitSequenceClosesOnce) {
  // Setting the master volume is enough to open the system, so there is something to close.
  ofSetMasterVolume(1.0f);
  ofRunExitSequence();
  EXPECT_FALSE(ofSoundSystemIsOpen());
  // Repeating the exit sequence and then closing directly must find the system closed and leave
  // the count at 1.
  ofRunExitSequence();
  ofCloseSoundSystem();
  EXPECT_EQ(backendRecord().closed, 1);
  EXPECT_EQ(backendRecord().calls.back(), "close");
}

TEST_F(SoundSystemLifetime, CloseWithoutOpenMakesNoCall) {
  ofCloseSoundSystem();
  ofServiceSoundSystem();
  EXPECT_EQ(backendRecord().created, 0);
  EXPECT_TRUE(backendRecord().calls.empty());
}

// A player destroyed after the exit sequence (a static one, say) must not reach the
// back-end that is gone.
TEST_F(SoundSystemLifetime, PlayerOutlivingTheSystemLeavesItAlone) {
  // Held by pointer so that the destructor can run before the final count is compared.
  auto player = std::make_unique<ofSoundPlayer>();
  player->loadFile("tone.wav");
  player->start();
  ofCloseSoundSystem();
  const size_t before = backendRecord().calls.size();
  // Starting a sound loaded earlier must not reopen the system: a reopening would add calls to the
  // record and change the count.
  player->start();
  player->seekTo(0.2f);
  EXPECT_FALSE(player->isSounding());
  player.reset();
  EXPECT_EQ(backendRecord().calls.size(), before);
}

}  // namespace
