// Base class of every application: the hooks the window's loop calls.
#pragma once

class ofBaseApp {
 public:
  virtual ~ofBaseApp() = default;

  virtual void prepare() {}
  virtual void update() {}
  virtual void render() {}
  virtual void beforeExit() {}
  virtual void resized(int /*width*/, int /*height*/) {}
  virtual void keyDown(int /*key*/) {}
  virtual void keyUp(int /*key*/) {}
  virtual void pointerMoved(int /*x*/, int /*y*/) {}
  virtual void pointerDragged(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void pointerPressed(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void pointerReleased(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void pointerUp() {}
  virtual void audioIn(float* /*buffer*/, int /*bufferSize*/, int /*channels*/) {}
  virtual void audioOut(float* /*buffer*/, int /*bufferSize*/, int /*channels*/) {}
  // A wheel turn at (x, y): direction WHEEL_UP (+1) or WHEEL_DOWN (-1), on the wheel
  // WHEEL_VERTICAL or WHEEL_HORIZONTAL (runtime/keys.h). Turns are never button presses.
  virtual void wheelTurned(int /*x*/, int /*y*/, int /*direction*/, int /*wheel*/) {}

  // Last known pointer position in window pixels, origin top left.
  int pointerX = 0;
  int pointerY = 0;
};
