// Example: a board's PWM pin driven from the mouse or the keys. A click or a drag along
// the slider sets the level of pin 9 (0-255); the arrow keys step it by 1 (left, right)
// or 16 (down, up), the wheel by 4 a notch, Home and End set 0 and 255. The lamp shows the
// level as brightness.
// Levels set before the board is ready are sent once it is; an unchanged level is never
// sent twice.
//
//   board_pwm_fader [--port DEVICE]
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
#include "runtime/keys.h"
#include "support/clock.h"
#include "support/math.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFrameRate = 30;

constexpr const char* kDefaultPort = "COM19";  // bound in the environment: COM19=/dev/ttyACM0
constexpr int kBaudRate = 57600;
constexpr float kReconnectSeconds = 1.0f;  // how often an unplugged board is looked for

constexpr int kPwmPin = 9;  // a PWM pin on Uno and Mega boards
constexpr int kMaxLevel = 255;
constexpr int kSmallStep = 1;
constexpr int kLargeStep = 16;
constexpr int kWheelStep = 4;

// The slider's track; a click anywhere in the window sets the level from its x.
constexpr float kTrackLeft = 60;
constexpr float kTrackWidth = 520;
constexpr float kTrackTop = 330;
constexpr float kTrackHeight = 40;
constexpr float kLampX = 320;
constexpr float kLampY = 170;
constexpr float kLampRadius = 90;
constexpr int kLampSegments = 96;  // a smooth edge at this size

class PwmFaderApp : public ofBaseApp {
 public:
  explicit PwmFaderApp(std::string port) : port_(std::move(port)) {}

  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetCircleSegments(kLampSegments);
    ofSetBackgroundColor(32, 30, 28);
    ofSetTitle("PWM pin " + std::to_string(kPwmPin));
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
      board_.sendPinMode(kPwmPin, ARD_PWM);
      configured_ = true;
    }
    board_.sendPwmLevel(kPwmPin, level_, false);  // sends only when the level changed
  }

  void render() override {
    const int shade = 40 + level_ * (255 - 40) / kMaxLevel;
    ofUseFill();
    ofSetDrawColor(shade, shade * 3 / 4, 0);
    ofPlotCircle(kLampX, kLampY, kLampRadius);

    ofSetDrawColor(70, 66, 60);
    ofDrawRect(kTrackLeft, kTrackTop, kTrackWidth, kTrackHeight);
    ofSetDrawColor(255, 190, 0);
    ofDrawRect(kTrackLeft, kTrackTop, kTrackWidth * float(level_) / kMaxLevel, kTrackHeight);

    ofSetDrawColor(230, 230, 230);
    char text[96];
    std::snprintf(text, sizeof text, "pin %d  level %3d / %d  (%3d %%)", kPwmPin, level_,
                  kMaxLevel, level_ * 100 / kMaxLevel);
    ofPlotBitmapText(text, kTrackLeft, kTrackTop + kTrackHeight + 30);
    ofPlotBitmapText("click or drag: level      wheel: +4 -4      Home, End: 0, 255\n"
                     "arrows: left -1, right +1, down -16, up +16",
                     kTrackLeft, kTrackTop + kTrackHeight + 60);
    ofPlotBitmapText(statusText(), kTrackLeft, 30);
  }

  void pointerPressed(int x, int, int) override { setLevelFromX(x); }
  void pointerDragged(int x, int, int) override { setLevelFromX(x); }

  void keyDown(int key) override {
    switch (key) {
      case KEY_LEFT: setLevel(level_ - kSmallStep); break;
      case KEY_RIGHT: setLevel(level_ + kSmallStep); break;
      case KEY_DOWN: setLevel(level_ - kLargeStep); break;
      case KEY_UP: setLevel(level_ + kLargeStep); break;
      case KEY_HOME: setLevel(0); break;
      case KEY_END: setLevel(kMaxLevel); break;
      default: break;
    }
  }

  // direction is WHEEL_UP (+1) or WHEEL_DOWN (-1); a sideways wheel counts the same way.
  void wheelTurned(int, int, int direction, int) override {
    setLevel(level_ + direction * kWheelStep);
  }

 private:
  void setLevel(int level) { level_ = int(ofClampValue(float(level), 0, kMaxLevel)); }
  void setLevelFromX(int x) {
    setLevel(int(ofMap(float(x), kTrackLeft, kTrackLeft + kTrackWidth, 0, kMaxLevel, true) + 0.5f));
  }

  std::string statusText() {
    if (!board_.isConnected()) return "no board on " + port_ + " (the console says why)";
    if (!board_.isReady()) return "waiting for the board on " + port_;
    return "board ready on " + port_;
  }

  std::string port_;
  ofArduino board_;
  bool configured_ = false;
  int level_ = 0;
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
  ofRunApplication(new PwmFaderApp(port));
  return 0;
}
