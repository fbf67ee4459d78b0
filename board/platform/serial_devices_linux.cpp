// Serial device table on Linux: present devices from sysfs, descriptions and USB ids from
// the USB device above them, stable names from /dev/serial/by-id, COM names from the
// environment or handed out in path order; which terminals can be serial lines; the advice
// given when a device does not open.
#include "board/platform/serial_devices.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "support/paths.h"

extern char** environ;

namespace serial_platform {

namespace {

constexpr const char* kComPrefix = "COM";
// How "COM" inside a description is written, so that only the COM name reads "COM".
constexpr const char* kComInDescription = "Com";
constexpr const char* kWin32DevicePrefix = "\\\\.\\";  // \\.\ before a Windows device name
constexpr int kMaxComDigits = 9;                        // keeps n within int
// How far above a tty's device directory its USB device (with product and
// manufacturer) may sit: ttyACM is one interface below it, ttyUSB one port below that.
constexpr int kUsbParentLevels = 3;
// A UART whose sysfs "type" is 0 has no hardware behind it (PORT_UNKNOWN).
constexpr const char* kNoUartType = "0";

struct KindName {
  const char* prefix;
  const char* description;
};
// Generic descriptions when the device carries none of its own.
constexpr KindName kKindNames[] = {
    {"ttyACM", "USB serial device"},
    {"ttyUSB", "USB serial adapter"},
};
constexpr const char* kUartDescription = "Serial port";
constexpr const char* kBoundDescription = "Serial device";

constexpr const char* kById = "/serial/by-id";  // below the dev root
constexpr const char* kUnknownField = "-";       // a listing field with nothing known
constexpr const char* kProcessStat = "/proc/self/stat";
constexpr const char* kConsoleActive = "/console/active";  // below the sysfs tty class
constexpr int kStandardStreams = 3;              // standard input, output and error

// Terminals that are never a serial line, by device number.
struct RefusedTerminal {
  unsigned int major;
  unsigned int firstMinor;
  unsigned int lastMinor;
  const char* what;
};
constexpr RefusedTerminal kRefusedTerminals[] = {
    {5, 0, 0, "the alias of the controlling terminal"},  // /dev/tty
    {5, 1, 1, "the system console"},                     // /dev/console
    {5, 2, 2, "the pseudo-terminal multiplexer"},        // /dev/ptmx
    {4, 0, 63, "a virtual console"},                     // /dev/tty0../dev/tty63
};
constexpr const char* kOwnTerminal = "this program's own terminal";
// Pseudo-terminal slaves (/dev/pts/N) have no sysfs entry; their majors are fixed.
constexpr unsigned int kPtySlaveFirstMajor = 136;
constexpr unsigned int kPtySlaveLastMajor = 143;

// Advice after a failed open.
constexpr const char* kHintPrefix = "ofSerial: ";
constexpr const char* kExampleDevice = "/dev/ttyACM0";
constexpr size_t kMostSuggestions = 4;  // keeps the advice to one readable line
constexpr const char* kUsualSerialGroup = "dialout";  // when the device's own is unknown
constexpr const char* kOnlyRoot = "only root may open it";
constexpr const char* kBusyMend = "in use by another program; close serial monitors";
// Services that open new USB serial devices themselves, by the name in <proc>/<pid>/comm.
constexpr const char* kSerialGrabbers[] = {"ModemManager", "brltty"};
constexpr const char* kGrabberNote = "may hold new USB serial devices";
constexpr const char* kOnlySerial = "only serial devices are opened";
constexpr const char* kConsoleMend =
    "carries the kernel console (see /sys/class/tty/console/active); it is never opened as a "
    "board";

bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// Which of the services that grab new USB serial devices run, in table order.
std::vector<std::string> runningGrabbers(const DeviceRoots& roots) {
  std::set<std::string> seen;
  if (DIR* dir = ::opendir(roots.proc.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
      seen.insert(readFirstLine(roots.proc + "/" + entry->d_name + "/comm"));
    }
    ::closedir(dir);
  }
  std::vector<std::string> running;
  for (const char* name : kSerialGrabbers)
    if (seen.count(name) != 0) running.push_back(name);
  return running;
}

// "; ModemManager is running and may hold new USB serial devices", or empty.
std::string grabberNote(const DeviceRoots& roots) {
  const std::vector<std::string> running = runningGrabbers(roots);
  if (running.empty()) return std::string();
  std::string names;
  for (size_t i = 0; i < running.size(); ++i) names += (i > 0 ? " and " : "") + running[i];
  return "; " + names + (running.size() > 1 ? " are" : " is") + " running and " + kGrabberNote;
}

// The mend for a device the user may not open, from its owner, group and mode: join a
// group that may read and write it, or, when none may, whose it is.
std::string permissionMend(const std::string& path) {
  struct stat st {};
  std::string groupName = kUsualSerialGroup;
  if (::stat(path.c_str(), &st) == 0) {
    const bool groupMay = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const struct group* owningGroup = groupMay && st.st_gid != 0 ? ::getgrgid(st.st_gid) : nullptr;
    if (owningGroup == nullptr) {
      const bool ownerMay = (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
      const passwd* owner = ownerMay && st.st_uid != 0 ? ::getpwuid(st.st_uid) : nullptr;
      if (owner == nullptr) return kOnlyRoot;
      return std::string("only its owner ") + printable(owner->pw_name) + " may open it";
    }
    groupName = printable(owningGroup->gr_name);
  }
  return "add your user to the " + groupName + " group (sudo usermod -aG " + groupName +
         " $USER) and log in again";
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

DeviceNumber numberOf(dev_t device) { return {::major(device), ::minor(device)}; }

bool characterDevice(const std::string& path, DeviceNumber& number) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  number = numberOf(st.st_rdev);
  return true;
}

std::string realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

std::string parentDir(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// Parses a run of digits (1 to kMaxComDigits of them) that ends the text; 0 when none.
int parseComNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > kMaxComDigits) return 0;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
  return std::atoi(digits.c_str());
}

std::string describe(const std::string& ttyName, const std::string& deviceDir) {
  std::string dir = realPath(deviceDir);
  for (int level = 0; level < kUsbParentLevels && !dir.empty(); ++level, dir = parentDir(dir)) {
    std::string text = readFirstLine(dir + "/product");
    if (text.empty()) text = readFirstLine(dir + "/manufacturer");
    if (!text.empty()) return text;
  }
  for (const KindName& kind : kKindNames)
    if (startsWith(ttyName, kind.prefix)) return kind.description;
  return kUartDescription;
}

// Ids and strings of the USB device above a tty: the first directory up that has an idVendor.
void readUsbDevice(const std::string& deviceDir, PresentDevice& device) {
  std::string dir = realPath(deviceDir);
  for (int level = 0; level < kUsbParentLevels && !dir.empty(); ++level, dir = parentDir(dir)) {
    const std::string vendor = readFirstLine(dir + "/idVendor");
    if (vendor.empty()) continue;
    device.usbVendorId = vendor;
    device.usbProductId = readFirstLine(dir + "/idProduct");
    device.manufacturer = readFirstLine(dir + "/manufacturer");
    device.product = readFirstLine(dir + "/product");
    return;
  }
}

// The first by-id link, in name order, that leads to the device node.
std::string byIdLink(const DeviceRoots& roots, const std::string& resolved) {
  const std::string folder = roots.dev + kById;
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (realPath(folder + "/" + name) == resolved) return folder + "/" + name;
  return std::string();
}

// A terminal by number: a pseudo-terminal slave, or a tty that sysfs lists.
bool isTerminalNumber(DeviceNumber number, const DeviceRoots& roots) {
  if (number.major >= kPtySlaveFirstMajor && number.major <= kPtySlaveLastMajor) return true;
  const std::string wanted = std::to_string(number.major) + ":" + std::to_string(number.minor);
  bool found = false;
  if (DIR* dir = ::opendir(roots.sysClassTty.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      if (readFirstLine(roots.sysClassTty + "/" + entry->d_name + "/dev") == wanted) {
        found = true;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

// A tty is a real serial device when sysfs links it to a device, and for UARTs when a
// port type was detected behind it.
bool hasHardware(const std::string& ttyDir) {
  if (!exists(ttyDir + "/device")) return false;  // virtual consoles, ptys
  if (exists(ttyDir + "/type") && readFirstLine(ttyDir + "/type") == kNoUartType) return false;
  return true;
}

struct Found {
  PresentDevice device;
  std::string resolved;  // real path of the device node
};

// The program's own terminal and the kernel console's lines are left out even when they
// are real serial lines (started from a serial console): they are never boards.
std::vector<Found> scanSysfs(const DeviceRoots& roots, const std::vector<DeviceNumber>& own,
                             const KernelConsole& console) {
  std::vector<Found> found;
  DIR* dir = ::opendir(roots.sysClassTty.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.' || console.holds(name)) continue;
    const std::string ttyDir = roots.sysClassTty + "/" + name;
    const std::string node = roots.dev + "/" + name;
    if (!hasHardware(ttyDir) || !exists(node)) continue;
    DeviceNumber number;
    if (characterDevice(node, number) &&
        (std::find(own.begin(), own.end(), number) != own.end() || console.holds(number)))
      continue;
    Found f;
    f.device.path = node;
    f.device.description = describe(name, ttyDir + "/device");
    readUsbDevice(ttyDir + "/device", f.device);
    f.resolved = realPath(node);
    f.device.byIdPath = byIdLink(roots, f.resolved);
    found.push_back(f);
  }
  ::closedir(dir);
  return found;
}

// "COM19=/dev/ttyACM0 (Arduino Uno)" for a COM name, "/dev/ttyACM0 (Arduino Uno)" for a
// path: up to kMostSuggestions present devices, USB boards first, joined with "or".
std::string suggestions(int comNumber, const DeviceRoots& roots,
                        const std::vector<ComBinding>& bindings) {
  std::vector<PresentDevice> present = scanPresentDevices(roots, bindings);
  std::stable_sort(present.begin(), present.end(), [](const PresentDevice& a, const PresentDevice& b) {
    return !a.usbVendorId.empty() && b.usbVendorId.empty();
  });
  const std::string binding = comNumber > 0 ? kComPrefix + std::to_string(comNumber) + "=" : "";
  std::string text;
  const size_t shown = std::min(present.size(), kMostSuggestions);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == shown ? " or " : ", ";
    text += binding + printable(present[i].path) + " (" + printable(present[i].description) + ")";
  }
  if (present.size() > shown) text += " (" + std::to_string(present.size() - shown) + " more present)";
  return text;
}

}  // namespace

bool devicePathLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      size_t si = i, sj = j;  // skip leading zeros
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      const std::string na = a.substr(si, ei - si), nb = b.substr(sj, ej - sj);
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

bool KernelConsole::holds(const std::string& ttyName) const {
  return std::find(names.begin(), names.end(), ttyName) != names.end();
}

bool KernelConsole::holds(DeviceNumber device) const {
  return std::find(numbers.begin(), numbers.end(), device) != numbers.end();
}

KernelConsole kernelConsole(const DeviceRoots& roots) {
  KernelConsole console;
  std::istringstream active(readFirstLine(roots.sysClassTty + kConsoleActive));
  for (std::string name; active >> name;) {
    if (name.find('/') != std::string::npos || name[0] == '.') continue;
    console.names.push_back(name);
    unsigned int major = 0, minor = 0;
    const std::string dev = readFirstLine(roots.sysClassTty + "/" + name + "/dev");
    if (std::sscanf(dev.c_str(), "%u:%u", &major, &minor) == 2)
      console.numbers.push_back({major, minor});
  }
  return console;
}

std::string devicePathOf(const std::string& name, const DeviceRoots& roots) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  return roots.dev + "/" + name;
}

std::vector<ComBinding> comBindingsFromEnvironment(const DeviceRoots& roots) {
  std::vector<ComBinding> bindings;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!startsWith(entry, kComPrefix)) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq + 1 >= entry.size()) continue;
    const int number = parseComNumber(entry.substr(3, eq - 3));
    if (number <= 0) continue;
    bindings.push_back({number, devicePathOf(entry.substr(eq + 1), roots)});
  }
  std::sort(bindings.begin(), bindings.end(),
            [](const ComBinding& x, const ComBinding& y) { return x.number < y.number; });
  return bindings;
}

std::vector<PresentDevice> scanPresentDevices(const DeviceRoots& roots,
                                              const std::vector<ComBinding>& bindings) {
  const std::vector<DeviceNumber> own = ownTerminals();
  const KernelConsole console = kernelConsole(roots);
  std::vector<Found> found = scanSysfs(roots, own, console);
  std::set<int> taken;
  for (const ComBinding& b : bindings) taken.insert(b.number);

  // Bindings first (lowest number wins for a device bound twice), then bound devices
  // that sysfs does not list.
  for (const ComBinding& b : bindings) {
    const std::string resolved = realPath(b.path);
    if (resolved.empty()) continue;
    auto it = std::find_if(found.begin(), found.end(),
                           [&](const Found& f) { return f.resolved == resolved; });
    if (it != found.end()) {
      if (it->device.comNumber == 0) it->device.comNumber = b.number;
      continue;
    }
    DeviceNumber number;
    if (!characterDevice(resolved, number) || !isTerminalNumber(number, roots) ||
        !notASerialLine(number, own).empty() || console.holds(number))
      continue;
    Found extra;
    extra.device.path = b.path;
    extra.device.description = kBoundDescription;
    extra.device.comNumber = b.number;
    extra.resolved = resolved;
    found.push_back(extra);
  }

  std::sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
    return devicePathLess(x.device.path, y.device.path);
  });
  int next = 1;
  for (Found& f : found) {
    if (f.device.comNumber != 0) continue;
    while (taken.count(next) != 0) ++next;
    f.device.comNumber = next;
    taken.insert(next);
  }

  std::vector<PresentDevice> devices;
  devices.reserve(found.size());
  for (const Found& f : found) devices.push_back(f.device);
  return devices;
}

std::string friendlyName(const PresentDevice& device) {
  // The short name is cut from the first "COM" in the friendly name: one inside the
  // description (a product called "Virtual COM Port") must not come before the device's.
  std::string description = device.description;
  for (size_t at = description.find(kComPrefix); at != std::string::npos;
       at = description.find(kComPrefix, at))
    description.replace(at, std::char_traits<char>::length(kComPrefix), kComInDescription);
  return printable(description) + " on " + printable(device.path) + " (" + kComPrefix +
         std::to_string(device.comNumber) + ")";
}

std::string listingLine(const PresentDevice& device) {
  auto field = [](const std::string& text) { return text.empty() ? kUnknownField : printable(text); };
  const std::string usbId = device.usbVendorId.empty()
                                ? std::string()
                                : device.usbVendorId + ":" + device.usbProductId;
  return kComPrefix + std::to_string(device.comNumber) + "\t" + field(device.path) + "\t" +
         field(device.byIdPath) + "\t" + field(usbId) + "\t" + field(device.manufacturer) +
         "\t" + field(device.product);
}

std::string printable(const std::string& text) { return ofPrintablePath(text); }

std::vector<DeviceNumber> ownTerminals() {
  std::vector<DeviceNumber> own;
  // The controlling terminal is field 7 of the process's stat line; the command name
  // before it sits in parentheses and may hold blanks and parentheses itself.
  std::ifstream in(kProcessStat);
  std::string line;
  std::getline(in, line);
  const size_t commandEnd = line.rfind(')');
  if (commandEnd != std::string::npos) {
    std::istringstream fields(line.substr(commandEnd + 1));
    std::string state;
    long long parent = 0, group = 0, session = 0, terminal = 0;
    if (fields >> state >> parent >> group >> session >> terminal && terminal != 0)
      own.push_back(numberOf(static_cast<dev_t>(static_cast<unsigned int>(terminal))));
  }
  for (int fd = 0; fd < kStandardStreams; ++fd) {
    struct stat st {};
    if (::isatty(fd) && ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) own.push_back(numberOf(st.st_rdev));
  }
  return own;
}

std::string notASerialLine(DeviceNumber device, const std::vector<DeviceNumber>& own) {
  for (const RefusedTerminal& r : kRefusedTerminals)
    if (device.major == r.major && device.minor >= r.firstMinor && device.minor <= r.lastMinor)
      return r.what;
  if (std::find(own.begin(), own.end(), device) != own.end()) return kOwnTerminal;
  return std::string();
}

std::string openFailureHint(const FailedOpen& failed, const DeviceRoots& roots,
                            const std::vector<ComBinding>& bindings) {
  const std::string com = kComPrefix + std::to_string(failed.comNumber);
  const std::string path = printable(failed.path);
  const std::string prefix = kHintPrefix;
  switch (failed.failure) {
    case OpenFailure::none:
      return std::string();
    case OpenFailure::unbound: {
      const std::string tries = suggestions(failed.comNumber, roots, bindings);
      if (tries.empty())
        return prefix + com + " has no device and no serial device is present; connect the " +
               "board and bind it in the environment, e.g. " + com + "=" + kExampleDevice;
      return prefix + com + " has no device; bind one in the environment, e.g. " + tries;
    }
    case OpenFailure::notFound: {
      const std::string missing = failed.bound && failed.comNumber > 0
                                      ? com + " is bound to " + path + ", which does not exist"
                                      : path + " does not exist";
      const std::string tries = suggestions(failed.comNumber, roots, bindings);
      return prefix + missing + (tries.empty() ? "; no serial device is present" : "; try " + tries);
    }
    case OpenFailure::permissionDenied:
      return prefix + "permission denied for " + path + "; " + permissionMend(failed.path) +
             grabberNote(roots);
    case OpenFailure::busy:
      return prefix + path + " is " + kBusyMend + grabberNote(roots);
    case OpenFailure::notATerminal:
      return prefix + path + " is not a terminal; " + kOnlySerial;
    case OpenFailure::notASerialLine:
      return prefix + path + " is " + failed.detail + ", not a serial line; " + kOnlySerial;
    case OpenFailure::kernelConsole:
      return prefix + path + " " + kConsoleMend;
    case OpenFailure::otherError:
      return prefix + "cannot open " + path + ": " + failed.detail;
  }
  return std::string();
}

bool parseComName(const std::string& name, int& number) {
  std::string rest = startsWith(name, kWin32DevicePrefix) ? name.substr(4) : name;
  if (rest.size() < 4) return false;
  for (int k = 0; k < 3; ++k)
    if (std::toupper(static_cast<unsigned char>(rest[k])) != kComPrefix[k]) return false;
  const int n = parseComNumber(rest.substr(3));
  if (n <= 0) return false;
  number = n;
  return true;
}

ComResolution resolveComName(int number, const DeviceRoots& roots,
                             const std::vector<ComBinding>& bindings) {
  for (const ComBinding& b : bindings)
    if (b.number == number) return {b.path, true};
  for (const PresentDevice& d : scanPresentDevices(roots, bindings))
    if (d.comNumber == number) return {d.path, false};
  return {};
}

}  // namespace serial_platform
