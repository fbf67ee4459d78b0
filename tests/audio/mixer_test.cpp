// The engine's mixer reading a stream, driven by hand: chunks decoded on the test's thread,
// buffers rendered one at a time.
#include <gtest/gtest.h>

#include <vector>

#include "audio/engine/mixer.h"
#include "audio/engine/stream_source.h"
#include "sound_fixtures.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBufferFrames = 1024;

// A seek's restart can reach the stream while a buffer is being mixed with the voice's old
// settings; the chunks decoded for it must still be there when the voice takes the seek.
TEST(MixerStream, ChunksOfAPendingRestartAreKeptForTheVoice) {
  audiotest::TempFolder folder;
  audiotest::Tone t;
  t.frames = kRate;
  const std::string path = folder.path("tone.wav");
  ASSERT_TRUE(audiotest::writeTone(path, t));
  engine::StreamSource stream;
  ASSERT_TRUE(stream.open(path));
  const engine::SoundSource source{stream.channels(), stream.sampleRate(), stream.frameCount(), nullptr, &stream};
  engine::Mixer mixer(4);
  std::vector<float> out(size_t(2 * engine::kStreamChunkFrames));

  stream.decode(1);  // frames 0 .. 2047 for the first play
  mixer.start(&source, false, 0);
  mixer.render(out.data(), kBufferFrames);

  const uint32_t seekFrame = uint32_t(kRate / 2);
  const uint32_t serial = stream.restartAt(seekFrame);
  stream.decode(2);
  // Uses up the first chunk, then meets the chunks of the restart.
  mixer.render(out.data(), engine::kStreamChunkFrames);
  const engine::StreamChunk* front = stream.front();
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->serial, serial);
  EXPECT_EQ(front->firstFrame, seekFrame);
}

}  // namespace
