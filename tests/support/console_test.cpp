// Console colors: ANSI sequences on a terminal (a pseudo-terminal stands in for it),
// nothing when standard output is a file.
#include "support/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/capture_stdout.h"

namespace {

// Points standard output at the device side of a fresh pseudo-terminal.
class TerminalStdout {
 public:
  TerminalStdout() {
    if (openpty(&master_, &device_, nullptr, nullptr, nullptr) != 0) return;
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(device_, STDOUT_FILENO);
  }
  ~TerminalStdout() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    if (device_ >= 0) close(device_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return saved_ >= 0; }

  // What the terminal received, once `expected` bytes arrived or nothing more came for
  // a while.
  std::string received(size_t expected) {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    while (out.size() < expected && poll(&p, 1, 2000) > 0 && (p.revents & POLLIN)) {
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1, device_ = -1, saved_ = -1;
};

struct ColorCase {
  uint16_t attributes;
  const char* sequence;
};

TEST(ConsoleTest, AttributesBecomeAnsiSequencesOnATerminal) {
  const ColorCase cases[] = {
      {CONSOLE_COLOR_RED, "\033[0;31;49m"},
      {CONSOLE_COLOR_BLUE, "\033[0;34;49m"},
      {CONSOLE_COLOR_RED | CONSOLE_COLOR_GREEN, "\033[0;33;49m"},
      {CONSOLE_COLOR_GREEN | CONSOLE_COLOR_INTENSITY, "\033[0;92;49m"},
      {0x0F, "\033[0;97;49m"},  // bright white
      {0x00, "\033[0;30;49m"},  // black on the default background
      {CONSOLE_DEFAULT_ATTRIBUTES | (CONSOLE_COLOR_BLUE << CONSOLE_BACKGROUND_SHIFT),
       "\033[0;39;44m"},
      {0xC0 | CONSOLE_COLOR_RED, "\033[0;31;101m"},  // bright red background
      {0x70, "\033[0;30;47m"},                       // black on light grey
  };
  for (const ColorCase& c : cases) {
    TerminalStdout terminal;
    ASSERT_TRUE(terminal.ok());
    ofSetConsoleColor(c.attributes);
    EXPECT_EQ(terminal.received(std::strlen(c.sequence)), c.sequence)
        << "attributes 0x" << std::hex << c.attributes;
  }
}

TEST(ConsoleTest, RestoreReturnsToTheTerminalDefaults) {
  TerminalStdout terminal;
  ASSERT_TRUE(terminal.ok());
  ofRestoreConsoleColor();
  EXPECT_EQ(terminal.received(10), "\033[0;39;49m");
}

TEST(ConsoleTest, WritesNothingWhenStandardOutputIsAFile) {
  testsupport::CaptureStdout capture;
  ofSetConsoleColor(CONSOLE_COLOR_RED);
  ofRestoreConsoleColor();
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
