// Test fixture: a client of the test's own X server that finds the tool's window, clicks and
// types into it through the XTest extension as a user would, asks it to close, and reads its
// pixels back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace tooltest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A rectangle of window pixels, top row first.
class Screenshot {
 public:
  Screenshot() = default;
  Screenshot(int width, int height, std::vector<Rgb> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  bool empty() const { return pixels_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Black outside the picture.
  Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
  }
  // Pixels in [x0, x1) x [y0, y1) within `tolerance` of `colour` on every channel.
  int countNear(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const;
  // Pixels in the rectangle further than `tolerance` from `colour` on some channel.
  int countAway(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Rgb> pixels_;
};

class XClient {
 public:
  XClient();  // connects to $DISPLAY
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Waits for a mapped child of the root window of the given size; false on timeout.
  bool waitForWindow(int width, int height, int timeoutMs);
  // Whether the window found last still exists and is mapped.
  bool windowMapped();

  // Pointer to window pixel (x, y), then press and release `button` (1 left, 2 middle,
  // 3 right). Returns once the X server has the events.
  void click(int x, int y, int button = 1);
  // Only the press half of a click (for timing the way to the wire).
  void press(int x, int y, int button = 1);
  void release(int button = 1);
  // Puts the pointer inside the window (focus follows it) and presses and releases a key.
  void typeKey(unsigned long keysym);
  // Sends the window manager's close request (WM_DELETE_WINDOW) to the window.
  void requestClose();

  // The window's current content; empty when it cannot be read.
  Screenshot capture();
  // One pixel of the window; false when it cannot be read.
  bool pixel(int x, int y, Rgb& colour);

 private:
  void movePointer(int x, int y);

  ::_XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace tooltest
