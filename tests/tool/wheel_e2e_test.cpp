// The mouse wheel over the pin panel: turning it over a square (X buttons 4-7, as a wheel
// and a sideways wheel report turns) is no click. The built tool runs in its own process
// with a simulated board bound as COM19; pin 9 takes digital writes at once, so a turn
// taken for a click would put a message on the wire straight away.
#include <X11/keysym.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/wire_bytes.h"
#include "tests/tool/x_client.h"

namespace {

using testsupport::SimBoard;
using tooltest::Bytes;
using tooltest::Rgb;
using tooltest::ToolProcess;
using tooltest::XClient;

constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kExitTimeoutMs = 10000;

// The centre of pin 9's square, and its colours.
constexpr int kPin9X = 377;
constexpr int kSquareY = 97;
const Rgb kPinHigh{200, 0, 0};
const Rgb kPinLow{0, 200, 0};

// Waits until the pixel shows `colour`; false on time-out.
bool waitForPixel(XClient& x, int px, int py, Rgb colour, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    Rgb seen;
    if (x.pixel(px, py, seen) && seen == colour) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

TEST(PinPanelWheel, TurningTheWheelOverASquareSendsNothingAndLeavesThePin) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess::Options options{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, board.devicePath()};
  if (*PINPANEL_TOOL_PRELOAD)
    options.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
  ToolProcess tool(options);
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.waitForWindow(800, 600, kStartTimeoutMs));
  ASSERT_TRUE(waitForPixel(x, kPin9X, kSquareY, kPinLow, kStartTimeoutMs))
      << "the first frame never appeared; stderr:\n" << tool.errorOutput();
  const size_t cursor = tool.output().size();

  // Up, down, left, right: two turns each way.
  for (int xButton : {4, 5, 6, 7, 4, 5, 6, 7}) x.click(kPin9X, kSquareY, xButton);
  // A real click afterwards: once its message is on the wire, the turns before it have
  // been handled too.
  x.click(kPin9X, kSquareY, 1);
  ASSERT_TRUE(board.waitForBytes(3, 2000)) << "the click after the turns sent nothing";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x91, 0x02, 0x00})) << "a wheel turn toggled pin 9";
  EXPECT_TRUE(waitForPixel(x, kPin9X, kSquareY, kPinHigh, 2000)) << "pin 9 is not shown high";
  ASSERT_NE(tool.waitForOutput("[i] X ok! pin: 9\n", 2000, cursor), std::string::npos);
  EXPECT_EQ(tool.output().substr(cursor), "[click] x: 377 y: 97\n[i] Y ok!\n[i] X ok! pin: 9\n")
      << "only the click is reported";

  x.typeKey(XK_Escape);
  int status = -1;
  ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errorOutput();
}

}  // namespace
