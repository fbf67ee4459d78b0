// WM_CLASS on X11, set on the drawable of the current context (the toolkit's window), and
// the program name the runtime derives it from.
//
// The toolkit maps its window as it creates it, so the property is set right after the
// creation, before the first frame: window managers that only read it at map time miss it.
#include "runtime/platform/window_class.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>

void ofPlatformSetWindowClass(const char* instanceName, const char* className) {
  if (!instanceName || !*instanceName || !className || !*className) return;
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return;
  // The hint's fields are not const in Xlib's declaration; it only reads them.
  XClassHint hint;
  hint.res_name = const_cast<char*>(instanceName);
  hint.res_class = const_cast<char*>(className);
  XSetClassHint(display, static_cast<Window>(drawable), &hint);
  XFlush(display);
}

// The C library keeps the name the program was started by (argv[0] without its directory).
std::string ofPlatformProgramName() {
  return program_invocation_short_name ? program_invocation_short_name : "";
}
