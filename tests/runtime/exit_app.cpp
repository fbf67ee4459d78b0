// Test program: runs an application in a window that keeps every base default, so that
// ofRunApplication returns and main returns 0; the exit sequence then runs at exit.
//
// Usage: runtime_exit_app [null|twice]   ("null" runs without an application, "twice" runs
// first without one and then with one)
// Lines: "sound opened=<0|1> image started=<0|1>", "returned elapsed=<ms>", then from the
// exit sequence "hook beforeExit sound=<0|1> image=<0|1>", "event beforeExit ..." and
// "deleted".
#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "audio/sound_system.h"
#include "graphics/image_library.h"
#include "runtime/app_runner.h"
#include "runtime/loop_events.h"
#include "support/clock.h"

namespace {

void report(const char* what) {
  std::printf("%s sound=%d image=%d\n", what, ofSoundSystemIsOpen() ? 1 : 0,
              ofImageLibraryStarted() ? 1 : 0);
  std::fflush(stdout);
}

class ExitApp : public ofBaseApp {
 public:
  // No context was ever made here: GL calls from a destructor must still be harmless.
  ~ExitApp() override {
    GLuint texture = 1;
    glDeleteTextures(1, &texture);
    std::puts("deleted");
    std::fflush(stdout);
  }
  void beforeExit() override { report("hook beforeExit"); }
};

struct BeforeExitListener {
  void onBeforeExit(const void*, ofEventArgs&) { report("event beforeExit"); }
};
BeforeExitListener listener;

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  const bool withApp = std::strcmp(mode, "null") != 0;
  ofAppBaseWindow window;
  ofSetupWindow(&window, 800, 600, WINDOW_MODE_WINDOWED);
  ofLoopEventSet.beforeExit += ofListener(&listener, &BeforeExitListener::onBeforeExit);

  ofOpenSoundSystem();
  ofStartImageLibrary();
  std::printf("sound opened=%d image started=%d\n", ofSoundSystemIsOpen() ? 1 : 0,
              ofImageLibraryStarted() ? 1 : 0);

  ofPauseMillis(300);  // the runner resets the clock: elapsed restarts near 0
  if (std::strcmp(mode, "twice") == 0) ofRunApplication(nullptr);
  ofRunApplication(withApp ? new ExitApp : nullptr);
  std::printf("returned elapsed=%d\n", ofElapsedMillis());
  std::fflush(stdout);
  return 0;
}
