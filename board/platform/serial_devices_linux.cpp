// Serial device table on Linux: present devices from sysfs, descriptions from the USB
// device above them, COM names from the environment or handed out in path order.
#include "board/platform/serial_devices.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>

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

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isCharacterDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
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

std::vector<Found> scanSysfs(const DeviceRoots& roots) {
  std::vector<Found> found;
  DIR* dir = ::opendir(roots.sysClassTty.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string ttyDir = roots.sysClassTty + "/" + name;
    const std::string node = roots.dev + "/" + name;
    if (!hasHardware(ttyDir) || !exists(node)) continue;
    Found f;
    f.device.path = node;
    f.device.description = describe(name, ttyDir + "/device");
    f.resolved = realPath(node);
    found.push_back(f);
  }
  ::closedir(dir);
  return found;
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

std::vector<ComBinding> comBindingsFromEnvironment() {
  std::vector<ComBinding> bindings;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!startsWith(entry, kComPrefix)) continue;
    const size_t eq = entry.find('=');
    if (eq == std::string::npos || eq + 1 >= entry.size()) continue;
    const int number = parseComNumber(entry.substr(3, eq - 3));
    if (number <= 0) continue;
    bindings.push_back({number, entry.substr(eq + 1)});
  }
  std::sort(bindings.begin(), bindings.end(),
            [](const ComBinding& x, const ComBinding& y) { return x.number < y.number; });
  return bindings;
}

std::vector<PresentDevice> scanPresentDevices(const DeviceRoots& roots,
                                              const std::vector<ComBinding>& bindings) {
  std::vector<Found> found = scanSysfs(roots);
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
    if (!isCharacterDevice(resolved)) continue;
    Found extra;
    extra.device = {b.path, kBoundDescription, b.number};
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
  return description + " on " + device.path + " (" + kComPrefix +
         std::to_string(device.comNumber) + ")";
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
