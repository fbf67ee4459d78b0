// End-to-end runs of the board tester (pinpanel --tester): the built tool in its own process
// on the test's X server, clicked and typed at through XTest, with simulated boards
// answering as StandardFirmata on an Uno or a Mega over pseudo-terminals. The layout the
// tests click at comes from the tester's own layout header.
#include <X11/keysym.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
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
#include "tool/tester_layout.h"

namespace {

using testsupport::SimBoard;
using tooltest::bindTo;
using tooltest::TempDir;
using tooltest::Bytes;
using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace layout = tester::layout;

constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kExitTimeoutMs = 10000;
const Rgb kHigh{200, 40, 40};
const Rgb kLow{40, 150, 60};

std::string hex(const Bytes& bytes) {
  std::string out;
  char piece[4];
  for (uint8_t b : bytes) {
    std::snprintf(piece, sizeof piece, "%02X ", b);
    out += piece;
  }
  return out;
}


// Saves a capture as a PPM file when TESTER_SHOTS names a folder (for looking at a run).
void keepShot(const Screenshot& shot, const std::string& name) {
  const char* dir = std::getenv("TESTER_SHOTS");
  if (dir == nullptr || shot.empty()) return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << shot.width() << " " << shot.height() << "\n255\n";
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const Rgb c = shot.at(x, y);
      out.put(char(c.r)).put(char(c.g)).put(char(c.b));
    }
}

bool near(const Rgb& a, const Rgb& b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool waitForScreen(XClient& x, const std::function<bool(const Screenshot&)>& done, int timeoutMs) {
  const auto deadline = Clock::now() + milliseconds(timeoutMs);
  do {
    Screenshot shot = x.capture();
    if (!shot.empty() && shot.width() == tester::kWindowWidth && done(shot)) return true;
    std::this_thread::sleep_for(milliseconds(5));
  } while (Clock::now() < deadline);
  return false;
}

tester::Rect cellOf(int pin, int pins) {
  return tester::pinCell(tester::pinGrid(pins, tester::kWindowWidth, tester::kWindowHeight), pin);
}

class Tester : public ::testing::Test {
 protected:
  ToolProcess::Options options(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {}) {
    ToolProcess::Options o{PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::nullopt};
    o.arguments = {"--tester"};
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.environment = env;
    o.environment.push_back("XDG_CONFIG_HOME=" + config.path);
    if (*PINPANEL_TOOL_PRELOAD) o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
    return o;
  }

  void start(ToolProcess& tool, XClient& x) {
    ASSERT_TRUE(tool.started());
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(x.waitForWindow(tester::kWindowWidth, tester::kWindowHeight, kStartTimeoutMs)) << tool.errorOutput();
  }

  // Waits for the board line (at or after `from`); returns the output position after it.
  size_t identified(ToolProcess& tool, const std::string& line, size_t from = 0) {
    const size_t at = tool.waitForOutput(line + "\n", kStartTimeoutMs, from);
    EXPECT_NE(at, std::string::npos) << tool.output() << tool.errorOutput();
    return at == std::string::npos ? 0 : at + line.size();
  }

  void escape(ToolProcess& tool, XClient& x) {
    x.typeKey(XK_Escape);
    int status = -1;
    ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tester did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << tool.errorOutput();
  }

  // Opens a pin's mode menu and picks the mode at `index` of the pin's menu.
  void pickMode(XClient& x, int pin, int pins, int index, int items) {
    const tester::Rect button = tester::modeButton(cellOf(pin, pins));
    x.click(button.centreX(), button.centreY());
    std::this_thread::sleep_for(milliseconds(150));
    keepShot(x.capture(), "menu-" + std::to_string(pin));
    const tester::Rect menu = tester::modeMenu(button, items, tester::kWindowHeight);
    const tester::Rect item = tester::modeMenuItem(menu, index);
    x.click(item.centreX(), item.centreY());
  }

  TempDir config{"pinpanel-tester"};
};

// Menu positions of the modes an Uno's and a Mega's digital pins offer: INPUT,
// INPUT_PULLUP, OUTPUT, then ANALOG (analog pins), PWM (PWM pins), SERVO.
int menuIndex(int mode, bool analog, bool pwm) {
  switch (mode) {
    case 0: return 0;
    case 11: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return analog ? 4 : 3;
    default: return 3 + (analog ? 1 : 0) + (pwm ? 1 : 0);
  }
}
int menuItems(bool analog, bool pwm) { return 4 + (analog ? 1 : 0) + (pwm ? 1 : 0); }

TEST_F(Tester, IdentifiesAnUnoDrivesItsPinsAndReadsItsInputs) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.emulate(SimBoard::Model::uno);
  board.setAnalogInput(2, 700);
  board.start();
  ToolProcess tool(options({"--port", board.devicePath()}));
  XClient x;
  start(tool, x);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + board.devicePath());
  // The questions went out first: version, firmware, capabilities, analog mapping.
  const Bytes sent = board.receivedBytes();
  ASSERT_GE(sent.size(), 10u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 10),
            (Bytes{0xF9, 0xF0, 0x79, 0xF7, 0xF0, 0x6B, 0xF7, 0xF0, 0x69, 0xF7}));
  // Every pin with a mode reports its state; analog pins start reporting their channels.
  EXPECT_NE(tool.waitForOutput("mode 19 ANALOG\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  EXPECT_NE(tool.output().find("mode 2 OUTPUT\n", from), std::string::npos);
  EXPECT_EQ(tool.output().find("mode 1 ", from), std::string::npos);
  EXPECT_NE(tool.waitForOutput("A2 700\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  EXPECT_EQ(board.pinStateQueries(), 18);
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    const tester::Rect control = tester::controlArea(cellOf(2, 20));
    return near(s.at(control.x + 4, control.centreY()), kLow, 30);
  }, kAnswerTimeoutMs));
  keepShot(x.capture(), "uno-identified");

  // Pin 4 to INPUT: its mode and its port's report, then the state query.
  board.clearReceived();
  pickMode(x, 4, 20, menuIndex(0, false, false), menuItems(false, false));
  ASSERT_NE(tool.waitForOutput("mode 4 INPUT\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(9, kAnswerTimeoutMs));
  const Bytes modeBytes = board.receivedBytes();
  EXPECT_EQ(Bytes(modeBytes.begin(), modeBytes.begin() + 9),
            (Bytes{0xF4, 0x04, 0x00, 0xD0, 0x01, 0xF0, 0x6D, 0x04, 0xF7}))
      << hex(modeBytes);
  EXPECT_EQ(board.pinMode(4), 0);
  from = tool.waitForOutput("D4 0\n", kAnswerTimeoutMs, from);
  ASSERT_NE(from, std::string::npos) << tool.output();
  // An input change is printed and drawn.
  board.setInput(4, 1);
  EXPECT_NE(tool.waitForOutput("D4 1\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    const tester::Rect control = tester::controlArea(cellOf(4, 20));
    return near(s.at(control.x + 4, control.centreY()), kHigh, 30);
  }, kAnswerTimeoutMs));

  // Pin 13 is an output: a left click toggles it, a right click does not.
  board.clearReceived();
  const tester::Rect output = tester::controlArea(cellOf(13, 20));
  x.click(output.centreX(), output.centreY(), 3);
  std::this_thread::sleep_for(milliseconds(200));
  x.click(output.centreX(), output.centreY());
  ASSERT_NE(tool.waitForOutput("write 13 1\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(3, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x91, 0x20, 0x00})) << hex(board.receivedBytes());
  EXPECT_EQ(board.pinLevel(13), 1);
  EXPECT_TRUE(waitForScreen(x, [&](const Screenshot& s) {
    return near(s.at(output.x + 4, output.centreY()), kHigh, 30);
  }, kAnswerTimeoutMs));

  // All outputs low: one message per port with outputs.
  board.clearReceived();
  x.click(layout::kAllLowButton.centreX(), layout::kAllLowButton.centreY());
  ASSERT_NE(tool.waitForOutput("write 13 0\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(6, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x90, 0x00, 0x00, 0x91, 0x00, 0x00})) << hex(board.receivedBytes());
  EXPECT_EQ(board.pinLevel(13), 0);

  // The sampling interval, one step up from the firmware's 19 ms.
  board.clearReceived();
  const tester::Rect up = tester::samplingStepButton(true);
  x.click(up.centreX(), up.centreY());
  ASSERT_NE(tool.waitForOutput("sampling 20\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(5, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0xF0, 0x7A, 0x14, 0x00, 0xF7})) << hex(board.receivedBytes());
  EXPECT_EQ(board.samplingInterval(), 20);
  escape(tool, x);
}

// The listing order of the tester's chooser: pinpanel --list scans the same way.
std::vector<std::string> listedPaths(const std::vector<std::string>& env) {
  std::string command;
  for (const std::string& e : env) command += e + " ";
  command += std::string(PINPANEL_TOOL_PATH) + " --list 2>/dev/null";
  std::vector<std::string> paths;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return paths;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    const size_t tab = text.find('\t');
    if (tab == std::string::npos) continue;
    const size_t end = text.find('\t', tab + 1);
    paths.push_back(text.substr(tab + 1, end - tab - 1));
  }
  pclose(pipe);
  return paths;
}

int indexOf(const std::vector<std::string>& paths, const std::string& path) {
  for (size_t i = 0; i < paths.size(); ++i)
    if (paths[i] == path) return int(i);
  return -1;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// An Uno bound as COM5 and a Mega as COM6, and their rows in the chooser.
struct TwoBoards {
  TwoBoards() {
    uno.emulate(SimBoard::Model::uno);
    mega.emulate(SimBoard::Model::mega);
    uno.start();
    mega.start();
    env = {"COM5=" + uno.devicePath(), "COM6=" + mega.devicePath()};
    paths = listedPaths(env);
    unoRow = indexOf(paths, uno.devicePath());
    megaRow = indexOf(paths, mega.devicePath());
  }
  bool ok() const { return uno.ok() && mega.ok() && unoRow >= 0 && megaRow >= 0; }
  SimBoard uno, mega;
  std::vector<std::string> env, paths;
  int unoRow = -1, megaRow = -1;
};

TEST_F(Tester, ChoosesThePortWithKeysOrMouseAndRemembersIt) {
  TwoBoards boards;
  ASSERT_TRUE(boards.ok());
  SimBoard &uno = boards.uno, &mega = boards.mega;
  const std::vector<std::string>& env = boards.env;
  const std::vector<std::string>& paths = boards.paths;
  const int unoRow = boards.unoRow, megaRow = boards.megaRow;
  const std::string remembered = config.path + "/pinpanel/last-port";
  {
    // Keys: down to the Mega's row, Enter.
    ToolProcess tool(options({}, env));
    XClient x;
    start(tool, x);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(uno.receivedCount() + mega.receivedCount(), 0u) << "two boards: nothing is opened by itself";
    for (int i = 0; i < megaRow; ++i) x.typeKey(XK_Down);
    x.typeKey(XK_Return);
    identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 70 on " + mega.devicePath());
    escape(tool, x);
    EXPECT_EQ(fileText(remembered), mega.devicePath());
  }
  {
    // The remembered port is tried first.
    ToolProcess tool(options({}, env));
    XClient x;
    start(tool, x);
    identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 70 on " + mega.devicePath());
    escape(tool, x);
  }
  unlink(remembered.c_str());
  {
    // The mouse: the Uno's row, then Connect.
    ToolProcess tool(options({}, env));
    XClient x;
    start(tool, x);
    std::this_thread::sleep_for(milliseconds(500));
    const tester::Rect row = tester::chooserRow(unoRow);
    x.click(row.centreX(), row.centreY());
    const tester::Rect connect = tester::connectButton(int(paths.size()));
    std::this_thread::sleep_for(milliseconds(100));
    keepShot(x.capture(), "chooser");
    x.click(connect.centreX(), connect.centreY());
    identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + uno.devicePath());
    escape(tool, x);
    EXPECT_EQ(fileText(remembered), uno.devicePath());
  }
}

// A board chosen after another is described afresh: an Uno after a Mega has 20 pins.
TEST_F(Tester, DescribesABoardChosenAfterAnotherAfresh) {
  TwoBoards boards;
  ASSERT_TRUE(boards.ok());
  ToolProcess tool(options({}, boards.env));
  XClient x;
  start(tool, x);
  // A click on the board's row, then Connect.
  auto connectTo = [&](int row) {
    std::this_thread::sleep_for(milliseconds(400));
    const tester::Rect line = tester::chooserRow(row);
    x.click(line.centreX(), line.centreY());
    std::this_thread::sleep_for(milliseconds(100));
    const tester::Rect connect = tester::connectButton(int(boards.paths.size()));
    x.click(connect.centreX(), connect.centreY());
  };
  connectTo(boards.megaRow);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 70 on " + boards.mega.devicePath());
  ASSERT_NE(tool.waitForOutput("mode 69 ANALOG\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  x.click(layout::kChooseButton.centreX(), layout::kChooseButton.centreY());
  connectTo(boards.unoRow);
  identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + boards.uno.devicePath(), from);
  EXPECT_GE(boards.uno.capabilityQueries(), 1);
  escape(tool, x);
}

// Nothing answering in Firmata: after 5 s the window and the console say so; a board that
// starts answering later is identified all the same.
TEST_F(Tester, SaysWhenNothingSpeaksFirmata) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess tool(options({"--port", board.devicePath(), "--baud", "115200"}));
  XClient x;
  start(tool, x);
  const auto opened = Clock::now();
  const size_t at = tool.waitForOutput("no-firmata " + board.devicePath() + " 115200\n", kStartTimeoutMs);
  ASSERT_NE(at, std::string::npos) << tool.output();
  EXPECT_GE(Clock::now() - opened, milliseconds(4500));
  EXPECT_GE(board.versionRequests(), 3) << "the questions are asked again";
  // The warning is drawn in its colour on the status line.
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return s.countNear(layout::kMargin, 4, 700, 24, Rgb{255, 191, 77}, 40) > 50;
  }, kAnswerTimeoutMs));
  keepShot(x.capture(), "no-firmata");
  board.emulate(SimBoard::Model::uno);
  identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + board.devicePath());
  escape(tool, x);
}

// A board whose analog mapping answer is malformed (two pins on channel 0) is never called
// identified, and after 5 s the status says that it does not describe its pins.
TEST_F(Tester, SaysWhenTheBoardsDescriptionIsMalformed) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.emulate(SimBoard::Model::uno);
  board.setAnalogMappingAnswer({0xF0, 0x6A, 0x7F, 0x7F, 0x00, 0x00, 0xF7});
  board.start();
  ToolProcess tool(options({"--port", board.devicePath()}));
  XClient x;
  start(tool, x);
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return s.countNear(layout::kMargin, 4, 700, 24, Rgb{255, 191, 77}, 40) > 50;
  }, 5000 + kAnswerTimeoutMs));
  EXPECT_EQ(tool.output().find("board "), std::string::npos) << tool.output();
  keepShot(x.capture(), "malformed-mapping");
  board.setAnalogMappingAnswer({});
  identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + board.devicePath());
  escape(tool, x);
}

// An output left high and then made an input reads its state back as 0 (no pull-up): the
// next write to its port carries a 0 for it, since StandardFirmata turns the pull-up of an
// INPUT pin on when a port message gives it a 1.
TEST_F(Tester, AnOutputMadeAnInputIsNotPulledUpByItsPort) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.emulate(SimBoard::Model::uno);
  board.start();
  ToolProcess tool(options({"--port", board.devicePath()}));
  XClient x;
  start(tool, x);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + board.devicePath());
  ASSERT_NE(tool.waitForOutput("mode 19 ANALOG\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  const tester::Rect pin13 = tester::controlArea(cellOf(13, 20));
  x.click(pin13.centreX(), pin13.centreY());
  ASSERT_NE(tool.waitForOutput("write 13 1\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  std::this_thread::sleep_for(milliseconds(200));
  const int asked = board.pinStateQueries();
  pickMode(x, 13, 20, menuIndex(0, false, false), menuItems(false, false));
  ASSERT_NE(tool.waitForOutput("mode 13 INPUT\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  const auto deadline = Clock::now() + milliseconds(kAnswerTimeoutMs);
  while (board.pinStateQueries() == asked && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  std::this_thread::sleep_for(milliseconds(200));
  board.clearReceived();
  const tester::Rect pin12 = tester::controlArea(cellOf(12, 20));
  x.click(pin12.centreX(), pin12.centreY());
  ASSERT_NE(tool.waitForOutput("write 12 1\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(3, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x91, 0x10, 0x00})) << hex(board.receivedBytes());
  escape(tool, x);
}

// A firmware name with a line break in it stays on the status line, escaped as on the
// console, rather than spilling a second line over the tool bar.
TEST_F(Tester, KeepsAHostileFirmwareNameOnTheStatusLine) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.emulate(SimBoard::Model::uno, "Two\nLines.ino");
  board.start();
  ToolProcess tool(options({"--port", board.devicePath()}));
  XClient x;
  start(tool, x);
  identified(tool, "board Two\\nLines 2.5 protocol 2.5 pins 20 on " + board.devicePath());
  const Rgb statusText{140, 230, 140};
  EXPECT_TRUE(waitForScreen(x, [&](const Screenshot& s) {
    return s.countNear(layout::kMargin, 4, 700, layout::kToolbarY - 6, statusText, 40) > 10;
  }, kAnswerTimeoutMs));
  const Screenshot shot = x.capture();
  keepShot(shot, "hostile-name");
  EXPECT_EQ(shot.countNear(0, layout::kToolbarY - 6, tester::kWindowWidth, layout::kGridTop, statusText, 40), 0);
  escape(tool, x);
}

// A Mega: all 70 pins in the window, the last one driven, PWM above pin 15 as extended
// analog, a servo by the standard commands, and an analog value with its graph.
TEST_F(Tester, ReachesEveryPinOfAMega) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.emulate(SimBoard::Model::mega);
  board.start();
  ToolProcess tool(options({"--port", board.devicePath()}));
  XClient x;
  start(tool, x);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 70 on " + board.devicePath());
  ASSERT_NE(tool.waitForOutput("mode 69 ANALOG\n", kAnswerTimeoutMs, from), std::string::npos);
  std::this_thread::sleep_for(milliseconds(300));
  const Screenshot shot = x.capture();
  keepShot(shot, "mega");
  const Rgb background{15, 15, 15};
  for (int pin = 0; pin < 70; ++pin) {
    const tester::Rect cell = cellOf(pin, 70);
    ASSERT_TRUE(cell.inside(tester::kWindowWidth, tester::kWindowHeight)) << pin;
    // Its label and its mode button are drawn.
    EXPECT_GT(shot.countAway(cell.x, cell.y, cell.x + layout::kLabelWidth, cell.y + cell.h, background, 60), 10) << pin;
    const tester::Rect button = tester::modeButton(cell);
    if (pin >= 2) {
      EXPECT_GT(shot.countAway(button.x, button.y, button.x + button.w, button.y + button.h, background, 20),
                button.w * button.h / 2)
          << pin;
    }
  }

  // The last pin to OUTPUT and high.
  board.clearReceived();
  pickMode(x, 69, 70, menuIndex(1, true, false), menuItems(true, false));
  ASSERT_NE(tool.waitForOutput("mode 69 OUTPUT\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(2 + 5 + 4, kAnswerTimeoutMs));
  EXPECT_EQ(Bytes(board.receivedBytes()), (Bytes{0xCF, 0x00, 0xF4, 69, 0x01, 0xD8, 0x00, 0xF0, 0x6D, 69, 0xF7}))
      << hex(board.receivedBytes());
  std::this_thread::sleep_for(milliseconds(200));
  board.clearReceived();
  const tester::Rect last = tester::controlArea(cellOf(69, 70));
  x.click(last.centreX(), last.centreY());
  ASSERT_NE(tool.waitForOutput("write 69 1\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(3, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0x98, 0x20, 0x00})) << hex(board.receivedBytes());

  // PWM on pin 44: full scale is 255, sent as extended analog.
  board.clearReceived();
  pickMode(x, 44, 70, menuIndex(3, false, true), menuItems(false, true));
  ASSERT_NE(tool.waitForOutput("mode 44 PWM\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  std::this_thread::sleep_for(milliseconds(200));
  const tester::Rect pwm = tester::controlArea(cellOf(44, 70));
  board.clearReceived();
  x.click(pwm.x + pwm.w - 2, pwm.centreY());
  ASSERT_NE(tool.waitForOutput("write 44 255\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(6, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0xF0, 0x6F, 44, 0x7F, 0x01, 0xF7})) << hex(board.receivedBytes());
  EXPECT_EQ(board.analogOut(44), 255);

  // A servo on pin 9: SERVO_CONFIG, then the angle as an analog message.
  board.clearReceived();
  pickMode(x, 9, 70, menuIndex(4, false, true), menuItems(false, true));
  ASSERT_NE(tool.waitForOutput("mode 9 SERVO\n", kAnswerTimeoutMs, from), std::string::npos) << tool.errorOutput();
  ASSERT_TRUE(board.waitForBytes(8, kAnswerTimeoutMs));
  const Bytes servo = board.receivedBytes();
  EXPECT_EQ(Bytes(servo.begin(), servo.begin() + 8), (Bytes{0xF0, 0x70, 0x09, 0x20, 0x04, 0x60, 0x12, 0xF7}))
      << hex(servo);
  EXPECT_EQ(board.servoMinPulse(9), 544);
  EXPECT_EQ(board.servoMaxPulse(9), 2400);
  std::this_thread::sleep_for(milliseconds(200));
  board.clearReceived();
  const tester::Rect angle = tester::controlArea(cellOf(9, 70));
  x.click(angle.x + angle.w - 2, angle.centreY());
  ASSERT_NE(tool.waitForOutput("write 9 180\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  ASSERT_TRUE(board.waitForBytes(3, kAnswerTimeoutMs));
  EXPECT_EQ(board.receivedBytes(), (Bytes{0xE9, 0x34, 0x01})) << hex(board.receivedBytes());
  EXPECT_EQ(board.analogOut(9), 180);

  // Analog channel 3 (pin 57) rises: its line, its value and the top of its graph.
  const tester::Rect analog = tester::controlArea(cellOf(57, 70));
  const tester::Rect graph{analog.x + 44, analog.y, analog.w - 46, analog.h};
  // The plot line is grey, brighter than the frame behind it.
  auto graphTop = [&](const Screenshot& s) {
    int n = 0;
    for (int y = graph.y + 1; y < graph.y + 7; ++y)
      for (int xx = graph.x; xx < graph.x + graph.w; ++xx) n += s.at(xx, y).r > 110 && s.at(xx, y).g > 110;
    return n;
  };
  EXPECT_EQ(graphTop(x.capture()), 0);
  board.setAnalogInput(3, 1000);
  ASSERT_NE(tool.waitForOutput("A3 1000\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  std::this_thread::sleep_for(milliseconds(300));
  keepShot(x.capture(), "mega-driven");
  EXPECT_TRUE(waitForScreen(x, [&](const Screenshot& s) { return graphTop(s) > 5; }, kAnswerTimeoutMs));
  escape(tool, x);
}


// Unplugged, the board is named lost; plugged in again (its link now at a new terminal) it
// is identified again.
TEST_F(Tester, FollowsTheBoardOutAndBackIn) {
  TempDir links{"pinpanel-tester"};
  const std::string link = links.path + "/ttyACM0";
  auto board = std::make_unique<SimBoard>();
  ASSERT_TRUE(board->ok());
  board->emulate(SimBoard::Model::uno);
  board->start();
  ASSERT_TRUE(bindTo(link, board->devicePath()));
  ToolProcess tool(options({"--port", link}));
  XClient x;
  start(tool, x);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + link);

  board.reset();  // unplugged: the terminal is gone
  from = tool.waitForOutput("lost " + link + "\n", kAnswerTimeoutMs, from);
  ASSERT_NE(from, std::string::npos) << tool.output();
  EXPECT_TRUE(waitForScreen(x, [](const Screenshot& s) {
    return s.countNear(layout::kMargin, 4, 700, 24, Rgb{255, 191, 77}, 40) > 50;
  }, kAnswerTimeoutMs));

  board = std::make_unique<SimBoard>();
  ASSERT_TRUE(board->ok());
  board->emulate(SimBoard::Model::uno);
  board->start();
  ASSERT_TRUE(bindTo(link, board->devicePath()));
  identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + link, from);
  EXPECT_GE(board->capabilityQueries(), 1);
  escape(tool, x);
}

// The sampling interval the field shows is the board's also after the board came back
// (a board that restarts on opening is at its own 19 ms again).
// An Uno plugged in at `link`; null when the terminal could not be made or bound.
std::unique_ptr<SimBoard> unoAt(const std::string& link) {
  auto board = std::make_unique<SimBoard>();
  if (!board->ok()) return nullptr;
  board->emulate(SimBoard::Model::uno);
  board->start();
  return bindTo(link, board->devicePath()) ? std::move(board) : nullptr;
}

TEST_F(Tester, KeepsTheSamplingIntervalAcrossAReplug) {
  TempDir links{"pinpanel-tester"};
  const std::string link = links.path + "/ttyACM0";
  std::unique_ptr<SimBoard> board = unoAt(link);
  ASSERT_TRUE(board);
  ToolProcess tool(options({"--port", link}));
  XClient x;
  start(tool, x);
  size_t from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + link);
  const tester::Rect up = tester::samplingStepButton(true);
  x.click(up.centreX(), up.centreY());
  ASSERT_NE(tool.waitForOutput("sampling 20\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();

  board.reset();
  from = tool.waitForOutput("lost " + link + "\n", kAnswerTimeoutMs, from);
  ASSERT_NE(from, std::string::npos) << tool.output();
  board = unoAt(link);
  ASSERT_TRUE(board);
  from = identified(tool, "board StandardFirmata 2.5 protocol 2.5 pins 20 on " + link, from);
  EXPECT_NE(tool.waitForOutput("sampling 20\n", kAnswerTimeoutMs, from), std::string::npos) << tool.output();
  const auto deadline = Clock::now() + milliseconds(kAnswerTimeoutMs);
  while (board->samplingInterval() != 20 && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
  EXPECT_EQ(board->samplingInterval(), 20);
  escape(tool, x);
}

}  // namespace
