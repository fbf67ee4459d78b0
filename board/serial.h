// Serial port: lists the serial devices present, opens one by name or list position at a
// given speed (no parity, 8 data bits, 1 stop bit, no flow control) and moves raw bytes.
// Reads never wait. Failures are logged with fixed messages and give neutral results.
//
// Writes never wait either: bytes go to the device at once as far as it takes them, and
// what it cannot take now is held, in order, in a bounded outgoing queue that service()
// and every later write hand on. A message written with sendMessage() is held whole or not
// at all, so a full queue never cuts one. A device that goes away (unplugged, hung up)
// closes the port with one "disconnected" line; a port that keeps going away shows its
// first few losses and then one summary line per kLossWindowMs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "board/platform/serial_platform.h"

class ofSerial {
 public:
  static constexpr int kMaxDevices = 256;
  static constexpr int kShortNameSize = 10;     // at most 9 characters and the zero
  static constexpr int kFriendlyNameSize = 260;  // at most 259 characters and the zero
  // Bytes held for a device that takes them slower than they are written (about 0.7 s of
  // wire time at 57600 baud); a write that finds the queue full fails.
  static constexpr size_t kOutgoingQueueSize = 4096;
  // Closing gives held bytes this long to reach the device, then drops them, so that a
  // board that stopped reading cannot hold the program's exit.
  static constexpr int kCloseFlushMs = 100;
  // "disconnected" lines shown per window of kLossWindowMs; further losses in the window
  // are counted and summarised once it has passed.
  static constexpr int kLossLinesPerWindow = 3;
  static constexpr uint32_t kLossWindowMs = 10000;

  ofSerial();
  virtual ~ofSerial();
  ofSerial(const ofSerial&) = delete;
  ofSerial& operator=(const ofSerial&) = delete;

  // Refills the device tables; a device whose friendly name has no "COM" is not listed.
  void scanDevices();
  // Scans, then prints the listing to standard output.
  void printDeviceList();

  // openPort(0, 9600).
  bool openPort();
  // Opens the listed device at that position (by its short name).
  bool openPort(int deviceIndex, int baud);
  // Opens a device by name ("\\.\COM19", "COM3" or a device path).
  bool openPort(const std::string& deviceName, int baud);
  // Restores the line settings found at open and closes; nothing when not open. Held
  // bytes get at most kCloseFlushMs to go out.
  void closePort();
  // openPort again after the device went away: a failure is logged by the first failed
  // attempt only, so a retry every second does not flood the console.
  bool reopenPort(const std::string& deviceName, int baud);

  // Hands held bytes to the device as far as it takes them now, and closes the port when
  // the device has gone away. Never waits; call it regularly while bytes are held.
  void service();
  // Bytes written but still held because the device has not taken them yet.
  int pendingOutput() const { return static_cast<int>(outgoing.size()); }
  // The device went away while the port was open; false again after a successful open.
  bool deviceLost() const { return lostDevice; }

  int sendBytes(const unsigned char* buffer, int length);    // bytes written or -1
  // Writes a message one byte per platform write, holding what the device does not take
  // now: all of it, or (when the queue has no room for all of it) none, with the write
  // error line. A message longer than the queue is taken whole while nothing is held.
  bool sendMessage(const unsigned char* bytes, int length);
  // Hands held bytes on first; then whether sendMessage() would take a message of this
  // length whole now. Never logs.
  bool canTakeWhole(int length);
  int receiveBytes(unsigned char* buffer, int length);       // bytes read (0: none) or -1
  bool sendOneByte(unsigned char byte);                      // one platform write
  int receiveOneByte();                                      // 0..255 (0: none) or -1
  void discardBuffers(bool discardInput, bool discardOutput);
  int bytesWaiting();                                        // queued bytes, -1 when not open

  bool isOpen() const { return portOpen; }
  // The tables of the last scan; "" outside 0 .. listedDeviceCount() - 1.
  int listedDeviceCount() const { return deviceCount; }
  const char* deviceShortName(int index) const;
  const char* deviceFriendlyName(int index) const;

 private:
  using ShortName = std::array<char, kShortNameSize>;
  using FriendlyName = std::array<char, kFriendlyNameSize>;

  bool openNamed(const std::string& deviceName, int baud, bool reportFailure);
  long handOver(const unsigned char* bytes, size_t count);
  bool roomFor(size_t count) const;
  bool drainOutgoing();
  void flushForClose();
  void loseDevice();
  void noteLoss();
  void summariseLosses(uint32_t now);

  bool portOpen = false;
  std::unique_ptr<ShortName[]> deviceShortNames;
  std::unique_ptr<FriendlyName[]> deviceFriendlyNames;
  serial_platform::Handle portHandle = serial_platform::kInvalidHandle;
  int32_t deviceCount = 0;
  // The line settings found at open are kept by the platform layer with the handle and
  // written back by its close.
  std::deque<unsigned char> outgoing;  // bytes the device has not taken yet, oldest first
  std::string openedDevice;            // the device's own path, for the disconnect line
  bool lostDevice = false;
  bool reopenFailureLogged = false;    // a failed reopen has been reported since the loss
  struct LossReport {
    uint32_t windowStart = 0;  // clock milliseconds when the current window began
    int shown = 0;             // "disconnected" lines shown in it
    int unshown = 0;           // losses in it not shown yet
  };
  LossReport losses;
};

// The millisecond clock that times the disconnect summaries. Tests install their own;
// nullptr restores ofSystemMillis.
void ofSerialSetClock(uint32_t (*millis)());
