// Firmata client, sending side: construction, connection and readiness, and every
// outgoing command with the bookkeeping that goes with it.
#include "board/arduino.h"

#include "board/pin_map.h"

#include "support/clock.h"

namespace {

using pin_map::kPorts;
using pin_map::portOfPin;
static_assert(pin_map::kPortCount == ofArduino::kPortCount, "one range per port");

// Analog pin n is client pin n + kAnalogPinOffset (for n up to kAnalogAsDigitalCount - 1).
constexpr int kAnalogPinOffset = 16;
constexpr int kAnalogAsDigitalCount = 6;
// ANALOG_MESSAGE carries its pin in a nibble: pins 0-15 only.
constexpr int kMaxAnalogMessagePin = 15;
constexpr int kByteMask = 0xFF;
constexpr int kPortMask = 0xFF;  // a port carries 8 pins

// Entries 0-7 start in ANALOG mode, 8-15 in OUTPUT; 16-21 are the analog inputs.
constexpr int kFirstOutputPin = 8;
constexpr int kFirstAnalogInputPin = 16;

struct ArduinoClockState {
  float (*seconds)() = ofElapsedSeconds;
};
ArduinoClockState clockState;

bool validPin(int pin) { return pin >= 0 && pin < ofArduino::kPinCount; }
bool validAnalogPin(int n) { return n >= 0 && n < ofArduino::kAnalogPinCount; }
bool validPort(int port) { return port >= 0 && port < ofArduino::kPortCount; }

}  // namespace

class ofArduino::MessageScope {
 public:
  explicit MessageScope(ofArduino& client) : client_(client) { ++client_.messageDepth; }
  ~MessageScope() {
    if (--client_.messageDepth == 0) client_.endMessage();
  }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  ofArduino& client_;
};

void ofArduinoSetClock(float (*seconds)()) {
  clockState.seconds = seconds != nullptr ? seconds : ofElapsedSeconds;
}

ofArduino::ofArduino() {
  sysExBuffer.reserve(kSysExStartCapacity);
  resetBoardRecord();
}

// What the client has told the board, as before the first command: every table of pin
// and port state at its starting value.
void ofArduino::resetBoardRecord() {
  for (int p = 0; p < kPinCount; ++p) {
    pinModes[p] = p < kFirstOutputPin || p >= kFirstAnalogInputPin ? ARD_ANALOG : ARD_OUTPUT;
    pinValues[p] = -1;
    pinReporting[p] = ARD_OFF;
    servoValues[p] = -1;
  }
  for (int port = 0; port < kPortCount; ++port) {
    portStates[port] = 0;
    portReporting[port] = ARD_OFF;
    portOwed[port] = false;
  }
  for (int& s : analogReporting) s = ARD_OFF;
}

ofArduino::~ofArduino() { serialPort.closePort(); }

// --- Connection and readiness ---

bool ofArduino::connect(const std::string& device, int baud) {
  connectSeconds = clockState.seconds();
  firmwareSeen = false;
  connectedDevice = device;
  connectedBaud = baud;
  serialPort.printDeviceList();
  portConnected = serialPort.openPort(device, baud);
  return portConnected;
}

bool ofArduino::reconnect() {
  if (connectedDevice.empty()) return false;
  connectSeconds = clockState.seconds();
  firmwareSeen = false;
  resetBoardRecord();
  bytesExpected = 0;
  sysExBuffer.clear();
  sysExOverflow = false;
  portConnected = serialPort.reopenPort(connectedDevice, connectedBaud);
  return portConnected;
}

bool ofArduino::isConnected() const { return serialPort.isOpen(); }

bool ofArduino::connectionLost() const { return serialPort.deviceLost(); }

// Lets the port hand on what it holds and notice a device that went away; a lost device
// makes the client not ready until reconnect() opens it again.
void ofArduino::checkLink() {
  serialPort.service();
  if (serialPort.deviceLost()) portConnected = false;
  sendOwedLevels();
}

bool ofArduino::isReady() {
  checkLink();
  if (useStartupDelay && !(clockState.seconds() - connectSeconds > kStartupDelaySeconds))
    return false;
  return portConnected;
}

void ofArduino::setStartupDelay(bool on) { useStartupDelay = on; }

bool ofArduino::firmwareReported() const { return firmwareSeen; }

void ofArduino::closeConnection() { serialPort.closePort(); }

void ofArduino::setAnalogHistoryDepth(int n) {
  if (n > 1) analogHistoryDepth = n;
}

void ofArduino::setDigitalHistoryDepth(int n) {
  if (n > 1) digitalHistoryDepth = n;
}

void ofArduino::setStringHistoryDepth(int n) {
  if (n > 0) stringHistoryDepth = n;
}

void ofArduino::setSysExHistoryDepth(int n) {
  if (n > 0) sysExHistoryDepth = n;
}

// --- Writers ---

// Nothing is written while the device is unplugged: the loss was reported once, and what
// the board should have is sent again once it is back and configured. Inside a
// MessageScope the byte joins the message; otherwise it is a message of its own.
void ofArduino::writeRawByte(int b) {
  const unsigned char byte = static_cast<unsigned char>(b & kByteMask);
  if (messageDepth > 0) {
    messageOut.push_back(byte);
    return;
  }
  if (serialPort.deviceLost()) return;
  serialPort.sendOneByte(byte);
}

// Sends the framed message whole or not at all. A closed port still gets (and refuses)
// every byte, each with the port's error line; a port level that finds the queue full is
// owed instead of refused.
void ofArduino::endMessage() {
  const int port = messagePort;
  messagePort = -1;
  if (!messageOut.empty() && !serialPort.deviceLost()) {
    const int length = static_cast<int>(messageOut.size());
    if (!serialPort.isOpen()) {
      for (unsigned char b : messageOut) serialPort.sendOneByte(b);
    } else if (port >= 0 && !serialPort.canTakeWhole(length)) {
      portOwed[port] = true;
    } else {
      // A write that fails for another reason is reported by the port, not retried.
      serialPort.sendMessage(messageOut.data(), length);
      if (port >= 0) portOwed[port] = false;
    }
  }
  messageOut.clear();
}

// DIGITAL_MESSAGE with the port's recorded pattern: its latest level.
void ofArduino::writeDigitalMessage(int port) {
  const MessageScope message(*this);
  messagePort = port;
  writeRawByte(firmata::DIGITAL_MESSAGE + port);
  writeSevenBitPair(portStates[port]);
}

void ofArduino::sendOwedLevels() {
  for (int port = 0; port < kPortCount; ++port)
    if (portOwed[port] && serialPort.isOpen()) writeDigitalMessage(port);
}

void ofArduino::writeSevenBitPair(int v) {
  writeRawByte(v & firmata::SEVEN_BIT_MASK);
  writeRawByte((v >> firmata::SEVEN_BIT_SHIFT) & firmata::SEVEN_BIT_MASK);
}

// --- Commands ---

void ofArduino::sendPinMode(int pin, int mode) {
  if (!validPin(pin)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::SET_PIN_MODE);
  writeRawByte(pin);
  writeRawByte(mode);
  pinModes[pin] = mode;
  setPinReporting(pin, mode == ARD_INPUT ? ARD_ON : ARD_OFF);
}

void ofArduino::sendDigital(int pin, int value, bool force) {
  if (!validPin(pin)) return;
  if (pinModes[pin] != ARD_INPUT && pinModes[pin] != ARD_OUTPUT) return;
  if (value == pinValues[pin] && !force) return;
  int port = portOfPin(pin);
  int bit = port < 0 ? 0 : pin - kPorts[port].bitBase;
  if (port < 0) port = 0;  // pins outside every port count as bit 0 of port 0
  pinValues[pin] = value;
  if (value == 1) portStates[port] |= 1 << bit;
  if (value == 0) portStates[port] &= ~(1 << bit);
  writeDigitalMessage(port);
}

void ofArduino::sendDigitalPort(int port, int pattern) {
  if (!validPort(port)) return;
  portStates[port] = pattern & kPortMask;
  for (int pin = kPorts[port].firstPin; pin <= kPorts[port].lastPin; ++pin)
    if (pinModes[pin] == ARD_INPUT || pinModes[pin] == ARD_OUTPUT)
      pinValues[pin] = (portStates[port] >> (pin - kPorts[port].bitBase)) & 1;
  writeDigitalMessage(port);
}

void ofArduino::sendPwmLevel(int pin, int value, bool force) {
  if (pin < 0 || pin > kMaxAnalogMessagePin) return;
  if (pinModes[pin] != ARD_PWM) return;
  if (value == pinValues[pin] && !force) return;
  const MessageScope message(*this);
  writeRawByte(firmata::ANALOG_MESSAGE + pin);
  writeSevenBitPair(value);
  pinValues[pin] = value;
}

void ofArduino::sendServoPosition(int pin, int value, bool force) {
  if (!validPin(pin)) return;
  if (pinModes[pin] != ARD_SERVO) return;
  if (value == servoValues[pin] && !force) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SERVO_POSITION);
  writeRawByte(pin);
  writeSevenBitPair(value);
  writeRawByte(firmata::END_SYSEX);
  servoValues[pin] = value;
}

void ofArduino::attachServo(int pin, int minPulse, int maxPulse) {
  if (!validPin(pin)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SERVO_ATTACH);
  writeRawByte(pin);
  writeSevenBitPair(minPulse);
  writeSevenBitPair(maxPulse);
  writeRawByte(firmata::END_SYSEX);
  pinModes[pin] = ARD_SERVO;
}

void ofArduino::detachServo(int pin) {
  if (!validPin(pin)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SERVO_DETACH);
  writeRawByte(pin);
  writeRawByte(firmata::END_SYSEX);
  pinModes[pin] = ARD_OUTPUT;
}

void ofArduino::setAnalogReporting(int analogPin, int state) {
  if (!validAnalogPin(analogPin)) return;
  const MessageScope message(*this);
  for (int pin = kPorts[2].firstPin; pin <= kPorts[2].lastPin; ++pin)
    if (pinReporting[pin] == ARD_ON) setPinReporting(pin, ARD_OFF);
  if (analogPin < kAnalogAsDigitalCount) pinModes[analogPin + kAnalogPinOffset] = ARD_ANALOG;
  writeRawByte(firmata::REPORT_ANALOG + analogPin);
  writeRawByte(state);
  analogReporting[analogPin] = state;
}

void ofArduino::setPortReporting(int port, int state) {
  if (!validPort(port)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::REPORT_DIGITAL + port);
  writeRawByte(state);
  portReporting[port] = state;
  // The analog inputs and port 2 share their pins: digital reporting replaces analog.
  if (port == 2 && state == ARD_ON)
    for (int& s : analogReporting) s = ARD_OFF;
}

void ofArduino::setPinReporting(int pin, int state) {
  if (!validPin(pin)) return;
  pinReporting[pin] = state;
  const int port = portOfPin(pin);
  if (port < 0) return;
  if (state == ARD_ON) {
    setPortReporting(port, ARD_ON);
  } else if (state == ARD_OFF) {
    for (int p = kPorts[port].firstPin; p <= kPorts[port].lastPin; ++p)
      if (pinReporting[p] == ARD_ON) return;
    setPortReporting(port, ARD_OFF);
  }
}

void ofArduino::sendSysExMessage(unsigned char command, const std::vector<unsigned char>& data) {
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(command);
  for (unsigned char b : data) writeRawByte(b);
  writeRawByte(firmata::END_SYSEX);
}

void ofArduino::beginSysEx() { writeRawByte(firmata::START_SYSEX); }

void ofArduino::endSysEx() { writeRawByte(firmata::END_SYSEX); }

void ofArduino::sendText(const std::string& text) {
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::STRING_DATA);
  for (unsigned char c : text) writeSevenBitPair(c);
  writeRawByte(firmata::END_SYSEX);
}

void ofArduino::requestProtocolVersion() { writeRawByte(firmata::REPORT_VERSION); }

void ofArduino::requestFirmwareReport() {
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::REPORT_FIRMWARE);
  writeRawByte(firmata::END_SYSEX);
}

void ofArduino::sendBoardReset() { writeRawByte(firmata::SYSTEM_RESET); }
