// Destruction watch for the GLUT window on X11.
//
// Two signs that the window is gone, both only recorded here and acted on by the loop:
// - DestroyNotify for the window, read on a second connection of our own that selects
//   StructureNotify on it (the toolkit's connection gets the event too but ignores it),
//   opened once the first frame is up;
// - an X error (BadWindow, BadDrawable or a GLX drawable error) naming the window, which
//   rendering into the vanished drawable raises before the DestroyNotify may have been read.
// The error handler only compares numbers and sets a flag: it calls no Xlib function, and it
// passes every other error on to the handler installed before it. It stays installed for the
// rest of the process, so the toolkit's own teardown may hit the dead window harmlessly.
#include "runtime/platform/window_watch.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <string>

namespace {

// Error numbers relative to the GLX extension's first error.
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 11;
constexpr int kGlxBadWindow = 12;

struct WindowWatchState {
  Window window = 0;
  Display* watcher = nullptr;  // our own connection, only for the DestroyNotify
  int glxFirstError = -1;
  XErrorHandler previousHandler = nullptr;
  std::string displayName;
  bool watcherTried = false;
  volatile bool lost = false;
};
WindowWatchState watch;

bool isWindowGoneError(const XErrorEvent& e) {
  if (watch.window == 0 || e.resourceid != watch.window) return false;
  if (e.error_code == BadWindow || e.error_code == BadDrawable) return true;
  if (watch.glxFirstError < 0) return false;
  const int glxError = e.error_code - watch.glxFirstError;
  return glxError == kGlxBadDrawable || glxError == kGlxBadCurrentWindow ||
         glxError == kGlxBadWindow;
}

int onXError(Display* display, XErrorEvent* e) {
  if (isWindowGoneError(*e)) {
    watch.lost = true;
    return 0;
  }
  return watch.previousHandler ? watch.previousHandler(display, e) : 0;
}

}  // namespace

void ofPlatformWatchCurrentWindow() {
  if (watch.window != 0) return;
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return;

  watch.window = static_cast<Window>(drawable);
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError))
    watch.glxFirstError = firstError;
  watch.previousHandler = XSetErrorHandler(onXError);
  watch.displayName = DisplayString(display);
}

void ofPlatformWatchForDestruction() {
  if (watch.window == 0 || watch.watcherTried) return;
  watch.watcherTried = true;
  // The watcher connection is optional: without it the error path still catches rendering
  // into a destroyed window. A window destroyed before the selection takes effect makes the
  // selection fail with BadWindow, which the error path records as lost too.
  watch.watcher = XOpenDisplay(watch.displayName.c_str());
  if (watch.watcher) {
    XSelectInput(watch.watcher, watch.window, StructureNotifyMask);
    XSync(watch.watcher, False);
  }
}

bool ofPlatformWindowLost() {
  if (watch.lost) return true;
  if (!watch.watcher) return false;
  while (XPending(watch.watcher) > 0) {
    XEvent event;
    XNextEvent(watch.watcher, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == watch.window)
      watch.lost = true;
  }
  return watch.lost;
}
