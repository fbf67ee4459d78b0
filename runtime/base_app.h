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

  // Last known pointer position in window pixels, origin top left.
  int pointerX = 0;
  int pointerY = 0;
};
