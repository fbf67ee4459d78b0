// The pin panel: a picture of the board with one square per digital pin 2-13. A click on a
// square toggles that pin on the Firmata board; the squares show what was last commanded.
#pragma once

#include <cstdint>

#include "board/arduino.h"
#include "graphics/image.h"
#include "graphics/truetype_font.h"
#include "runtime/base_app.h"

// Fixed settings and layout of the panel.
namespace panel {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kFrameRate = 20;

constexpr const char* kPictureFile = "arduino.png";
constexpr const char* kFontFile = "franklinGothic.otf";
constexpr int kFontSize = 20;
constexpr const char* kSerialDevice = "\\\\.\\COM19";
constexpr int kBaudRate = 57600;
// While the board is unplugged its device is opened again this often.
constexpr float kReconnectIntervalSeconds = 1.0f;

// Digital pins with a square; the pin table is indexed by pin number.
constexpr int kFirstPin = 2;
constexpr int kLastPin = 13;
constexpr int kPinTableSize = 22;
constexpr int kOutputMode = 1;  // Firmata OUTPUT

// Squares sit on the two digital headers: 20 pixels apart, and the header of pins 8-13 a
// further 20 pixels to the left.
constexpr int kSquareSize = 15;
constexpr int kSquareTop = 90;
constexpr int kPinPitch = 20;
constexpr int kLowHeaderOrigin = 570;   // x of pin 0's square (pins 2-7)
constexpr int kHighHeaderOrigin = 550;  // x of pin 0 if the header of pins 8-13 went on
constexpr int kHighHeaderFirstPin = 8;

// Clicks count for a square inside these open bands and within the tolerance of its centre.
constexpr int kHitTop = 90;
constexpr int kHitBottom = 105;
constexpr int kHitLeft = 290;
constexpr int kHitRight = 560;
constexpr float kHitTolerance = 13.0f;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kBackground = {255, 255, 255};
constexpr Rgb kUntinted = {255, 255, 255};
constexpr Rgb kPinHigh = {200, 0, 0};
constexpr Rgb kPinLow = {0, 200, 0};
constexpr Rgb kClickText = {50, 100, 200};

constexpr const char* kNotReadyText = "arduino not ready\n";
constexpr float kNotReadyX = 545;
constexpr float kNotReadyY = 40;
constexpr float kClickTextX = 600;
constexpr float kClickTextY = 100;

// Left edge of pin p's square.
constexpr int squareX(int pin) {
  return (pin < kHighHeaderFirstPin ? kLowHeaderOrigin : kHighHeaderOrigin) - kPinPitch * pin;
}
static_assert(squareX(2) == 530 && squareX(7) == 430 && squareX(8) == 390 && squareX(13) == 290,
              "squares follow the pin headers of the board picture");

}  // namespace panel

class testApp : public ofBaseApp {
 public:
  void prepare() override;
  void update() override;
  void render() override;
  void pointerPressed(int x, int y, int button) override;

  // Destroyed in reverse order: the board (closing the serial port), the font, the picture.
  ofImage boardPicture;
  ofTrueTypeFont labelFont;
  ofArduino board;
  bool pinsConfigured = false;
  int32_t lastClickX = 0;
  int32_t lastClickY = 0;
  int32_t pinLevels[panel::kPinTableSize] = {};
  float lastReconnectSeconds = 0.0f;  // clock seconds of the last attempt to reopen
  bool reconnecting = false;          // attempts to reopen the unplugged board are under way
  bool sendEveryLevel = false;        // the next configuration follows a reconnect

 private:
  void configurePins();
  void sendShownLevels();
  void retryConnection();
};
