// POSIX serial backend: termios line settings, an exclusive open (TIOCEXCL plus an
// advisory lock, since TIOCEXCL does not stop root), non-blocking reads, FIONREAD counts.
// The line settings found at open are kept per handle and put back at close.
// Only terminals that can be a serial line are opened, and none that another program
// holds exclusively; a failed open says why, with the mend.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "board/platform/serial_devices.h"
#include "board/platform/serial_platform.h"
#include "support/platform/terminal_restore.h"

namespace serial_platform {

namespace {

struct SpeedEntry {
  int baud;
  speed_t code;
};
// Speeds the termios interface can name.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},
    {150, B150},       {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool speedCode(int baud, speed_t& code) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baud == baud) {
      code = e.code;
      return true;
    }
  }
  return false;
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// What an error of stat() or open() means for the user.
OpenFailure failureOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
      return OpenFailure::notFound;
    case EACCES:
    case EPERM:
      return OpenFailure::permissionDenied;
    case EBUSY:  // another program's TIOCEXCL, for openers other than root
      return OpenFailure::busy;
    default:
      return OpenFailure::otherError;
  }
}

Handle failWith(FailedOpen& failed, int error) {
  failed.failure = failureOf(error);
  if (failed.failure == OpenFailure::otherError) failed.detail = std::strerror(error);
  return kInvalidHandle;
}

// True (with the reason recorded) when the device is a terminal that is no serial line, or
// a line the kernel console writes to.
bool refusedLine(dev_t device, const DeviceRoots& roots, FailedOpen& failed) {
  const DeviceNumber number{::major(device), ::minor(device)};
  failed.detail = notASerialLine(number, ownTerminals());
  if (!failed.detail.empty()) {
    failed.failure = OpenFailure::notASerialLine;
    return true;
  }
  if (!kernelConsole(roots).holds(number)) return false;
  failed.failure = OpenFailure::kernelConsole;
  return true;
}

// Errors of a terminal whose device has been unplugged or hung up.
bool deviceWentAway(int error) { return error == EIO || error == ENXIO; }

class PosixBackend : public Backend {
 private:
  std::map<Handle, termios> savedSettings;  // line settings found at open, per handle
  std::set<Handle> exclusiveHandles;        // handles whose exclusive mode this port set

  // Opens the device when it is a serial line that nobody holds; otherwise records why not.
  Handle openSerialLine(const DeviceRoots& roots, FailedOpen& failed) {
    const char* path = failed.path.c_str();
    // Checked before opening: a FIFO would block, /dev/tty or the console must not be
    // touched at all.
    struct stat before {};
    if (::stat(path, &before) != 0) return failWith(failed, errno);
    if (!S_ISCHR(before.st_mode)) {
      failed.failure = OpenFailure::notATerminal;
      return kInvalidHandle;
    }
    if (refusedLine(before.st_rdev, roots, failed)) return kInvalidHandle;

    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failWith(failed, errno);
    // Checked again on what was opened, in case the name changed hands meanwhile. Only
    // terminals are serial ports: a stray name must not be written into.
    struct stat opened {};
    termios foundSettings{};
    if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || !::isatty(fd) ||
        ::tcgetattr(fd, &foundSettings) != 0) {
      ::close(fd);
      failed.failure = OpenFailure::notATerminal;
      return kInvalidHandle;
    }
    if (refusedLine(opened.st_rdev, roots, failed)) {
      ::close(fd);
      return kInvalidHandle;
    }
    // Root passes another program's TIOCEXCL, so it is read and respected; our own
    // lock keeps out a second opener of this program.
    int exclusive = 0;
    if ((::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      failed.failure = OpenFailure::busy;
      return kInvalidHandle;
    }
    const bool madeExclusive = ::ioctl(fd, TIOCEXCL) == 0;
    if (madeExclusive) exclusiveHandles.insert(fd);
    savedSettings[fd] = foundSettings;
    ofPlatformRememberTerminal(fd, madeExclusive);  // for an end from a signal handler
    return fd;
  }

 public:
  bool listDevices(std::vector<std::string>& friendlyNames) override {
    friendlyNames.clear();
    const DeviceRoots roots;
    if (::access(roots.sysClassTty.c_str(), R_OK) != 0) return false;
    for (const PresentDevice& d : scanPresentDevices(roots, comBindingsFromEnvironment(roots)))
      friendlyNames.push_back(friendlyName(d));
    return true;
  }

  OpenResult open(const std::string& name) override {
    const DeviceRoots roots;
    const std::vector<ComBinding> bindings = comBindingsFromEnvironment(roots);
    FailedOpen failed;
    failed.path = devicePathOf(name, roots);
    const bool comName = parseComName(name, failed.comNumber);
    if (comName) {
      const ComResolution found = resolveComName(failed.comNumber, roots, bindings);
      failed.path = found.path;
      failed.bound = found.bound;
    }
    OpenResult result;
    result.path = failed.path;
    if (comName && failed.path.empty())
      failed.failure = OpenFailure::unbound;
    else
      result.handle = openSerialLine(roots, failed);
    if (result.handle == kInvalidHandle) {
      result.failure = failed.failure;
      result.hint = openFailureHint(failed, roots, bindings);
    }
    return result;
  }

  ConfigureResult configure(Handle handle, int baud) override {
    ConfigureResult result;
    speed_t code = B0;
    result.speedAccepted = baud > 0 && speedCode(baud, code);
    termios t{};
    if (::tcgetattr(handle, &t) != 0) return result;
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (result.speedAccepted)
      result.speedAccepted = ::cfsetispeed(&t, code) == 0 && ::cfsetospeed(&t, code) == 0;
    result.stateApplied = ::tcsetattr(handle, TCSANOW, &t) == 0;
    // The driver may quietly keep another speed: read back what it took.
    termios now{};
    if (result.speedAccepted && result.stateApplied &&
        (::tcgetattr(handle, &now) != 0 || ::cfgetospeed(&now) != code))
      result.speedAccepted = false;
    return result;
  }

  long read(Handle handle, unsigned char* buffer, size_t length) override {
    const ssize_t n = ::read(handle, buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (wouldBlock(errno)) return 0;
    return deviceWentAway(errno) ? kDeviceGone : kIoFailed;
  }

  // Takes what the driver accepts now and returns at once: a device that stopped reading
  // must not hold the caller.
  long write(Handle handle, const unsigned char* buffer, size_t length) override {
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(handle, buffer + done, length - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && !wouldBlock(errno) && done == 0)
        return deviceWentAway(errno) ? kDeviceGone : kIoFailed;
      break;  // full for now; a failure after some bytes shows on the next write
    }
    return static_cast<long>(done);
  }

  bool waitWritable(Handle handle, int timeoutMs) override {
    pollfd p{handle, POLLOUT, 0};
    return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLOUT) != 0;
  }

  int outputPending(Handle handle) override {
    int n = 0;
    return ::ioctl(handle, TIOCOUTQ, &n) == 0 ? n : -1;
  }

  bool deviceGone(Handle handle) override {
    pollfd p{handle, 0, 0};  // hang-up and errors are reported whatever is asked for
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  std::string devicePath(Handle handle) override {
    char link[PATH_MAX] = {0};
    const std::string fdPath = "/proc/self/fd/" + std::to_string(handle);
    const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<size_t>(n)) : fdPath;
  }

  int queued(Handle handle) override {
    int n = 0;
    return ::ioctl(handle, FIONREAD, &n) == 0 ? n : -1;
  }

  bool purge(Handle handle, bool input, bool output) override {
    if (!input && !output) return true;
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(handle, which) == 0;
  }

  void close(Handle handle) override {
    auto saved = savedSettings.find(handle);
    if (saved != savedSettings.end()) {
      ::tcsetattr(handle, TCSANOW, &saved->second);
      savedSettings.erase(saved);
    }
    // TIOCNXCL clears the mode for every holder: only when this port set it.
    if (exclusiveHandles.erase(handle) != 0) ::ioctl(handle, TIOCNXCL);
    ofPlatformForgetTerminal(handle);
    ::flock(handle, LOCK_UN);
    ::close(handle);
  }
};

}  // namespace

Backend& systemSerialBackend() {
  // Never destroyed: ports are closed from at-exit handlers, which may run after the
  // destructors of statics made during the run.
  static PosixBackend* backend = new PosixBackend;
  return *backend;
}

}  // namespace serial_platform
