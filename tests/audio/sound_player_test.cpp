// ofSoundPlayer against a recording back-end: what reaches the channel, in which order,
// what is only recorded, and what a player without a sound never sends.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "audio/sound_player.h"
#include "audio/sound_system.h"
#include "recording_backend.h"

namespace {

using audiotest::backendRecord;
using audiotest::callsStartingWith;
using Calls = std::vector<std::string>;

// Lets a test look at one stretch of the shared call record: take mark() before the step, then
// compare since(mark) with the exact list expected. A mark is an index, so it survives growth of
// the vector, but it means nothing after the record is reset.
class SoundPlayerCalls : public audiotest::RecordingBackendTest {
 protected:
  // Calls made since the mark.
  Calls since(size_t mark) const {
    const Calls& all = backendRecord().calls;
    // Returns a copy, so calls made later do not change a list already taken.
    return Calls(all.begin() + long(mark), all.end());
  }
  size_t mark() const { return backendRecord().calls.size(); }
};

TEST_F(SoundPlayerCalls, LoadResolvesThroughTheDataFolderAndDropsMultiPlay) {
  ofSoundPlayer player;
  // Set before the load on purpose: loadFile turns multi-play off again, so callers have to allow
  // it after loading.
  player.allowMultiPlay(true);
  player.loadFile("tone.wav");
  EXPECT_FALSE(player.multiPlay);
  EXPECT_TRUE(player.loadedOk);
  EXPECT_FALSE(player.isStream);
  EXPECT_EQ(player.lengthSamples, 44100u);
  // A relative name gets the data folder in front; the absolute path below is passed on as it is.
  EXPECT_EQ(callsStartingWith("loadSound"), Calls{"loadSound data/tone.wav sample"});

  player.loadFile("/abs/music.ogg", true);
  EXPECT_TRUE(player.isStream);
  EXPECT_EQ(callsStartingWith("loadSound").back(), "loadSound /abs/music.ogg stream");
  // The first sound was released before the second was made.
  EXPECT_EQ(callsStartingWith("releaseSound"), Calls{"releaseSound 7"});
}

TEST_F(SoundPlayerCalls, StartHandsTheRecordedSettingsToTheNewChannel) {
  ofSoundPlayer player;
  player.loadFile("tone.wav");
  player.applyVolume(0.25f);
  player.applyPan(-0.5f);
  player.applySpeed(2.0f);
  player.applyLooping(true);
  // Taken after the setters, so the list holds only what start() itself sends.
  const size_t m = mark();
  player.start();
  // Paused until every setting is in place, so that no buffer plays with the defaults.
  EXPECT_EQ(since(m), (Calls{"startSound 7 paused=1", "channelFrequency 101", "setChannelVolume 101 0.25",
                             "setChannelPan 101 -0.5", "setChannelFrequency 101 44100", "setChannelLoop 101 normal",
                             "setChannelPaused 101 0", "service"}));
  // The channel's own frequency is asked for before a speed is applied, because speed is a factor
  // on it: 22050 * 2 = 44100 is what the channel receives.
  EXPECT_EQ(player.baseFrequency, 22050.0f);
  EXPECT_EQ(player.speedFactor(), 2.0f);
  EXPECT_EQ(player.panPosition(), -0.5f);
}

TEST_F(SoundPlayerCalls, SettersReachAPlayingChannelAndAlwaysRecord) {
  ofSoundPlayer player;
  player.loadFile("tone.wav");
  player.start();
  size_t m = mark();
  player.applyVolume(0.5f);
  player.applyPan(1.0f);
  player.applySpeed(0.5f);
  player.applyLooping(false);
  player.applyPaused(true);
  EXPECT_EQ(callsStartingWith("setChannelVolume").back(), "setChannelVolume 101 0.5");
  EXPECT_EQ(callsStartingWith("setChannelPan").back(), "setChannelPan 101 1");
  // The factor applies to the base frequency read at the start: 22050 * 0.5 = 11025.
  EXPECT_EQ(callsStartingWith("setChannelFrequency").back(), "setChannelFrequency 101 11025");
  EXPECT_EQ(callsStartingWith("setChannelLoop").back(), "setChannelLoop 101 off");
  // The start's own unpausing comes first.
  EXPECT_EQ(callsStartingWith("setChannelPaused"), (Calls{"setChannelPaused 101 0", "setChannelPaused 101 1"}));
  EXPECT_TRUE(player.paused);

  // Once the channel is over, the values are only recorded; pause not even that.
  backendRecord().playing = false;
  m = mark();
  player.applyVolume(0.3f);
  player.applyPaused(false);
  EXPECT_EQ(player.volume, 0.3f);
  EXPECT_TRUE(player.paused);
  // Each setter asks once whether the channel still plays and, on a no, sends nothing more. That
  // is also why paused is still true: applyPaused(false) found no playing channel and left the
  // field alone.
  EXPECT_EQ(since(m), (Calls{"channelPlaying 101", "channelPlaying 101"}));

  // The recorded pause state starts the next play paused, and it stays paused.
  m = mark();
  player.start();
  EXPECT_EQ(callsStartingWith("startSound").back(), "startSound 7 paused=1");
  // rfind with position 0 can match only at the beginning, so a result of 0 means the call has
  // this prefix. A start that is to stay paused must leave out the final unpausing call.
  for (const std::string& call : since(m)) EXPECT_NE(call.rfind("setChannelPaused", 0), 0u) << call;
}

TEST_F(SoundPlayerCalls, PausedIsNotRecordedWhileNotSounding) {
  ofSoundPlayer player;
  player.loadFile("tone.wav");
  // The sound is loaded but was not started, so there is no channel to pause and the request is
  // lost, while the volume below is kept for the next start.
  player.applyPaused(true);
  EXPECT_FALSE(player.paused);
  player.applyVolume(0.3f);
  EXPECT_EQ(player.volume, 0.3f);
}

// One combination of the two modes with its expected outcome: the earlier channel is stopped
// unless multi-play is on and looping is off. With looping on, an overlapped channel would
// otherwise go on without end, while the player keeps only the newest channel's number.
struct RestartCase {
  bool multiPlay;
  bool looping;
  bool stopsPrevious;
};

std::ostream& operator<<(std::ostream& out, const RestartCase& c) {
  return out << (c.multiPlay ? "multi-play" : "single play") << (c.looping ? ", looping" : "");
}

class SoundPlayerRestart : public SoundPlayerCalls, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(SoundPlayerRestart, SecondStartStopsThePreviousChannelUnlessMultiPlayWithoutLoop) {
  const RestartCase c = GetParam();
  ofSoundPlayer player;
  player.loadFile("tone.wav");
  // Must follow loadFile, which resets multi-play to off.
  player.allowMultiPlay(c.multiPlay);
  player.applyLooping(c.looping);
  player.start();
  player.start();
  EXPECT_EQ(callsStartingWith("stopChannel"), c.stopsPrevious ? Calls{"stopChannel 101"} : Calls{});
  // The double numbers channels upward from 101, so 102 shows that the player now refers to the
  // second start, whether or not the first channel was stopped.
  EXPECT_EQ(player.channel, 102u);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundPlayerRestart,
                         ::testing::Values(RestartCase{false, false, true}, RestartCase{true, false, false},
                                           RestartCase{true, true, true}, RestartCase{false, true, true}));

TEST_F(SoundPlayerCalls, SeekAndFractionWorkInSamplesOfTheLength) {
  ofSoundPlayer player;
  player.loadFile("tone.wav");
  player.start();
  player.seekTo(0.5f);
  player.seekTo(-0.25f);
  // NaN compares false with any number, so a plain range check can let it through. It has to end
  // up at position 0 like a negative fraction does.
  player.seekTo(std::nanf(""));
  EXPECT_EQ(callsStartingWith("setChannelPosition"),
            (Calls{"setChannelPosition 101 22050", "setChannelPosition 101 0", "setChannelPosition 101 0"}));
  backendRecord().position = 11025;
  // 11025 of 44100 samples is a quarter.
  EXPECT_FLOAT_EQ(player.playbackFraction(), 0.25f);
  // A length of 0 must give 0 instead of a division by zero.
  player.lengthSamples = 0;
  EXPECT_EQ(player.playbackFraction(), 0.0f);
}

TEST_F(SoundPlayerCalls, FailedLoadLogsAndLeavesThePlayerSilent) {
  // Any result other than kSoundResultOk counts as a failed load, and the player keeps the code in
  // loadResult.
  backendRecord().loadResult = 3;
  ofSoundPlayer player;
  testing::internal::CaptureStdout();
  player.loadFile("missing.wav");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofSoundPlayer: Could not load sound file data/missing.wav\n");
  EXPECT_FALSE(player.loadedOk);
  EXPECT_EQ(player.loadResult, 3);
  const size_t m = mark();
  player.start();
  player.halt();
  player.seekTo(0.5f);
  player.applyVolume(0.7f);
  EXPECT_FALSE(player.isSounding());
  EXPECT_EQ(player.volume, 0.7f);
  // Not even a query reaches the back-end after a failed load; the volume is recorded in the
  // player alone.
  EXPECT_TRUE(since(m).empty());
}

TEST_F(SoundPlayerCalls, UnloadStopsAndReleasesSamplesAndStreamsAlike) {
  for (bool stream : {false, true}) {
    // Clears what the previous pass recorded, including calls from its player's destruction, so
    // the counts below concern one pass.
    audiotest::resetBackendRecord();
    ofSoundPlayer player;
    player.loadFile("tone.wav", stream);
    player.start();
    player.unloadFile();
    // "startSound " is 11 characters long, and stoul stops at the space after the number. Taking
    // the id from the call ties the release to the sound that was really started, whatever number
    // it has.
    const ofSoundId sound = ofSoundId(std::stoul(callsStartingWith("startSound").back().substr(11)));
    EXPECT_EQ(callsStartingWith("stopChannel").size(), 1u) << "stream=" << stream;
    EXPECT_EQ(callsStartingWith("releaseSound"), Calls{"releaseSound " + std::to_string(sound)}) << "stream=" << stream;
    // Unloading does not clear loadedOk, so this flag alone does not tell whether there is a sound
    // to play.
    EXPECT_TRUE(player.loadedOk);

    // What is gone is never named again.
    const size_t m = mark();
    player.start();
    player.halt();
    player.seekTo(0.5f);
    EXPECT_FALSE(player.isSounding());
    EXPECT_EQ(player.playbackFraction(), 0.0f);
    // A second unload must not release the same sound again.
    player.unloadFile();
    EXPECT_TRUE(since(m).empty()) << "stream=" << stream;
  }
}

}  // namespace
