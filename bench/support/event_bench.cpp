// Event template benchmarks: one notify with no listener, with member listeners and with
// callables, the same on several threads at once, and adding plus removing a listener.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/event.h"

namespace {

struct Counter {
  long sum = 0;
  void on(const void*, const int& value) { sum += value; }
};

void BM_NotifyWithoutListeners(benchmark::State& state) {
  ofEvent<const int> event;
  const int value = 1;
  for (auto _ : state) event.notify(nullptr, value);
}
BENCHMARK(BM_NotifyWithoutListeners);

void BM_NotifyMembers(benchmark::State& state) {
  ofEvent<const int> event;
  std::vector<Counter> counters(static_cast<size_t>(state.range(0)));
  for (Counter& c : counters) event += ofListener(&c, &Counter::on);
  const int value = 1;
  for (auto _ : state) event.notify(nullptr, value);
  benchmark::DoNotOptimize(counters.front().sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyMembers)->ArgName("listeners")->Arg(1)->Arg(4);

void BM_NotifyCallables(benchmark::State& state) {
  ofEvent<const int> event;
  long sum = 0;
  std::vector<ofScopedListener> held;
  for (int i = 0; i < state.range(0); ++i)
    held.push_back(event.add([&sum](const int& value) { sum += value; }));
  const int value = 1;
  for (auto _ : state) event.notify(nullptr, value);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifyCallables)->ArgName("listeners")->Arg(1)->Arg(4);

// One event notified from every thread of the run at once: without a lock on the way, the
// time per notify should stay near the one-thread figure.
// Its listeners write nothing, so that the threads share no data but the event.
struct Reader {
  void on(const void*, const int& value) { benchmark::DoNotOptimize(value); }
};
ofEvent<const int> sharedEvent;
Reader sharedReaders[4];

void BM_NotifySharedAcrossThreads(benchmark::State& state) {
  if (state.thread_index() == 0) {
    for (Reader& r : sharedReaders) sharedEvent += ofListener(&r, &Reader::on);
  }
  const int value = 1;
  for (auto _ : state) sharedEvent.notify(nullptr, value);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) sharedEvent.clear();
}
BENCHMARK(BM_NotifySharedAcrossThreads)->Threads(1)->Threads(4)->UseRealTime();

void BM_AddAndRemoveMember(benchmark::State& state) {
  ofEvent<const int> event;
  Counter c, other;
  event += ofListener(&other, &Counter::on);
  for (auto _ : state) {
    event += ofListener(&c, &Counter::on);
    event -= ofListener(&c, &Counter::on);
  }
}
BENCHMARK(BM_AddAndRemoveMember);

}  // namespace

BENCHMARK_MAIN();
