// Input wait on X11: poll on the connection of the current context's display.
//
// Xlib reads events from the connection into a queue of its own whenever it reads a reply,
// and events that already sit in that queue do not make the connection readable again. So
// the queue is looked at first; XPending also flushes requests still buffered, so that the
// server has everything the last frame asked for before the wait begins.
#include "runtime/platform/input_wait.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <poll.h>

bool ofPlatformWaitForInput(int timeoutMillis, int wakeFd) {
  pollfd watched[2];
  nfds_t count = 0;
  Display* display = glXGetCurrentDisplay();
  if (display) {
    if (XPending(display) > 0) return true;
    watched[count++] = {ConnectionNumber(display), POLLIN, 0};
  }
  if (wakeFd >= 0) watched[count++] = {wakeFd, POLLIN, 0};
  // Readable, hung up, or interrupted: the loop looks at what happened and waits again for
  // the rest of its budget if nothing did.
  return poll(watched, count, timeoutMillis < 0 ? 0 : timeoutMillis) != 0;
}
