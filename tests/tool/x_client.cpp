// XTest input, window lookup, close requests and pixel read-back on the test's X server.
#include "tests/tool/x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tooltest {

namespace {

using Clock = std::chrono::steady_clock;

// Compares each channel on its own, so a colour passes only if red, green and blue all lie within
// the tolerance; a difference equal to it still counts as near.
bool near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Bit position and width of a visual's colour mask.
int maskShift(unsigned long mask) {
  // A zero mask would never show a set low bit, so the loop tests for it and returns 0. For 0xFF00
  // the result is 8.
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Scales a channel of whatever width to 0..255, so colours compare alike at different visual
// depths. With mask 0xF800 the shift is 11 and max is 31, so a field of 16 gives 16 * 255 / 31 =
// 131. A zero mask returns early, which also avoids dividing by zero.
int channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  unsigned long max = mask >> maskShift(mask);
  unsigned long v = (pixel & mask) >> maskShift(mask);
  return int(v * 255 / max);
}

Rgb rgbAt(XImage* image, int x, int y) {
  unsigned long p = XGetPixel(image, x, y);
  return {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
}

// X errors (a window that went away between two requests) must not end the test process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Goes through at(), so any part of the rectangle outside the picture counts as black pixels.
int Screenshot::countNear(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += near(at(x, y), colour, tolerance) ? 1 : 0;
  }
  return n;
}

// The rectangle's area less the near pixels: a 10 x 10 area with 30 near gives 70. The corners
// must be in order, since the area is a plain product.
int Screenshot::countAway(int x0, int y0, int x1, int y1, Rgb colour, int tolerance) const {
  return (x1 - x0) * (y1 - y0) - countNear(x0, y0, x1, y1, colour, tolerance);
}

XClient::XClient() {
  // Xlib's error handler is process-wide and its default one exits, so it is replaced before any
  // request is made.
  XSetErrorHandler(ignoreXError);
  display_ = XOpenDisplay(nullptr);
}

XClient::~XClient() {
  if (display_) XCloseDisplay(display_);
}

bool XClient::waitForWindow(int width, int height, int timeoutMs) {
  if (!display_) return false;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The window list is read before the deadline is tested, so even a timeout of 0 gets one look.
  // Once window_ is set, the scan is skipped and later calls succeed without comparing sizes.
  do {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !window_; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
            a.width == width && a.height == height) {
          window_ = children[i];
        }
      }
      if (children) XFree(children);
    }
    if (window_) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (true);
}

bool XClient::windowMapped() {
  if (!display_ || !window_) return false;
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  bool found = false;
  // Looks for the window in a fresh child list first, so attributes are requested only for an id
  // the server has just reported.
  if (XQueryTree(display_, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] != window_) continue;
      XWindowAttributes a;
      found = XGetWindowAttributes(display_, window_, &a) && a.map_state == IsViewable;
    }
    if (children) XFree(children);
  }
  return found;
}

// Callers check display_ and window_ first. The position is translated on every call, so a window
// that has moved is still hit, and the motion is flushed by the caller's XSync.
void XClient::movePointer(int x, int y) {
  Window root = DefaultRootWindow(display_), child = 0;
  int rootX = 0, rootY = 0;
  XTranslateCoordinates(display_, window_, root, x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
}

void XClient::press(int x, int y, int button) {
  if (!display_ || !window_) return;
  movePointer(x, y);
  XTestFakeButtonEvent(display_, unsigned(button), True, CurrentTime);
  XSync(display_, False);
}

// Leaves the pointer alone: the button goes up wherever the last movement put it.
void XClient::release(int button) {
  if (!display_ || !window_) return;
  XTestFakeButtonEvent(display_, unsigned(button), False, CurrentTime);
  XSync(display_, False);
}

void XClient::click(int x, int y, int button) {
  press(x, y, button);
  release(button);
}

void XClient::typeKey(unsigned long keysym) {
  if (!display_ || !window_) return;
  // The centre of an 800 x 600 window.
  movePointer(400, 300);
  // XTest takes keycodes, not keysyms. No modifier is pressed along with the key.
  KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

void XClient::requestClose() {
  if (!display_ || !window_) return;
  // A WM_PROTOCOLS client message as ICCCM lays it out: 32-bit data, the protocol atom first, then
  // a timestamp.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window_;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which decides itself whether to close.
  XSendEvent(display_, window_, False, NoEventMask, &e);
  XSync(display_, False);
}

// Windows are read through the root window: XGetImage on a window fails unless all of it is
// on screen, and without a window manager the tool's window sits at (-1, -1). Pixels off
// the screen read as black.
Screenshot XClient::capture() {
  if (!display_ || !window_) return {};
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, window_, &a)) return {};
  // Sized for the whole window and black from the start, so pixels that are clipped below keep
  // their place.
  std::vector<Rgb> pixels(size_t(a.width) * size_t(a.height));
  Window root = DefaultRootWindow(display_), child = 0;
  int left = 0, top = 0;
  XTranslateCoordinates(display_, window_, root, 0, 0, &left, &top, &child);
  // Clips the window to the screen, in window coordinates. At (-1, -1) on an 800 x 600 screen, an
  // 800 x 600 window gets x0 = 1 and x1 = min(800, 801) = 800, so 799 columns are read from root
  // column 0.
  int x0 = std::max(0, -left), y0 = std::max(0, -top);
  int x1 = std::min(a.width, DisplayWidth(display_, DefaultScreen(display_)) - left);
  int y1 = std::min(a.height, DisplayHeight(display_, DefaultScreen(display_)) - top);
  if (x1 <= x0 || y1 <= y0) return {};
  XImage* image = XGetImage(display_, root, left + x0, top + y0, unsigned(x1 - x0),
                            unsigned(y1 - y0), AllPlanes, ZPixmap);
  if (!image) return {};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      // The image begins at (x0, y0) of the window, hence the subtraction on the reading side
      // only.
      pixels[size_t(y) * size_t(a.width) + size_t(x)] = rgbAt(image, x - x0, y - y0);
    }
  }
  XDestroyImage(image);
  return Screenshot(a.width, a.height, std::move(pixels));
}

bool XClient::pixel(int x, int y, Rgb& colour) {
  if (!display_ || !window_) return false;
  Window root = DefaultRootWindow(display_), child = 0;
  int rootX = 0, rootY = 0;
  XTranslateCoordinates(display_, window_, root, x, y, &rootX, &rootY, &child);
  // Positions past the right or bottom edge are left to XGetImage, which fails there and returns
  // null. The colour is written only on success.
  if (rootX < 0 || rootY < 0) return false;
  XImage* image = XGetImage(display_, root, rootX, rootY, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  colour = rgbAt(image, 0, 0);
  XDestroyImage(image);
  return true;
}

}  // namespace tooltest
