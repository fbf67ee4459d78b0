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

// First pin of each port (port 2 holds the analog inputs used as digital pins).
constexpr int kPortFirstPin[SimBoard::kPortCount] = {0, 8, 16};
constexpr int kPinsPerPort = 8;

constexpr int kPollIntervalMs = 1;
// How long a filled pseudo-terminal is left to settle before it is filled again.
constexpr int kFillSettleMs = 20;

void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

void appendSevenBitPair(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0x7F));
  out.push_back(static_cast<uint8_t>((v >> 7) & 0x7F));
}

}  // namespace

SimBoard::SimBoard() {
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
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(master, F_SETFD, FD_CLOEXEC);
  master_ = master;
  path_ = name;
}

SimBoard::~SimBoard() {
  stop();
  if (master_ >= 0) close(master_);
}

bool SimBoard::ok() const { return master_ >= 0; }

const std::string& SimBoard::devicePath() const { return path_; }

int SimBoard::masterFd() const { return master_; }

void SimBoard::pollHangup() {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return;
  const bool hungUp = (p.revents & POLLHUP) != 0;
  if (!hungUp) opened_ = true;
  if (hungUp && opened_) closed_ = true;
  if (!hungUp && closed_) closed_ = false;  // opened again
}

int SimBoard::pollLocked() {
  if (master_ < 0) return 0;
  pollHangup();
  int total = 0;
  uint8_t buffer[256];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) break;  // 0/EAGAIN: nothing more; EIO: no one has the device open
    opened_ = true;
    const Clock::time_point now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      received_.push_back({buffer[i], now});
      interpret(buffer[i]);
    }
    total += static_cast<int>(n);
  }
  if (total > 0) arrived_.notify_all();
  return total;
}

int SimBoard::poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pollLocked();
}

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

void SimBoard::clearReceived() {
  std::lock_guard<std::mutex> lock(mutex_);
  received_.clear();
}

bool SimBoard::waitForBytes(size_t n, int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!running_) pollLocked();
    if (received_.size() >= n) return true;
    if (Clock::now() >= deadline) return false;
    arrived_.wait_for(lock, std::chrono::milliseconds(kPollIntervalMs));
  }
}

namespace {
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

int SimBoard::pinMode(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? pinModes_[pin] : -1;
}

int SimBoard::pinLevel(int pin) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pin >= 0 && pin < kPinCount ? pinLevels_[pin] : -1;
}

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
    const int value = data_[0] | (dataCount_ > 1 ? data_[1] << 7 : 0);
    switch (command_) {
      case kSetPinMode:
        if (data_[0] < kPinCount) pinModes_[data_[0]] = data_[1];
        break;
      case kDigitalMessage:
        if (channel_ < kPortCount) {
          for (int bit = 0; bit < kPinsPerPort; ++bit) {
            const int pin = kPortFirstPin[channel_] + bit;
            if (pin < kPinCount) pinLevels_[pin] = (value >> bit) & 1;
          }
        }
        break;
      case kAnalogMessage:
        pwm_[channel_] = value;
        break;
      case kReportDigital:
        if (channel_ < kPortCount) portReporting_[channel_] = data_[0];
        break;
      case kReportAnalog:
        analogReporting_[channel_] = data_[0];
        break;
      default:
        break;
    }
    return;
  }
  const int command = b < 0xF0 ? (b & 0xF0) : b;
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
      break;
    case kSystemReset:
      ++resets_;
      break;
    default:
      break;
  }
}

void SimBoard::interpretSysEx() {
  if (!sysex_.empty() && sysex_[0] == kReportFirmware) ++firmwareRequests_;
  sysex_.clear();
}

size_t SimBoard::fillReceiveBuffer() {
  if (master_ < 0) return 0;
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
    if (taken == 0 && round > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kFillSettleMs));
  }
  ::close(device);
  return total;
}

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
  for (unsigned char c : name) appendSevenBitPair(out, c);
  out.push_back(kEndSysEx);
  return sendRaw(out);
}

bool SimBoard::sendAnalog(int pin, int value) {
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
