// Benchmark baseline: a bare freeglut program with the same window, paced the same way as the
// runtime's loop (sleep in the idle callback until one 50 ms budget has passed since the end
// of the previous sleep, by the millisecond clock), clearing and swapping every frame.
// Usage: bench_runtime_bare_glut [seconds]   (default 10)
#include <GL/freeglut.h>

#include <cstdlib>
#include <ctime>

#include "bench/runtime/frame_stats.h"

namespace {

constexpr int kBudgetMillis = 50;  // 20 frames per second

struct BareLoop {
  bench::FrameStats* stats = nullptr;
  long stampMillis = 0;
  int framesDrawn = 0;
  int width = 0, height = 0;
};
BareLoop bare;

long millisNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void sleepMillis(long ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

void idle() {
  if (bare.framesDrawn > 0) {
    const long gap = millisNow() - bare.stampMillis;
    if (gap <= kBudgetMillis) sleepMillis(kBudgetMillis - gap);
  }
  bare.stampMillis = millisNow();
  glutPostRedisplay();
}

void reshape(int width, int height) {
  bare.width = width;
  bare.height = height;
}

void display() {
  glViewport(0, 0, bare.width, bare.height);
  glClearColor(0.78f, 0.78f, 0.78f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glutSwapBuffers();
  ++bare.framesDrawn;
  if (bare.stats->frameDrawn("bare glut loop")) std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  bench::FrameStats stats(argc > 1 ? std::atof(argv[1]) : 10.0);
  bare.stats = &stats;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(800, 600);
  glutCreateWindow("");
  glutIdleFunc(idle);
  glutDisplayFunc(display);
  glutReshapeFunc(reshape);
  glutMainLoop();
  return 0;
}
