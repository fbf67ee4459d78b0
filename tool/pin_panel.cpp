// The pin panel's behaviour: set-up, the one-time pin configuration, drawing and clicks.
#include "tool/pin_panel.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "board/pin_map.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "support/clock.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/text.h"

namespace {

void setDrawColor(const panel::Rgb& c) { ofSetDrawColor(c.r, c.g, c.b); }

}  // namespace

// Pacing, background, assets and the board connection. A picture or font that does not
// load is named once, with the path tried; otherwise a failure shows as a missing
// picture, missing text or a board that never becomes ready.
void testApp::prepare() {
  ofUseVerticalSync(true);
  ofSetTargetFrameRate(panel::kFrameRate);
  ofSetBackgroundColor(panel::kBackground.r, panel::kBackground.g, panel::kBackground.b);
  if (!boardPicture.load(panel::kPictureFile))
    ofLogMessage(LOG_LEVEL_WARNING, "pinpanel: could not load the board picture %s",
                 ofPrintablePath(ofDataPath(panel::kPictureFile, true)).c_str());
  labelFont.loadFont(panel::kFontFile, panel::kFontSize);
  if (!labelFont.isLoaded())
    ofLogMessage(LOG_LEVEL_WARNING, "pinpanel: could not load the font %s",
                 ofPrintablePath(ofDataPath(panel::kFontFile, true)).c_str());
  board.connect(panel::kSerialDevice, panel::kBaudRate);

  pinsConfigured = false;
  lastClickX = 0;
  lastClickY = 0;
  for (int32_t& level : pinLevels) level = 0;
}

// Once the board is ready, puts the panel's pins into output mode and gives them the levels
// the squares show; again each time an unplugged board is back and ready, when every
// port's level is sent: the board may have kept the levels it had before. What the board
// sends is never read.
void testApp::update() {
  const bool ready = board.isReady();
  if (board.connectionLost()) {
    retryConnection();
    return;
  }
  if (!ready || pinsConfigured) return;
  configurePins();
  pinsConfigured = true;
  sendEveryLevel = false;
}

void testApp::configurePins() {
  for (int pin = panel::kFirstPin; pin <= panel::kLastPin; ++pin) {
    board.sendPinMode(pin, panel::kOutputMode);
  }
  sendShownLevels();
}

// One digital message per port of the panel's pins: at the first configuration only for
// ports with a pin shown high (squares clicked before the pins were in output mode), after
// a reconnect for every port, so that pins shown low are low on a board that kept its state.
void testApp::sendShownLevels() {
  int patterns[pin_map::kPortCount] = {};
  bool panelPort[pin_map::kPortCount] = {};
  for (int pin = panel::kFirstPin; pin <= panel::kLastPin; ++pin) {
    const int port = pin_map::portOfPin(pin);
    panelPort[port] = true;
    if (pinLevels[pin] != 0) patterns[port] |= 1 << (pin - pin_map::kPorts[port].bitBase);
  }
  for (int port = 0; port < pin_map::kPortCount; ++port) {
    if (patterns[port] != 0 || (sendEveryLevel && panelPort[port]))
      board.sendDigitalPort(port, patterns[port]);
  }
}

// Opens the unplugged board's device again, at most once per interval; once it is open the
// pins are configured again when the board is ready.
void testApp::retryConnection() {
  const float now = ofElapsedSeconds();
  if (reconnecting && now - lastReconnectSeconds < panel::kReconnectIntervalSeconds) return;
  reconnecting = true;
  lastReconnectSeconds = now;
  if (board.reconnect()) {
    reconnecting = false;
    pinsConfigured = false;
    sendEveryLevel = true;
  }
}

// Picture, status texts, then the squares; leaves the draw color white for the next frame.
void testApp::render() {
  boardPicture.drawAt(0, 0);

  if (!board.isReady()) {
    labelFont.drawText(panel::kNotReadyText, panel::kNotReadyX, panel::kNotReadyY);
  }

  if (lastClickX != 0 || lastClickY != 0) {
    setDrawColor(panel::kClickText);
    std::string text = "x: " + ofFormatInt(lastClickX) + " y: " + ofFormatInt(lastClickY);
    labelFont.drawText(text, panel::kClickTextX, panel::kClickTextY);
    setDrawColor(panel::kUntinted);
  }

  for (int pin = panel::kFirstPin; pin <= panel::kLastPin; ++pin) {
    setDrawColor(pinLevels[pin] != 0 ? panel::kPinHigh : panel::kPinLow);
    ofDrawRect(float(panel::squareX(pin)), float(panel::kSquareTop), float(panel::kSquareSize),
               float(panel::kSquareSize));
  }
  setDrawColor(panel::kUntinted);
}

// Reports the click, remembers it and toggles the pin whose square it hits, if any. Where
// two hit zones overlap the lower pin number wins. Any button counts.
void testApp::pointerPressed(int x, int y, int /*button*/) {
  std::printf("[click] x: %d y: %d\n", x, y);
  lastClickX = x;
  lastClickY = y;

  if (y <= panel::kHitTop || y >= panel::kHitBottom) return;
  std::printf("[i] Y ok!\n");
  if (x <= panel::kHitLeft || x >= panel::kHitRight) return;

  for (int pin = panel::kFirstPin; pin <= panel::kLastPin; ++pin) {
    float centre = float(panel::squareX(pin)) + panel::kSquareSize / 2.0f;
    if (std::fabs(centre - float(x)) < panel::kHitTolerance) {
      std::printf("[i] X ok! pin: %d\n", pin);
      int level = pinLevels[pin] != 0 ? 0 : 1;
      board.sendDigital(pin, level, false);
      pinLevels[pin] = level;
      return;
    }
  }
}
