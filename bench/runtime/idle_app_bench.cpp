// Benchmark: an idle application (nothing drawn) on the runtime's GLUT window at a target of
// 20 frames per second. Prints the achieved rate and CPU time per frame.
// Usage: bench_runtime_idle_app [seconds]   (default 10)
#include <cstdlib>

#include "bench/runtime/frame_stats.h"
#include "runtime/app_runner.h"
#include "runtime/glut_window.h"

namespace {

constexpr int kTargetRate = 20;

class IdleApp : public ofBaseApp {
 public:
  explicit IdleApp(double seconds) : stats(seconds) {}
  void render() override {
    if (stats.frameDrawn("runtime idle app")) std::exit(0);
  }

 private:
  bench::FrameStats stats;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  ofAppGlutWindow window;
  ofSetupWindow(&window, 800, 600, WINDOW_MODE_WINDOWED);
  ofSetTargetFrameRate(kTargetRate);
  ofRunApplication(new IdleApp(seconds));
  return 0;
}
