// Test helper: a connection of the test's own to the X server, to find a test program's
// window by its title and to deliver real input to it through the XTest extension, send it
// a close request or destroy it.
#pragma once

#include <string>

namespace testsupport {

class XInput {
 public:
  XInput();  // aborts the test program when there is no display
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // Waits until a mapped top-level window with this title exists; false on time-out.
  bool findWindow(const std::string& title, int timeoutMillis);

  // Moves the pointer to (x, y) in the found window's coordinates.
  void movePointer(int x, int y);

  // X button numbers: 1 left, 2 middle, 3 right.
  void button(int xButton, bool down);
  void click(int xButton);

  // Presses and releases the key of an X key name such as "a", "Left", "Escape".
  void tapKey(const std::string& keyName);

  // Sends the window manager's close request (WM_DELETE_WINDOW), as a close button does.
  void requestClose();

  // Destroys the found window from outside.
  void destroyWindow();

  // WM_CLASS of the found window as "<instance> <class>"; empty when it has none.
  std::string windowClass();

  // Color of a pixel of the found window as 0xRRGGBB (24-bit TrueColor screen).
  unsigned long pixel(int x, int y);

  // Flushes the requests and waits until the server has handled them.
  void sync();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace testsupport
