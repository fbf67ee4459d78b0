// The board examples end to end: each built example in its own process on the test's X
// server, with a simulated Firmata board on a pseudo-terminal given to it as COM19 in the
// environment or with --port. The board counts as ready 4 s after connecting, so each test
// is one whole run: the window shows, nothing goes out before the board is ready, then the
// set-up bytes, the reaction to input from the board or the user, and a clean Escape.
#include <X11/keysym.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace {

using testsupport::SimBoard;
using tooltest::bindTo;
using tooltest::TempDir;
using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kReadyTimeoutMs = 10000;  // 4 s after connecting, with room for a slow start
constexpr int kWireTimeoutMs = 2000;
constexpr int kFrameTimeoutMs = 3000;
constexpr int kExitTimeoutMs = 10000;
constexpr int kColourTolerance = 12;

// Captures the window until `done` holds (or the time is up); returns the last capture.
Screenshot waitForScreen(XClient& x, const std::function<bool(const Screenshot&)>& done,
                         int timeoutMs = kFrameTimeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  Screenshot shot;
  do {
    shot = x.capture();
    if (!shot.empty() && shot.width() == kWindowWidth && done(shot)) return shot;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return shot;
}

bool near(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) <= kColourTolerance && std::abs(a.g - b.g) <= kColourTolerance &&
         std::abs(a.b - b.b) <= kColourTolerance;
}

std::string describe(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Bytes received after the first `from`, waiting until there are `count` of them.
Bytes receivedAfter(SimBoard& board, size_t from, size_t count, int timeoutMs = kWireTimeoutMs) {
  board.waitForBytes(from + count, timeoutMs);
  const Bytes all = board.receivedBytes();
  return from < all.size() ? Bytes(all.begin() + long(from), all.end()) : Bytes{};
}



class BoardExample : public ::testing::Test {
 protected:
  // The example started with the board as COM19 in its environment, or with --port.
  enum class PortBy { environment, option };

  void start(const char* executable, PortBy by) {
    ASSERT_TRUE(board_.ok());
    board_.start();
    launch(executable, by, board_.devicePath(), board_);
  }

  // Starts the example on `device` and waits until it has opened `board` and shows its window.
  void launch(const char* executable, PortBy by, const std::string& device, SimBoard& board) {
    ToolProcess::Options options{executable, EXAMPLES_DATA_DIR, std::nullopt};
    if (by == PortBy::environment)
      options.com19 = device;
    else
      options.arguments = {"--port", device};
    if (*EXAMPLES_PRELOAD) options.environment.push_back(std::string("LD_PRELOAD=") + EXAMPLES_PRELOAD);
    process_ = std::make_unique<ToolProcess>(options);
    ASSERT_TRUE(process_->started());
    ASSERT_TRUE(x_.ok());
    ASSERT_TRUE(board.waitForDeviceOpened(kStartTimeoutMs))
        << "the example did not open the board; stderr:\n" << process_->errorOutput();
    ASSERT_TRUE(x_.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs))
        << "no window; stderr:\n" << process_->errorOutput();
  }

  // The first `count` bytes once the board is ready; nothing may go out before.
  static Bytes setUpBytes(SimBoard& board, size_t count) {
    EXPECT_EQ(board.receivedCount(), 0u) << "bytes before the board was ready";
    board.waitForBytes(count, kReadyTimeoutMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // nothing more follows
    return board.receivedBytes();
  }
  Bytes setUpBytes(size_t count) { return setUpBytes(board_, count); }

  // Escape ends the example with status 0 (under the sanitizers: nothing reported) and
  // closes the board's device; nothing was logged as an error unless the run was to.
  void expectCleanEscape(bool errorsLogged = false) {
    x_.typeKey(XK_Escape);
    int status = -1;
    ASSERT_TRUE(process_->waitForExit(kExitTimeoutMs, &status)) << "Escape did not end it";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << "\nstderr:\n" << process_->errorOutput();
    EXPECT_TRUE(board_.waitForDeviceClosed(kWireTimeoutMs));
    if (!errorsLogged) {
      EXPECT_EQ(process_->output().find("OF_ERROR"), std::string::npos) << process_->output();
    }
  }

  SimBoard board_;
  XClient x_;
  std::unique_ptr<ToolProcess> process_;
};

// The analog graph: reporting of analog pin 0 is asked for once, and the values the board
// streams are drawn with the newest at the right edge of the graph, at its height.
TEST_F(BoardExample, AnalogGraphDrawsTheValuesTheBoardSends) {
  start(ANALOG_GRAPH_PATH, PortBy::environment);
  EXPECT_EQ(hex(setUpBytes(2)), "C0 01");  // REPORT_ANALOG, channel 0, on

  const Rgb curve{90, 200, 255};
  // graphY(v) = 70 + 360 - 360 * v / 1023: the top line at 1023, the bottom one at 0.
  const auto curveNear = [&](int y) {
    return [=](const Screenshot& shot) {
      return shot.countNear(560, y - 4, kWindowWidth, y + 5, curve, kColourTolerance) > 40;
    };
  };
  const auto stream = [&](int value, int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(board_.sendAnalog(0, value));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  stream(1023, 40);
  Screenshot shot = waitForScreen(x_, curveNear(70));
  EXPECT_TRUE(curveNear(70)(shot)) << "no curve at the top; at (620, 70): " << describe(shot.at(620, 70));
  EXPECT_FALSE(curveNear(430)(shot));

  stream(0, 40);
  shot = waitForScreen(x_, [&](const Screenshot& s) { return curveNear(430)(s) && !curveNear(70)(s); });
  EXPECT_TRUE(curveNear(430)(shot)) << "no curve at the bottom";
  // The older values of 1023 are still drawn, to the left of the newer ones.
  EXPECT_GT(shot.countNear(400, 66, 540, 75, curve, kColourTolerance), 40);

  EXPECT_EQ(board_.receivedCount(), 2u) << "the graph only listens";
  expectCleanEscape();
}

// Started before the board is plugged in, the graph opens it once it appears and then asks
// for its reports as it would have at start.
TEST_F(BoardExample, AnalogGraphFindsABoardPluggedInLater) {
  TempDir dir{"board-examples"};
  ASSERT_FALSE(dir.path.empty());
  const std::string link = dir.path + "/board";  // nothing there yet
  ToolProcess::Options options{ANALOG_GRAPH_PATH, EXAMPLES_DATA_DIR, link};
  if (*EXAMPLES_PRELOAD) options.environment.push_back(std::string("LD_PRELOAD=") + EXAMPLES_PRELOAD);
  process_ = std::make_unique<ToolProcess>(options);
  ASSERT_TRUE(process_->started());
  ASSERT_TRUE(x_.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs))
      << "no window; stderr:\n" << process_->errorOutput();
  ASSERT_NE(process_->waitForOutput("unable to open port", kStartTimeoutMs), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // an attempt or two in vain

  board_.start();
  ASSERT_TRUE(bindTo(link, board_.devicePath()));
  ASSERT_TRUE(board_.waitForDeviceOpened(3000)) << "the graph did not open the board";
  EXPECT_EQ(hex(setUpBytes(2)), "C0 01");
  ASSERT_TRUE(board_.sendAnalog(0, 1023));
  ASSERT_TRUE(board_.sendAnalog(0, 1023));
  const Rgb curve{90, 200, 255};
  Screenshot shot = waitForScreen(x_, [&](const Screenshot& s) {
    return s.countNear(600, 66, kWindowWidth, 75, curve, kColourTolerance) > 5;
  });
  EXPECT_GT(shot.countNear(600, 66, kWindowWidth, 75, curve, kColourTolerance), 5);
  // The failed opens were logged once, not at every attempt.
  const std::string& printed = process_->output();
  size_t failures = 0;
  for (size_t at = printed.find("unable to open port"); at != std::string::npos;
       at = printed.find("unable to open port", at + 1))
    ++failures;
  EXPECT_LE(failures, 2u) << printed;
  expectCleanEscape(true);
}

// The PWM fader: a level set with the keys before the board is ready goes out with the
// pin's mode once it is; then keys, clicks and wheel turns each send the new level, an
// unchanged one nothing, and the lamp shows the level.
TEST_F(BoardExample, PwmFaderSendsTheLevelFromKeysAndClicks) {
  start(PWM_FADER_PATH, PortBy::option);
  x_.typeKey(XK_Up);
  x_.typeKey(XK_Up);  // 32, held until the board is ready
  // SET_PIN_MODE 9 PWM, REPORT_DIGITAL port 1 off, then ANALOG_MESSAGE pin 9 = 32.
  EXPECT_EQ(hex(setUpBytes(8)), "F4 09 03 D1 00 E9 20 00");

  struct Step {
    std::function<void()> act;
    const char* bytes;  // what goes out for it
    int level;
  };
  const Step steps[] = {
      {[&] { x_.typeKey(XK_Right); }, "E9 21 00", 33},
      {[&] { x_.typeKey(XK_Down); }, "E9 11 00", 17},
      {[&] { x_.typeKey(XK_End); }, "E9 7F 01", 255},
      {[&] { x_.typeKey(XK_Up); }, "", 255},               // already at the top
      {[&] { x_.click(320, 350); }, "E9 00 01", 128},      // the middle of the track
      {[&] { x_.click(10, 350); }, "E9 00 00", 0},         // left of the track
      {[&] { x_.typeKey(XK_Home); }, "", 0},
      {[&] { x_.click(320, 240, 4); }, "E9 04 00", 4},     // a wheel notch up (X button 4)
      {[&] { x_.click(320, 240, 5); }, "E9 00 00", 0},     // and down (X button 5)
  };
  for (const Step& step : steps) {
    const size_t before = board_.receivedCount();
    step.act();
    const std::string expected = step.bytes;
    const size_t count = expected.empty() ? 1 : (expected.size() + 1) / 3;
    std::this_thread::sleep_for(std::chrono::milliseconds(expected.empty() ? 300 : 0));
    EXPECT_EQ(hex(receivedAfter(board_, before, count, expected.empty() ? 0 : kWireTimeoutMs)),
              expected)
        << "level " << step.level;
    EXPECT_EQ(board_.pwmValue(9), step.level);
  }

  // At level 0 the lamp is at its darkest; at 255 at its brightest.
  const Rgb dark{40, 30, 0}, bright{255, 191, 0};
  Screenshot shot = waitForScreen(x_, [&](const Screenshot& s) { return near(s.at(320, 170), dark); });
  EXPECT_TRUE(near(shot.at(320, 170), dark)) << describe(shot.at(320, 170));
  x_.typeKey(XK_End);
  shot = waitForScreen(x_, [&](const Screenshot& s) { return near(s.at(320, 170), bright); });
  EXPECT_TRUE(near(shot.at(320, 170), bright)) << describe(shot.at(320, 170));
  // The track is filled all the way.
  EXPECT_TRUE(near(shot.at(575, 350), Rgb{255, 190, 0})) << describe(shot.at(575, 350));
  expectCleanEscape();
}

// The digital input: pin 2 becomes an input (its port reports), pin 13 an output; the LED
// follows pin 2's reported level and other pins of the port change nothing.
TEST_F(BoardExample, DigitalInputDrivesTheLedFromTheButton) {
  start(DIGITAL_INPUT_PATH, PortBy::environment);
  // SET_PIN_MODE 2 INPUT, REPORT_DIGITAL port 0 on; SET_PIN_MODE 13 OUTPUT, port 1 off.
  EXPECT_EQ(hex(setUpBytes(10)), "F4 02 00 D0 01 F4 0D 01 D1 00");

  const Rgb lit{40, 190, 90}, unlit{40, 60, 50};
  struct Step {
    int port0;          // the port value the board reports
    const char* bytes;  // what goes out for it (the LED's port)
    Rgb lamp;
  };
  const Step steps[] = {
      {0x00, "91 00 00", unlit},  // the first report: pin 2 low
      {0x04, "91 20 00", lit},    // pressed
      {0x0C, "", lit},            // pin 3 (not an input) changes nothing
      {0x08, "91 00 00", unlit},  // released
      {0x04, "91 20 00", lit},
  };
  for (const Step& step : steps) {
    const size_t before = board_.receivedCount();
    ASSERT_TRUE(board_.sendDigitalPort(0, step.port0));
    const std::string expected = step.bytes;
    if (expected.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(hex(receivedAfter(board_, before, 3, expected.empty() ? 0 : kWireTimeoutMs)), expected)
        << "port value " << step.port0;
    Screenshot shot = waitForScreen(x_, [&](const Screenshot& s) { return near(s.at(170, 220), step.lamp); });
    EXPECT_TRUE(near(shot.at(170, 220), step.lamp))
        << "port value " << step.port0 << ": " << describe(shot.at(170, 220));
  }
  EXPECT_EQ(board_.pinLevel(13), 1);
  expectCleanEscape();
}

// Unplugged and plugged in again elsewhere under the same name, the board is set up afresh
// once it is ready again, and the LED follows the button as before.
TEST_F(BoardExample, DigitalInputSetsUpARepluggedBoardAgain) {
  TempDir dir{"board-examples"};
  ASSERT_FALSE(dir.path.empty());
  const std::string link = dir.path + "/board";
  auto first = std::make_unique<SimBoard>();
  SimBoard second;
  ASSERT_TRUE(first->ok() && second.ok());
  ASSERT_TRUE(bindTo(link, first->devicePath()));
  const std::string firstPath = first->devicePath();
  first->start();
  launch(DIGITAL_INPUT_PATH, PortBy::environment, link, *first);
  const std::string setUp = "F4 02 00 D0 01 F4 0D 01 D1 00";
  EXPECT_EQ(hex(setUpBytes(*first, 10)), setUp);
  ASSERT_TRUE(first->sendDigitalPort(0, 0x04));
  EXPECT_EQ(hex(receivedAfter(*first, 10, 3)), "91 20 00");

  // Keep the old device's number taken until the binding has moved, so that a
  // pseudo-terminal made meanwhile by another test cannot appear under the old name.
  const int heldNumber = open(firstPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(heldNumber, 0);
  const size_t cursor = process_->output().size();
  first.reset();
  ASSERT_NE(process_->waitForOutput("disconnected", 3000, cursor), std::string::npos)
      << process_->output();
  const Rgb unknown{190, 190, 190};
  Screenshot shot = waitForScreen(x_, [&](const Screenshot& s) { return near(s.at(170, 220), unknown); });
  EXPECT_TRUE(near(shot.at(170, 220), unknown)) << describe(shot.at(170, 220));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a failed attempt or two

  second.start();
  ASSERT_TRUE(bindTo(link, second.devicePath()));
  close(heldNumber);
  ASSERT_TRUE(second.waitForDeviceOpened(3000)) << "the example did not open the moved binding";
  const Bytes again = setUpBytes(second, 10);
  EXPECT_EQ(hex(Bytes(again.begin(), again.begin() + long(std::min<size_t>(10, again.size())))), setUp)
      << hex(again);
  // The new board's reports drive the LED. (The client keeps the input history of the
  // board before, so the LED may go high at once from pin 2's last value there.)
  ASSERT_TRUE(second.sendDigitalPort(0, 0x04));
  const auto ledIs = [&](int level) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWireTimeoutMs);
    while (second.pinLevel(13) != level && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return second.pinLevel(13) == level;
  };
  EXPECT_TRUE(ledIs(1)) << hex(second.receivedBytes());
  ASSERT_TRUE(second.sendDigitalPort(0, 0x00));
  EXPECT_TRUE(ledIs(0)) << hex(second.receivedBytes());

  x_.typeKey(XK_Escape);
  int status = -1;
  ASSERT_TRUE(process_->waitForExit(kExitTimeoutMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << process_->errorOutput();
}

// An argument the examples do not know: the usage on standard error, status 2, no window;
// --help: the usage on standard output, status 0.
TEST(BoardExampleCommandLine, TheUsageOnRequestAndForUnknownArguments) {
  for (const char* executable : {ANALOG_GRAPH_PATH, PWM_FADER_PATH, DIGITAL_INPUT_PATH}) {
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"--bogus"}, {"--port"}, {"--port="}, {"/dev/ttyACM0"}}) {
      ToolProcess::Options options{executable, EXAMPLES_DATA_DIR, std::nullopt, arguments};
      ToolProcess process(options);
      ASSERT_TRUE(process.started());
      int status = -1;
      ASSERT_TRUE(process.waitForExit(kExitTimeoutMs, &status)) << executable;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2)
          << executable << " " << arguments[0] << ": status " << status;
      EXPECT_NE(process.errorOutput().find("usage: "), std::string::npos) << process.errorOutput();
    }
    // Asked for, the usage goes to standard output and the status is 0.
    ToolProcess::Options options{executable, EXAMPLES_DATA_DIR, std::nullopt, {"--help"}};
    ToolProcess process(options);
    ASSERT_TRUE(process.started());
    int status = -1;
    ASSERT_TRUE(process.waitForExit(kExitTimeoutMs, &status)) << executable;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << executable << ": status " << status;
    EXPECT_NE(process.output().find("usage: "), std::string::npos) << process.output();
  }
}

}  // namespace
