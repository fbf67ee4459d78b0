// What the engine puts out, captured through SDL's disk driver: pitch and speed, volume,
// pan, master volume and multi-play overlap.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "audio/sound_control.h"
#include "audio/sound_player.h"
#include "audio/sound_system.h"
#include "sound_fixtures.h"

namespace {

using audiotest::Tone;
using audiotest::ToneFormat;

constexpr int kRate = 44100;
// Capture pace close to the real rate (a buffer of 1024 frames lasts 23 ms).
constexpr int kRealTimeBufferDelayMs = 20;
// The pace of the other captures: some twenty times the real rate, yet bounded, so that a
// test thread starved on a loaded machine finds megabytes of capture rather than gigabytes.
constexpr int kFastBufferDelayMs = 1;

class AudioOutput : public ::testing::Test {
 protected:
  void SetUp() override { audiotest::captureOutputTo(folder_.path("out.raw"), kFastBufferDelayMs); }
  void TearDown() override { ofCloseSoundSystem(); }

  std::string tone(const std::string& name, const Tone& t) {
    const std::string path = folder_.path(name);
    EXPECT_TRUE(audiotest::writeTone(path, t)) << path;
    return path;
  }
  // A constant level, which sums the same whatever the phase between two channels.
  std::string level(const std::string& name, double amplitude, int channels = 1) {
    Tone t;
    t.format = ToneFormat::WavFloat;
    t.hertz = 0;
    t.amplitude = amplitude;
    t.channels = channels;
    t.frames = kRate / 4;
    return tone(name, t);
  }
  // Waits for the player to finish, closes the system and returns the stereo output.
  std::vector<float> finish(ofSoundPlayer& player) {
    EXPECT_TRUE(audiotest::waitFor([&] { return !player.isSounding(); }));
    ofCloseSoundSystem();
    return audiotest::readCapture(folder_.path("out.raw"));
  }

  audiotest::TempFolder folder_;
};

struct PitchCase {
  int fileRate;
  float speed;
  bool stream;
  double expectedHertz;
};

std::ostream& operator<<(std::ostream& out, const PitchCase& c) {
  return out << c.fileRate << " Hz file, speed " << c.speed << (c.stream ? ", stream" : ", sample");
}

class AudioOutputPitch : public AudioOutput, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(AudioOutputPitch, ToneComesOutAtItsFrequencyTimesTheSpeed) {
  const PitchCase c = GetParam();
  // Streams are decoded on their own thread as they play: give the output the pace they
  // are made for, which a decoder keeps up with under a loaded test run too.
  if (c.stream) audiotest::captureOutputTo(folder_.path("out.raw"), kRealTimeBufferDelayMs);
  Tone t;
  t.sampleRate = c.fileRate;
  t.frames = c.fileRate / 4;
  ofSoundPlayer player;
  player.loadFile(tone("a440.wav", t), c.stream);
  player.applySpeed(c.speed);
  player.start();
  const auto left = audiotest::audiblePart(audiotest::channelOf(finish(player), 0));
  EXPECT_NEAR(audiotest::frequencyOf(left), c.expectedHertz, c.expectedHertz * 0.01);
  // The sound lasts its length divided by the speed.
  EXPECT_NEAR(double(left.size()) / kRate, 0.25 / c.speed, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Speeds, AudioOutputPitch,
                         ::testing::Values(PitchCase{44100, 1.0f, false, 440}, PitchCase{44100, 2.0f, false, 880},
                                           PitchCase{44100, 0.5f, false, 220}, PitchCase{22050, 1.0f, false, 440},
                                           PitchCase{44100, 1.0f, true, 440}, PitchCase{44100, 2.0f, true, 880},
                                           PitchCase{22050, 2.0f, true, 880}));

struct LevelCase {
  float volume;
  float pan;
  float master;
  double left;
  double right;
};

std::ostream& operator<<(std::ostream& out, const LevelCase& c) {
  return out << "volume " << c.volume << ", pan " << c.pan << ", master " << c.master;
}

class AudioOutputLevel : public AudioOutput, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(AudioOutputLevel, VolumePanAndMasterVolumeScaleEachSide) {
  const LevelCase c = GetParam();
  ofSoundPlayer player;
  player.loadFile(level("level.wav", 0.5));
  player.applyVolume(c.volume);
  player.applyPan(c.pan);
  ofSetMasterVolume(c.master);
  player.start();
  const auto out = finish(player);
  EXPECT_NEAR(audiotest::medianLevelOf(audiotest::audiblePart(audiotest::channelOf(out, 0), 1e-4f)), c.left, 0.005);
  EXPECT_NEAR(audiotest::medianLevelOf(audiotest::audiblePart(audiotest::channelOf(out, 1), 1e-4f)), c.right, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Settings, AudioOutputLevel,
                         ::testing::Values(LevelCase{1.0f, 0.0f, 1.0f, 0.5, 0.5}, LevelCase{0.5f, 0.0f, 1.0f, 0.25, 0.25},
                                           LevelCase{1.0f, -1.0f, 1.0f, 0.5, 0.0}, LevelCase{1.0f, 1.0f, 1.0f, 0.0, 0.5},
                                           LevelCase{1.0f, 0.5f, 1.0f, 0.25, 0.5}, LevelCase{1.0f, 0.0f, 0.5f, 0.25, 0.25},
                                           LevelCase{0.5f, 0.0f, 0.5f, 0.125, 0.125}));

TEST_F(AudioOutput, StereoSoundKeepsItsSides) {
  Tone t;
  t.channels = 2;
  t.frames = kRate / 4;
  ofSoundPlayer player;
  player.loadFile(tone("stereo.flac", t));
  player.applyPan(-1.0f);
  player.start();
  const auto out = finish(player);
  EXPECT_NEAR(audiotest::peakOf(audiotest::channelOf(out, 0)), 0.5, 0.01);
  EXPECT_EQ(audiotest::peakOf(audiotest::channelOf(out, 1)), 0.0);
}

// Keeps every core the process may run on busy while it lives (one spinning thread each),
// so that the output thread and the caller are interrupted at any point.
class BusyCores {
 public:
  BusyCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
    for (int i = 0; i < std::max(1, cores); ++i)
      threads_.emplace_back([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TEST_F(AudioOutput, EveryStartSoundsWithItsSettingsFromTheFirstSample) {
  constexpr int kStarts = 5000;
  // As fast as the output can render, so that as many buffers as possible fall between the
  // calls of a start.
  audiotest::captureOutputTo(folder_.path("out.raw"), 0);
  ofSoundPlayer player;
  player.loadFile(level("level.wav", 0.5));
  player.applyPan(-1.0f);  // hard left: the channel's default, the centre, would reach the right
  player.start();
  // Once the output runs; at full speed the first play may be over before a look sees it.
  ASSERT_TRUE(audiotest::waitFor([&] { return player.playbackFraction() > 0 || !player.isSounding(); }));
  {
    BusyCores busy;
    for (int i = 0; i < kStarts; ++i) player.start();  // each stops the previous play
  }
  // Stopped at once: a finish at leisure would capture silence at full speed meanwhile.
  player.halt();
  ofCloseSoundSystem();
  const auto out = audiotest::readCapture(folder_.path("out.raw"));
  EXPECT_NEAR(audiotest::peakOf(audiotest::channelOf(out, 0)), 0.5, 0.01);
  EXPECT_EQ(audiotest::peakOf(audiotest::channelOf(out, 1)), 0.0);
}

struct OverlapCase {
  bool multiPlay;
  bool looping;
  double level;  // of the overlap, for a level of 0.2 per play
};

std::ostream& operator<<(std::ostream& out, const OverlapCase& c) {
  return out << (c.multiPlay ? "multi-play" : "single play") << (c.looping ? ", looping" : "");
}

class AudioOutputOverlap : public AudioOutput, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(AudioOutputOverlap, SecondStartOverlapsOnlyWithMultiPlayAndNoLoop) {
  const OverlapCase c = GetParam();
  // At the real rate, so that both starts come in well before the first play is over.
  audiotest::captureOutputTo(folder_.path("out.raw"), kRealTimeBufferDelayMs);
  ofSoundPlayer player;
  player.loadFile(level("level.wav", 0.2));
  player.applyPan(0.0f);  // centre: the player's own default leans right
  player.allowMultiPlay(c.multiPlay);
  player.applyLooping(c.looping);
  player.start();
  player.start();
  if (c.looping) {
    audiotest::sleepMs(10);
    player.applyLooping(false);  // let it run out
  }
  const auto left = audiotest::audiblePart(audiotest::channelOf(finish(player), 0), 1e-4f);
  EXPECT_NEAR(audiotest::medianLevelOf(left), c.level, 0.005);
  EXPECT_LE(audiotest::peakOf(left), c.level + 0.005);
}

INSTANTIATE_TEST_SUITE_P(Modes, AudioOutputOverlap,
                         ::testing::Values(OverlapCase{true, false, 0.4}, OverlapCase{false, false, 0.2},
                                           OverlapCase{true, true, 0.2}));

}  // namespace
