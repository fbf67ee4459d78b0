// End-to-end runs of the pin panel tool: the built executable in its own process on the
// test's X server, clicked and typed at through XTest, with a simulated Firmata board on a
// pseudo-terminal bound as COM19. Each run takes seconds (the board counts as ready only
// after 4 s), so every test is a whole scenario with many checks.
#include <X11/keysym.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/wire_bytes.h"
#include "tests/tool/x_client.h"

namespace {

using testsupport::SimBoard;
using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;
using tooltest::Bytes;
using tooltest::pinModeSequence;
using tooltest::operator+;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kFrameTimeoutMs = 2000;
constexpr int kExitTimeoutMs = 10000;
constexpr auto kStartupDelay = std::chrono::milliseconds(4000);

// Left edges of the pin squares, indexed by pin; they share the row y 90-104.
constexpr int kSquareX[14] = {0, 0, 530, 510, 490, 470, 450, 430, 390, 370, 350, 330, 310, 290};
constexpr int kSquareCentreY = 97;

const Rgb kPinHigh{200, 0, 0};
const Rgb kPinLow{0, 200, 0};
const Rgb kClickTextColour{50, 100, 200};
// The board picture behind the "not ready" text (plain board) and the click text (label field).
const Rgb kBoardColour{27, 90, 60};
const Rgb kLabelColour{251, 251, 247};

struct Area {
  int x0, y0, x1, y1;
};
constexpr Area kNotReadyArea{545, 18, 752, 48};
constexpr Area kClickTextArea{598, 76, 764, 112};

int squareCentreX(int pin) { return kSquareX[pin] + 7; }

int notReadyTextPixels(const Screenshot& shot) {
  const Area& a = kNotReadyArea;
  return shot.countAway(a.x0, a.y0, a.x1, a.y1, kBoardColour, 24);
}

int clickTextPixels(const Screenshot& shot) {
  const Area& a = kClickTextArea;
  return shot.countNear(a.x0, a.y0, a.x1, a.y1, kClickTextColour, 8);
}

Rgb squareColour(const Screenshot& shot, int pin) {
  return shot.at(squareCentreX(pin), kSquareCentreY);
}

bool squaresAre(const Screenshot& shot, const std::vector<int>& highPins) {
  for (int pin = 2; pin <= 13; ++pin) {
    bool high = std::find(highPins.begin(), highPins.end(), pin) != highPins.end();
    if (!(squareColour(shot, pin) == (high ? kPinHigh : kPinLow))) return false;
  }
  return true;
}

// Captures the window until `done` holds for a capture (or the time is up); returns the last.
Screenshot waitForScreen(XClient& x, const std::function<bool(const Screenshot&)>& done,
                         int timeoutMs = kFrameTimeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Screenshot shot;
  do {
    shot = x.capture();
    if (!shot.empty() && shot.width() == kWindowWidth && done(shot)) return shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return shot;
}

// The first frame shows the picture (plain board at the top left) and the squares.
bool pictureShown(const Screenshot& shot) {
  return shot.at(300, 40) == kBoardColour && squareColour(shot, 2) == kPinLow;
}

std::string describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The tool's exit as text, for messages.
std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// What the tool printed after `cursor`, with the tail of the device listing (its entries carry
// no line end, so they come out in front of the next line) taken off the front.
std::string printedSince(ToolProcess& tool, size_t cursor) {
  std::string text = tool.output().substr(cursor);
  if (text.rfind("device ", 0) == 0) {
    size_t next = text.find("[click]");
    text = next == std::string::npos ? std::string() : text.substr(next);
  }
  return text;
}

// The listing header; returns the position after its line, or npos.
size_t waitForListing(ToolProcess& tool) {
  size_t at = tool.waitForOutput("ofSerial: listing devices (", kStartTimeoutMs);
  if (at == std::string::npos) return at;
  size_t end = tool.waitForOutput("\n", 1000, at);
  if (end == std::string::npos) return end;
  // "ofSerial: listing devices (N total)"
  const std::string head = "ofSerial: listing devices (", tail = " total)";
  std::string line = tool.output().substr(at, end - at);
  std::string count = line.size() > head.size() + tail.size()
                          ? line.substr(head.size(), line.size() - head.size() - tail.size())
                          : std::string();
  EXPECT_TRUE(line.size() > head.size() + tail.size() &&
              line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
              count.find_first_not_of("0123456789") == std::string::npos)
      << line;
  return end + 1;
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  if (from >= bytes.size()) return {};
  size_t to = std::min(bytes.size(), from + count);
  return Bytes(bytes.begin() + long(from), bytes.begin() + long(to));
}

class PinPanelTool : public ::testing::Test {
 protected:
  ToolProcess::Options options(const SimBoard* board) {
    ToolProcess::Options o{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::nullopt};
    if (board) o.com19 = board->devicePath();
    if (*PINPANEL_TOOL_PRELOAD) {
      o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
    }
    return o;
  }

  // Ends the run with a key or a close request and expects a clean exit.
  void expectCleanExit(ToolProcess& tool) {
    int status = -1;
    ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << describeStatus(status) << "\nstderr:\n" << tool.errorOutput();
  }
};

// One run with the board attached: the waiting state with clicks before the board is ready,
// the one-time pin set-up after 4 s, toggling pin 2 twice, and Escape.
TEST_F(PinPanelTool, DrivesTheBoardFromStartToEscape) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess tool(options(&board));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());

  size_t cursor = waitForListing(tool);
  ASSERT_NE(cursor, std::string::npos) << "no device listing; stderr:\n" << tool.errorOutput();
  const auto connected = Clock::now();  // the listing is printed while connecting
  ASSERT_TRUE(board.waitForDeviceOpened(2000)) << "the tool did not open COM19";
  ASSERT_TRUE(x.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs));

  // Waiting: picture, "arduino not ready", twelve green squares, no click text, and
  // nothing on the wire.
  Screenshot shot = waitForScreen(x, pictureShown, kStartTimeoutMs);
  ASSERT_TRUE(pictureShown(shot))
      << "the first frame never appeared: " << describe(shot.at(300, 40));
  EXPECT_GT(notReadyTextPixels(shot), 100);
  EXPECT_TRUE(squaresAre(shot, {}));
  EXPECT_EQ(clickTextPixels(shot), 0);
  EXPECT_EQ(board.receivedCount(), 0u);

  // Pins 8-13 take digital writes at once; pins 2-7 not before their mode is set.
  x.click(squareCentreX(9), kSquareCentreY);
  ASSERT_TRUE(board.waitForBytes(3, 1000));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x91, 0x02, 0x00}));
  x.click(squareCentreX(4), kSquareCentreY);
  x.click(418, 97);  // between the two headers
  x.click(300, 90);  // the squares' top row lies outside the hit band
  ASSERT_NE(tool.waitForOutput("[click] x: 300 y: 90\n", 2000, cursor), std::string::npos);
  shot = waitForScreen(x, [](const Screenshot& s) {
    return squaresAre(s, {4, 9}) && clickTextPixels(s) > 20;
  });
  EXPECT_TRUE(squaresAre(shot, {4, 9}));
  EXPECT_GT(clickTextPixels(shot), 20) << "no click text at (600, 100)";
  EXPECT_GT(notReadyTextPixels(shot), 100);
  ASSERT_LT(Clock::now() - connected, kStartupDelay - std::chrono::milliseconds(300))
      << "too slow to check the waiting state before the board became ready";
  EXPECT_EQ(board.receivedCount(), 3u);

  // Ready after 4 s: each pin's mode once, in order, then the levels the squares show (pins
  // 4 and 9, one message per port), then nothing more.
  const Bytes modes = pinModeSequence() + Bytes{0x90, 0x10, 0x00, 0x91, 0x02, 0x00};
  ASSERT_TRUE(board.waitForBytes(3 + modes.size(), 6000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto received = board.received();
  ASSERT_EQ(received.size(), 3 + modes.size());
  EXPECT_EQ(slice(board.receivedBytes(), 3, modes.size()), modes);
  EXPECT_EQ(board.pinLevel(4), 1);
  EXPECT_GE(received[3].at - connected, kStartupDelay - std::chrono::milliseconds(100));
  EXPECT_LT(received[3].at - connected, kStartupDelay + std::chrono::milliseconds(1500));

  shot = waitForScreen(x, [](const Screenshot& s) { return notReadyTextPixels(s) == 0; });
  EXPECT_EQ(notReadyTextPixels(shot), 0) << "\"arduino not ready\" still shown";
  EXPECT_TRUE(squaresAre(shot, {4, 9}));

  // Pin 2 high, then low again through the overlap of the zones of pins 2 and 3.
  x.click(537, 97);
  ASSERT_TRUE(board.waitForBytes(3 + modes.size() + 3, 1000));
  EXPECT_EQ(slice(board.receivedBytes(), 3 + modes.size(), 3), (Bytes{0x90, 0x14, 0x00}));
  shot = waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {2, 4, 9}); });
  EXPECT_TRUE(squaresAre(shot, {2, 4, 9}));
  x.click(527, 97);
  ASSERT_TRUE(board.waitForBytes(3 + modes.size() + 6, 1000));
  EXPECT_EQ(slice(board.receivedBytes(), 3 + modes.size() + 3, 3), (Bytes{0x90, 0x10, 0x00}));
  shot = waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {4, 9}); });
  EXPECT_TRUE(squaresAre(shot, {4, 9}));
  EXPECT_EQ(board.pinLevel(2), 0);
  EXPECT_EQ(board.pinLevel(9), 1);

  ASSERT_NE(tool.waitForOutput("[click] x: 527 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n", 2000,
                               cursor),
            std::string::npos);
  tool.drain(200);
  // The listing's entries name the device bound to COM19.
  EXPECT_NE(tool.output().find(board.devicePath(), cursor), std::string::npos) << tool.output();
  EXPECT_EQ(printedSince(tool, cursor),
            "[click] x: 377 y: 97\n[i] Y ok!\n[i] X ok! pin: 9\n"
            "[click] x: 497 y: 97\n[i] Y ok!\n[i] X ok! pin: 4\n"
            "[click] x: 418 y: 97\n[i] Y ok!\n"
            "[click] x: 300 y: 90\n"
            "[click] x: 537 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n"
            "[click] x: 527 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n");

  x.typeKey(XK_Escape);
  expectCleanExit(tool);
  EXPECT_TRUE(board.waitForDeviceClosed(2000)) << "the port was left open";
  EXPECT_EQ(board.receivedCount(), 3 + modes.size() + 6);
}

// Closing the window ends the tool the same way, closing the port.
TEST_F(PinPanelTool, ClosingTheWindowEndsTheTool) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess tool(options(&board));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(x.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs))
      << tool.errorOutput();
  ASSERT_TRUE(pictureShown(waitForScreen(x, pictureShown, kStartTimeoutMs)));
  ASSERT_TRUE(board.waitForDeviceOpened(2000));

  x.requestClose();
  expectCleanExit(tool);
  EXPECT_TRUE(board.waitForDeviceClosed(2000)) << "the port was left open";
  EXPECT_EQ(board.receivedCount(), 0u);
}

// With nothing bound to COM19 the tool keeps waiting for good, but every mouse button still
// toggles the squares.
TEST_F(PinPanelTool, RunsWithoutABoard) {
  ToolProcess tool(options(nullptr));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  size_t cursor = waitForListing(tool);
  ASSERT_NE(cursor, std::string::npos) << tool.errorOutput();
  const auto connected = Clock::now();
  ASSERT_TRUE(x.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs));
  ASSERT_TRUE(pictureShown(waitForScreen(x, pictureShown, kStartTimeoutMs)));

  x.click(squareCentreX(2), kSquareCentreY, 2);  // middle button
  x.click(squareCentreX(9), kSquareCentreY, 3);  // right button
  x.click(squareCentreX(13), kSquareCentreY, 1);
  x.click(squareCentreX(13), kSquareCentreY, 1);
  Screenshot shot = waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {2, 9}); });
  EXPECT_TRUE(squaresAre(shot, {2, 9}));

  std::this_thread::sleep_until(connected + kStartupDelay + std::chrono::milliseconds(500));
  shot = waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {2, 9}); });
  EXPECT_GT(notReadyTextPixels(shot), 100) << "the tool claims a board it does not have";
  EXPECT_TRUE(squaresAre(shot, {2, 9}));
  EXPECT_GT(clickTextPixels(shot), 20);

  std::string printed = tool.output().substr(cursor);
  for (const char* lines : {"[click] x: 537 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n",
                            "[click] x: 377 y: 97\n[i] Y ok!\n[i] X ok! pin: 9\n",
                            "[click] x: 297 y: 97\n[i] Y ok!\n[i] X ok! pin: 13\n"}) {
    EXPECT_NE(printed.find(lines), std::string::npos) << lines << "missing in:\n" << printed;
  }

  x.typeKey(XK_Escape);
  expectCleanExit(tool);
}

}  // namespace
