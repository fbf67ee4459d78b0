// Firmata client, the board's description of itself: the capability, analog mapping and
// pin state responses, checked whole before use, and the layout getters they feed.
//
// Capability response: 6C, then per pin from 0 up its (mode resolution) pairs and 7F. It is
// refused when it describes no pin or more than kMaxPinCount, when a pin's list ends inside
// a pair, or when the message ends before the last pin's 7F. Modes the client has no name
// for are skipped. Analog mapping response: 6A, then one byte per pin, its channel 0-15 or
// 7F; refused when it names more pins than the client keeps, a channel above 15 or a
// channel twice. Pin state response: 6E pin mode state (1 to 4 bytes, low first); refused
// when shorter, longer, or about a pin the board has not described.
#include "board/arduino.h"

namespace {

constexpr size_t kMaxPinStateBytes = 4;  // 28 bits of state
constexpr size_t kPinStateHeaderSize = 3;  // command, pin, mode
constexpr int kPinsPerPort = 8;

}  // namespace

bool ofArduino::PinCapability::operator==(const PinCapability& o) const {
  if (modes != o.modes) return false;
  for (int m = 0; m < ARD_MODE_COUNT; ++m)
    if (resolutions[m] != o.resolutions[m]) return false;
  return true;
}

// --- Answers ---

void ofArduino::handleBoardAnswer(const std::vector<unsigned char>& message) {
  switch (message[0]) {
    case firmata::CAPABILITY_RESPONSE:
      handleCapabilities(message);
      break;
    case firmata::ANALOG_MAPPING_RESPONSE:
      handleAnalogMapping(message);
      break;
    case firmata::PIN_STATE_RESPONSE:
      handlePinState(message);
      break;
    default:
      break;
  }
}

// A new layout starts the pin record over in the board's numbering; the same layout again
// (the board asked twice) keeps it.
void ofArduino::handleCapabilities(const std::vector<unsigned char>& message) {
  std::vector<PinCapability> table;
  PinCapability pin;
  for (size_t i = 1; i < message.size();) {
    const int b = message[i];
    if (b == firmata::PIN_END) {
      if (table.size() == static_cast<size_t>(kMaxPinCount)) return;
      table.push_back(pin);
      pin = PinCapability();
      ++i;
      continue;
    }
    if (i + 1 >= message.size()) return;  // a mode without its resolution
    const int resolution = message[i + 1];
    if (resolution == firmata::PIN_END) return;
    if (b < ARD_MODE_COUNT) {
      pin.modes = static_cast<uint16_t>(pin.modes | (1u << b));
      pin.resolutions[b] = static_cast<uint8_t>(resolution);
    }
    i += 2;
  }
  // The last pin's list must have ended with its 7F.
  if (table.empty() || message.back() != firmata::PIN_END) return;
  if (table == capabilityTable) {
    capabilitiesArrived.notify(this, pinCountOf(table));
    return;
  }
  capabilityTable.swap(table);
  resetPinRecord();
  clearDigitalHistories();
  for (ofHistory<int>& h : analogHistories) h.clear();
  const int count = pinCount();
  capabilitiesArrived.notify(this, count);
}

void ofArduino::handleAnalogMapping(const std::vector<unsigned char>& message) {
  const size_t pins = message.size() - 1;
  if (pins > static_cast<size_t>(kMaxPinCount)) return;
  std::vector<int> channels(pins, -1);
  bool taken[kMaxAnalogChannels] = {};
  for (size_t p = 0; p < pins; ++p) {
    const int c = message[p + 1];
    if (c == firmata::NO_ANALOG_CHANNEL) continue;
    if (c >= kMaxAnalogChannels || taken[c]) return;
    taken[c] = true;
    channels[p] = c;
  }
  analogChannels.swap(channels);
  const int count = static_cast<int>(pins);
  analogMappingArrived.notify(this, count);
}

// The board's word on a pin becomes the record: its mode, and the level, PWM value or servo
// angle the state carries.
void ofArduino::handlePinState(const std::vector<unsigned char>& message) {
  if (message.size() < kPinStateHeaderSize + 1 || message.size() > kPinStateHeaderSize + kMaxPinStateBytes)
    return;
  const int pin = message[1];
  const int mode = message[2];
  if (!capabilitiesReported() || !validPin(pin)) return;
  int state = 0;
  for (size_t i = kPinStateHeaderSize; i < message.size(); ++i)
    state |= message[i] << (firmata::SEVEN_BIT_SHIFT * (i - kPinStateHeaderSize));
  reportedStates[pin] = state;
  if (mode != pinModes[pin]) {
    storePinMode(pin, mode);
    pinReporting[pin] = ofIsInputMode(mode) ? pinReporting[pin] : ARD_OFF;
  }
  const PortBit at = portBitOfPin(pin);
  // The port latch of an INPUT pin is its pull-up (a 1 in a port message turns it on), that
  // of an OUTPUT its level: both are the state the board reports.
  if (mode == ARD_OUTPUT || mode == ARD_INPUT) {
    if (state & 1)
      portStates[at.port] |= 1 << at.bit;
    else
      portStates[at.port] &= ~(1 << at.bit);
  }
  switch (mode) {
    case ARD_OUTPUT:
      pinValues[pin] = state & 1;
      break;
    case ARD_PWM:
      pinValues[pin] = state;
      break;
    case ARD_SERVO:
      servoValues[pin] = state;
      break;
    default:
      break;
  }
  const int reported = pin;
  pinStateArrived.notify(this, reported);
}

// --- Layout getters ---

int ofArduino::pinCountOf(const std::vector<PinCapability>& table) { return static_cast<int>(table.size()); }

bool ofArduino::capabilitiesReported() const { return !capabilityTable.empty(); }

int ofArduino::pinCount() const { return capabilitiesReported() ? pinCountOf(capabilityTable) : kPinCount; }

int ofArduino::portCount() const {
  if (!capabilitiesReported()) return kPortCount;
  return (pinCount() + kPinsPerPort - 1) / kPinsPerPort;
}

int ofArduino::analogPinCount() const { return capabilitiesReported() ? kMaxAnalogChannels : kAnalogPinCount; }

bool ofArduino::pinSupportsMode(int pin, int mode) const {
  if (!capabilitiesReported() || !validPin(pin) || mode < 0 || mode >= ARD_MODE_COUNT) return false;
  return (capabilityTable[pin].modes >> mode) & 1;
}

int ofArduino::pinResolution(int pin, int mode) const {
  return pinSupportsMode(pin, mode) ? capabilityTable[pin].resolutions[mode] : 0;
}

bool ofArduino::analogMappingReported() const { return !analogChannels.empty(); }

int ofArduino::analogChannelOfPin(int pin) const {
  if (pin < 0 || static_cast<size_t>(pin) >= analogChannels.size()) return -1;
  return analogChannels[pin];
}

int ofArduino::pinOfAnalogChannel(int channel) const {
  for (size_t p = 0; p < analogChannels.size(); ++p)
    if (analogChannels[p] == channel) return static_cast<int>(p);
  return -1;
}

int ofArduino::reportedPinState(int pin) const { return validPin(pin) ? reportedStates[pin] : -1; }

int ofArduino::samplingInterval() const { return samplingIntervalMs; }
