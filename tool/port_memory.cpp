// The board tester's memory of the last port chosen, in the user's configuration folder.
#include "tool/port_memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/regular_file.h"

namespace tester {

namespace {

constexpr const char* kFolder = "pinpanel";
constexpr const char* kFileName = "last-port";
constexpr const char* kDefaultConfigHome = "/.config";  // under HOME
constexpr size_t kMaxNameLength = 4096;                 // longer lines are not a device name

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

std::string configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + kDefaultConfigHome;
}

}  // namespace

std::string lastPortFile() {
  const std::string home = configHome();
  if (home.empty()) return "";
  return home + "/" + kFolder + "/" + kFileName;
}

// Only a regular file is read, and no more of it than a name and its line break: a FIFO,
// a device (a link to /dev/zero) or a huge file in its place neither blocks nor fills memory.
std::string loadLastPort() {
  const std::string path = lastPortFile();
  if (path.empty()) return "";
  const int fd = ofOpenRegularFile(path);
  if (fd < 0) return "";
  std::string text(kMaxNameLength + 1, '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = read(fd, &text[done], text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(done);
  const size_t end = text.find('\n');
  if (end != std::string::npos) return text.substr(0, end);
  return done <= kMaxNameLength ? text : "";  // a last line without its break, or too long
}

bool saveLastPort(const std::string& name) {
  const std::string home = configHome();
  if (home.empty() || name.empty() || name.find('\n') != std::string::npos) return false;
  // The configuration home may not exist yet; its parents are the user's.
  if (!makeFolder(home) || !makeFolder(home + "/" + kFolder)) return false;
  const std::string path = lastPortFile();
  const std::string fresh = path + ".new";
  {
    std::ofstream out(fresh, std::ios::trunc);
    out << name << '\n';
    if (!out.flush()) return false;
  }
  // Replaced in one step: a crash mid-write leaves the old choice.
  return std::rename(fresh.c_str(), path.c_str()) == 0;
}

std::string stableName(const serial_platform::PresentDevice& device) {
  return device.byIdPath.empty() ? device.path : device.byIdPath;
}

int findRemembered(const std::vector<serial_platform::PresentDevice>& devices, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].byIdPath == name || devices[i].path == name) return static_cast<int>(i);
  return -1;
}

int automaticChoice(const std::vector<serial_platform::PresentDevice>& devices, const std::string& remembered) {
  const int found = findRemembered(devices, remembered);
  if (found >= 0) return found;
  return devices.size() == 1 ? 0 : -1;
}

}  // namespace tester
