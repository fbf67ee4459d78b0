// The board tester (pinpanel --tester): a port chooser, then every pin of the board with
// its mode and its control or reading, drawn with Dear ImGui in the runtime's frame.
//
// Stages: choosing a port (the device listing, refreshed every second; the remembered port
// or a lone board is taken at once) -> waiting for the board to answer the version,
// firmware, capability and analog mapping questions (asked again every second; after 5 s
// without any Firmata answer the window says so, with the mend) -> identified (pin states
// asked, inputs and analog channels reporting) -> lost when the device goes away (opened
// again every second, then identified again). It draws at 60 frames a second while
// anything changes and at the idle rate otherwise.
#pragma once

#include <string>
#include <vector>

#include "board/arduino.h"
#include "board/platform/serial_devices.h"
#include "runtime/base_app.h"
#include "tool/gui_layer.h"
#include "tool/tester_console.h"
#include "tool/tester_layout.h"

namespace tester {

constexpr int kActiveFrameRate = 60;
// The idle rate: that of the pin panel, so a tester left alone costs what the panel does.
constexpr int kIdleFrameRate = 20;
// After the last change the tester keeps drawing at the active rate this long.
constexpr float kActiveHoldSeconds = 0.5f;
constexpr float kScanIntervalSeconds = 1.0f;
constexpr float kAskAgainSeconds = 1.0f;
constexpr float kNoFirmataSeconds = 5.0f;
constexpr float kReopenIntervalSeconds = 1.0f;
// Values of an analog pin kept for its graph.
constexpr int kAnalogGraphDepth = 120;
// SERVO_CONFIG's pulse range (microseconds), the usual hobby servo's, and the angle range.
constexpr int kServoMinPulse = 544;
constexpr int kServoMaxPulse = 2400;
constexpr int kServoMaxAngle = 180;
// The widgets' font: the panel's own, from the data folder.
constexpr const char* kFontFile = "franklinGothic.otf";
constexpr float kFontSize = 16.0f;
constexpr int kDefaultSamplingMs = 19;  // the firmware's own after a reset
constexpr int kMaxSamplingMs = 1000;    // the field's upper end; the protocol allows more

struct TesterOptions {
  std::string port;  // open this device without the chooser; empty: choose
  int baud = 57600;
};

}  // namespace tester

class testerApp : public ofBaseApp {
 public:
  explicit testerApp(tester::TesterOptions options);
  ~testerApp() override;

  void prepare() override;
  void update() override;
  void render() override;
  void beforeExit() override;
  void keyDown(int key) override;
  void keyUp(int key) override;
  void pointerMoved(int x, int y) override;
  void pointerDragged(int x, int y, int button) override;
  void pointerPressed(int x, int y, int button) override;
  void pointerReleased(int x, int y, int button) override;
  void wheelTurned(int x, int y, int direction, int wheel) override;

 private:
  enum class Stage { choosing, waiting, identified, lost };

  // Board events.
  void onProtocolVersion(const void* sender, const int& major);
  void onDigitalChanged(const void* sender, const int& pin);
  void onPinState(const void* sender, const int& pin);

  // Stages.
  void scanPorts(bool force);
  void choose(int index);
  void openPort(const std::string& device);
  void askBoard();
  void updateWaiting(float now);
  void identify();
  void updateIdentified(float now);
  void updateLost(float now);
  void backToChooser();
  void enter(Stage next);

  // Pins.
  void setMode(int pin, int mode);
  void toggleOutput(int pin);
  void sendPwm(int pin, int value);
  void sendAngle(int pin, int angle);
  void allOutputsLow();
  void setSampling(int milliseconds);
  void noteChange();
  void paceFrames(float now);

  // Drawing.
  void drawStatus();
  void drawToolbar();
  void drawChooser();
  void drawPins();
  void drawPin(int pin, const tester::Rect& cell, int windowHeight);
  void drawModeMenu(int pin, const tester::Rect& button, int windowHeight);
  void drawControl(int pin, const tester::Rect& area);

  tester::TesterOptions options;
  tester::GuiLayer gui;
  tester::TesterConsole console;
  ofArduino board;
  bool listening = false;

  Stage stage = Stage::choosing;
  float stageSeconds = 0.0f;  // when the stage was entered
  std::vector<serial_platform::PresentDevice> devices;
  std::string devicesSignature;  // the listing's paths, to tell a change
  int selected = 0;
  float lastScanSeconds = -1.0f;
  bool autoPick = true;  // a remembered or lone board may be taken without asking
  std::string device;    // as opened
  std::string failure;   // why the last open failed, shown in the chooser
  float lastAskSeconds = 0.0f;
  float lastReopenSeconds = 0.0f;
  bool protocolSeen = false;
  bool noFirmataShown = false;

  std::vector<int> printedModes;   // per pin, -2 before anything was printed
  std::vector<int> printedLevels;  // per pin, -1 before a level was printed
  std::vector<bool> stateAsked;    // pin state asked at identification, not yet answered
  int shownAnalog[ofArduino::kMaxAnalogChannels];
  int samplingMs = tester::kDefaultSamplingMs;
  int samplingField = tester::kDefaultSamplingMs;

  float lastChangeSeconds = 0.0f;
  int frameRate = 0;
  float lastFrameSeconds = 0.0f;
};
