// Simulated Firmata board on the master side of a pseudo-terminal.
#include "tests/common/sim_board.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace testsupport {

namespace {

// Firmata bytes the simulator understands.
constexpr uint8_t kDigitalMessage = 0x90;
constexpr uint8_t kAnalogMessage = 0xE0;
constexpr uint8_t kReportAnalog = 0xC0;
constexpr uint8_t kReportDigital = 0xD0;
constexpr uint8_t kStartSysEx = 0xF0;
constexpr uint8_t kSetPinMode = 0xF4;
constexpr uint8_t kEndSysEx = 0xF7;
constexpr uint8_t kReportVersion = 0xF9;
constexpr uint8_t kSystemReset = 0xFF;
constexpr uint8_t kStringData = 0x71;
constexpr uint8_t kReportFirmware = 0x79;
constexpr uint8_t kAnalogMappingQuery = 0x69;
constexpr uint8_t kAnalogMappingResponse = 0x6A;
constexpr uint8_t kCapabilityQuery = 0x6B;
constexpr uint8_t kCapabilityResponse = 0x6C;
constexpr uint8_t kPinStateQuery = 0x6D;
constexpr uint8_t kPinStateResponse = 0x6E;
constexpr uint8_t kExtendedAnalog = 0x6F;
constexpr uint8_t kServoConfig = 0x70;
constexpr uint8_t kSamplingInterval = 0x7A;
// Serves two answers: it closes a pin's list of modes in the capability response and stands for
// "no analog channel" in the mapping response.
constexpr uint8_t kPinEnd = 0x7F;

// Port p holds pins 8p to 8p + 7.
constexpr int kPinsPerPort = 8;

// Pin modes and the resolutions StandardFirmata reports for them.
enum Mode { kInput = 0, kOutput = 1, kAnalog = 2, kPwm = 3, kServo = 4, kI2c = 6, kPullup = 11 };
constexpr int kDigitalResolution = 1, kAnalogResolution = 10, kPwmResolution = 8, kServoResolution = 14;
// Firmware version StandardFirmata 2.5 reports, and its protocol version.
constexpr int kFirmwareMajor = 2, kFirmwareMinor = 5;

// What a board's pins can do.
struct BoardProfile {
  int pins;
  int firstAnalogPin;  // analog channel c is pin firstAnalogPin + c
  std::vector<int> pwmPins;
  std::vector<int> i2cPins;
};
// Analog channels 0 to 5 are pins 14 to 19, so the I2C pins 18 and 19 are also channels 4 and 5.
const BoardProfile kUno = {20, 14, {3, 5, 6, 9, 10, 11}, {18, 19}};
const BoardProfile kMega = {70, 54, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 44, 45, 46}, {20, 21}};

// A null result means the plain model, which has no pins of its own and answers no queries;
// callers have to test for it.
const BoardProfile* profileOf(SimBoard::Model model) {
  switch (model) {
    case SimBoard::Model::uno:
      return &kUno;
    case SimBoard::Model::mega:
      return &kMega;
    default:
      return nullptr;
  }
}

bool contains(const std::vector<int>& pins, int pin) {
  for (int p : pins)
    if (p == pin) return true;
  return false;
}

constexpr int kPollIntervalMs = 1;
// How long a filled pseudo-terminal is left to settle before it is filled again.
constexpr int kFillSettleMs = 20;

// Without raw mode the terminal layer could echo bytes back or translate control characters, which
// would corrupt a binary protocol. With VMIN and VTIME at 0 a read returns at once with whatever
// is there.
void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// Data bytes must stay below 0x80, so a value travels as its low 7 bits followed by the next 7.
// For example, 600 becomes 0x58, 0x04; bits above the fourteenth are dropped.
void appendSevenBitPair(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0x7F));
  out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
}

}  // namespace

// Builds one run of mode and resolution pairs per pin, closed by 0x7F. Uno pin 14 gives 0 1, 11 1,
// 1 1, 2 10, 4 14, then 127; pins 0 and 1 give just the closing byte. The plain model yields an
// empty vector.
std::vector<uint8_t> SimBoard::capabilityResponse(Model model) {
  const BoardProfile* board = profileOf(model);
  if (board == nullptr) return {};
  std::vector<uint8_t> out = {kStartSysEx, kCapabilityResponse};
  auto mode = [&out](int m, int resolution) {
    out.push_back(uint8_t(m));
    out.push_back(uint8_t(resolution));
  };
  for (int pin = 0; pin < board->pins; ++pin) {
    if (pin >= 2) {  // 0 and 1 are the serial line to the host
      mode(kInput, kDigitalResolution);
      mode(kPullup, kDigitalResolution);
      mode(kOutput, kDigitalResolution);
      if (pin >= board->firstAnalogPin) mode(kAnalog, kAnalogResolution);
      if (contains(board->pwmPins, pin)) mode(kPwm, kPwmResolution);
      mode(kServo, kServoResolution);
      if (contains(board->i2cPins, pin)) mode(kI2c, kDigitalResolution);
    }
    out.push_back(kPinEnd);
  }
  out.push_back(kEndSysEx);
  return out;
}

// One byte per pin in pin order: on the Uno, pin 13 gives 0x7F, pin 14 gives 0 and pin 19 gives 5.
std::vector<uint8_t> SimBoard::analogMappingResponse(Model model) {
  const BoardProfile* board = profileOf(model);
  if (board == nullptr) return {};
  std::vector<uint8_t> out = {kStartSysEx, kAnalogMappingResponse};
  for (int pin = 0; pin < board->pins; ++pin)
    out.push_back(pin >= board->firstAnalogPin ? uint8_t(pin - board->firstAnalogPin) : kPinEnd);
  out.push_back(kEndSysEx);
  return out;
}

int SimBoard::modelPinCount(Model model) {
  const BoardProfile* board = profileOf(model);
  return board ? board->pins : 0;
}

// Starts the recorded values at -1, meaning the host has not set them yet. If openpty fails, the
// constructor returns before master_ and path_ are assigned, so callers check ok() first.
SimBoard::SimBoard() {
  for (int& v : analogOut_) v = -1;
  for (int& v : servoMin_) v = -1;
  for (int& v : servoMax_) v = -1;
  for (int& v : pinModes_) v = -1;
  for (int& v : pinLevels_) v = -1;
  for (int& v : pwm_) v = -1;
  for (int& v : portReporting_) v = -1;
  for (int& v : analogReporting_) v = -1;

  int master = -1, slave = -1;
  char name[PATH_MAX] = {0};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
  makeRaw(master);
  makeRaw(slave);
  // The simulator keeps only the master: the device side belongs to whoever opens it, and
  // the master sees a hang-up once that opener closes it again.
  close(slave);
  // pollLocked reads until nothing is left; on a blocking descriptor its last read would hang with
  // the mutex held.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  master_ = master;
  path_ = name;
}

// The reader thread uses master_, so it has to be joined before the descriptor is closed.
SimBoard::~SimBoard() {
  stop();
  if (master_ >= 0) close(master_);
}

bool SimBoard::ok() const { return master_ >= 0; }

const std::string& SimBoard::devicePath() const { return path_; }

int SimBoard::masterFd() const { return master_; }

// Turns the momentary hang-up state into the opened_ and closed_ flags. A hang-up before the first
// open does not count as a close, because the master reports one as long as nobody has opened the
// device. The caller holds mutex_ and has checked master_.
void SimBoard::pollHangup() {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return;
  const bool hungUp = (p.revents & POLLHUP) != 0;
  if (!hungUp) opened_ = true;
  if (hungUp && opened_) closed_ = true;
  if (!hungUp && closed_) closed_ = false;  // opened again
}

// Does one round of work with mutex_ held by the caller: updates the open state, drains the
// master, feeds each byte to interpret, then sends due analog samples. Replies are therefore
// written from inside this call. Returns the number of bytes read.
int SimBoard::pollLocked() {
  if (master_ < 0) return 0;
  pollHangup();
  int total = 0;
  uint8_t buffer[256];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;  // 0/EAGAIN: nothing more; EIO: no one has the device open
    // Bytes can still be read after their sender has closed. They prove an open that pollHangup
    // did not catch, and let its next call report the close.
    opened_ = true;
    // Bytes from one read share a time stamp, so neighbours in received_ may be equal in time.
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      received_.push_back({buffer[i], now});
      interpret(buffer[i]);
    }
    total += static_cast<int>(n);
  }
  // Runs even when no byte came in, since sampling goes on while the host is silent.
  sampleAnalog();
  if (total > 0) arrived_.notify_all();
  return total;
}

int SimBoard::poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pollLocked();
}

// Hands the polling to a background thread; a second call while it runs does nothing. The thread
// holds mutex_ except while it waits, which is when the getters and setters get their turn.
void SimBoard::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_ || master_ < 0) return;
  running_ = true;
  thread_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
      pollLocked();
      arrived_.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs));
    }
  });
}

void SimBoard::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    // Cleared under the lock, which is then released before the join: the thread needs mutex_ to
    // come back from its wait, so joining with it held would deadlock.
    running_ = false;
  }
  arrived_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::vector<SimBoard::ReceivedByte> SimBoard::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<uint8_t> SimBoard::receivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint8_t> out;
  out.reserve(received_.size());
  for (const ReceivedByte& r : received_) out.push_back(r.value);
  return out;
}

size_t SimBoard::receivedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size();
}

// Drops the recorded bytes only. Pin modes, counters and a half-received message stay as they are.
void SimBoard::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

// Waits until received_ holds n bytes in total since the last clearReceived, not n new ones. The
// count is tested before the deadline, so a timeout of 0 still gives one try.
bool SimBoard::waitForBytes(size_t n, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Without the background thread nobody else reads the master, so the waiting caller does it.
    if (!running_) pollLocked();
    if (received_.size() >= n) return true;
    if (Clock::now() >= deadline) return false;
    arrived_.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs));
  }
}

namespace {
// The predicate runs with the mutex held and must not lock it again. The wait is cut into short
// slices because an open or close of the device by itself notifies nobody.
template <class Pred>
bool waitUntil(std::mutex& m, std::condition_variable& cv, int timeoutMs, Pred pred) {
  const auto deadline = SimBoard::Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    if (pred()) return true;
    if (SimBoard::Clock::now() >= deadline) return false;
    cv.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs));
  }
}
}  // namespace

// Samples the line itself, so it works without start() and leaves pending bytes unread.
bool SimBoard::deviceOpened() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (master_ >= 0) pollHangup();
  return opened_;
}

bool SimBoard::deviceClosed() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (master_ >= 0) pollHangup();
  return closed_;
}

bool SimBoard::waitForDeviceClosed(int timeoutMs) {
  return waitUntil(mutex_, arrived_, timeoutMs, [this] {
    if (master_ >= 0) pollHangup();
    return closed_;
  });
}

bool SimBoard::waitForDeviceOpened(int timeoutMs) {
  return waitUntil(mutex_, arrived_, timeoutMs, [this] {
    if (master_ >= 0) pollHangup();
    return opened_;
  });
}

// Returns -1 both for a pin out of range and for one with no mode recorded.
int SimBoard::pinMode(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? pinModes_[pin] : -1;
}

int SimBoard::pinLevel(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? pinLevels_[pin] : -1;
}

// Covers values from the short analog message only; those sent as extended analog are found
// through analogOut.
int SimBoard::pwmValue(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kAnalogCount ? pwm_[pin] : -1;
}

int SimBoard::portReporting(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return port >= 0 && port < kPortCount ? portReporting_[port] : -1;
}

int SimBoard::analogReporting(int analogPin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return analogPin >= 0 && analogPin < kAnalogCount ? analogReporting_[analogPin] : -1;
}

int SimBoard::resetCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resets_;
}

int SimBoard::versionRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return versionRequests_;
}

int SimBoard::firmwareRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return firmwareRequests_;
}

// Receiving side: a small Firmata state machine for what a host sends to a board.
void SimBoard::interpret(uint8_t b) {
  // expected_ is the parser's state: -1 inside a SysEx message, 0 between messages, and a positive
  // number for the data bytes still due.
  if (expected_ < 0) {
    if (b == kEndSysEx) {
      expected_ = 0;
      interpretSysEx();
    } else {
      sysex_.push_back(b);
    }
    return;
  }
  if (b < 0x80) {
    if (expected_ == 0) return;  // stray data byte
    data_[dataCount_++] = b;
    if (--expected_ > 0) return;
    // The first byte holds the low 7 bits: 0x00, 0x01 gives 128. A one-byte message has no high
    // part.
    interpretCommand(data_[0] | (dataCount_ > 1 ? data_[1] << 7 : 0));
    return;
  }
  // Below 0xF0 the low four bits are a port or channel: 0x91 is a digital message for port 1. From
  // 0xF0 up the whole byte is the command.
  const int command = b < 0xF0 ? (b & 0xF0) : b;
  // A new command byte discards a message whose data was incomplete.
  dataCount_ = 0;
  expected_ = 0;
  command_ = command;
  if (b < 0xF0) channel_ = b & 0x0F;
  switch (command) {
    case kDigitalMessage:
    case kAnalogMessage:
    case kSetPinMode:
      expected_ = 2;
      break;
    case kReportDigital:
    case kReportAnalog:
      expected_ = 1;
      break;
    case kStartSysEx:
      sysex_.clear();
      expected_ = -1;
      break;
    case kReportVersion:
      ++versionRequests_;
      if (model_ != Model::plain) sendVersion(kFirmwareMajor, kFirmwareMinor);
      break;
    case kSystemReset:
      ++resets_;
      if (model_ != Model::plain) bootPins();
      break;
    default:
      break;
  }
}

// A complete message with its data bytes (value: first byte low, second high).
void SimBoard::interpretCommand(int value) {
  const bool emulated = model_ != Model::plain;
  switch (command_) {
    case kSetPinMode: {
      const int pin = data_[0], mode = data_[1];
      // The pin number comes off the wire and can be as high as 127, so it is checked before it is
      // used as an index.
      if (pin >= kPinCount) break;
      pinModes_[pin] = mode;
      // StandardFirmata reports an analog pin's channel exactly while it is in ANALOG mode.
      const BoardProfile* board = profileOf(model_);
      // canBeAnalog is true only when the model has a profile, so board is not null here. Uno pin
      // 15 switches channel 1.
      if (emulated && canBeAnalog(pin))
        analogReporting_[pin - board->firstAnalogPin] = mode == kAnalog ? 1 : 0;
      break;
    }
    case kDigitalMessage:
      // Overwrites the eight pins of the port. Port 1 with value 0x20 sets pin 13 to 1 and the
      // other pins from 8 to 15 to 0.
      for (int bit = 0; bit < kPinsPerPort; ++bit) pinLevels_[channel_ * kPinsPerPort + bit] = (value >> bit) & 1;
      break;
    case kAnalogMessage:
      pwm_[channel_] = value;
      analogOut_[channel_] = value;
      break;
    case kReportDigital:
      portReporting_[channel_] = data_[0];
      // An enable is answered with the port's state at once.
      if (emulated && data_[0] == 1) sendPort(channel_);
      break;
    case kReportAnalog:
      analogReporting_[channel_] = data_[0];
      if (emulated && data_[0] == 1) {
        sendAnalog(channel_, analogIn_[channel_]);
        ++analogReports_;
      }
      break;
    default:
      break;
  }
}

void SimBoard::interpretSysEx() {
  const bool emulated = model_ != Model::plain;
  const size_t n = sysex_.size();
  // An empty message gets -1, which matches no case and is ignored.
  const int command = n > 0 ? sysex_[0] : -1;
  // Reads two bytes from index i, so each case checks the message length before using it.
  auto pairAt = [this](size_t i) { return sysex_[i] | (sysex_[i + 1] << 7); };
  switch (command) {
    case kReportFirmware:
      ++firmwareRequests_;
      if (emulated) sendFirmware(kFirmwareMajor, kFirmwareMinor, firmwareName_);
      break;
    case kCapabilityQuery:
      ++capabilityQueries_;
      if (emulated) sendRaw(capabilityResponse(model_));
      break;
    case kAnalogMappingQuery:
      if (emulated) sendRaw(mappingAnswer_.empty() ? analogMappingResponse(model_) : mappingAnswer_);
      break;
    case kPinStateQuery:
      ++pinStateQueries_;
      // modelPinCount keeps the answer to pins the model really has.
      if (emulated && n >= 2 && sysex_[1] < modelPinCount(model_)) {
        const int pin = sysex_[1];
        const int mode = pinModes_[pin];
        int state = 0;
        // The state depends on the mode: the written level for an output, the last analog value
        // for PWM and servo, 1 for a pull-up, and 0 otherwise.
        if (mode == kOutput) state = pinLevels_[pin] > 0 ? 1 : 0;
        if (mode == kPwm || mode == kServo) state = analogOut_[pin] < 0 ? 0 : analogOut_[pin];
        if (mode == kPullup) state = 1;
        std::vector<uint8_t> out = {kStartSysEx, kPinStateResponse, uint8_t(pin), uint8_t(mode & 0x7F)};
        do {  // 7 bits a byte, at least one
          out.push_back(uint8_t(state & 0x7F));
          state >>= 7;
        } while (state != 0);
        out.push_back(kEndSysEx);
        sendRaw(out);
      }
      break;
    case kExtendedAnalog:
      // The shortest valid message is the command, the pin and two value bytes.
      if (n >= 4 && sysex_[1] < kPinCount) {
        int v = 0;
        for (size_t i = 2; i < n; ++i) v |= sysex_[i] << (7 * (i - 2));
        analogOut_[sysex_[1]] = v;
      }
      break;
    case kServoConfig:
      // Six bytes are the command, the pin and a 7-bit pair for each pulse limit. The message also
      // puts the pin into servo mode.
      if (n >= 6 && sysex_[1] < kPinCount) {
        pinModes_[sysex_[1]] = kServo;
        servoMin_[sysex_[1]] = pairAt(2);
        servoMax_[sysex_[1]] = pairAt(4);
      }
      break;
    case kSamplingInterval:
      if (n >= 3) samplingMs_ = pairAt(1) < 1 ? 1 : pairAt(1);
      break;
    default:
      break;
  }
  sysex_.clear();
}

bool SimBoard::canBeAnalog(int pin) const {
  const BoardProfile* board = profileOf(model_);
  return board != nullptr && pin >= board->firstAnalogPin && pin < board->pins;
}

// Sets the state after power-up or reset: analog-capable pins in analog mode, the model's other
// pins as outputs at 0, and reporting off. Levels given by setInput and setAnalogInput are kept,
// as they stand for what is wired to the board.
void SimBoard::bootPins() {
  const BoardProfile* board = profileOf(model_);
  for (int pin = 0; pin < kPinCount; ++pin) {
    const bool exists = board != nullptr && pin < board->pins;
    pinModes_[pin] = !exists ? -1 : canBeAnalog(pin) ? kAnalog : kOutput;
    pinLevels_[pin] = exists ? 0 : -1;
    analogOut_[pin] = -1;
  }
  for (int& v : portReporting_) v = 0;
  for (int& v : analogReporting_) v = 0;
  samplingMs_ = kDefaultSamplingMs;
}

// The port's input pins as the board reads them (other pins' bits are 0).
void SimBoard::sendPort(int port) {
  int value = 0;
  for (int bit = 0; bit < kPinsPerPort; ++bit) {
    const int pin = port * kPinsPerPort + bit;
    // Bit n stands for pin 8 * port + n: if pin 10 is the only high input of port 1, the value is
    // 0x04.
    if ((pinModes_[pin] == kInput || pinModes_[pin] == kPullup) && inputLevels_[pin] != 0) value |= 1 << bit;
  }
  sendDigitalPort(port, value);
}

// Every reporting channel's value, once per sampling interval.
void SimBoard::sampleAnalog() {
  if (model_ == Model::plain || !opened_ || closed_) return;
  const Clock::time_point now = Clock::now();
  if (now < nextSample_) return;
  // Counted from now rather than from the missed due time, so a late poll sends one sample and not
  // a burst.
  nextSample_ = now + std::chrono::milliseconds(samplingMs_);
  for (int c = 0; c < kAnalogCount; ++c) {
    if (analogReporting_[c] != 1) continue;
    sendAnalog(c, analogIn_[c]);
    ++analogReports_;
  }
}

// Selects the model and boots its pins, which discards modes and reporting set so far. From then
// on queries from the host are answered.
void SimBoard::emulate(Model model, const std::string& firmwareName) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = model;
  firmwareName_ = firmwareName;
  bootPins();
}

void SimBoard::setInput(int pin, int level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pin < 0 || pin >= kPinCount) return;
  const int before = inputLevels_[pin];
  inputLevels_[pin] = level != 0;
  const int port = pin / kPinsPerPort;
  const bool input = pinModes_[pin] == kInput || pinModes_[pin] == kPullup;
  // Reports a change only, and only for an input pin on a reporting port. In other cases the level
  // is still stored and goes out when the host enables the port.
  if (before != inputLevels_[pin] && input && portReporting_[port] == 1) sendPort(port);
}

// Sends nothing by itself; the next sample or enable of the channel carries the new value.
void SimBoard::setAnalogInput(int channel, int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel >= 0 && channel < kAnalogCount) analogIn_[channel] = value;
}

// The bytes go out exactly as given, so they must include the SysEx start and end. An empty vector
// brings back the model's own mapping.
void SimBoard::setAnalogMappingAnswer(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  mappingAnswer_ = bytes;
}

// Lasts until the host sends its own interval or the board boots again. A sample already scheduled
// keeps its time.
void SimBoard::setSamplingInterval(int milliseconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  samplingMs_ = milliseconds < 1 ? 1 : milliseconds;
}

int SimBoard::analogOut(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? analogOut_[pin] : -1;
}

int SimBoard::servoMinPulse(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? servoMin_[pin] : -1;
}

int SimBoard::servoMaxPulse(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? servoMax_[pin] : -1;
}

int SimBoard::samplingInterval() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samplingMs_;
}

int SimBoard::capabilityQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capabilityQueries_;
}

int SimBoard::pinStateQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pinStateQueries_;
}

// Counts the periodic samples as well as the immediate answers to an enable.
long SimBoard::analogReportsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return analogReports_;
}

// Writes zeros into the device side until the line takes no more, and returns how many bytes went
// in. It needs the background thread stopped, because a reader would keep making room.
size_t SimBoard::fillReceiveBuffer() {
  if (master_ < 0) return 0;
  // Non-blocking, so a full line ends the write loop instead of hanging it; O_NOCTTY keeps the
  // terminal from becoming the process's controlling one.
  const int device = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) return 0;
  makeRaw(device);
  // Large pieces first, then single bytes for the last gap: a piece bigger than the room
  // left is refused whole. The kernel moves written bytes on to the master's line
  // discipline a moment later, which makes room again: fill until a pause makes none.
  size_t total = 0;
  const uint8_t filler[1024] = {};
  for (size_t round = 0;; ++round) {
    size_t taken = 0;
    for (size_t piece : {sizeof filler, size_t{1}}) {
      for (;;) {
        const ssize_t n = ::write(device, filler, piece);
        if (n > 0) {
          taken += static_cast<size_t>(n);
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
      }
    }
    total += taken;
    // The first round cannot end the loop, so at least one settling pause comes before the line is
    // taken as full.
    if (taken == 0 && round > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kFillSettleMs));
  }
  ::close(device);
  return total;
}

// Writes the whole message, resuming after partial writes, and gives up after two seconds if the
// line stays full. A false result can follow a partly sent message. It does not lock mutex_, since
// interpret and sampleAnalog call it with the mutex held.
bool SimBoard::sendRaw(const std::vector<uint8_t>& bytes) {
  if (master_ < 0) return false;
  size_t done = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
    pollfd p{master_, POLLOUT, 0};
    ::poll(&p, 1, kPollIntervalMs);
  }
  return true;
}

bool SimBoard::sendVersion(int major, int minor) {
  return sendRaw({kReportVersion, static_cast<uint8_t>(major & 0x7F), static_cast<uint8_t>(minor & 0x7F)});
}

bool SimBoard::sendFirmware(int major, int minor, const std::string& name) {
  std::vector<uint8_t> out = {kStartSysEx, kReportFirmware, static_cast<uint8_t>(major & 0x7F),
                              static_cast<uint8_t>(minor & 0x7F)};
  // The unsigned type keeps bytes above 127 positive: 0xE9 becomes 0x69, 0x01, where a negative
  // char would give a wrong high part.
  for (unsigned char c : name) appendSevenBitPair(out, c);
  out.push_back(kEndSysEx);
  return sendRaw(out);
}

bool SimBoard::sendAnalog(int pin, int value) {
  // Four bits leave room for channels 0 to 15. Channel 1 with value 600 goes out as 0xE1, 0x58,
  // 0x04.
  std::vector<uint8_t> out = {static_cast<uint8_t>(kAnalogMessage | (pin & 0x0F))};
  appendSevenBitPair(out, value);
  return sendRaw(out);
}

bool SimBoard::sendDigitalPort(int port, int value) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(kDigitalMessage | (port & 0x0F))};
  appendSevenBitPair(out, value);
  return sendRaw(out);
}

bool SimBoard::sendString(const std::string& text) {
  std::vector<uint8_t> out = {kStartSysEx, kStringData};
  for (unsigned char c : text) appendSevenBitPair(out, c);
  out.push_back(kEndSysEx);
  return sendRaw(out);
}

}  // namespace testsupport
