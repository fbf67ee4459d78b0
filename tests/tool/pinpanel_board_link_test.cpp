// End-to-end runs of the pin panel tool against boards that misbehave: one that never reads,
// one that is unplugged and plugged in again (its binding, a symbolic link, moved to a new
// pseudo-terminal), and squares clicked before the pins are in output mode. The built tool
// runs in its own process on the test's X server with a simulated board bound as COM19.
#include <X11/keysym.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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
using tooltest::bindTo;
using tooltest::TempDir;
using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;
using tooltest::Bytes;
using tooltest::pinModeSequence;
using tooltest::operator+;
using std::chrono::milliseconds;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kReadyTimeoutMs = 7000;   // the board counts as ready 4 s after connecting
constexpr int kExitTimeoutMs = 10000;
constexpr int kFrameMs = 50;            // the tool's 20 frames per second
constexpr int kCloseFlushMs = 100;      // the serial port gives held bytes this long at close
constexpr int kExitSpreadMs = 150;      // how much two exit sequences differ under load

constexpr int kSquareX[14] = {0, 0, 530, 510, 490, 470, 450, 430, 390, 370, 350, 330, 310, 290};
constexpr int kSquareCentreY = 97;
const Rgb kPinHigh{200, 0, 0};
const Rgb kPinLow{0, 200, 0};
const Rgb kBoardColour{27, 90, 60};  // the plain board behind the "not ready" text

int squareCentreX(int pin) { return kSquareX[pin] + 7; }

bool squaresAre(const Screenshot& shot, const std::vector<int>& highPins) {
  if (shot.width() != kWindowWidth) return false;
  for (int pin = 2; pin <= 13; ++pin) {
    bool high = std::find(highPins.begin(), highPins.end(), pin) != highPins.end();
    if (!(shot.at(squareCentreX(pin), kSquareCentreY) == (high ? kPinHigh : kPinLow))) return false;
  }
  return true;
}

bool notReadyShown(const Screenshot& shot) {
  return shot.countAway(545, 18, 752, 48, kBoardColour, 24) > 100;
}

// Captures the window until `done` holds (or the time is up); true when it did.
bool waitForScreen(XClient& x, const std::function<bool(const Screenshot&)>& done, int timeoutMs) {
  const auto deadline = Clock::now() + milliseconds(timeoutMs);
  do {
    Screenshot shot = x.capture();
    if (!shot.empty() && shot.width() == kWindowWidth && done(shot)) return true;
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < deadline);
  return false;
}

// Hexadecimal bytes for failure messages.
std::string hex(const Bytes& bytes) {
  std::string out;
  char piece[4];
  for (uint8_t b : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", b);
    out += piece;
  }
  return out;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}



class PinPanelBoardLink : public ::testing::Test {
 protected:
  ToolProcess::Options options(const std::string& com19) {
    ToolProcess::Options o{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, com19};
    if (*PINPANEL_TOOL_PRELOAD) {
      o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
    }
    return o;
  }

  // Starts the tool and waits for its first frame.
  void start(ToolProcess& tool, XClient& x) {
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(x.ok());
    ASSERT_NE(tool.waitForOutput("ofSerial: listing devices (", kStartTimeoutMs), std::string::npos)
        << tool.errorOutput();
    ASSERT_TRUE(x.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs))
        << tool.errorOutput();
    ASSERT_TRUE(waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {}); },
                              kStartTimeoutMs));
  }

  // Presses Escape and returns how long the tool took to end; expects a clean exit.
  milliseconds escape(ToolProcess& tool, XClient& x) {
    const auto pressed = Clock::now();
    x.typeKey(XK_Escape);
    int status = -1;
    EXPECT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << describeStatus(status) << "\nstderr:\n" << tool.errorOutput();
    return took;
  }

  // Escape, then the time until the board sees its port closed (the exit sequence deletes
  // the application, which closes the port; the sanitizers' and the toolkit's teardown come
  // after it and are left out). The tool must still end cleanly.
  milliseconds escapeUntilPortClosed(ToolProcess& tool, XClient& x, SimBoard& board) {
    const auto pressed = Clock::now();
    x.typeKey(XK_Escape);
    EXPECT_TRUE(board.waitForDeviceClosed(kExitTimeoutMs)) << "the port was not closed";
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - pressed);
    int status = -1;
    EXPECT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << describeStatus(status) << "\nstderr:\n" << tool.errorOutput();
    return took;
  }
};

// Squares clicked before the board is ready: pins 2-7 take no digital write then (their
// mode is not yet OUTPUT), so after the pin modes the tool sends each port's shown levels.
TEST_F(PinPanelBoardLink, LevelsClickedEarlyFollowThePinModes) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess tool(options(board.devicePath()));
  XClient x;
  start(tool, x);

  x.click(squareCentreX(2), kSquareCentreY);
  x.click(squareCentreX(9), kSquareCentreY);
  ASSERT_TRUE(board.waitForBytes(3, 1000));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x91, 0x02, 0x00}));  // pin 9 only
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {2, 9}); }, 2000));

  const Bytes expected =
      Bytes{0x91, 0x02, 0x00} + pinModeSequence() + Bytes{0x90, 0x04, 0x00, 0x91, 0x02, 0x00};
  ASSERT_TRUE(board.waitForBytes(expected.size(), kReadyTimeoutMs)) << hex(board.receivedBytes());
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(board.receivedBytes(), expected) << hex(board.receivedBytes());
  EXPECT_EQ(board.pinLevel(2), 1);
  EXPECT_EQ(board.pinLevel(9), 1);
  EXPECT_EQ(board.pinMode(2), 1);
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return squaresAre(s, {2, 9}) && !notReadyShown(s);
  }, 2000));

  // One more click on pin 2 now switches it off on the board.
  x.click(squareCentreX(2), kSquareCentreY);
  ASSERT_TRUE(board.waitForBytes(expected.size() + 3, 1000));
  EXPECT_EQ(board.receivedBytes(), (expected + Bytes{0x90, 0x00, 0x00}));
  EXPECT_EQ(board.pinLevel(2), 0);

  escape(tool, x);
}

// A board whose input is full before the tool opens it: the pin modes (60 bytes) cannot go
// out, yet frames keep coming, a click redraws its square within a frame, and Escape ends
// the tool at once. The time from Escape to the closed port is compared with that of a run
// with a board that reads, which the sanitizers slow down as much.
TEST_F(PinPanelBoardLink, ABoardThatNeverReadsHoldsNothingUp) {
  milliseconds healthyExit{0};
  {
    SimBoard board;
    ASSERT_TRUE(board.ok());
    board.start();
    ToolProcess tool(options(board.devicePath()));
    XClient x;
    start(tool, x);
    x.click(squareCentreX(9), kSquareCentreY);
    ASSERT_TRUE(board.waitForBytes(3, 1000));
    healthyExit = escapeUntilPortClosed(tool, x, board);
  }

  SimBoard board;
  ASSERT_TRUE(board.ok());
  ASSERT_GT(board.fillReceiveBuffer(), 0u);
  ToolProcess tool(options(board.devicePath()));
  XClient x;
  start(tool, x);
  const auto started = Clock::now();

  // Clicks before and after the moment the board counts as ready (4 s), when the pin modes
  // are written to it: each square follows its click within a frame. Pixels are read one
  // at a time: a whole capture takes longer than a frame.
  std::vector<int> high;
  int worstMs = 0;
  for (int round = 0; Clock::now() - started < milliseconds(5500); ++round) {
    const int pin = 8 + round % 6;  // pins 8-13 take digital writes from the start
    auto at = std::find(high.begin(), high.end(), pin);
    const Rgb want = at == high.end() ? kPinHigh : kPinLow;
    if (at == high.end()) high.push_back(pin); else high.erase(at);
    const auto clicked = Clock::now();
    x.click(squareCentreX(pin), kSquareCentreY);
    Rgb seen;
    while (!(x.pixel(squareCentreX(pin), kSquareCentreY, seen) && seen == want) &&
           Clock::now() - clicked < milliseconds(2000)) {
    }
    ASSERT_TRUE(seen == want) << "click " << round << " on pin " << pin << " was not drawn";
    const int ms = int(std::chrono::duration_cast<milliseconds>(Clock::now() - clicked).count());
    worstMs = std::max(worstMs, ms);
    std::this_thread::sleep_for(milliseconds(100 + 7 * round % 50));  // not in step with frames
  }
  EXPECT_TRUE(waitForScreen(x, [&](const Screenshot& s) { return squaresAre(s, high); }, 1000));
  // The next frame comes at most a frame period later and takes its own drawing time, which
  // in a sanitizer build under load reaches most of another period (a board that holds the
  // loop costs a second per byte).
  EXPECT_LE(worstMs, 3 * kFrameMs) << "slowest click to redraw: " << worstMs << " ms";

  const milliseconds stuckExit = escapeUntilPortClosed(tool, x, board);
  std::printf("stuck board: slowest click to redraw %d ms; Escape to port closed %d ms "
              "(board that reads: %d ms)\n",
              worstMs, int(stuckExit.count()), int(healthyExit.count()));
  // Closing gives held bytes the port's flush deadline, then drops them; the rest is the
  // spread of the exit sequence's time under load.
  EXPECT_LT(stuckExit.count(), healthyExit.count() + kCloseFlushMs + kExitSpreadMs)
      << "the port closed " << stuckExit.count() << " ms after Escape, "
      << healthyExit.count() << " ms with a board that reads";
  EXPECT_EQ(count(tool.output(), "Can't write to com port"), 0u) << tool.output();
}

// Whether the bytes are whole Firmata messages as the panel sends them (SET_PIN_MODE,
// REPORT_DIGITAL, DIGITAL_MESSAGE), each command byte followed by all its data bytes.
bool wholeMessages(const Bytes& bytes, std::string& why) {
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t command = bytes[at];
    size_t data = 0;
    if (command == 0xF4) data = 2;
    else if ((command & 0xF0) == 0x90) data = 2;
    else if ((command & 0xF0) == 0xD0) data = 1;
    if (data == 0) {
      why = "no command at byte " + std::to_string(at);
      return false;
    }
    for (size_t i = 1; i <= data; ++i) {
      if (at + i >= bytes.size() || bytes[at + i] >= 0x80) {
        why = "message at byte " + std::to_string(at) + " is cut";
        return false;
      }
    }
    at += data + 1;
  }
  return true;
}

// A board that stops reading while the squares are clicked far more often than the port's
// queue holds: every click is reported, no message is cut, and once the board reads again
// it ends with the levels the squares show.
TEST_F(PinPanelBoardLink, AStalledBoardEndsWithWhatTheSquaresShow) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  const size_t filler = board.fillReceiveBuffer();
  ASSERT_GT(filler, 0u);
  ToolProcess tool(options(board.devicePath()));
  XClient x;
  start(tool, x);
  std::this_thread::sleep_for(milliseconds(kReadyTimeoutMs - 2500));  // the pin modes are queued

  // 1400 clicks over the twelve squares hold 4200 bytes, more than the queue's 4096.
  constexpr int kClicks = 1400;
  int clicks[14] = {};
  for (int i = 0; i < kClicks; ++i) {
    const int pin = 2 + i % 12;
    ++clicks[pin];
    x.click(squareCentreX(pin), kSquareCentreY);
    if (i % 100 == 99) tool.drain(20);  // the click reports must not fill the tool's pipe
  }
  std::vector<int> high;
  for (int pin = 2; pin <= 13; ++pin)
    if (clicks[pin] % 2 == 1) high.push_back(pin);
  ASSERT_TRUE(waitForScreen(x, [&](const Screenshot& s) { return squaresAre(s, high); }, 5000));
  tool.drain(200);
  EXPECT_EQ(count(tool.output(), "[i] X ok! pin: "), size_t(kClicks));

  board.start();
  const auto deadline = Clock::now() + milliseconds(5000);
  auto levelsShown = [&] {
    for (int pin = 2; pin <= 13; ++pin) {
      const bool shownHigh = std::find(high.begin(), high.end(), pin) != high.end();
      if (board.pinLevel(pin) != (shownHigh ? 1 : 0)) return false;
    }
    return true;
  };
  while (!levelsShown() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
  std::this_thread::sleep_for(milliseconds(300));
  Bytes got = board.receivedBytes();
  ASSERT_GE(got.size(), filler);
  got.erase(got.begin(), got.begin() + static_cast<long>(filler));
  for (int pin = 2; pin <= 13; ++pin) {
    const bool shownHigh = std::find(high.begin(), high.end(), pin) != high.end();
    EXPECT_EQ(board.pinLevel(pin), shownHigh ? 1 : 0) << "pin " << pin;
    EXPECT_EQ(board.pinMode(pin), 1) << "pin " << pin;
  }
  std::string why;
  EXPECT_TRUE(wholeMessages(got, why)) << why;
  EXPECT_EQ(count(tool.output(), "Can't write to com port"), 0u);
  escape(tool, x);
}

// A port that flaps about ten times a second (its binding moved to a fresh board, then the
// old one unplugged): the console shows the first three losses, not a line per loss.
TEST_F(PinPanelBoardLink, AFlappingPortDoesNotFloodTheConsole) {
  TempDir dir{"pinpanel-link"};
  ASSERT_FALSE(dir.path.empty());
  const std::string link = dir.path + "/board";
  auto current = std::make_unique<SimBoard>();
  ASSERT_TRUE(current->ok());
  ASSERT_TRUE(bindTo(link, current->devicePath()));
  ToolProcess tool(options(link));
  XClient x;
  start(tool, x);
  ASSERT_TRUE(current->waitForDeviceOpened(2000));

  int flaps = 0;
  const auto began = Clock::now();
  while (Clock::now() - began < milliseconds(3000)) {
    auto next = std::make_unique<SimBoard>();
    ASSERT_TRUE(next->ok());
    ASSERT_TRUE(bindTo(link, next->devicePath()));
    current.reset();  // unplugged: the tool opens the binding again at once
    current = std::move(next);
    ASSERT_TRUE(current->waitForDeviceOpened(2000)) << "flap " << flaps << "\n" << tool.output();
    ++flaps;
    std::this_thread::sleep_for(milliseconds(50));
  }
  tool.drain(200);
  EXPECT_GE(flaps, 15);
  EXPECT_EQ(count(tool.output(), " disconnected\n"), 3u) << flaps << " flaps:\n" << tool.output();
  escape(tool, x);
}

// Unplugged and plugged in again: COM19 is a symbolic link, moved to a new pseudo-terminal
// while the tool runs. The tool says once that the board went away, shows it as not ready,
// tries again quietly about once a second and, once the board is back and ready, configures
// the pins again and sends the levels the squares show.
TEST_F(PinPanelBoardLink, ARepluggedBoardIsConfiguredAgain) {
  TempDir dir{"pinpanel-link"};
  ASSERT_FALSE(dir.path.empty());
  const std::string link = dir.path + "/board";
  auto first = std::make_unique<SimBoard>();
  SimBoard second;
  ASSERT_TRUE(first->ok() && second.ok());
  ASSERT_TRUE(bindTo(link, first->devicePath()));
  const std::string firstPath = first->devicePath();
  first->start();
  ToolProcess tool(options(link));
  XClient x;
  start(tool, x);

  // No click before ready: nothing follows the pin modes.
  ASSERT_TRUE(first->waitForBytes(pinModeSequence().size(), kReadyTimeoutMs));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(first->receivedBytes(), pinModeSequence());
  x.click(squareCentreX(2), kSquareCentreY);
  x.click(squareCentreX(9), kSquareCentreY);
  ASSERT_TRUE(first->waitForBytes(pinModeSequence().size() + 6, 1000));

  // Unplugged: one line naming the device, "arduino not ready" again. The test keeps the
  // old device's number taken until the binding has moved, so that a pseudo-terminal made
  // meanwhile (by a test running alongside) cannot appear under the old name.
  const int heldNumber = open(firstPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(heldNumber, 0);
  const size_t cursor = tool.output().size();
  first.reset();
  const auto unplugged = Clock::now();
  ASSERT_NE(tool.waitForOutput("disconnected", 2000, cursor), std::string::npos) << tool.output();
  EXPECT_LT(Clock::now() - unplugged, milliseconds(1200));
  EXPECT_NE(tool.output().find("OF_ERROR: ofSerial: " + firstPath + " disconnected\n", cursor),
            std::string::npos)
      << tool.output().substr(cursor);
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return notReadyShown(s) && squaresAre(s, {2, 9});
  }, 2000));
  // Clicks while unplugged still toggle their squares, and write nothing.
  x.click(squareCentreX(13), kSquareCentreY);
  x.click(squareCentreX(2), kSquareCentreY);
  EXPECT_TRUE(
      waitForScreen(x, [](const Screenshot& s) { return squaresAre(s, {9, 13}); }, 2000));
  std::this_thread::sleep_for(milliseconds(2500));  // a few failed attempts to reopen

  // Plugged in again, elsewhere. Every port's level follows the pin modes, port 0 all low
  // too: a board that kept its state must not keep pin 2 high.
  second.start();
  ASSERT_TRUE(bindTo(link, second.devicePath()));
  const auto plugged = Clock::now();
  close(heldNumber);
  ASSERT_TRUE(second.waitForDeviceOpened(3000)) << "the tool did not open the moved binding";
  EXPECT_LT(Clock::now() - plugged, milliseconds(2000));
  const Bytes expected = pinModeSequence() + Bytes{0x90, 0x00, 0x00, 0x91, 0x22, 0x00};
  ASSERT_TRUE(second.waitForBytes(expected.size(), kReadyTimeoutMs)) << hex(second.receivedBytes());
  const auto configured = second.received().front().at;
  EXPECT_GE(configured - plugged, milliseconds(4000 - 100));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(second.receivedBytes(), expected) << hex(second.receivedBytes());
  EXPECT_EQ(second.pinLevel(13), 1);
  EXPECT_EQ(second.pinLevel(2), 0);
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return !notReadyShown(s) && squaresAre(s, {9, 13});
  }, 2000));

  // Clicks reach the new board.
  x.click(squareCentreX(9), kSquareCentreY);
  ASSERT_TRUE(second.waitForBytes(expected.size() + 3, 1000));
  EXPECT_EQ(second.receivedBytes(), (expected + Bytes{0x91, 0x20, 0x00}));

  escape(tool, x);
  EXPECT_TRUE(second.waitForDeviceClosed(2000));
  // The console: one listing, one loss, at most one failed reopen reported, no write errors.
  const std::string& out = tool.output();
  EXPECT_EQ(count(out, "ofSerial: listing devices"), 1u) << out;
  EXPECT_EQ(count(out, "disconnected"), 1u) << out;
  EXPECT_LE(count(out, "unable to open port"), 1u) << out;
  EXPECT_EQ(count(out, "Can't write to com port"), 0u) << out;
  EXPECT_EQ(count(out, "serial not inited"), 0u) << out;
}

}  // namespace
