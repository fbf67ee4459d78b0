// Test program: a real GLUT window running the real loop, reporting every hook call and
// every core event as one line on standard output, for the loop tests to read.
//
// Usage: runtime_loop_app <scenario> <title>
//   input       target 60 fps; reports input.
//   hold        as input, but prepare waits for a line on standard input first, so that
//               input can be queued before the first frame.
//   pacing      target 20; reports each update with its clock reading; exits after 30.
//   nopacing    target 20, then 0; as pacing.
//   fullscreen  opened full screen at 640 x 480; reports the client size per frame, flips to
//               windowed at frame 5 and exits at frame 12.
//   verbose     as input, with the log threshold at verbose.
//   modes       target 60; windowed at 320 x 240, moved to (100, 50) at frame 2; reports its
//               position, size and mode at frames 5, 10, 15 and 20; flips to full screen at
//               frame 5 and back at 10; at 15 moves to (200, 150) and flips twice; exits at 20.
//   gamemode    opens in game mode at a format no screen offers.
//   displaystring  opened with the display string "rgb double depth" (no alpha).
//   accumulate  auto-clear off, background 10, 20, 30; frame n draws a red 10 x 10 square at
//               (10 + 20 (n % 10), 10 + 30 (n / 10)). After 12 frames it reports
//               "checkpoint 12" and waits for a line, then resizes the window; after 22 it
//               reports "checkpoint 22", waits, and exits.
//   clearing    as accumulate with auto-clear on, without the resize, in the default window.
//   reclear     as accumulate, but at checkpoint 12 auto-clear is turned on instead of resizing.
//   slowpace    target 1 fps (a budget of 1000 ms); reports input, and each update and press
//               with its time.
//   slowexit    as slowpace, but beforeExit waits for a line on standard input.
//   queued      as slowpace, but the render of frame 3 reports "holding", waits for a line
//               and then makes a round trip to the X server, which reads the events that
//               have arrived into Xlib's queue.
//   cadence     target 20; reports each update and render with its time; counts input
//               without reporting it.
//   keepescape  as input, with Escape kept from ending the program; the key "q" ends it
//               through ofExitApp(3), and beforeExit's own ofExitApp(5) is ignored.
// Lines: "hook <name> <values>", "event <name> <values>", "ready" once the first frame has
// been drawn, "deleted context=<0|1>" from the application's destructor; with times,
// "update at <us>", "render at <us>" and "pressed at <us>" in microseconds of the system's
// monotonic clock, which the test reads too.
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>

#include "graphics/screen.h"
#include "runtime/app_runner.h"
#include "runtime/glut_window.h"
#include "runtime/loop_events.h"
#include "support/clock.h"
#include "support/log.h"
#include "tests/common/gl_driver_pin.h"

namespace {

struct Scenario {
  std::string name;
  bool reportUpdates = false;
  int updatesBeforeExit = 0;
  int targetRate = 0;      // set before the loop when not 0
  bool reportTimes = false;
  bool quietInput = false;  // pointer input is not reported (streams of it would fill the pipe)
  bool slowExit = false;
};
Scenario scenario;

long long monotonicMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool drawsSquares() {
  return scenario.name == "accumulate" || scenario.name == "clearing" ||
         scenario.name == "reclear";
}

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class RecordingApp : public ofBaseApp {
 public:
  // Runs in the exit sequence: GL work here must be safe even when the window is gone.
  ~RecordingApp() override {
    const bool current = glXGetCurrentContext() != nullptr;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glDeleteTextures(1, &texture);
    glFinish();
    line("deleted context=%d", current ? 1 : 0);
  }

  void prepare() override {
    line("hook prepare");
    if (scenario.name == "hold") {
      std::string go;
      std::getline(std::cin, go);
    }
    if (scenario.name == "pacing" || scenario.name == "nopacing") {
      ofSetTargetFrameRate(20);
      line("rate %.3f", ofMeasuredFrameRate());
      if (scenario.name == "nopacing") ofSetTargetFrameRate(0);
    }
    if (scenario.name == "accumulate" || scenario.name == "reclear") ofSetAutoClear(false);
    if (drawsSquares()) ofSetBackgroundColor(10, 20, 30);
  }

  void update() override {
    if (!ready && ofFrameCount() >= 1) {
      ready = true;
      line("ready");
    }
    if (scenario.reportTimes) line("update at %lld", monotonicMicros());
    if (scenario.reportUpdates) {
      ++updates;
      line("hook update %d", ofElapsedMillis());
      if (updates == scenario.updatesBeforeExit) std::exit(0);
    }
    if (drawsSquares()) checkpoint();
  }

  // Holds the loop with the picture on screen while the test looks at it.
  void checkpoint() {
    const int frames = ofFrameCount();
    if (frames != 12 && frames != 22) return;
    if (frames == lastCheckpoint) return;
    lastCheckpoint = frames;
    XSync(glXGetCurrentDisplay(), False);
    line("checkpoint %d", frames);
    std::string go;
    std::getline(std::cin, go);
    if (frames == 22) std::exit(0);
    if (scenario.name == "accumulate") ofResizeWindow(330, 250);
    if (scenario.name == "reclear") ofSetAutoClear(true);
  }

  void render() override {
    if (scenario.reportTimes) line("render at %lld", monotonicMicros());
    if (scenario.name == "queued" && ofFrameCount() == 3) {
      line("holding");
      std::string go;
      std::getline(std::cin, go);
      XSync(glXGetCurrentDisplay(), False);
    }
    if (drawsSquares()) {
      const int n = ofFrameCount();
      const float x = 10.0f + 20.0f * float(n % 10), y = 10.0f + 30.0f * float(n / 10);
      glColor3ub(255, 0, 0);
      glRectf(x, y, x + 10, y + 10);
      return;
    }
    if (scenario.name == "modes") {
      changeModes();
      return;
    }
    if (scenario.name != "fullscreen") return;
    const int frame = ofFrameCount();
    line("frame %d size %d %d mode %d", frame, ofWindowWidth(), ofWindowHeight(),
         ofCurrentWindowMode());
    if (frame == 5) ofFlipFullscreen();
    if (frame == 12) std::exit(0);
  }

  void changeModes() {
    const int frame = ofFrameCount();
    if (frame == 2) ofMoveWindow(100, 50);
    if (frame % 5 != 0 || frame == 0) return;
    line("frame %d at %d %d size %d %d mode %d", frame, ofWindowX(), ofWindowY(), ofWindowWidth(),
         ofWindowHeight(), ofCurrentWindowMode());
    if (frame == 5 || frame == 10) ofFlipFullscreen();
    if (frame == 15) {
      ofMoveWindow(200, 150);
      ofFlipFullscreen();
      ofFlipFullscreen();
    }
    if (frame == 20) std::exit(0);
  }

  void beforeExit() override {
    line("hook beforeExit");
    if (scenario.name == "keepescape") ofExitApp(5);  // already ending: returns
    if (scenario.slowExit) {
      std::string go;
      std::getline(std::cin, go);
    }
  }
  void resized(int w, int h) override { line("hook resized %d %d", w, h); }
  void keyDown(int key) override {
    line("hook keyDown %d", key);
    if (scenario.name == "keepescape" && key == 'q') ofExitApp(3);
  }
  void keyUp(int key) override { line("hook keyUp %d", key); }
  void pointerMoved(int x, int y) override {
    if (!scenario.quietInput) line("hook pointerMoved %d %d", x, y);
  }
  void pointerDragged(int x, int y, int b) override {
    if (!scenario.quietInput) line("hook pointerDragged %d %d %d", x, y, b);
  }
  void pointerPressed(int x, int y, int b) override {
    if (scenario.reportTimes && !scenario.quietInput) line("pressed at %lld", monotonicMicros());
    if (!scenario.quietInput)
      line("hook pointerPressed %d %d %d pointer %d %d", x, y, b, pointerX, pointerY);
  }
  void pointerReleased(int x, int y, int b) override {
    if (!scenario.quietInput) line("hook pointerReleased %d %d %d", x, y, b);
  }
  void pointerUp() override {
    if (!scenario.quietInput) line("hook pointerUp");
  }
  void wheelTurned(int x, int y, int direction, int wheel) override {
    if (!scenario.quietInput)
      line("hook wheelTurned %d %d %d %d pointer %d %d", x, y, direction, wheel, pointerX,
           pointerY);
  }

 private:
  bool ready = false;
  int updates = 0;
  int lastCheckpoint = 0;
};

// Listener on every core event.
struct EventReporter {
  void prepare(const void*, ofEventArgs&) { line("event prepare"); }
  void update(const void*, ofEventArgs&) {
    if (scenario.reportUpdates) line("event update");
  }
  void beforeExit(const void*, ofEventArgs&) { line("event beforeExit"); }
  void resized(const void*, ofResizeEventArgs& a) {
    line("event resized %d %d", a.width, a.height);
  }
  void keyDown(const void*, ofKeyEventArgs& a) { line("event keyDown %d", a.key); }
  void keyUp(const void*, ofKeyEventArgs& a) { line("event keyUp %d", a.key); }
  void moved(const void*, ofMouseEventArgs& a) {
    line("event pointerMoved %d %d %d", a.x, a.y, a.button);
  }
  void dragged(const void*, ofMouseEventArgs& a) {
    line("event pointerDragged %d %d %d", a.x, a.y, a.button);
  }
  void pressed(const void*, ofMouseEventArgs& a) {
    line("event pointerPressed %d %d %d", a.x, a.y, a.button);
  }
  void released(const void*, ofMouseEventArgs& a) {
    line("event pointerReleased %d %d %d", a.x, a.y, a.button);
  }
  void wheel(const void*, ofWheelEventArgs& a) {
    line("event wheelTurned %d %d %d %d", a.x, a.y, a.direction, a.wheel);
  }
};
EventReporter reporter;

void listenToEverything() {
  ofLoopEvents& e = ofLoopEventSet;
  e.prepare += ofListener(&reporter, &EventReporter::prepare);
  e.update += ofListener(&reporter, &EventReporter::update);
  e.beforeExit += ofListener(&reporter, &EventReporter::beforeExit);
  e.resized += ofListener(&reporter, &EventReporter::resized);
  e.keyDown += ofListener(&reporter, &EventReporter::keyDown);
  e.keyUp += ofListener(&reporter, &EventReporter::keyUp);
  if (scenario.quietInput) return;
  e.pointerMoved += ofListener(&reporter, &EventReporter::moved);
  e.pointerDragged += ofListener(&reporter, &EventReporter::dragged);
  e.pointerPressed += ofListener(&reporter, &EventReporter::pressed);
  e.pointerReleased += ofListener(&reporter, &EventReporter::released);
  e.wheelTurned += ofListener(&reporter, &EventReporter::wheel);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <scenario> <title>\n", argv[0]);
    return 2;
  }
  scenario.name = argv[1];
  if (scenario.name == "pacing" || scenario.name == "nopacing") {
    scenario.reportUpdates = true;
    scenario.updatesBeforeExit = 30;
  }
  if (scenario.name == "slowpace" || scenario.name == "slowexit" || scenario.name == "queued") {
    scenario.targetRate = 1;
    scenario.reportTimes = true;
    scenario.slowExit = scenario.name == "slowexit";
  }
  if (scenario.name == "cadence") {
    scenario.targetRate = 20;
    scenario.reportTimes = true;
    scenario.quietInput = true;
  }

  ofAppGlutWindow window;
  if (scenario.name == "fullscreen") {
    ofSetupWindow(&window, 640, 480, WINDOW_MODE_FULLSCREEN);
  } else if (scenario.name == "gamemode") {
    ofSetupWindow(&window, 12345, 678, WINDOW_MODE_GAME);
  } else if (scenario.name == "clearing") {
    ofSetupDefaultWindow(320, 240, WINDOW_MODE_WINDOWED);
  } else {
    if (scenario.name == "displaystring") window.setDisplayString("rgb double depth");
    ofSetupWindow(&window, 320, 240, WINDOW_MODE_WINDOWED);
  }
  GLint alphaBits = -1;
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  line("alpha bits %d", alphaBits);
  testsupport::pinGlDriver();
  if (scenario.name != "gamemode") ofSetTitle(argv[2]);
  if (scenario.name == "input" || scenario.name == "hold" || scenario.name == "verbose" ||
      scenario.name == "modes" || scenario.name == "keepescape")
    ofSetTargetFrameRate(60);
  if (scenario.name == "keepescape") ofSetEscapeEndsApp(false);
  if (scenario.targetRate != 0) ofSetTargetFrameRate(scenario.targetRate);
  if (scenario.name == "verbose") ofSetLogThreshold(LOG_LEVEL_VERBOSE);
  listenToEverything();
  ofRunApplication(new RecordingApp);
  return 0;
}
