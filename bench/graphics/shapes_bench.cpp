// Cost of the shape operations: a filled 1000-vertex star through ofShapeBegin/Vertex/End
// beside the same GLU tessellator driven directly with minimal callbacks; a 40-character
// line drawn as shapes from font outlines and as bitmap text.
// Run under an X server with a GLX visual (xvfb-run with a 24-bit screen);
// LP_NUM_THREADS=0 keeps the software rasteriser on the calling thread.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap_font.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "graphics/style.h"
#include "graphics/truetype_font.h"
#include "runtime/app_runner.h"
#include "runtime/base_window.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kStarVertices = 1000;
constexpr float kOuterRadius = 250, kInnerRadius = 120;
constexpr char kLine[] = "Pack my box with five dozen liquor jugs!";
static_assert(sizeof(kLine) - 1 == 40, "a 40-character line");
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class BenchWindow : public ofAppBaseWindow {
 public:
  ofPoint windowSize() override { return ofPoint(kWidth, kHeight); }
};

void openWindow() {
  static bool open = false;
  if (open) return;
  int argc = 1;
  char arg0[] = "shapes_bench";
  char* argv[] = {arg0, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(kWidth, kHeight);
  glutCreateWindow("shapes bench");
  ofCurrentWindow = new BenchWindow;  // lives for the process
  ofInitGraphicsState();
  glViewport(0, 0, kWidth, kHeight);
  ofSetupScreenProjection();
  // The first draws of each primitive kind compile the rasteriser's shaders; a warm-up
  // star keeps that out of the figures.
  ofShapeBegin();
  for (int i = 0; i < kStarVertices; ++i) {
    const double a = 2 * M_PI * i / kStarVertices;
    const double r = i % 2 ? kInnerRadius : kOuterRadius;
    ofShapeVertex(float(400 + r * std::cos(a)), float(300 + r * std::sin(a)));
  }
  ofShapeEnd(true);
  glFinish();
  open = true;
}

struct StarPoint {
  double xyz[3];
};

std::vector<StarPoint> star() {
  std::vector<StarPoint> points(kStarVertices);
  for (int i = 0; i < kStarVertices; ++i) {
    const double a = 2 * M_PI * i / kStarVertices;
    const double r = i % 2 ? kInnerRadius : kOuterRadius;
    points[i] = {{400 + r * std::cos(a), 300 + r * std::sin(a), 0}};
  }
  return points;
}

__attribute__((noinline)) void starThroughShapes(const std::vector<StarPoint>& points) {
  ofShapeBegin();
  for (const StarPoint& p : points) ofShapeVertex(float(p.xyz[0]), float(p.xyz[1]));
  ofShapeEnd(true);
  glFinish();
}

void BM_StarThroughShapes(benchmark::State& state) {
  openWindow();
  ofUseFill();
  const std::vector<StarPoint> points = star();
  for (auto _ : state) starThroughShapes(points);
}
BENCHMARK(BM_StarThroughShapes)->Unit(benchmark::kMicrosecond);

// The same polygon with the tessellator fed straight from a fixed vertex array.
struct DirectTess {
  GLenum type = GL_TRIANGLES;
  std::vector<float> buffer;
} direct;

void GLAPIENTRY directBegin(GLenum type) {
  direct.type = type;
  direct.buffer.clear();
}
void GLAPIENTRY directVertex(void* data) {
  const GLdouble* v = static_cast<const GLdouble*>(data);
  direct.buffer.insert(direct.buffer.end(), {float(v[0]), float(v[1]), float(v[2])});
}
void GLAPIENTRY directEnd() {
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, direct.buffer.data());
  glDrawArrays(direct.type, 0, GLsizei(direct.buffer.size() / 3));
}
void GLAPIENTRY directCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out) {
  static std::vector<StarPoint> combined;  // never called for a simple star
  combined.push_back({{coords[0], coords[1], coords[2]}});
  *out = combined.back().xyz;
}

using Callback = void(GLAPIENTRY*)();

__attribute__((noinline)) void starThroughGlu(std::vector<StarPoint>& points) {
  GLUtesselator* tess = gluNewTess();
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(directBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(directVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<Callback>(directEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<Callback>(directCombine));
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessProperty(tess, GLU_TESS_BOUNDARY_ONLY, 0);
  gluTessProperty(tess, GLU_TESS_TOLERANCE, 0);
  gluTessNormal(tess, 0, 0, 1);
  gluTessBeginPolygon(tess, nullptr);
  gluTessBeginContour(tess);
  for (StarPoint& p : points) gluTessVertex(tess, p.xyz, p.xyz);
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  glFinish();
}

void BM_StarThroughGluDirectly(benchmark::State& state) {
  openWindow();
  std::vector<StarPoint> points = star();
  points.push_back(points.front());  // closed, as ofShapeEnd(true) does
  for (auto _ : state) starThroughGlu(points);
}
BENCHMARK(BM_StarThroughGluDirectly)->Unit(benchmark::kMicrosecond);

void BM_TextAsShapes(benchmark::State& state) {
  openWindow();
  ofUseFill();
  static ofTrueTypeFont font;
  if (!font.isLoaded()) font.loadFont(kFont, 20, true, false, true);
  if (!font.isLoaded()) {
    state.SkipWithError("font did not load");
    return;
  }
  font.drawTextAsShapes(kLine, 20, 300);  // warm-up
  for (auto _ : state) {
    font.drawTextAsShapes(kLine, 20, 300);
    glFinish();
  }
}
BENCHMARK(BM_TextAsShapes)->Unit(benchmark::kMicrosecond);

void BM_BitmapText(benchmark::State& state) {
  openWindow();
  ofPlotBitmapText(kLine, 20, 300);  // warm-up: bitmaps compile shaders of their own
  for (auto _ : state) {
    ofPlotBitmapText(kLine, 20, 300);
    glFinish();
  }
}
BENCHMARK(BM_BitmapText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
