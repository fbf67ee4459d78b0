// POSIX desktop services: console attributes as ANSI escape sequences on a terminal, and
// addresses opened by starting xdg-open directly.
//
// Console colors: the console's defaults (light grey on black, attribute 7) map to the
// terminal's own default colors, so restoring them also suits terminals with a light
// theme. Other colors map to the eight ANSI colors, intensity to their bright forms.
//
// Opening an address: xdg-open is started with the address as its one argument, never
// through a shell, so no character of the address can run a command. The child gets no
// descriptor beyond standard input, output and error (a browser that outlives the tool
// must not keep its serial port open). A detached thread reaps the child, since xdg-open
// may run as long as the browser it starts.
#include "support/platform/desktop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kOpener = "xdg-open";
constexpr int kFirstInheritedFdToClose = 3;  // keep stdin, stdout, stderr

// Console attribute bits.
constexpr uint16_t kBlue = 0x1, kGreen = 0x2, kRed = 0x4, kIntensity = 0x8;
constexpr int kBackgroundShift = 4;
constexpr uint16_t kDefaultForeground = kRed | kGreen | kBlue;
constexpr uint16_t kDefaultBackground = 0;

// SGR color codes.
constexpr int kAnsiForeground = 30, kAnsiBrightForeground = 90, kAnsiDefaultForeground = 39;
constexpr int kAnsiBackground = 40, kAnsiBrightBackground = 100, kAnsiDefaultBackground = 49;

// The console orders its color bits blue, green, red; ANSI orders them red, green, blue.
int ansiColorIndex(uint16_t bits) {
  return ((bits & kRed) ? 1 : 0) | ((bits & kGreen) ? 2 : 0) | ((bits & kBlue) ? 4 : 0);
}

// SGR code for one 4-bit console color.
int ansiCode(uint16_t color, uint16_t defaultColor, int normal, int bright, int byDefault) {
  if (color == defaultColor) return byDefault;
  return ((color & kIntensity) ? bright : normal) + ansiColorIndex(color);
}

void reapChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void ofPlatformSetConsoleAttributes(uint16_t attributes) {
  if (!isatty(STDOUT_FILENO)) return;
  uint16_t foreground = attributes & 0xF;
  uint16_t background = (attributes >> kBackgroundShift) & 0xF;
  std::fprintf(stdout, "\033[0;%d;%dm",
               ansiCode(foreground, kDefaultForeground, kAnsiForeground, kAnsiBrightForeground,
                        kAnsiDefaultForeground),
               ansiCode(background, kDefaultBackground, kAnsiBackground, kAnsiBrightBackground,
                        kAnsiDefaultBackground));
  std::fflush(stdout);
}

bool ofPlatformOpenAddress(const std::string& address, std::string* error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, kFirstInheritedFdToClose);

  std::string program = kOpener;
  std::string argument = address;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, kOpener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = std::string("cannot start ") + kOpener + ": " + std::strerror(rc);
    return false;
  }
  try {
    std::thread(reapChild, pid).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the opener still runs and is reaped when this process ends.
  }
  return true;
}
