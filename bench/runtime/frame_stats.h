// Benchmark helper: counts frames over a timed run and prints the achieved rate and the CPU
// time per frame, measured from the first drawn frame so start-up is left out. Under
// callgrind the same span is dumped as its own profile part, for instruction counts.
#pragma once

#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <cstdio>

namespace bench {

inline double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

class FrameStats {
 public:
  explicit FrameStats(double runSeconds) : runSeconds_(runSeconds) {}

  // Call once per drawn frame; returns true when the run is over (after printing).
  bool frameDrawn(const char* label) {
    if (frames_ < 0) {
      CALLGRIND_ZERO_STATS;
      wallStart_ = wallSeconds();
      cpuStart_ = cpuSeconds();
    }
    ++frames_;
    const double wall = wallSeconds() - wallStart_;
    if (wall < runSeconds_) return false;
    const double cpu = cpuSeconds() - cpuStart_;
    CALLGRIND_DUMP_STATS_AT("frames");
    std::printf("%s: frames %d in %.3f s: %.3f fps, cpu %.3f s, %.3f ms cpu per frame\n", label,
                frames_, wall, frames_ / wall, cpu, 1000.0 * cpu / frames_);
    std::fflush(stdout);
    return true;
  }

 private:
  double runSeconds_;
  int frames_ = -1;  // the first frame only starts the clocks
  double wallStart_ = 0, cpuStart_ = 0;
};

}  // namespace bench
