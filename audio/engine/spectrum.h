// Spectrum analysis for the audio engine: magnitudes of a block of output samples under a
// Hann window, scaled so that a full-scale sine reads about 1.0 in its bin.
#pragma once

#include <memory>
#include <vector>

namespace engine {

constexpr int kMinSpectrumValues = 64;
constexpr int kMaxSpectrumValues = 8192;

class SpectrumAnalyser {
 public:
  SpectrumAnalyser();
  ~SpectrumAnalyser();
  SpectrumAnalyser(const SpectrumAnalyser&) = delete;
  SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

  // Transforms 2 × `count` samples into `count` magnitudes covering 0 Hz up to half the
  // sample rate. `count` must be a power of two from 64 to 8192; otherwise the values are 0.
  void analyse(const float* samples, int count, float* magnitudes);

 private:
  struct Plan;
  // By size, all made up front (about 0.7 MB) so that analysing allocates nothing.
  std::vector<std::unique_ptr<Plan>> plans_;
};

}  // namespace engine
