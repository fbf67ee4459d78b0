// Serial port: lists the serial devices present, opens one by name or list position at a
// given speed (no parity, 8 data bits, 1 stop bit, no flow control) and moves raw bytes.
// Reads never wait. Failures are logged with fixed messages and give neutral results.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "board/platform/serial_platform.h"

class ofSerial {
 public:
  static constexpr int kMaxDevices = 256;
  static constexpr int kShortNameSize = 10;     // at most 9 characters and the zero
  static constexpr int kFriendlyNameSize = 260;  // at most 259 characters and the zero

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
  // Restores the line settings found at open and closes; nothing when not open.
  void closePort();

  int sendBytes(const unsigned char* buffer, int length);    // bytes written or -1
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

  bool portOpen = false;
  std::unique_ptr<ShortName[]> deviceShortNames;
  std::unique_ptr<FriendlyName[]> deviceFriendlyNames;
  serial_platform::Handle portHandle = serial_platform::kInvalidHandle;
  int32_t deviceCount = 0;
  // The line settings found at open are kept by the platform layer with the handle and
  // written back by its close.
};
