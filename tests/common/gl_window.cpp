// Test fixture: a real freeglut window and pixel read-back.
#include "tests/common/gl_window.h"

#include <epoxy/gl.h>
#include <GL/freeglut.h>
#include <unistd.h>

#include "runtime/app_runner.h"
#include "tests/common/gl_driver_pin.h"

namespace testsupport {

namespace {
// Opens one freeglut window per process and keeps what later calls need in a shared fixture
// record. openGlWindow must run first: it makes the context that clearTo and readPixel draw on and
// read from, and stores the height readPixel uses to flip rows. Later calls return at once,
// whatever size they ask for.
struct FixtureState {
  bool open = false;
  int height = 0;
  std::string title;
  FixedSizeWindow* window = nullptr;
};
FixtureState fixture;

void displayNothing() {}
}  // namespace

void openGlWindow(int width, int height) {
  if (fixture.open) return;
  int argc = 1;
  char arg0[] = "test";
  char* argv[] = {arg0, nullptr};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
  glutInitWindowSize(width, height);
  glutInitWindowPosition(0, 0);
  fixture.title = "pinpanel-test-" + std::to_string(getpid());
  glutCreateWindow(fixture.title.c_str());
  glutDisplayFunc(displayNothing);
  pinGlDriver();
  glViewport(0, 0, width, height);
  fixture.window = new FixedSizeWindow(width, height);  // lives for the process
  ofCurrentWindow = fixture.window;
  fixture.height = height;
  fixture.open = true;
}

std::string glWindowTitle() { return fixture.title; }

Rgba readPixel(int x, int y) {
  Rgba p;
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // OpenGL counts rows from the bottom, so with a height of 600 the top row, y = 0, is read as row
  // 599.
  glReadPixels(x, fixture.height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
  return p;
}

void clearTo(int r, int g, int b) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

}  // namespace testsupport
