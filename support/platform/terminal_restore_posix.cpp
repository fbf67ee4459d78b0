// The table of terminals to restore, on POSIX: fixed slots whose descriptor is published
// last (an atomic store), so that a signal handler sees only complete entries. Restoring
// uses tcsetattr and ioctl only, both plain system calls that are safe in a handler.
#include "support/platform/terminal_restore.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int kFreeSlot = -1;

struct RestoreSlot {
  std::atomic<int> fd{kFreeSlot};
  termios settings{};
  bool clearExclusive = false;
};

struct TerminalRestoreState {
  RestoreSlot slots[kMaxRestoredTerminals];
};
TerminalRestoreState restoreState;

static_assert(std::atomic<int>::is_always_lock_free, "slots are read from a signal handler");

}  // namespace

bool ofPlatformRememberTerminal(int fd, bool clearExclusive) {
  if (fd < 0) return false;
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return false;
  ofPlatformForgetTerminal(fd);
  for (RestoreSlot& slot : restoreState.slots) {
    if (slot.fd.load(std::memory_order_acquire) != kFreeSlot) continue;
    slot.settings = settings;
    slot.clearExclusive = clearExclusive;
    slot.fd.store(fd, std::memory_order_release);
    return true;
  }
  return false;
}

void ofPlatformForgetTerminal(int fd) {
  for (RestoreSlot& slot : restoreState.slots)
    if (slot.fd.load(std::memory_order_acquire) == fd) slot.fd.store(kFreeSlot, std::memory_order_release);
}

void ofPlatformRestoreTerminals() {
  const int savedErrno = errno;
  for (RestoreSlot& slot : restoreState.slots) {
    const int fd = slot.fd.load(std::memory_order_acquire);
    if (fd == kFreeSlot) continue;
    ::tcsetattr(fd, TCSANOW, &slot.settings);
    if (slot.clearExclusive) ::ioctl(fd, TIOCNXCL);
  }
  errno = savedErrno;
}
