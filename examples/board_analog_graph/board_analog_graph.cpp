// Example: the history of a board's analog pin as a graph. Once the board is ready the
// program asks it to report analog pin 0, keeps the last values the board sent in the
// client's own history (setAnalogHistoryDepth) and draws them newest on the right, with
// the latest value as a number and as a voltage on a 5 V board.
//
//   board_analog_graph [--port DEVICE]
// Without --port it opens COM19 as the environment binds it (COM19=/dev/ttyACM0).
#include <cstdio>
#include <string>
#include <utility>

#include "board/arduino.h"
#include "graphics/bitmap_font.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/glut_window.h"
#include "support/clock.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFrameRate = 30;

constexpr const char* kDefaultPort = "COM19";  // bound in the environment: COM19=/dev/ttyACM0
constexpr int kBaudRate = 57600;
constexpr float kReconnectSeconds = 1.0f;  // how often an unplugged board is looked for

constexpr int kAnalogPin = 0;
constexpr int kMaxReading = 1023;    // 10-bit converter
constexpr float kReferenceVolts = 5.0f;

// The graph: one point per reading, two pixels apart, newest at the right edge.
constexpr float kGraphLeft = 60;
constexpr float kGraphTop = 70;
constexpr float kGraphWidth = 560;
constexpr float kGraphHeight = 360;
constexpr float kPointSpacing = 2;
constexpr int kGraphPoints = int(kGraphWidth / kPointSpacing) + 1;
constexpr int kGridStep = 256;

float graphY(int reading) {
  return kGraphTop + kGraphHeight - kGraphHeight * float(reading) / float(kMaxReading);
}

class AnalogGraphApp : public ofBaseApp {
 public:
  explicit AnalogGraphApp(std::string port) : port_(std::move(port)) {}

  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetBackgroundColor(24, 26, 32);
    ofSetTitle("analog pin " + std::to_string(kAnalogPin));
    board_.setAnalogHistoryDepth(kGraphPoints);
    board_.connect(port_, kBaudRate);
  }

  void update() override {
    // Not open (never, or the board went away): look for it again now and then.
    if (!board_.isConnected()) {
      reporting_ = false;
      if (ofElapsedSeconds() - lastAttempt_ >= kReconnectSeconds) {
        lastAttempt_ = ofElapsedSeconds();
        board_.reconnect();
      }
      return;
    }
    if (!board_.isReady()) return;
    if (!reporting_) {
      // The board sends the pin's value from now on, every sampling interval (19 ms).
      board_.setAnalogReporting(kAnalogPin, ARD_ON);
      reporting_ = true;
    }
    board_.update();  // reads what the board sent into the history
  }

  void render() override {
    drawGrid();
    drawReadings();
    ofSetDrawColor(230, 230, 230);
    ofPlotBitmapText(statusText(), kGraphLeft, 40);
  }

 private:
  void drawGrid() {
    ofSetDrawColor(60, 64, 74);
    for (int reading = 0; reading <= kMaxReading; reading += kGridStep) {
      ofPlotLine(kGraphLeft, graphY(reading), kGraphLeft + kGraphWidth, graphY(reading));
    }
    ofPlotLine(kGraphLeft, graphY(kMaxReading), kGraphLeft + kGraphWidth, graphY(kMaxReading));
    ofSetDrawColor(150, 150, 160);
    for (int reading : {0, 512, kMaxReading}) {
      ofPlotBitmapText(std::to_string(reading), 16, graphY(reading) + 4);
    }
  }

  // Newest first in the history, so the graph is drawn from the right edge leftwards.
  void drawReadings() {
    const ofHistory<int>& readings = board_.analogHistory(kAnalogPin);
    ofSetDrawColor(90, 200, 255);
    float x = kGraphLeft + kGraphWidth;
    for (size_t i = 1; i < readings.size(); ++i, x -= kPointSpacing) {
      ofPlotLine(x, graphY(readings[i - 1]), x - kPointSpacing, graphY(readings[i]));
    }
    if (!readings.empty()) ofDrawRect(kGraphLeft + kGraphWidth - 2, graphY(readings[0]) - 2, 5, 5);
  }

  std::string statusText() {
    if (!board_.isConnected()) return "no board on " + port_ + " (the console says why)";
    if (!board_.isReady()) return "waiting for the board on " + port_;
    const int reading = board_.analogValue(kAnalogPin);
    if (reading < 0) return "A" + std::to_string(kAnalogPin) + ": no reading yet";
    char text[64];
    std::snprintf(text, sizeof text, "A%d: %4d   %.2f V", kAnalogPin, reading,
                  kReferenceVolts * float(reading) / float(kMaxReading));
    return text;
  }

  std::string port_;
  ofArduino board_;
  bool reporting_ = false;
  float lastAttempt_ = 0;
};

// --port DEVICE or --port=DEVICE; otherwise the default port. --help or -h prints the
// usage and ends (status 0), anything else prints it on standard error (status 2).
constexpr int kRun = -1;
int readPort(int argc, char** argv, std::string& port) {
  port = kDefaultPort;
  const std::string option = "--port";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == option && i + 1 < argc) {
      port = argv[++i];
    } else if (arg.rfind(option + "=", 0) == 0 && arg.size() > option.size() + 1) {
      port = arg.substr(option.size() + 1);
    } else {
      const bool help = arg == "--help" || arg == "-h";
      std::fprintf(help ? stdout : stderr,
                   "usage: %s [--port DEVICE]   (default: COM19 as bound in the environment,"
                   " e.g. COM19=/dev/ttyACM0)\n",
                   argv[0]);
      return help ? 0 : 2;
    }
  }
  return kRun;
}

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  const int status = readPort(argc, argv, port);
  if (status != kRun) return status;
  ofAppGlutWindow window;
  ofSetupWindow(&window, kWindowWidth, kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new AnalogGraphApp(port));
  return 0;
}
