// Test helper: input, close requests and destruction delivered to a window over X11.
#include "tests/runtime/x_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace testsupport {

// Drives another program's window through a separate X connection. Callers first run findWindow,
// which stores the window id that pointer moves, close requests, destruction and the class and
// pixel queries then use. Button and key events name no window, so the server routes them by
// pointer position and input focus. Methods that deliver input, a close request or destruction end
// in sync, so the server has processed them on return, though the target program may not have
// reacted yet.
struct XInput::Impl {
  Display* display = nullptr;
  Window window = 0;
};

namespace {

bool titleMatches(Display* display, Window w, const std::string& title) {
  char* name = nullptr;
  bool match = false;
  if (XFetchName(display, w, &name) && name) {
    match = title == name;
    XFree(name);
  }
  return match;
}

// Looks only at direct children of the root window, and returns 0 when none has the exact title
// and is viewable.
Window findTopLevel(Display* display, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (titleMatches(display, children[i], title) &&
        XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

XInput::XInput() : impl_(new Impl) {
  impl_->display = XOpenDisplay(nullptr);
  if (!impl_->display) {
    std::fprintf(stderr, "XInput: no display\n");
    std::abort();
  }
}

XInput::~XInput() {
  XCloseDisplay(impl_->display);
  delete impl_;
}

bool XInput::findWindow(const std::string& title, int timeoutMillis) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMillis);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each poll overwrites the stored window, so a time-out leaves it 0 even if an earlier search
    // had succeeded.
    impl_->window = findTopLevel(impl_->display, title);
    if (impl_->window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void XInput::movePointer(int x, int y) {
  Display* d = impl_->display;
  int rootX = 0, rootY = 0;
  Window child = 0;
  // XTest motion takes root coordinates: for a window whose origin is at (100, 50), the point (10,
  // 20) becomes (110, 70).
  XTranslateCoordinates(d, impl_->window, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, CurrentTime);
  sync();
}

void XInput::button(int xButton, bool down) {
  XTestFakeButtonEvent(impl_->display, static_cast<unsigned>(xButton), down, CurrentTime);
  sync();
}

void XInput::click(int xButton) {
  button(xButton, true);
  button(xButton, false);
}

void XInput::tapKey(const std::string& keyName) {
  Display* d = impl_->display;
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keyName.c_str()));
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  sync();
}

void XInput::requestClose() {
  Display* d = impl_->display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = impl_->window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask, the server sends the event to the client that created the window.
  XSendEvent(d, impl_->window, False, NoEventMask, &e);
  sync();
}

void XInput::destroyWindow() {
  XDestroyWindow(impl_->display, impl_->window);
  sync();
}

std::string XInput::windowClass() {
  XClassHint hint{};
  if (!XGetClassHint(impl_->display, impl_->window, &hint)) return "";
  std::string names = std::string(hint.res_name ? hint.res_name : "") + " " +
                      (hint.res_class ? hint.res_class : "");
  // Xlib allocates both strings, so they are freed once copied into the result.
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

unsigned long XInput::pixel(int x, int y) {
  XImage* image = XGetImage(impl_->display, impl_->window, x, y, 1, 1, AllPlanes, ZPixmap);
  // This failure value cannot equal a color, since the mask below limits colors to 0xffffff.
  if (!image) return ~0ul;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return value;
}

void XInput::sync() { XSync(impl_->display, False); }

}  // namespace testsupport
