// Paired timing for benchmarks that compare the runtime with a bare library loop: each
// iteration runs the two back to back, so that both see the same load on a shared machine,
// and the benchmark reports the medians of both times and of the per-pair ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchpair {

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Work>
double secondsOf(Work& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counters: ours_ms and bare_ms (median times) and ratio (median of ours / bare per pair).
// The order alternates, so neither side always runs on caches the other has just warmed.
// `between` runs untimed after every pair (freeing what the two made).
template <typename Ours, typename Bare, typename Between>
void runPaired(benchmark::State& state, Ours ours, Bare bare, Between between) {
  std::vector<double> oursTimes, bareTimes, ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double a, b;
    if (oursFirst) {
      a = secondsOf(ours);
      b = secondsOf(bare);
    } else {
      b = secondsOf(bare);
      a = secondsOf(ours);
    }
    oursFirst = !oursFirst;
    oursTimes.push_back(a);
    bareTimes.push_back(b);
    if (b > 0) ratios.push_back(a / b);
    between();
  }
  state.counters["ours_ms"] = median(oursTimes) * 1e3;
  state.counters["bare_ms"] = median(bareTimes) * 1e3;
  state.counters["ratio"] = median(ratios);
}

template <typename Ours, typename Bare>
void runPaired(benchmark::State& state, Ours ours, Bare bare) {
  runPaired(state, ours, bare, [] {});
}

}  // namespace benchpair
