// End signals on POSIX: sigaction handlers and a self-pipe.
//
// Everything the handler touches is a sig_atomic_t or a system call that is safe in a
// handler (write, tcsetattr, ioctl, _exit); errno is kept for the code it interrupted. A
// process that ends from the handler first puts back the line settings of the terminals it
// changed (its serial ports), which no destructor will do then. Handlers restart
// interrupted system calls, so the rest of the program sees no EINTR of ours; the wait of the
// loop notices the signal through the pipe.
#include "runtime/platform/end_signals.h"

#include "support/platform/terminal_restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct EndSignalState {
  bool installed = false;
  int wakeRead = -1;
  int wakeWrite = -1;
  volatile sig_atomic_t caught = 0;
  volatile sig_atomic_t endAtOnce = 0;
};
EndSignalState endSignals;

void onEndSignal(int number) {
  // A second request, or one while the exit sequence runs: the user is not kept waiting.
  if (endSignals.caught != 0 || endSignals.endAtOnce != 0) {
    ofPlatformRestoreTerminals();
    _exit(kEndSignalStatusBase + number);
  }
  endSignals.caught = number;
  const int savedErrno = errno;
  const char wake = 1;
  const ssize_t written = write(endSignals.wakeWrite, &wake, 1);
  (void)written;  // a full pipe is already readable
  errno = savedErrno;
}

}  // namespace

void ofPlatformCatchEndSignals() {
  if (endSignals.installed) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  endSignals.wakeRead = ends[0];
  endSignals.wakeWrite = ends[1];
  endSignals.installed = true;

  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  for (int number : kEndSignals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_RESTART;
  for (int number : kEndSignals) {
    struct sigaction previous {};
    if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

int ofPlatformEndSignal() { return endSignals.caught; }

int ofPlatformEndSignalWakeFd() { return endSignals.wakeRead; }

void ofPlatformEndAtOnceOnSignal() { endSignals.endAtOnce = 1; }
