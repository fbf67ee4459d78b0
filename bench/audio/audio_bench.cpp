// Audio engine benchmarks.
// - Mixing: 32 channels of 44.1 kHz stereo through the mixer's render pass, as the audio
//   callback runs it; reported as CPU seconds per second of audio (goal: at most 0.02).
// - ofSoundGetSpectrum(8192) through the whole path on SDL's dummy driver, per call.
// - Start latency: buffers rendered from start() to the first sounding output frame, for
//   a sample and for a restarted stream (renders paced at the real rate for the stream,
//   so its decoder thread has the time it has in real use).
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/engine/mixer.h"
#include "audio/engine/stream_source.h"
#include "audio/sound_control.h"
#include "audio/sound_player.h"
#include "audio/sound_system.h"

namespace {

constexpr int kRate = engine::kOutputRate;
constexpr int kBufferFrames = 1024;
constexpr int kMixChannels = 32;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> stereoTone(int frames, double hertz) {
  std::vector<float> samples(size_t(frames) * 2);
  for (int f = 0; f < frames; ++f) {
    const auto v = float(0.02 * std::sin(2 * kPi * hertz * f / kRate));
    samples[size_t(f) * 2] = v;
    samples[size_t(f) * 2 + 1] = -v;
  }
  return samples;
}

std::string writeToneFile() {
  const std::string path = (std::filesystem::temp_directory_path() / ("audio-bench-" + std::to_string(getpid()) + ".wav")).string();
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  const std::vector<float> samples = stereoTone(kRate, 440.0);
  sf_writef_float(file, samples.data(), kRate);
  sf_close(file);
  return path;
}

// Arg: playback speed in percent (100 plays at the sound's rate, others resample).
void BM_Mix32Channels(benchmark::State& state) {
  const float speed = float(state.range(0)) / 100.0f;
  std::vector<std::vector<float>> tones;
  std::vector<engine::SoundSource> sources(kMixChannels);
  for (int i = 0; i < kMixChannels; ++i) {
    tones.push_back(stereoTone(kRate, 200.0 + 20.0 * i));
    sources[size_t(i)] = engine::SoundSource{2, kRate, uint32_t(kRate), tones.back().data(), nullptr};
  }
  engine::Mixer mixer(kMixChannels);
  for (engine::SoundSource& source : sources) {
    const uint64_t channel = mixer.start(&source, false);
    mixer.setLooping(channel, true);
    mixer.setVolume(channel, 0.8f);
    mixer.setPan(channel, 0.25f);
    mixer.setFrequency(channel, kRate * speed);
  }
  std::vector<float> out(size_t(kBufferFrames) * 2);
  for (auto _ : state) {
    mixer.render(out.data(), kBufferFrames);
    benchmark::DoNotOptimize(out.data());
  }
  const double audioSeconds = double(state.iterations()) * kBufferFrames / kRate;
  state.counters["cpu_s_per_audio_s"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32Channels)->Arg(100)->Arg(150);

void BM_SoundGetSpectrum8192(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string path = writeToneFile();
  {
    ofSoundPlayer player;
    player.loadFile(path);
    player.applyLooping(true);
    player.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a full window of output
    for (auto _ : state) benchmark::DoNotOptimize(ofSoundGetSpectrum(8192));
  }
  ofCloseSoundSystem();
  std::filesystem::remove(path);
}
BENCHMARK(BM_SoundGetSpectrum8192)->Unit(benchmark::kMicrosecond);

// Renders until the output sounds; returns the buffers rendered, the first one counting 1.
int buffersUntilSound(engine::Mixer& mixer, std::vector<float>& out, bool paced) {
  for (int buffers = 1; buffers < 1000; ++buffers) {
    if (paced) std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * kBufferFrames / kRate));
    mixer.render(out.data(), kBufferFrames);
    for (float v : out)
      if (v != 0.0f) return buffers;
  }
  return -1;
}

void BM_StartLatencySample(benchmark::State& state) {
  const std::vector<float> tone = stereoTone(kRate, 440.0);
  engine::SoundSource source{2, kRate, uint32_t(kRate), tone.data(), nullptr};
  engine::Mixer mixer(kMixChannels);
  std::vector<float> out(size_t(kBufferFrames) * 2);
  double buffers = 0;
  for (auto _ : state) {
    mixer.render(out.data(), kBufferFrames);  // silence before the start
    const uint64_t channel = mixer.start(&source, false);
    buffers += buffersUntilSound(mixer, out, false);
    mixer.stop(channel);
  }
  state.counters["buffers"] = buffers / double(state.iterations());
}
BENCHMARK(BM_StartLatencySample);

void BM_StartLatencyStream(benchmark::State& state) {
  const std::string path = writeToneFile();
  engine::StreamSource stream;
  stream.open(path);
  engine::SoundSource source{stream.channels(), stream.sampleRate(), stream.frameCount(), nullptr, &stream};
  engine::StreamDecoder decoder;
  decoder.start();
  decoder.add(&stream);
  engine::Mixer mixer(kMixChannels);
  std::vector<float> out(size_t(kBufferFrames) * 2);
  double buffers = 0;
  for (auto _ : state) {
    // As the engine starts a stream: restart the decoding, prime it, wake the decoder, play.
    const uint32_t serial = stream.restartAt(0);
    stream.dropStale(serial);
    decoder.prime(&stream, 2);
    decoder.wake();
    const uint64_t channel = mixer.start(&source, false, serial);
    buffers += buffersUntilSound(mixer, out, true);
    mixer.stop(channel);
  }
  state.counters["buffers"] = buffers / double(state.iterations());
  decoder.stop();
  std::filesystem::remove(path);
}
BENCHMARK(BM_StartLatencyStream)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
