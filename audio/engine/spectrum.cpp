// Spectrum analysis on kissfft's real transform.
#include "audio/engine/spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kPi = 3.14159265358979323846;

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int log2Of(int n) {
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  return bits;
}

}  // namespace

// One transform size: the kissfft set-up, its window and work buffers.
struct SpectrumAnalyser::Plan {
  explicit Plan(int size) : size(size), window(size_t(size)), input(size_t(size)), output(size_t(size / 2 + 1)) {
    config = kiss_fftr_alloc(size, 0, nullptr, nullptr);
    // Periodic Hann window; its coherent gain is 1/2.
    for (int i = 0; i < size; ++i) window[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * kPi * i / size));
  }
  ~Plan() { kiss_fftr_free(config); }
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;

  int size;
  kiss_fftr_cfg config;
  std::vector<float> window;
  std::vector<kiss_fft_scalar> input;
  std::vector<kiss_fft_cpx> output;
};

SpectrumAnalyser::SpectrumAnalyser() : plans_(size_t(log2Of(2 * kMaxSpectrumValues) + 1)) {
  for (int count = kMinSpectrumValues; count <= kMaxSpectrumValues; count *= 2)
    plans_[size_t(log2Of(2 * count))] = std::make_unique<Plan>(2 * count);
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::analyse(const float* samples, int count, float* magnitudes) {
  if (!isPowerOfTwo(count) || count < kMinSpectrumValues || count > kMaxSpectrumValues) {
    std::fill(magnitudes, magnitudes + std::max(count, 0), 0.0f);
    return;
  }
  const int size = 2 * count;
  const std::unique_ptr<Plan>& plan = plans_[size_t(log2Of(size))];
  for (int i = 0; i < size; ++i) plan->input[size_t(i)] = samples[i] * plan->window[size_t(i)];
  kiss_fftr(plan->config, plan->input.data(), plan->output.data());
  // A sine of amplitude A gives |X| = A × size / 4 in its bin under this window.
  const float scale = 4.0f / float(size);
  for (int i = 0; i < count; ++i) {
    const kiss_fft_cpx& x = plan->output[size_t(i)];
    magnitudes[i] = std::sqrt(x.r * x.r + x.i * x.i) * scale;
  }
}

}  // namespace engine
