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

// Pin numbers travel in 7 bits; an extended analog value takes a third byte from 2^14.
constexpr int kMaxWirePin = 0x7F;
constexpr int kTwoByteValueLimit = 1 << 14;
constexpr int kPinsPerBoardPort = 8;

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
  // A history held by reference brings itself up to date when read.
  for (int pin = 0; pin < kMaxPinCount; ++pin)
    digitalHistories[pin].setRefresh(&ofArduino::refreshDigitalHistory, this, pin / kPinsPerBoardPort);
  resetBoardRecord();
}

// What the client has told the board, as before the first command: the fixed numbering,
// every table of pin and port state at its starting value.
void ofArduino::resetBoardRecord() {
  capabilityTable.clear();
  analogChannels.clear();
  resetPinRecord();
  for (int p = 0; p < kPinCount; ++p)
    pinModes[p] = p < kFirstOutputPin || p >= kFirstAnalogInputPin ? ARD_ANALOG : ARD_OUTPUT;
  refreshAllInputPins();
  samplingIntervalMs = -1;
}

// Every pin's record as unknown (mode -1), ports and reporting off.
void ofArduino::resetPinRecord() {
  refreshInputLayout();
  for (int p = 0; p < kMaxPinCount; ++p) {
    pinModes[p] = -1;
    pinValues[p] = -1;
    pinReporting[p] = ARD_OFF;
    servoValues[p] = -1;
    reportedStates[p] = -1;
  }
  for (int port = 0; port < kMaxPortCount; ++port) {
    portStates[port] = 0;
    portReporting[port] = ARD_OFF;
    portOwed[port] = false;
  }
  for (int& s : analogReporting) s = ARD_OFF;
  refreshAllInputPins();
}

bool ofArduino::validPin(int pin) const { return pin >= 0 && pin < pinCount(); }

bool ofArduino::validAnalogPin(int n) const { return n >= 0 && n < analogPinCount(); }

bool ofArduino::validPort(int port) const { return port >= 0 && port < portCount(); }

int ofArduino::firstPinOfPort(int port) const {
  return capabilitiesReported() ? port * kPinsPerBoardPort : kPorts[port].firstPin;
}

int ofArduino::lastPinOfPort(int port) const {
  if (!capabilitiesReported()) return kPorts[port].lastPin;
  const int last = port * kPinsPerBoardPort + kPinsPerBoardPort - 1;
  return last < pinCount() ? last : pinCount() - 1;
}

void ofArduino::refreshInputLayout() {
  inputLayout.ports = portCount();
  inputLayout.analogPins = analogPinCount();
  for (int port = 0; port < inputLayout.ports; ++port) {
    const int first = firstPinOfPort(port);
    inputLayout.portPins[port] = {first, lastPinOfPort(port), first - portBitOfPin(first).bit};
  }
}

void ofArduino::storePinMode(int pin, int mode) {
  pinModes[pin] = mode;
  refreshInputPins(pin / kPinsPerBoardPort);
}

// In both numberings pin 8 * port + b is bit b of its port, so the mask follows the pins
// the port carries and their modes.
void ofArduino::refreshInputPins(int port) {
  unsigned pins = 0;
  if (port < inputLayout.ports) {
    const pin_map::PortRange range = inputLayout.portPins[port];
    for (int pin = range.firstPin; pin <= range.lastPin; ++pin)
      pins |= (ofIsInputMode(pinModes[pin]) ? 1u : 0u) << (pin - range.bitBase);
  }
  digitalInputs[port].inputPins = static_cast<uint8_t>(pins);
  ++digitalInputChanges;
}

void ofArduino::refreshAllInputPins() {
  for (int port = 0; port < kMaxPortCount; ++port) refreshInputPins(port);
}

// Pins outside every port of the fixed numbering count as bit 0 of port 0.
ofArduino::PortBit ofArduino::portBitOfPin(int pin) const {
  if (capabilitiesReported()) return {pin / kPinsPerBoardPort, pin % kPinsPerBoardPort};
  const int port = portOfPin(pin);
  if (port < 0) return {0, 0};
  return {port, pin - kPorts[port].bitBase};
}

ofArduino::~ofArduino() { serialPort.closePort(); }

// --- Connection and readiness ---

// The device may hold another board than the last one connected: nothing of that one's
// description, pin record or half-read message carries over.
bool ofArduino::connect(const std::string& device, int baud) {
  connectSeconds = clockState.seconds();
  firmwareSeen = false;
  resetBoardRecord();
  bytesExpected = 0;
  sysExBuffer.clear();
  sysExOverflow = false;
  connectedDevice = device;
  connectedBaud = baud;
  if (listOnConnect) serialPort.printDeviceList();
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

void ofArduino::setDeviceListing(bool on) { listOnConnect = on; }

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
  if (n <= 1) return;
  // The pending messages go into the histories at the depth they arrived under.
  writeAllPendingLevels();
  digitalHistoryDepth = n;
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
  for (int port = 0; port < portCount(); ++port)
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
  recordPinMode(pin, mode);
}

// A pin's new mode: input modes report their port, others not. A board that described
// itself turns the analog report of a pin's channel on in ANALOG mode and off otherwise.
void ofArduino::recordPinMode(int pin, int mode) {
  storePinMode(pin, mode);
  setPinReporting(pin, ofIsInputMode(mode) ? ARD_ON : ARD_OFF);
  const int channel = analogChannelOfPin(pin);
  if (capabilitiesReported() && channel >= 0)
    analogReporting[channel] = mode == ARD_ANALOG ? ARD_ON : ARD_OFF;
}

void ofArduino::sendDigital(int pin, int value, bool force) {
  if (!validPin(pin)) return;
  if (pinModes[pin] != ARD_INPUT && pinModes[pin] != ARD_OUTPUT) return;
  if (value == pinValues[pin] && !force) return;
  const PortBit at = portBitOfPin(pin);
  const int port = at.port, bit = at.bit;
  pinValues[pin] = value;
  if (value == 1) portStates[port] |= 1 << bit;
  if (value == 0) portStates[port] &= ~(1 << bit);
  writeDigitalMessage(port);
}

void ofArduino::sendDigitalPort(int port, int pattern) {
  if (!validPort(port)) return;
  portStates[port] = pattern & kPortMask;
  for (int pin = firstPinOfPort(port); pin <= lastPinOfPort(port); ++pin)
    if (pinModes[pin] == ARD_INPUT || pinModes[pin] == ARD_OUTPUT)
      pinValues[pin] = (portStates[port] >> portBitOfPin(pin).bit) & 1;
  writeDigitalMessage(port);
}

// Pins 0-15 take an ANALOG_MESSAGE; higher pins an extended analog message, with a third
// value byte for values from 2^14.
void ofArduino::writeAnalogOut(int pin, int value) {
  const MessageScope message(*this);
  if (pin <= kMaxAnalogMessagePin) {
    writeRawByte(firmata::ANALOG_MESSAGE + pin);
    writeSevenBitPair(value);
    return;
  }
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::EXTENDED_ANALOG);
  writeRawByte(pin);
  writeSevenBitPair(value);
  if (value >= kTwoByteValueLimit) writeRawByte((value >> (2 * firmata::SEVEN_BIT_SHIFT)) & firmata::SEVEN_BIT_MASK);
  writeRawByte(firmata::END_SYSEX);
}

// In the fixed numbering pins 16-21 are analog inputs, not the board's pins of those
// numbers: only pins 0-15 have a PWM message there.
bool ofArduino::hasAnalogOut(int pin) const {
  return validPin(pin) && (capabilitiesReported() || pin <= kMaxAnalogMessagePin);
}

void ofArduino::sendPwmLevel(int pin, int value, bool force) {
  if (!hasAnalogOut(pin)) return;
  if (pinModes[pin] != ARD_PWM) return;
  if (value == pinValues[pin] && !force) return;
  writeAnalogOut(pin, value);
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
  storePinMode(pin, ARD_SERVO);
}

void ofArduino::detachServo(int pin) {
  if (!validPin(pin)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SERVO_DETACH);
  writeRawByte(pin);
  writeRawByte(firmata::END_SYSEX);
  storePinMode(pin, ARD_OUTPUT);
}

void ofArduino::setAnalogReporting(int analogPin, int state) {
  if (!validAnalogPin(analogPin)) return;
  const MessageScope message(*this);
  if (capabilitiesReported()) {
    // The board's own numbering: a channel's report shares nothing with the ports.
    const int pin = pinOfAnalogChannel(analogPin);
    if (pin >= 0 && state == ARD_ON) storePinMode(pin, ARD_ANALOG);
    writeRawByte(firmata::REPORT_ANALOG + analogPin);
    writeRawByte(state);
    analogReporting[analogPin] = state;
    return;
  }
  for (int pin = kPorts[2].firstPin; pin <= kPorts[2].lastPin; ++pin)
    if (pinReporting[pin] == ARD_ON) setPinReporting(pin, ARD_OFF);
  if (analogPin < kAnalogAsDigitalCount) storePinMode(analogPin + kAnalogPinOffset, ARD_ANALOG);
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
  if (!capabilitiesReported() && port == 2 && state == ARD_ON)
    for (int& s : analogReporting) s = ARD_OFF;
}

void ofArduino::setPinReporting(int pin, int state) {
  if (!validPin(pin)) return;
  pinReporting[pin] = state;
  const int port = capabilitiesReported() ? portBitOfPin(pin).port : portOfPin(pin);
  if (port < 0) return;
  if (state == ARD_ON) {
    setPortReporting(port, ARD_ON);
  } else if (state == ARD_OFF) {
    for (int p = firstPinOfPort(port); p <= lastPinOfPort(port); ++p)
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

// --- Board description and the standard commands of newer firmware ---

void ofArduino::sendSysExRequest(int command) {
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(command);
  writeRawByte(firmata::END_SYSEX);
}

void ofArduino::requestCapabilities() { sendSysExRequest(firmata::CAPABILITY_QUERY); }

void ofArduino::requestAnalogMapping() { sendSysExRequest(firmata::ANALOG_MAPPING_QUERY); }

void ofArduino::requestPinState(int pin) {
  if (pin < 0 || pin > kMaxWirePin) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::PIN_STATE_QUERY);
  writeRawByte(pin);
  writeRawByte(firmata::END_SYSEX);
}

void ofArduino::setSamplingInterval(int milliseconds) {
  if (milliseconds < kMinSamplingInterval || milliseconds > kMaxSamplingInterval) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SAMPLING_INTERVAL);
  writeSevenBitPair(milliseconds);
  writeRawByte(firmata::END_SYSEX);
  samplingIntervalMs = milliseconds;
}

void ofArduino::configureServo(int pin, int minPulse, int maxPulse) {
  if (!validPin(pin)) return;
  const MessageScope message(*this);
  writeRawByte(firmata::START_SYSEX);
  writeRawByte(firmata::SERVO_CONFIG);
  writeRawByte(pin);
  writeSevenBitPair(minPulse);
  writeSevenBitPair(maxPulse);
  writeRawByte(firmata::END_SYSEX);
  recordPinMode(pin, ARD_SERVO);
}

void ofArduino::sendServoAngle(int pin, int angle, bool force) {
  if (!hasAnalogOut(pin)) return;
  if (pinModes[pin] != ARD_SERVO) return;
  if (angle == servoValues[pin] && !force) return;
  writeAnalogOut(pin, angle);
  servoValues[pin] = angle;
}
