// The runner: current window and application, the exit sequence, and the forwarders.
#include "runtime/app_runner.h"

#include <cstdlib>
#include <ctime>

#include "audio/sound_system.h"
#include "graphics/image_library.h"
#include "graphics/screen_capture.h"
#include "runtime/loop_events.h"
#include "runtime/platform/swap_control.h"
#include "support/clock.h"
#include "support/random.h"
#include "support/screenshot.h"
#include "support/window_size.h"

ofAppBaseWindow* ofCurrentWindow = nullptr;
ofLoopEvents ofLoopEventSet;

namespace {
struct RunnerState {
  ofBaseApp* app = nullptr;
  ofEventArgs exitArgs;
  // Registered once: a second run (possible with a window whose loop returns) must not make
  // the sequence run twice and delete the application twice.
  bool exitSequenceRegistered = false;
  // Set once the program has begun to end: exit() must not be entered a second time.
  bool ending = false;
  bool escapeEndsApp = true;
};
RunnerState runner;

void exitSequenceAtExit() { ofRunExitSequence(); }

// The layers beneath the runtime reach the window through two narrow hooks. They are
// installed during static initialisation, so they hold in every program that links the
// runner, however its current window is set.
ofPoint currentWindowSize() { return ofCurrentWindow ? ofCurrentWindow->windowSize() : ofPoint(); }

bool installWindowHooks() {
  ofInstallWindowSizeQuery(currentWindowSize);
  ofInstallScreenImageWriter(ofSaveScreenImage);
  return true;
}
[[maybe_unused]] const bool windowHooksInstalled = installWindowHooks();
}  // namespace

void ofSetupWindow(ofAppBaseWindow* window, int width, int height, int windowMode) {
  ofCurrentWindow = window;
  window->openWindow(width, height, windowMode);
}

void ofRunApplication(ofBaseApp* app) {
  runner.app = app;
  if (app) {
    app->pointerX = 0;
    app->pointerY = 0;
  }
  if (!runner.exitSequenceRegistered) {
    runner.exitSequenceRegistered = true;
    std::atexit(exitSequenceAtExit);
  }
  ofCurrentWindow->installCallbacks();
  ofSeedRandomFromTicks();
  ofResetClock();
  ofCurrentWindow->runLoop(app);
}

ofBaseApp* ofCurrentApp() { return runner.app; }

void ofRunExitSequence() {
  runner.ending = true;
  ofCloseSoundSystem();
  // The video media layer is never started in this system: nothing to stop.
  ofShutdownImageLibrary();
  if (runner.app) runner.app->beforeExit();
  ofLoopEventSet.beforeExit.notify(nullptr, runner.exitArgs);
  if (runner.app) delete runner.app;
}

void ofExitApp(int status) {
  if (runner.ending) return;
  runner.ending = true;
  std::exit(status);
}

void ofSetEscapeEndsApp(bool on) { runner.escapeEndsApp = on; }
bool ofEscapeEndsApp() { return runner.escapeEndsApp; }

void ofUseVerticalSync(bool on) { ofPlatformSetSwapInterval(on ? 1 : 0); }

void ofPauseMillis(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

int ofFrameCount() { return ofCurrentWindow->frameCount(); }
float ofMeasuredFrameRate() { return ofCurrentWindow->measuredFrameRate(); }
double ofLastFrameSeconds() { return ofCurrentWindow->lastFrameSeconds(); }
void ofSetTargetFrameRate(int rate) { ofCurrentWindow->setTargetFrameRate(float(rate)); }
void ofHidePointer() { ofCurrentWindow->hidePointer(); }
void ofShowPointer() { ofCurrentWindow->showPointer(); }
void ofMoveWindow(int x, int y) { ofCurrentWindow->moveWindow(x, y); }
void ofResizeWindow(int width, int height) { ofCurrentWindow->resizeWindow(width, height); }
int ofWindowX() { return int(ofCurrentWindow->windowPosition().x); }
int ofWindowY() { return int(ofCurrentWindow->windowPosition().y); }
int ofScreenWidth() { return int(ofCurrentWindow->screenSize().x); }
int ofScreenHeight() { return int(ofCurrentWindow->screenSize().y); }
int ofWindowWidth() { return int(ofCurrentWindow->windowSize().x); }
int ofWindowHeight() { return int(ofCurrentWindow->windowSize().y); }
void ofSetTitle(std::string title) { ofCurrentWindow->setTitle(std::move(title)); }
void ofEnableScreenSetup() { ofCurrentWindow->enableScreenSetup(); }
void ofDisableScreenSetup() { ofCurrentWindow->disableScreenSetup(); }
void ofFlipFullscreen() { ofCurrentWindow->flipFullscreen(); }
void ofRequestFullscreen(bool on) { ofCurrentWindow->requestFullscreen(on); }
int ofCurrentWindowMode() { return ofCurrentWindow->windowMode(); }
