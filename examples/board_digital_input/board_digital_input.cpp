// Example: reacting to a digital input. Pin 2 is an input (a push button wired to 5 V,
// with a pull-down resistor to ground); the board reports its port whenever it changes.
// The LED on pin 13 follows the button, the window shows its state, counts the presses
// and lists the last changes with their times. The changes come from the client's
// digitalInputChanged event; the state from digitalValue, which also knows the first
// value the board reports (that one is no change, so the event does not fire for it).
//
//   board_digital_input [--port DEVICE]
// Without --port it opens COM19 as the environment binds it (COM19=/dev/ttyACM0).
#include <cstdio>
#include <deque>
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

constexpr int kButtonPin = 2;
constexpr int kLedPin = 13;  // the LED on the board
constexpr size_t kLoggedChanges = 10;

constexpr float kLampX = 170;
constexpr float kLampY = 220;
constexpr float kLampRadius = 110;
constexpr int kLampSegments = 96;  // a smooth edge at this size
constexpr float kTextX = 330;

class DigitalInputApp : public ofBaseApp {
 public:
  explicit DigitalInputApp(std::string port) : port_(std::move(port)) {}

  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetCircleSegments(kLampSegments);
    ofSetBackgroundColor(250, 250, 246);
    ofSetTitle("digital input on pin " + std::to_string(kButtonPin));
    board_.connect(port_, kBaudRate);
  }

  void update() override {
    // Not open (never, or the board went away): look for it again now and then.
    if (!board_.isConnected()) {
      configured_ = false;
      if (ofElapsedSeconds() - lastAttempt_ >= kReconnectSeconds) {
        lastAttempt_ = ofElapsedSeconds();
        board_.reconnect();
      }
      return;
    }
    if (!board_.isReady()) return;
    if (!configured_) {
      // INPUT also turns on the reports of the pin's port.
      board_.sendPinMode(kButtonPin, ARD_INPUT);
      board_.sendPinMode(kLedPin, ARD_OUTPUT);
      configured_ = true;
    }
    board_.update();  // fires inputChanged for every change received
    const int level = board_.digitalValue(kButtonPin);
    if (level >= 0) board_.sendDigital(kLedPin, level, false);  // sent only when it changed
  }

  void render() override {
    const int level = board_.isReady() ? board_.digitalValue(kButtonPin) : -1;
    ofUseFill();
    if (level == 1)
      ofSetDrawColor(40, 190, 90);
    else if (level == 0)
      ofSetDrawColor(40, 60, 50);
    else
      ofSetDrawColor(190, 190, 190);
    ofPlotCircle(kLampX, kLampY, kLampRadius);

    ofSetDrawColor(30, 30, 30);
    ofPlotBitmapText(statusText(), 20, 30);
    const char* state = level == 1 ? "HIGH" : level == 0 ? "LOW" : "unknown";
    ofPlotBitmapText("pin " + std::to_string(kButtonPin) + ": " + state, kTextX, 110);
    ofPlotBitmapText("presses: " + std::to_string(presses_), kTextX, 135);
    float y = 180;
    for (const std::string& line : changes_) {
      ofPlotBitmapText(line, kTextX, y);
      y += 18;
    }
  }

 private:
  // Called for every change of an input pin's value the board reports.
  void inputChanged(int pin) {
    if (pin != kButtonPin) return;
    const int level = board_.digitalValue(pin);
    if (level == 1) ++presses_;
    char line[64];
    std::snprintf(line, sizeof line, "%6.2f s  pin %d %s", ofElapsedSeconds(), pin,
                  level == 1 ? "pressed" : "released");
    changes_.push_front(line);
    if (changes_.size() > kLoggedChanges) changes_.pop_back();
  }

  std::string statusText() {
    if (!board_.isConnected()) return "no board on " + port_ + " (the console says why)";
    if (!board_.isReady()) return "waiting for the board on " + port_;
    return "board ready on " + port_;
  }

  std::string port_;
  ofArduino board_;
  bool configured_ = false;
  int presses_ = 0;
  std::deque<std::string> changes_;  // newest first
  float lastAttempt_ = 0;
  // Listens as long as the application lives; declared after the board, so it goes first.
  ofScopedListener listener_ =
      board_.digitalInputChanged.add([this](const int& pin) { inputChanged(pin); });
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
  ofRunApplication(new DigitalInputApp(port));
  return 0;
}
