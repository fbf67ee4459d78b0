// Window interface that every window implementation fulfils; the defaults do nothing.
#pragma once

#include <string>

#include "support/types.h"

// The runner drives a window in a fixed order: openWindow, then installCallbacks, then runLoop
// with the application. The global window functions forward to the remaining methods, so one left
// without an override silently has no effect or returns its default.
class ofBaseApp;

enum ofWindowMode {
  WINDOW_MODE_WINDOWED = 0,
  WINDOW_MODE_FULLSCREEN = 1,
  WINDOW_MODE_GAME = 2,
};

class ofAppBaseWindow {
 public:
  virtual ~ofAppBaseWindow() = default;

  virtual void openWindow(int /*width*/, int /*height*/, int /*windowMode*/) {}
  virtual void installCallbacks() {}
  // May return, as this default does at once; the application then lives on until the exit
  // sequence deletes it.
  virtual void runLoop(ofBaseApp* /*app*/) {}

  virtual void hidePointer() {}
  virtual void showPointer() {}
  virtual void moveWindow(int /*x*/, int /*y*/) {}
  virtual void resizeWindow(int /*width*/, int /*height*/) {}

  virtual int frameCount() { return 0; }
  virtual float measuredFrameRate() { return 0; }
  virtual double lastFrameSeconds() { return 0; }

  virtual ofPoint windowPosition() { return ofPoint(); }
  virtual ofPoint windowSize() { return ofPoint(); }
  virtual ofPoint screenSize() { return ofPoint(); }

  virtual void setTargetFrameRate(float /*rate*/) {}
  virtual void setTitle(std::string /*title*/) {}

  // 0 is WINDOW_MODE_WINDOWED, so a window without modes reports itself as windowed.
  virtual int windowMode() { return 0; }
  virtual void requestFullscreen(bool /*on*/) {}
  virtual void flipFullscreen() {}

  virtual void enableScreenSetup() {}
  virtual void disableScreenSetup() {}
};
