// The pin panel tool ended by a signal (Ctrl+C, termination, hang-up of its terminal): it runs
// the same exit as Escape, so the serial line gets back the settings it had before the tool
// opened it and is closed, and the tool ends with status 128 + the signal's number. A second
// signal that ends it at once, during the exit sequence, still puts the line settings back.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace {

using testsupport::SimBoard;
using tooltest::ToolProcess;
using tooltest::XClient;

constexpr int kStartTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 10000;

struct EndSignalCase {
  int number;
  const char* name;
};
const EndSignalCase kEndSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

ToolProcess::Options toolOptions(const SimBoard& board) {
  ToolProcess::Options o{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, board.devicePath()};
  if (*PINPANEL_TOOL_PRELOAD)
    o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
  return o;
}

// The line settings of the pseudo-terminal (both sides share them), as comparable text.
std::string lineSettings(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "unreadable";
  std::string text = "iflag " + std::to_string(t.c_iflag) + " oflag " + std::to_string(t.c_oflag) +
                     " cflag " + std::to_string(t.c_cflag) + " lflag " +
                     std::to_string(t.c_lflag) + " speed " + std::to_string(cfgetispeed(&t)) +
                     "/" + std::to_string(cfgetospeed(&t)) + " cc";
  for (cc_t c : t.c_cc) text += " " + std::to_string(c);
  return text;
}

// Waits until the line's settings differ from `before`: the tool sets the line up just after
// opening the device, so the open alone does not mean it has done so yet.
bool waitForSettingsOtherThan(int fd, const std::string& before, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (lineSettings(fd) == before) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Whether the device side is in exclusive mode (read through a descriptor of the test's
// own: root passes the mode); -1 when it cannot be read.
int exclusiveMode(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int exclusive = -1;
  if (ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = -1;
  close(fd);
  return exclusive;
}

// Ends the tool with `count` signals of one kind sent back to back: the second comes
// before the loop has acted on the first.
void endBySignals(const EndSignalCase& c, int count) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  const std::string before = lineSettings(board.masterFd());

  ToolProcess tool(toolOptions(board));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(board.waitForDeviceOpened(kStartTimeoutMs)) << tool.errorOutput();
  ASSERT_TRUE(x.waitForWindow(800, 600, kStartTimeoutMs)) << tool.errorOutput();
  ASSERT_TRUE(waitForSettingsOtherThan(board.masterFd(), before, kStartTimeoutMs))
      << "the tool did not set up the line";

  for (int i = 0; i < count; ++i) kill(tool.pid(), c.number);
  int status = -1;
  ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.number)
      << describeStatus(status) << "\nstderr:\n" << tool.errorOutput();
  EXPECT_TRUE(board.waitForDeviceClosed(2000)) << "the port was left open";
  EXPECT_EQ(lineSettings(board.masterFd()), before);
  EXPECT_EQ(exclusiveMode(board.devicePath()), 0);
}

TEST(PinPanelToolSignals, EachEndSignalRestoresAndClosesThePortAndEndsWith128PlusIt) {
  for (const EndSignalCase& c : kEndSignals) {
    SCOPED_TRACE(c.name);
    endBySignals(c, 1);
  }
}

TEST(PinPanelToolSignals, ASecondSignalStillRestoresTheLine) {
  for (const EndSignalCase& c : kEndSignals) {
    SCOPED_TRACE(c.name);
    endBySignals(c, 2);
  }
}

}  // namespace
