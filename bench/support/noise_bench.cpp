// Simplex noise speed: ns per call in one to four dimensions beside glm::simplex on the
// same points, and a full 800 x 600 field of 2D noise. The paired benchmarks run both over
// the same batch of points back to back and report the median of glm's time over ours
// (the anchor for 2D: at least 4), over 4096 points and over 65536. A branch predictor can
// learn the outcome of every branch over 4096 points that repeat: the larger batch shows
// the speed on points it cannot learn, as when particles sample noise at their positions.
#include <benchmark/benchmark.h>

#include <glm/gtc/noise.hpp>
#include <random>
#include <vector>

#include "bench/common/paired.h"
#include "support/noise.h"

namespace {

constexpr int kPointCount = 4096;        // fits in the first-level cache
constexpr int kUnlearnablePoints = 65536;  // more than a branch predictor remembers
constexpr float kSpread = 100.0f;
constexpr int kFieldWidth = 800;
constexpr int kFieldHeight = 600;
constexpr float kFieldStep = 0.01f;

struct Point {
  float x, y, z, w;
};

// The first kPointCount points are the batch of the single-call benchmarks.
const std::vector<Point>& points() {
  static const std::vector<Point> list = [] {
    std::mt19937 generator(2024);
    std::uniform_real_distribution<float> coordinate(-kSpread, kSpread);
    std::vector<Point> out(kUnlearnablePoints);
    for (Point& p : out) {
      p = {coordinate(generator), coordinate(generator), coordinate(generator),
           coordinate(generator)};
    }
    return out;
  }();
  return list;
}

template <typename Noise>
void runOverPoints(benchmark::State& state, Noise noise) {
  const std::vector<Point>& list = points();
  size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(noise(list[index]));
    index = (index + 1) & (kPointCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Noise1D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return ofSimplexNoise(p.x); });
}
void BM_Glm1D(benchmark::State& s) {
  // glm has no 1D simplex noise: the nearest is 2D on the line y = 0.
  runOverPoints(s, [](const Point& p) { return glm::simplex(glm::vec2(p.x, 0.0f)); });
}
void BM_Noise2D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return ofSimplexNoise(p.x, p.y); });
}
void BM_Glm2D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return glm::simplex(glm::vec2(p.x, p.y)); });
}
void BM_Noise3D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return ofSimplexNoise(p.x, p.y, p.z); });
}
void BM_Glm3D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return glm::simplex(glm::vec3(p.x, p.y, p.z)); });
}
void BM_Noise4D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return ofSimplexNoise(p.x, p.y, p.z, p.w); });
}
void BM_Glm4D(benchmark::State& s) {
  runOverPoints(s, [](const Point& p) { return glm::simplex(glm::vec4(p.x, p.y, p.z, p.w)); });
}

// ours and glm over the first state.range(0) points, alternately; counter speedup = glm /
// ours.
template <typename Ours, typename Glm>
void runPairedOverPoints(benchmark::State& state, Ours ours, Glm glm) {
  const Point* first = points().data();
  const Point* last = first + state.range(0);
  auto over = [first, last](auto noise) {
    return [first, last, noise] {
      float sum = 0;
      for (const Point* p = first; p != last; ++p) sum += noise(*p);
      benchmark::DoNotOptimize(sum);
    };
  };
  benchpair::runPaired(state, over(ours), over(glm));
  state.counters["speedup"] = 1.0 / state.counters["ratio"];
}

void BM_Paired2D(benchmark::State& s) {
  runPairedOverPoints(
      s, [](const Point& p) { return ofSimplexNoise(p.x, p.y); },
      [](const Point& p) { return glm::simplex(glm::vec2(p.x, p.y)); });
}
void BM_Paired3D(benchmark::State& s) {
  runPairedOverPoints(
      s, [](const Point& p) { return ofSimplexNoise(p.x, p.y, p.z); },
      [](const Point& p) { return glm::simplex(glm::vec3(p.x, p.y, p.z)); });
}
void BM_Paired4D(benchmark::State& s) {
  runPairedOverPoints(
      s, [](const Point& p) { return ofSimplexNoise(p.x, p.y, p.z, p.w); },
      [](const Point& p) { return glm::simplex(glm::vec4(p.x, p.y, p.z, p.w)); });
}

// One full window of 2D noise, as an application drawing a noise texture would compute it.
void BM_NoiseField800x600(benchmark::State& state) {
  std::vector<float> field(kFieldWidth * kFieldHeight);
  for (auto _ : state) {
    float* out = field.data();
    for (int y = 0; y < kFieldHeight; ++y) {
      for (int x = 0; x < kFieldWidth; ++x) *out++ = ofSimplexNoise(x * kFieldStep, y * kFieldStep);
    }
    benchmark::DoNotOptimize(field.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFieldWidth * kFieldHeight);
}

}  // namespace

BENCHMARK(BM_Noise1D);
BENCHMARK(BM_Glm1D);
BENCHMARK(BM_Noise2D);
BENCHMARK(BM_Glm2D);
BENCHMARK(BM_Noise3D);
BENCHMARK(BM_Glm3D);
BENCHMARK(BM_Noise4D);
BENCHMARK(BM_Glm4D);
BENCHMARK(BM_Paired2D)->Arg(kPointCount)->Arg(kUnlearnablePoints);
BENCHMARK(BM_Paired3D)->Arg(kPointCount)->Arg(kUnlearnablePoints);
BENCHMARK(BM_Paired4D)->Arg(kPointCount)->Arg(kUnlearnablePoints);
BENCHMARK(BM_NoiseField800x600)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
