// Cost of ofDrawRect: an application that draws 10 000 rectangles per frame beside a plain
// loop issuing the same glVertexPointer/glDrawArrays calls. Reports CPU time per rectangle
// (all threads of the process) and, at the end, the ratio of the two.
// Run under an X server with a GLX visual, e.g. xvfb-run with a 24-bit screen;
// LP_NUM_THREADS=0 keeps the software rasteriser on the calling thread.
#include <epoxy/gl.h>
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/base_window.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kRectsPerFrame = 10000;
// Positions spread over the window without a pattern the rasteriser could exploit.
constexpr int kStepX = 37, kStepY = 53;

class BenchWindow : public ofAppBaseWindow {
 public:
  ofPoint windowSize() override { return ofPoint(kWidth, kHeight); }
};

float rectX(int i, int side) { return float((i * kStepX) % (kWidth - side)); }
float rectY(int i, int side) { return float((i * kStepY) % (kHeight - side)); }

// The application: its render hook draws the rectangles through the drawing layer.
class RectApp : public ofBaseApp {
 public:
  explicit RectApp(int side) : side_(side) {}
  void render() override {
    const float s = float(side_);
    ofSetDrawColor(255, 128, 64);
    for (int i = 0; i < kRectsPerFrame; ++i) {
      ofDrawRect(rectX(i, side_), rectY(i, side_), s, s);
    }
  }

 private:
  int side_;
};

// The same rectangles as a hand-written GL loop. One color per frame in both: under the
// software rasteriser a color change between draws flushes the batch and costs some ten
// times a draw, which would bury the difference being measured.
void plainRender(int side) {
  static float vertices[8];
  const float s = float(side);
  glColor4f(1.0f, 128 / 255.0f, 64 / 255.0f, 1.0f);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (int i = 0; i < kRectsPerFrame; ++i) {
    const float x = rectX(i, side), y = rectY(i, side);
    vertices[0] = x;     vertices[1] = y;
    vertices[2] = x + s; vertices[3] = y;
    vertices[4] = x + s; vertices[5] = y + s;
    vertices[6] = x;     vertices[7] = y + s;
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
}

void beginFrame() {
  ofClearBackground();
  ofSetupScreenProjection();
}

void reportPerRect(benchmark::State& state) {
  state.counters["cpu_per_rect"] = benchmark::Counter(
      kRectsPerFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DrawRectApp(benchmark::State& state) {
  RectApp app(int(state.range(0)));
  for (auto _ : state) {
    beginFrame();
    app.render();
    glFinish();
  }
  reportPerRect(state);
}

void BM_PlainGlLoop(benchmark::State& state) {
  const int side = int(state.range(0));
  for (auto _ : state) {
    beginFrame();
    plainRender(side);
    glFinish();
  }
  reportPerRect(state);
}

// Side 15 is the pin square; side 1 leaves little but the call overhead. Repeated so that
// the medians are compared (other processes share the machine).
constexpr int kRepetitions = 5;
BENCHMARK(BM_PlainGlLoop)->Arg(15)->Arg(1)->MeasureProcessCPUTime()->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawRectApp)->Arg(15)->Arg(1)->MeasureProcessCPUTime()->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

// Console output plus the ratio of each application run to the plain loop of the same size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The median of repeated runs, or the single run when not repeated.
      if (run.run_type == Run::RT_Iteration ? run.repetitions > 1 : run.aggregate_name != "median")
        continue;
      const std::string name = run.benchmark_name();
      const size_t slash = name.find('/');
      const size_t end = name.find('/', slash + 1);
      const std::string base = name.substr(0, slash);
      const std::string arg = name.substr(slash + 1, end == std::string::npos ? end : end - slash - 1);
      const auto counter = run.counters.find("cpu_per_rect");
      if (counter != run.counters.end()) perRect_[arg][base] = counter->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [arg, byName] : perRect_) {
      const auto app = byName.find("BM_DrawRectApp"), plain = byName.find("BM_PlainGlLoop");
      if (app == byName.end() || plain == byName.end()) continue;
      std::printf("side %s: ofDrawRect %.1f ns/rect, plain loop %.1f ns/rect, ratio %.3f\n",
                  arg.c_str(), app->second * 1e9, plain->second * 1e9,
                  app->second / plain->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> perRect_;
};

void openWindow() {
  int argc = 1;
  char arg0[] = "bench";
  char* argv[] = {arg0, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(kWidth, kHeight);
  glutCreateWindow("draw-bench");
  glViewport(0, 0, kWidth, kHeight);
  static BenchWindow window;
  ofCurrentWindow = &window;
  ofInitGraphicsState();
  // One frame of each first, so that shader compilation is not billed to the first run.
  beginFrame();
  RectApp(1).render();
  plainRender(1);
  glFinish();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  openWindow();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
