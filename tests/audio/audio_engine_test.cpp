// The player on our audio engine, running on SDL's dummy driver (a silent clock at the
// real rate): formats and lengths, ending, looping, pausing, seeking, load failures, the
// global controls and the spectrum of a tone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <ostream>

#include "audio/sound_control.h"
#include "audio/sound_player.h"
#include "audio/sound_system.h"
#include "allocation_counter.h"
#include "sound_fixtures.h"

namespace {

using audiotest::Tone;
using audiotest::ToneFormat;
using audiotest::waitFor;

constexpr int kRate = 44100;
// One output buffer (1024 frames) of a 1 s sound, with room for rounding.
constexpr float kOneBufferFraction = 1.01f * 1024.0f / kRate;

class AudioEngine : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { ofCloseSoundSystem(); }

  std::string tone(const std::string& name, Tone t) {
    const std::string path = folder_.path(name);
    EXPECT_TRUE(audiotest::writeTone(path, t)) << path;
    return path;
  }

  audiotest::TempFolder folder_;
};

struct FormatCase {
  ToneFormat format;
  const char* name;
  bool stream;
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
  return out << c.name << (c.stream ? " as a stream" : " as a sample");
}

class AudioEngineFormats : public AudioEngine, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AudioEngineFormats, LoadsReportsItsLengthPlaysAndStopsAtTheEnd) {
  const FormatCase c = GetParam();
  Tone t;
  t.format = c.format;
  t.frames = kRate / 5;  // 0.2 s
  ofSoundPlayer player;
  player.loadFile(tone(c.name, t), c.stream);
  ASSERT_TRUE(player.loadedOk);
  EXPECT_EQ(player.isStream, c.stream);
  EXPECT_EQ(player.lengthSamples, uint32_t(t.frames));

  const auto started = std::chrono::steady_clock::now();
  player.start();
  EXPECT_TRUE(player.isSounding());
  EXPECT_EQ(player.baseFrequency, float(kRate));
  EXPECT_TRUE(waitFor([&] { return player.playbackFraction() > 0.25f; }));
  EXPECT_TRUE(waitFor([&] { return !player.isSounding(); }));
  // The silent clock runs at the real rate, so the end comes no sooner than the length.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
  EXPECT_EQ(player.playbackFraction(), 0.0f);

  // It plays again from the start, for its whole length.
  const auto restarted = std::chrono::steady_clock::now();
  player.start();
  EXPECT_TRUE(player.isSounding());
  EXPECT_TRUE(waitFor([&] { return !player.isSounding(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - restarted, std::chrono::milliseconds(150));
}

INSTANTIATE_TEST_SUITE_P(Files, AudioEngineFormats,
                         ::testing::Values(FormatCase{ToneFormat::Wav, "tone.wav", false},
                                           FormatCase{ToneFormat::Flac, "tone.flac", false},
                                           FormatCase{ToneFormat::OggVorbis, "tone.ogg", false},
                                           FormatCase{ToneFormat::Wav, "tone.wav", true},
                                           FormatCase{ToneFormat::Flac, "tone.flac", true},
                                           FormatCase{ToneFormat::OggVorbis, "tone.ogg", true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name + (info.param.stream ? "_stream" : "_sample");
                         });

class AudioEngineModes : public AudioEngine, public ::testing::WithParamInterface<bool> {};

TEST_P(AudioEngineModes, LoopingSoundContinuesPastItsEnd) {
  Tone t;
  t.frames = kRate / 20;  // 50 ms
  ofSoundPlayer player;
  player.loadFile(tone("short.wav", t), GetParam());
  player.applyLooping(true);
  player.start();
  audiotest::sleepMs(250);
  EXPECT_TRUE(player.isSounding());
  EXPECT_LT(player.playbackFraction(), 1.0f);
  // Switched off, it ends at the next end of the sound.
  player.applyLooping(false);
  EXPECT_TRUE(waitFor([&] { return !player.isSounding(); }, 2000));
}

TEST_P(AudioEngineModes, PauseHoldsThePositionAndSeekMovesIt) {
  Tone t;
  t.frames = kRate;  // 1 s
  ofSoundPlayer player;
  player.loadFile(tone("long.flac", t), GetParam());
  player.start();
  ASSERT_TRUE(waitFor([&] { return player.playbackFraction() > 0.05f; }));
  player.applyPaused(true);
  EXPECT_TRUE(player.paused);
  // A render pass already under way may still finish its buffer; nothing moves after that,
  // however late the audio thread runs.
  const float atPause = player.playbackFraction();
  audiotest::sleepMs(150);
  EXPECT_LE(player.playbackFraction() - atPause, kOneBufferFraction);
  EXPECT_TRUE(player.isSounding());

  player.seekTo(0.5f);
  EXPECT_FLOAT_EQ(player.playbackFraction(), 0.5f);
  audiotest::sleepMs(60);
  EXPECT_FLOAT_EQ(player.playbackFraction(), 0.5f);
  player.applyPaused(false);
  EXPECT_TRUE(waitFor([&] { return player.playbackFraction() > 0.55f; }));
  EXPECT_LT(player.playbackFraction(), 0.9f);
}

// A stream must decode afresh for the second seek, although it asks for the same frame.
TEST_P(AudioEngineModes, SeekingTwiceToOnePlaceGoesOnFromThere) {
  Tone t;
  t.frames = kRate;  // 1 s
  ofSoundPlayer player;
  player.loadFile(tone("long.wav", t), GetParam());
  player.start();
  ASSERT_TRUE(waitFor([&] { return player.playbackFraction() > 0.05f; }));
  for (int seek = 0; seek < 2; ++seek) {
    player.seekTo(0.5f);
    EXPECT_TRUE(waitFor([&] { return player.playbackFraction() > 0.55f; })) << "seek " << seek;
    EXPECT_TRUE(player.isSounding()) << "seek " << seek;
  }
}

TEST_P(AudioEngineModes, EmptySoundEndsAtOnceEvenWhenLooping) {
  Tone t;
  t.frames = 0;
  ofSoundPlayer player;
  player.loadFile(tone("empty.wav", t), GetParam());
  ASSERT_TRUE(player.loadedOk);
  EXPECT_EQ(player.lengthSamples, 0u);
  player.applyLooping(true);
  player.start();
  EXPECT_TRUE(waitFor([&] { return !player.isSounding(); }, 2000));
  EXPECT_EQ(player.playbackFraction(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(SampleAndStream, AudioEngineModes, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "stream" : "sample"; });

TEST_F(AudioEngine, FileThatCannotBeDecodedIsReported) {
  const std::string garbage = folder_.path("garbage.wav");
  std::ofstream(garbage) << "this is not a sound file";
  // Only regular files are opened: a FIFO would block the load until a writer came.
  const std::string fifo = folder_.path("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {garbage, folder_.path("missing.ogg"), fifo}) {
    for (bool stream : {false, true}) {
      ofSoundPlayer player;
      testing::internal::CaptureStdout();
      player.loadFile(path, stream);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofSoundPlayer: Could not load sound file " + path + "\n");
      EXPECT_FALSE(player.loadedOk);
      EXPECT_NE(player.loadResult, 0);
      player.start();
      EXPECT_FALSE(player.isSounding());
    }
  }
}

TEST_F(AudioEngine, WithoutAnAudioDeviceSoundsRunOnASilentClock) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  Tone t;
  t.frames = kRate / 10;
  const std::string path = tone("tone.wav", t);
  ofSoundPlayer player;
  testing::internal::CaptureStdout();
  player.loadFile(path);
  player.start();
  ofSoundGetSpectrum(64);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said.rfind("OF_WARNING: ofAudioEngine: no audio device could be opened", 0), 0u) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  ASSERT_TRUE(player.isSounding());
  EXPECT_TRUE(waitFor([&] { return player.playbackFraction() > 0.2f; }));
  EXPECT_TRUE(waitFor([&] { return !player.isSounding(); }));
}

TEST_F(AudioEngine, StopAllSoundsEndsEveryPlayer) {
  Tone t;
  ofSoundPlayer a, b;
  a.loadFile(tone("a.wav", t));
  b.loadFile(tone("b.ogg", t), true);
  a.applyLooping(true);
  a.start();
  b.start();
  ASSERT_TRUE(a.isSounding() && b.isSounding());
  ofStopAllSounds();
  EXPECT_FALSE(a.isSounding());
  EXPECT_FALSE(b.isSounding());
}

TEST_F(AudioEngine, MoreStartsThanChannelsTakeTheOldestChannel) {
  Tone t;
  std::vector<std::unique_ptr<ofSoundPlayer>> players;
  for (int i = 0; i < 33; ++i) {
    players.push_back(std::make_unique<ofSoundPlayer>());
    players.back()->loadFile(tone("tone" + std::to_string(i) + ".wav", t));
    players.back()->applyLooping(true);
    players.back()->start();
  }
  EXPECT_FALSE(players[0]->isSounding());
  for (int i = 1; i < 33; ++i) EXPECT_TRUE(players[size_t(i)]->isSounding()) << i;
}

TEST_F(AudioEngine, SpectrumOfAToneAtOneKilohertzPeaksInItsBand) {
  Tone t;
  t.hertz = 1000.0;
  t.frames = kRate / 2;
  ofSoundPlayer player;
  player.loadFile(tone("khz.wav", t));
  player.applyLooping(true);
  player.start();
  // Two buffers rendered fill the analysed window (1024 samples) with the tone.
  ASSERT_TRUE(waitFor([&] { return player.playbackFraction() > 2048.0f / t.frames; }));
  // 512 values over 0..22050 Hz: 43.07 Hz per band, 1 kHz in band 23.
  const float* bands = ofSoundGetSpectrum(512);
  const long peak = std::max_element(bands, bands + 512) - bands;
  EXPECT_EQ(peak, 23);
  EXPECT_GT(bands[23], 10.0f * bands[100]);
}

TEST_F(AudioEngine, SpectrumRequestsAllocateNothing) {
  ofSoundGetSpectrum(1);  // opens the sound system
  for (int bands : {1, 3, 64, 100, 512, 4097, 8192}) {
    audiotest::AllocationCounter counter;
    ofSoundGetSpectrum(bands);
    EXPECT_EQ(counter.count(), 0) << bands << " bands";
  }
}

// A 42-byte FLAC file, the stream header alone, declaring 2^36 - 1 frames (a day of sound
// at 44.1 kHz, stereo): 34 GB if the load set room aside for all of them.
std::string flacHeaderClaimingFrames(uint64_t frames) {
  std::string bytes = "fLaC";
  bytes += std::string("\x80\x00\x00\x22", 4);  // last metadata block: stream info, 34 bytes
  bytes += std::string("\x10\x00\x10\x00", 4);  // block sizes 4096..4096
  bytes += std::string(6, '\0');                   // frame sizes unknown
  // 20 bits of rate (44100), 3 of channels - 1 (stereo), 5 of bits - 1 (16), 36 of frames.
  const uint64_t packed = uint64_t(44100) << 44 | uint64_t(1) << 41 | uint64_t(15) << 36 |
                          (frames & ((uint64_t(1) << 36) - 1));
  for (int shift = 56; shift >= 0; shift -= 8) bytes += char((packed >> shift) & 0xFF);
  bytes += std::string(16, '\0');  // no checksum
  return bytes;
}

TEST_F(AudioEngine, DeclaredLengthSetsNoRoomAsideBeyondWhatTheFileHolds) {
  const std::string path = folder_.path("claims-a-day.flac");
  const std::string header = flacHeaderClaimingFrames((uint64_t(1) << 36) - 1);
  ASSERT_EQ(header.size(), 42u);
  std::ofstream(path, std::ios::binary) << header;
  for (bool stream : {false, true}) {
    ofSoundPlayer player;
    testing::internal::CaptureStdout();
    player.loadFile(path, stream);
    const std::string log = testing::internal::GetCapturedStdout();
    // Nothing to play in it: a sample holds what was read, a stream ends at once.
    if (player.loadedOk) {
      EXPECT_EQ(log, "") << stream;
      if (!stream) {
        EXPECT_EQ(player.lengthSamples, 0u);
      }
    } else {
      EXPECT_EQ(log, "OF_ERROR: ofSoundPlayer: Could not load sound file " + path + "\n") << stream;
    }
  }
}

TEST_F(AudioEngine, SoundTooLongForMemoryFailsToLoadAsUnreadable) {
  Tone t;
  t.frames = kRate;  // 1 s of mono: 176 KB of samples, 16 KB blocks while decoding
  const std::string path = tone("second.wav", t);
  ofStopAllSounds();  // opens the system outside the limit
  for (bool stream : {false, true}) {
    ofSoundPlayer player;
    testing::internal::CaptureStdout();
    {
      audiotest::AllocationLimit limit(4 * 1024);
      player.loadFile(path, stream);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "OF_ERROR: ofSoundPlayer: Could not load sound file " + path + "\n") << stream;
    EXPECT_FALSE(player.loadedOk) << stream;
    player.loadFile(path, stream);
    EXPECT_TRUE(player.loadedOk) << stream;
    EXPECT_EQ(player.lengthSamples, uint32_t(kRate)) << stream;
  }
}

}  // namespace
