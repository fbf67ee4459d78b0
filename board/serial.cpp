// Serial port on top of the platform backend: device tables, open/close, byte transfer.
#include "board/serial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "support/clock.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

constexpr const char* kComMarker = "COM";
constexpr char kShortNameEnd = ')';
constexpr int kDefaultBaud = 9600;
constexpr const char* kCommStateFormat = "baud=%d parity=N data=8 stop=1";
// Held bytes go to the device in pieces of at most this size.
constexpr size_t kDrainChunk = 256;
// While closing, how often the driver's own queue is looked at again.
constexpr auto kCloseFlushPoll = std::chrono::milliseconds(1);

using serial_platform::kDeviceGone;

// Copies text into a fixed buffer, cutting it to fit and always ending it.
template <size_t N>
void copyCut(std::array<char, N>& to, const char* from, size_t length) {
  const size_t n = length < N - 1 ? length : N - 1;
  std::memcpy(to.data(), from, n);
  to[n] = '\0';
}

serial_platform::Backend& platform() { return serial_platform::serialBackend(); }

struct SerialClockState {
  uint32_t (*millis)() = ofSystemMillis;
};
SerialClockState clockState;

}  // namespace

void ofSerialSetClock(uint32_t (*millis)()) {
  clockState.millis = millis != nullptr ? millis : ofSystemMillis;
}

ofSerial::ofSerial()
    : deviceShortNames(new ShortName[kMaxDevices]()),
      deviceFriendlyNames(new FriendlyName[kMaxDevices]()) {}

ofSerial::~ofSerial() {
  closePort();
  summariseLosses(clockState.millis());
  deviceCount = 0;
}

void ofSerial::scanDevices() {
  deviceCount = 0;
  std::vector<std::string> names;
  if (!platform().listDevices(names)) return;
  for (const std::string& friendly : names) {
    copyCut(deviceFriendlyNames[deviceCount], friendly.c_str(), friendly.size());
    deviceShortNames[deviceCount][0] = '\0';
    // The short name is cut from the friendly name as it is stored.
    const char* stored = deviceFriendlyNames[deviceCount].data();
    const char* com = std::strstr(stored, kComMarker);
    if (com == nullptr) continue;  // not counted: the next device reuses the slot
    const char* end = std::strchr(com, kShortNameEnd);
    if (end != nullptr) copyCut(deviceShortNames[deviceCount], com, static_cast<size_t>(end - com));
    if (++deviceCount == kMaxDevices) break;
  }
}

void ofSerial::printDeviceList() {
  scanDevices();
  std::printf("ofSerial: listing devices (%i total)\n", deviceCount);
  for (int i = 0; i < deviceCount; ++i)
    std::printf("device %i -- %s", i, deviceFriendlyNames[i].data());
  std::fflush(stdout);
}

bool ofSerial::openPort() { return openPort(0, kDefaultBaud); }

bool ofSerial::openPort(int deviceIndex, int baud) {
  scanDevices();
  if (deviceIndex >= 0 && deviceIndex < deviceCount)
    return openPort(std::string(deviceShortNames[deviceIndex].data()), baud);
  ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: could not find device %i - only %i devices found",
               deviceIndex, deviceCount);
  return false;
}

bool ofSerial::openPort(const std::string& deviceName, int baud) {
  return openNamed(deviceName, baud, true);
}

// Opens a device by name; a failure is logged with its reason only when reportFailure.
bool ofSerial::openNamed(const std::string& deviceName, int baud, bool reportFailure) {
  // A port still open is closed first: its handle and its lock would otherwise be lost.
  closePort();
  portOpen = false;
  const serial_platform::OpenResult opened = platform().open(deviceName);
  if (opened.handle == serial_platform::kInvalidHandle) {
    if (!reportFailure) return false;
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: unable to open port");
    if (!opened.hint.empty()) ofLogText(LOG_LEVEL_WARNING, opened.hint);
    return false;
  }
  portHandle = opened.handle;

  char commState[64];
  std::snprintf(commState, sizeof commState, kCommStateFormat, baud);
  const serial_platform::ConfigureResult configured = platform().configure(portHandle, baud);
  if (!configured.speedAccepted)
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: unable to build comm dcb; (%s)", commState);
  if (!configured.stateApplied) ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: Can't set comm state");

  openedDevice = platform().devicePath(portHandle);
  lostDevice = false;
  portOpen = true;
  return true;
}

bool ofSerial::reopenPort(const std::string& deviceName, int baud) {
  const bool opened = openNamed(deviceName, baud, !reopenFailureLogged);
  reopenFailureLogged = !opened;
  return opened;
}

void ofSerial::closePort() {
  if (!portOpen) return;
  flushForClose();
  if (!portOpen) return;  // the device went away while flushing
  platform().close(portHandle);
  portHandle = serial_platform::kInvalidHandle;
  portOpen = false;
  outgoing.clear();
}

void ofSerial::service() {
  // A window with losses not shown yet is summarised once it has passed; the next one goes
  // on summarising, so a port that keeps flapping gets one line per window.
  const uint32_t now = clockState.millis();
  if (losses.unshown > 0 && now - losses.windowStart >= kLossWindowMs) {
    summariseLosses(now);
    losses.windowStart = now;
    losses.shown = kLossLinesPerWindow;
  }
  if (!portOpen) return;
  if (!drainOutgoing()) return;
  if (platform().deviceGone(portHandle)) loseDevice();
}

// --- Outgoing queue ---

// Gives the device what it takes now and holds the rest behind what is held already.
// Returns the count taken or held, or -1 (logged) when not one byte could be.
long ofSerial::handOver(const unsigned char* bytes, size_t count) {
  if (!drainOutgoing()) return -1;
  size_t taken = 0;
  if (outgoing.empty()) {
    const long written = platform().write(portHandle, bytes, count);
    if (written == kDeviceGone) {
      loseDevice();
      return -1;
    }
    if (written < 0) {
      ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: Can't write to com port");
      return -1;
    }
    taken = static_cast<size_t>(written);
  }
  const size_t held = std::min(count - taken, kOutgoingQueueSize - outgoing.size());
  outgoing.insert(outgoing.end(), bytes + taken, bytes + taken + held);
  if (count > 0 && taken + held == 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: Can't write to com port");
    return -1;
  }
  return static_cast<long>(taken + held);
}

// A message of `count` bytes fits whole behind what is held; one longer than the queue
// only while nothing is held.
bool ofSerial::roomFor(size_t count) const {
  return outgoing.empty() || outgoing.size() + count <= kOutgoingQueueSize;
}

// Hands held bytes on while the device takes them. False when the device went away (the
// port is closed then); a device that refuses bytes for another reason keeps them held.
bool ofSerial::drainOutgoing() {
  unsigned char chunk[kDrainChunk];
  while (!outgoing.empty()) {
    const size_t n = std::min(outgoing.size(), sizeof chunk);
    std::copy_n(outgoing.begin(), n, chunk);
    const long written = platform().write(portHandle, chunk, n);
    if (written == kDeviceGone) {
      loseDevice();
      return false;
    }
    if (written <= 0) return true;
    outgoing.erase(outgoing.begin(), outgoing.begin() + written);
    if (static_cast<size_t>(written) < n) return true;
  }
  return true;
}

// Gives held bytes, then the driver's own queue, at most kCloseFlushMs to reach the
// device; what is still left then is dropped (a driver may otherwise wait for it at close).
void ofSerial::flushForClose() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kCloseFlushMs);
  for (;;) {
    if (!drainOutgoing()) return;
    if (outgoing.empty() && platform().outputPending(portHandle) <= 0) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (!outgoing.empty())
      platform().waitWritable(portHandle, static_cast<int>(left));
    else
      std::this_thread::sleep_for(kCloseFlushPoll);
  }
  outgoing.clear();
  platform().purge(portHandle, false, true);
}

// The device is gone: one line (or a count for the summary), then the port is closed and
// what it held is dropped.
void ofSerial::loseDevice() {
  noteLoss();
  outgoing.clear();
  platform().close(portHandle);
  portHandle = serial_platform::kInvalidHandle;
  portOpen = false;
  lostDevice = true;
  reopenFailureLogged = false;  // the first failed reopen after this loss is reported
}

// Shows the loss, unless kLossLinesPerWindow were shown in this window already.
void ofSerial::noteLoss() {
  const uint32_t now = clockState.millis();
  if (losses.shown == 0 || now - losses.windowStart >= kLossWindowMs) {
    summariseLosses(now);
    losses.windowStart = now;
    losses.shown = 0;
  }
  if (losses.shown >= kLossLinesPerWindow) {
    ++losses.unshown;
    return;
  }
  ++losses.shown;
  ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: %s disconnected", ofPrintablePath(openedDevice).c_str());
}

// One line for the losses of the window not shown yet, if any.
void ofSerial::summariseLosses(uint32_t now) {
  if (losses.unshown == 0) return;
  constexpr uint32_t kMillisPerSecond = 1000;
  uint32_t seconds = (now - losses.windowStart + kMillisPerSecond / 2) / kMillisPerSecond;
  if (seconds == 0) seconds = 1;
  ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: %s disconnected %d more %s in the last %u s",
               ofPrintablePath(openedDevice).c_str(), losses.unshown,
               losses.unshown == 1 ? "time" : "times", static_cast<unsigned>(seconds));
  losses.unshown = 0;
}

// --- Transfer ---

int ofSerial::sendBytes(const unsigned char* buffer, int length) {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return -1;
  }
  const size_t count = length > 0 && buffer != nullptr ? static_cast<size_t>(length) : 0;
  const long written = handOver(buffer, count);
  if (written < 0) return -1;
  ofLogMessage(LOG_LEVEL_VERBOSE, "ofSerial: numWritten %i", static_cast<int>(written));
  return static_cast<int>(written);
}

bool ofSerial::canTakeWhole(int length) {
  if (!portOpen || !drainOutgoing()) return false;
  return roomFor(length > 0 ? static_cast<size_t>(length) : 0);
}

bool ofSerial::sendMessage(const unsigned char* bytes, int length) {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return false;
  }
  const size_t count = length > 0 && bytes != nullptr ? static_cast<size_t>(length) : 0;
  if (!drainOutgoing()) return false;
  if (!roomFor(count)) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: Can't write to com port");
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    long written = 0;
    if (outgoing.empty()) written = platform().write(portHandle, bytes + i, 1);
    if (written == kDeviceGone) {
      loseDevice();
      return false;
    }
    // A first byte the device refuses fails the message; once part of it is out, the rest
    // is held so that the message stays whole.
    if (written < 0 && i == 0) {
      ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: Can't write to com port");
      return false;
    }
    if (written <= 0) outgoing.push_back(bytes[i]);
    ofLogMessage(LOG_LEVEL_VERBOSE, "ofSerial: written byte");
  }
  return true;
}

int ofSerial::receiveBytes(unsigned char* buffer, int length) {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return -1;
  }
  const size_t count = length > 0 && buffer != nullptr ? static_cast<size_t>(length) : 0;
  const long read = platform().read(portHandle, buffer, count);
  if (read == kDeviceGone) {
    loseDevice();
    return -1;
  }
  if (read < 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: trouble reading from port");
    return -1;
  }
  return static_cast<int>(read);
}

bool ofSerial::sendOneByte(unsigned char byte) {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return false;
  }
  if (handOver(&byte, 1) != 1) return false;
  ofLogMessage(LOG_LEVEL_VERBOSE, "ofSerial: written byte");
  return true;
}

int ofSerial::receiveOneByte() {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return -1;
  }
  unsigned char byte = 0;
  const long read = platform().read(portHandle, &byte, 1);
  if (read == kDeviceGone) {
    loseDevice();
    return -1;
  }
  if (read < 0) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: trouble reading from port");
    return -1;
  }
  return byte;
}

void ofSerial::discardBuffers(bool discardInput, bool discardOutput) {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return;
  }
  if (discardInput || discardOutput) platform().purge(portHandle, discardInput, discardOutput);
}

int ofSerial::bytesWaiting() {
  if (!portOpen) {
    ofLogMessage(LOG_LEVEL_ERROR, "ofSerial: serial not inited");
    return -1;
  }
  if (portHandle == serial_platform::kInvalidHandle) return 0;
  const int queued = platform().queued(portHandle);
  return queued < 0 ? 0 : queued;
}

const char* ofSerial::deviceShortName(int index) const {
  return index >= 0 && index < deviceCount ? deviceShortNames[index].data() : "";
}

const char* ofSerial::deviceFriendlyName(int index) const {
  return index >= 0 && index < deviceCount ? deviceFriendlyNames[index].data() : "";
}
