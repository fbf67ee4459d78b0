// The GLUT window: opens the OpenGL window, runs GLUT's endless loop with frame pacing, and
// translates GLUT input into the application's hooks and the core events.
//
// One window per process: GLUT callbacks carry no user pointer, so the loop state is
// process-wide and constructing a window resets it. Escape (unless ofSetEscapeEndsApp(false)),
// a close request and the destruction of the window end the process with exit(0), an
// interrupt, termination or hang-up signal with exit(128 + signal); both run the exit
// sequence. Wheel turns reach wheelTurned and its event, never the button hooks. The
// window's class (WM_CLASS on X11) is named after the program: "pinpanel" gives pinpanel /
// Pinpanel.
#pragma once

#include <string>

#include "runtime/base_window.h"

class ofAppGlutWindow : public ofAppBaseWindow {
 public:
  ofAppGlutWindow();
  ~ofAppGlutWindow() override;

  // GLUT display string used instead of the fixed mode; only effective before openWindow.
  void setDisplayString(std::string text);

  void openWindow(int width, int height, int windowMode) override;
  void installCallbacks() override;
  void runLoop(ofBaseApp* app) override;  // never returns

  void hidePointer() override;
  void showPointer() override;
  void moveWindow(int x, int y) override;
  void resizeWindow(int width, int height) override;

  int frameCount() override;
  float measuredFrameRate() override;
  double lastFrameSeconds() override;

  ofPoint windowPosition() override;
  ofPoint windowSize() override;
  ofPoint screenSize() override;

  void setTargetFrameRate(float rate) override;
  void setTitle(std::string title) override;

  int windowMode() override;
  void requestFullscreen(bool on) override;
  void flipFullscreen() override;

  void enableScreenSetup() override;
  void disableScreenSetup() override;

 private:
  std::string displayString;
};

// Creates a GLUT window on the heap (never freed), makes it current and opens it.
void ofSetupDefaultWindow(int width, int height, int windowMode);
