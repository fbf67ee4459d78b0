// Firmata client, receiving side: the input pump, the byte-at-a-time parser, the
// handling of complete messages (histories, versions, firmware, strings, events) and the
// getters of the board state.
//
// Malformed input is absorbed: stray data bytes are ignored while idle, a recognised
// command byte drops a partial message, other command bytes are ignored. Beyond that:
//  - a sysex message longer than kMaxSysExBytes is dropped whole when it ends;
//  - an empty sysex message and a firmware report without its two version bytes are
//    ignored; an odd byte left after the pairs of a string or name is not used;
//  - ANALOG_MESSAGE for pins 8-15 is read and ignored (there are 8 analog histories)
//    until the board has described itself; then every channel 0-15 has one.
#include "board/arduino.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kByteMask = 0xFF;
constexpr unsigned kPortValueMask = 0xFF;
constexpr int kBitsPerPort = 8;  // pin 8 * port + b is bit b of its port

// A firmware report: command, major, minor, then the name in 7-bit pairs.
constexpr size_t kFirmwareHeaderSize = 3;

const ofHistory<int> kEmptyIntHistory;

// Decodes 7-bit pairs (low, high) into 8-bit characters; a lone last byte is not used.
void decodePairs(const unsigned char* data, size_t length, std::string& out) {
  out.clear();
  for (size_t i = 0; i + 1 < length; i += 2)
    out.push_back(static_cast<char>((data[i] + (data[i + 1] << firmata::SEVEN_BIT_SHIFT)) & kByteMask));
}

// Puts a value at the front of a history; reports whether it differs from the newest
// value before it (false for the first value).
bool addToHistory(ofHistory<int>& history, int depth, int value) {
  return history.pushValue(value, static_cast<size_t>(depth));
}

// Notifies through the burst when one is open.
void notifyInput(ofEvent<const int>& event, std::optional<ofEvent<const int>::Burst>& burst, const void* sender,
                 int pin) {
  const int changed = pin;
  if (burst) {
    burst->notify(sender, changed);
  } else {
    event.notify(sender, changed);
  }
}

// DIGITAL_MESSAGE, ANALOG_MESSAGE (any channel) and REPORT_VERSION.
inline bool takesTwoDataBytes(unsigned char b) {
  const int command = b & firmata::COMMAND_MASK;
  return command == firmata::DIGITAL_MESSAGE || command == firmata::ANALOG_MESSAGE ||
         b == firmata::REPORT_VERSION;
}

}  // namespace

// Nested calls (a listener that runs update()) go on with the bursts already open.
class ofArduino::InputBursts {
 public:
  explicit InputBursts(ofArduino& client) : client_(client), outermost_(!client.digitalBurst) {
    if (!outermost_) return;
    client_.digitalBurst.emplace(client_.digitalInputChanged);
    client_.analogBurst.emplace(client_.analogInputChanged);
  }
  ~InputBursts() {
    if (!outermost_) return;
    client_.digitalBurst.reset();
    client_.analogBurst.reset();
  }
  InputBursts(const InputBursts&) = delete;
  InputBursts& operator=(const InputBursts&) = delete;

 private:
  ofArduino& client_;
  bool outermost_;
};

// --- Input pump ---

void ofArduino::update() {
  // One count per batch of queued bytes: the count ends the loop, since a read of a
  // 0 byte and a read of nothing look the same. A listener (or a derived sysex handler)
  // that ran update() itself has taken bytes the count still holds: count again then.
  // An unplugged device has nothing to read: nothing is asked of the closed port then.
  checkLink();
  if (serialPort.deviceLost()) return;
  unsigned pass = ++updatePasses;
  InputBursts bursts(*this);
  int waiting = serialPort.bytesWaiting();
  for (int parsed = 0; parsed < kMaxBytesPerUpdate && waiting > 0; ++parsed) {
    const int b = serialPort.receiveOneByte();
    if (b < 0) return;
    parseOne(static_cast<unsigned char>(b));
    --waiting;
    if ((waiting == 0 || pass != updatePasses) && parsed + 1 < kMaxBytesPerUpdate) {
      waiting = serialPort.bytesWaiting();
      pass = updatePasses;
    }
  }
}

// --- Parser ---

// The hot path is the data byte of a message being collected; the rest is out of line.
inline void ofArduino::parseOne(unsigned char b) {
  if (bytesExpected > 0 && b < firmata::COMMAND_BIT) {
    // Data bytes land from the top index down: the first of two at 1, the second at 0.
    messageBytes[--bytesExpected] = b;
    if (bytesExpected == 0) finishMessage();
  } else if (bytesExpected < 0) {
    // Inside sysex every byte but END_SYSEX is data, command bytes included.
    if (b != firmata::END_SYSEX && sysExBuffer.size() < kMaxSysExBytes) {
      sysExBuffer.push_back(b);
    } else {
      endOrDropSysEx(b);
    }
  } else {
    startCommand(b);
  }
}

void ofArduino::parseByte(unsigned char b) { parseOne(b); }

// The pins above `done` from what stands now, in a new pending entry. False when a listener
// changed the inputs (a mode, a history read, a message parsed): the rest takes a new pass.
inline bool ofArduino::applyPortPass(int port, unsigned v, unsigned& done) {
  DigitalInputs& in = digitalInputs[port];
  const unsigned inputs = in.inputPins & ~done & kPortValueMask;
  if (inputs == 0) return true;
  if (in.pending == DigitalInputs::kPendingCapacity) writePendingLevels(port);
  const int entry = in.pending++;
  in.pendingValues[entry] = static_cast<uint8_t>(v);
  const unsigned levels = in.levels, known = in.known;
  unsigned changed = inputs & known & (v ^ levels);
  if (changed != 0 && !digitalInputChanged.empty()) {
    const unsigned seen = digitalInputChanges;
    for (; changed != 0; changed &= changed - 1) {
      const int bit = __builtin_ctz(changed);
      done = (2u << bit) - 1;
      const unsigned pins = inputs & done;
      in.pendingPins[entry] = static_cast<uint8_t>(pins);
      in.levels = static_cast<uint8_t>((levels & ~pins) | (v & pins));
      in.known = static_cast<uint8_t>(known | pins);
      notifyInput(digitalInputChanged, digitalBurst, this, port * kBitsPerPort + bit);
      if (digitalInputChanges != seen) return false;
    }
  }
  in.pendingPins[entry] = static_cast<uint8_t>(inputs);
  in.levels = static_cast<uint8_t>((levels & ~inputs) | (v & inputs));
  in.known = static_cast<uint8_t>(known | inputs);
  return true;
}

// A message walks its port's input pins in ascending order: each changed pin's level (and
// those of the unchanged pins below it) is recorded, then its listeners run, so that a
// listener sees the pins above it still at their old levels. Without a change, or without
// listeners, the whole port is recorded at once. The block parser comes here directly,
// with no call per message.
[[gnu::always_inline]] inline void ofArduino::takeDigitalPort(int port, int value) {
  if (port < 0 || port >= inputLayout.ports) return;
  ++digitalInputChanges;  // an outer message whose listener ran this one looks again
  const unsigned v = static_cast<unsigned>(value) & kPortValueMask;
  unsigned done = 0;  // bits of the pins whose turn has come
  while (!applyPortPass(port, v, done)) {
  }
}

void ofArduino::applyDigitalPort(int port, int value) { takeDigitalPort(port, value); }

// The parser's rules, faster where a block allows: the body of a sysex message is copied up
// to its END_SYSEX in one go, and a two-byte message whose bytes are all in the block is
// taken whole. Either leaves the parser as the bytes one by one would.
void ofArduino::parseBytes(const unsigned char* bytes, size_t count) {
  InputBursts bursts(*this);
  size_t i = 0;
  while (i < count) {
    if (bytesExpected < 0) {
      const void* end = std::memchr(bytes + i, firmata::END_SYSEX, count - i);
      const size_t run = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - (bytes + i)) : count - i;
      const size_t room = kMaxSysExBytes - std::min(kMaxSysExBytes, sysExBuffer.size());
      sysExBuffer.insert(sysExBuffer.end(), bytes + i, bytes + i + std::min(run, room));
      if (run > room) sysExOverflow = true;
      i += run;
      if (end) endOrDropSysEx(bytes[i++]);
      continue;
    }
    const unsigned char b = bytes[i];
    if (i + 2 >= count || !takesTwoDataBytes(b) || ((bytes[i + 1] | bytes[i + 2]) & firmata::COMMAND_BIT) != 0) {
      parseOne(b);
      ++i;
      continue;
    }
    messageBytes[1] = bytes[i + 1];
    messageBytes[0] = bytes[i + 2];
    bytesExpected = 0;
    i += 3;
    if (b >= firmata::CHANNEL_COMMAND_LIMIT) {
      pendingCommand = b;  // REPORT_VERSION
      finishMessage();
      continue;
    }
    pendingCommand = b & firmata::COMMAND_MASK;
    pendingChannel = b & firmata::CHANNEL_MASK;
    const int value = (messageBytes[0] << firmata::SEVEN_BIT_SHIFT) | messageBytes[1];
    if (pendingCommand == firmata::DIGITAL_MESSAGE) {
      takeDigitalPort(pendingChannel, value);
    } else if (pendingChannel < inputLayout.analogPins) {
      addAnalogValue(pendingChannel, value);
    }
  }
}

void ofArduino::finishMessage() {
  const int value = (messageBytes[0] << firmata::SEVEN_BIT_SHIFT) | messageBytes[1];
  switch (pendingCommand) {
    case firmata::DIGITAL_MESSAGE:
      applyDigitalPort(pendingChannel, value);
      break;
    case firmata::ANALOG_MESSAGE:
      if (pendingChannel < inputLayout.analogPins) addAnalogValue(pendingChannel, value);
      break;
    case firmata::REPORT_VERSION:
      protocolVersionMajor = messageBytes[1];
      protocolVersionMinor = messageBytes[0];
      protocolVersionArrived.notify(this, protocolVersionMajor);
      break;
    default:
      break;
  }
}

// END_SYSEX, or a data byte past the cap.
void ofArduino::endOrDropSysEx(unsigned char b) {
  if (b == firmata::END_SYSEX) {
    bytesExpected = 0;
    finishSysEx();
  } else {
    sysExOverflow = true;
  }
}

void ofArduino::startCommand(unsigned char b) {
  int command = b;
  if (b < firmata::CHANNEL_COMMAND_LIMIT) {
    command = b & firmata::COMMAND_MASK;
    pendingChannel = b & firmata::CHANNEL_MASK;
  }
  switch (command) {
    case firmata::DIGITAL_MESSAGE:
    case firmata::ANALOG_MESSAGE:
    case firmata::REPORT_VERSION:
      bytesExpected = 2;
      pendingCommand = command;
      break;
    case firmata::START_SYSEX:
      sysExBuffer.clear();
      sysExOverflow = false;
      bytesExpected = -1;
      pendingCommand = firmata::START_SYSEX;
      break;
    default:
      // Not a message this client receives: a message being collected goes on.
      break;
  }
}

void ofArduino::finishSysEx() {
  const bool keep = !sysExOverflow && !sysExBuffer.empty();
  sysExOverflow = false;
  if (!keep) {
    sysExBuffer.clear();
    return;
  }
  // The handler takes the collected bytes without a copy; the default handler hands the
  // storage back (recycleSysEx), so steady traffic allocates nothing here.
  std::vector<unsigned char> message;
  message.swap(sysExBuffer);
  handleSysEx(std::move(message));
  if (sysExBuffer.capacity() == 0) sysExBuffer.reserve(kSysExStartCapacity);
}

void ofArduino::recycleSysEx(std::vector<unsigned char>& used) {
  // Not while a new sysex message is being collected (a listener may have run update()).
  if (bytesExpected < 0 || sysExBuffer.capacity() >= used.capacity()) return;
  used.clear();
  sysExBuffer.swap(used);
}

// Only the newest entries that stay in a history are written into it: a history at or
// past the depth keeps its length, a shorter one grows towards the depth.
void ofArduino::writePendingLevels(int port) const {
  DigitalInputs& in = digitalInputs[port];
  if (in.pending == 0) return;
  // Taken out of the record first: the histories' own reads below come back here.
  const int pending = in.pending;
  in.pending = 0;
  ++digitalInputChanges;
  const size_t depth = static_cast<size_t>(digitalHistoryDepth);
  unsigned pins = 0;
  for (int i = 0; i < pending; ++i) pins |= in.pendingPins[i];
  for (; pins != 0; pins &= pins - 1) {
    const int bit = __builtin_ctz(pins);
    ofHistory<int>& history = digitalHistories[port * kBitsPerPort + bit];
    const size_t before = history.size();
    const size_t after = before >= depth ? before : depth;  // the most it can hold then
    int levels[DigitalInputs::kPendingCapacity];
    size_t kept = 0;
    for (int i = pending - 1; i >= 0 && kept < after; --i)
      if (in.pendingPins[i] >> bit & 1) levels[kept++] = in.pendingValues[i] >> bit & 1;
    while (kept > 0) history.pushValue(levels[--kept], depth);
  }
}

void ofArduino::refreshDigitalHistory(const void* client, int port) {
  static_cast<const ofArduino*>(client)->writePendingLevels(port);
}

void ofArduino::writeAllPendingLevels() const {
  for (int port = 0; port < kMaxPortCount; ++port) writePendingLevels(port);
}

void ofArduino::clearDigitalHistories() {
  for (ofHistory<int>& h : digitalHistories) h.clear();
  for (DigitalInputs& in : digitalInputs) {
    in.levels = 0;
    in.known = 0;
    in.pending = 0;
  }
  ++digitalInputChanges;
}

void ofArduino::addAnalogValue(int analogPin, int value) {
  const bool changed = addToHistory(analogHistories[analogPin], analogHistoryDepth, value);
  if (changed & !analogInputChanged.empty()) notifyInput(analogInputChanged, analogBurst, this, analogPin);
}

void ofArduino::addString(const unsigned char* pairs, size_t length) {
  std::string& entry = stringHistoryList.pushFront();
  decodePairs(pairs, length, entry);
  stringHistoryList.trimOnce(static_cast<size_t>(stringHistoryDepth));
  // Listeners get their own copy: the entry's slot may be reused while they run.
  const std::string text = entry;
  textArrived.notify(this, text);
}

void ofArduino::handleSysEx(std::vector<unsigned char> message) {
  if (message.empty()) return;
  switch (message[0]) {
    case firmata::STRING_DATA:
      addString(message.data() + 1, message.size() - 1);
      recycleSysEx(message);
      break;
    case firmata::REPORT_FIRMWARE: {
      if (message.size() < kFirmwareHeaderSize) return;  // no version: not a report
      firmwareVersionMajor = message[1];
      firmwareVersionMinor = message[2];
      decodePairs(message.data() + kFirmwareHeaderSize, message.size() - kFirmwareHeaderSize,
                  firmwareNameText);
      const int major = firmwareVersionMajor;
      firmwareVersionArrived.notify(this, major);
      boardIdentified.notify(this, major);
      firmwareSeen = true;
      recycleSysEx(message);
      break;
    }
    case firmata::CAPABILITY_RESPONSE:
    case firmata::ANALOG_MAPPING_RESPONSE:
    case firmata::PIN_STATE_RESPONSE:
      handleBoardAnswer(message);
      // The answer is also a sysex message like any other.
      [[fallthrough]];
    default: {
      sysExHistoryList.pushFront().assign(message.begin(), message.end());
      sysExHistoryList.trimOnce(static_cast<size_t>(sysExHistoryDepth));
      sysExArrived.notify(this, message);
      recycleSysEx(message);
      break;
    }
  }
}

// --- Board state ---

int ofArduino::analogValue(int analogPin) const {
  if (!validAnalogPin(analogPin)) return -1;
  const ofHistory<int>& h = analogHistories[analogPin];
  return h.empty() ? -1 : h.front();
}

int ofArduino::digitalValue(int pin) const {
  if (!validPin(pin)) return -1;
  if (ofIsInputMode(pinModes[pin])) {
    const DigitalInputs& in = digitalInputs[pin / kBitsPerPort];
    const int bit = pin % kBitsPerPort;
    if (in.known >> bit & 1) return in.levels >> bit & 1;
  }
  if (pinModes[pin] == ARD_OUTPUT) return pinValues[pin];
  return -1;
}

int ofArduino::pwmValue(int pin) const {
  if (!validPin(pin)) return -1;
  return pinModes[pin] == ARD_PWM ? pinValues[pin] : -1;
}

int ofArduino::servoValue(int pin) const {
  if (!validPin(pin)) return -1;
  return pinModes[pin] == ARD_SERVO ? servoValues[pin] : -1;
}

std::vector<unsigned char> ofArduino::latestSysEx() const {
  return sysExHistoryList.empty() ? std::vector<unsigned char>() : sysExHistoryList.front();
}

std::string ofArduino::latestString() const {
  return stringHistoryList.empty() ? std::string() : stringHistoryList.front();
}

int ofArduino::recordedPinMode(int pin) const {
  return validPin(pin) ? pinModes[pin] : -1;
}

int ofArduino::analogReportingState(int analogPin) const {
  return validAnalogPin(analogPin) ? analogReporting[analogPin] : -1;
}

const ofHistory<int>& ofArduino::analogHistory(int analogPin) const {
  return validAnalogPin(analogPin) ? analogHistories[analogPin] : kEmptyIntHistory;
}

const ofHistory<int>& ofArduino::digitalHistory(int pin) const {
  return validPin(pin) ? digitalHistories[pin] : kEmptyIntHistory;
}

const ofHistory<std::vector<unsigned char>>& ofArduino::sysExHistory() const { return sysExHistoryList; }

const ofHistory<std::string>& ofArduino::stringHistory() const { return stringHistoryList; }

int ofArduino::protocolMajor() const { return protocolVersionMajor; }

int ofArduino::protocolMinor() const { return protocolVersionMinor; }

int ofArduino::firmwareMajor() const { return firmwareVersionMajor; }

int ofArduino::firmwareMinor() const { return firmwareVersionMinor; }

std::string ofArduino::firmwareName() const { return firmwareNameText; }
