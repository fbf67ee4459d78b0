// Test fixture: a simulated Firmata board on the master side of a pseudo-terminal.
//
// The slave side (devicePath()) stands in for the board's serial device: open it with
// ofSerial, or give it to a separate process as COM19=<devicePath()>. The simulator
//  - records every byte it receives, with the time it arrived;
//  - keeps pin modes, output levels and reporting states from the messages it receives
//    (SET_PIN_MODE, DIGITAL_MESSAGE, ANALOG_MESSAGE, REPORT_DIGITAL, REPORT_ANALOG);
//  - sends version, firmware, analog, digital and string messages on request;
//  - tells whether the device side has been opened and closed again (hang-up);
//  - emulated as an Uno or a Mega (emulate()), answers as StandardFirmata 2.5 does: version,
//    firmware, capability, analog mapping and pin state queries; a port's state when its
//    report is turned on, an input pin's change (setInput) while its port reports, and the
//    value of every reporting analog channel at each sampling interval (setAnalogInput).
// It can be polled (poll()) or run in a background thread (start()/stop()); every public
// operation is safe to call from the test thread while the thread runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SimBoard {
 public:
  using Clock = std::chrono::steady_clock;

  struct ReceivedByte {
    uint8_t value = 0;
    Clock::time_point at;
  };

  static constexpr int kPinCount = 128;
  static constexpr int kPortCount = 16;
  static constexpr int kAnalogCount = 16;

  // The boards it can stand in for; plain answers nothing by itself.
  enum class Model { plain, uno, mega };
  static constexpr int kDefaultSamplingMs = 19;

  // What StandardFirmata answers a capability or analog mapping query with on that
  // board (empty for plain), and its pin count.
  static std::vector<uint8_t> capabilityResponse(Model model);
  static std::vector<uint8_t> analogMappingResponse(Model model);
  static int modelPinCount(Model model);

  // Opens the pseudo-terminal pair (both sides raw). ok() tells whether that worked.
  SimBoard();
  ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  bool ok() const;
  // Path of the device side, e.g. /dev/pts/7.
  const std::string& devicePath() const;
  // The master side's descriptor (for tests that want to write or read it directly).
  int masterFd() const;

  // Reads whatever has arrived, records and interprets it. Returns the number of bytes read.
  int poll();
  // Runs poll() in a background thread every millisecond until stop() or destruction.
  void start();
  void stop();

  // Everything received so far, oldest first.
  std::vector<ReceivedByte> received() const;
  std::vector<uint8_t> receivedBytes() const;
  size_t receivedCount() const;
  void clearReceived();
  // Waits until at least n bytes have been received in total (polling itself when no
  // thread runs). False on timeout.
  bool waitForBytes(size_t n, int timeoutMs);

  // Board state as set by the messages received: -1 until a message set it.
  int pinMode(int pin) const;
  // Output level of a pin from the last DIGITAL_MESSAGE for its port (0 or 1), -1 if none.
  int pinLevel(int pin) const;
  // Last 14-bit value of an ANALOG_MESSAGE (PWM) for a pin 0-15, -1 if none.
  int pwmValue(int pin) const;
  int portReporting(int port) const;
  int analogReporting(int analogPin) const;
  // Number of SYSTEM_RESET, REPORT_VERSION requests and firmware requests received.
  int resetCount() const;
  int versionRequests() const;
  int firmwareRequests() const;

  // True once something has opened the device side; deviceClosed() once it was opened and
  // every opener has closed it again (the master sees a hang-up).
  bool deviceOpened();
  bool deviceClosed();
  bool waitForDeviceClosed(int timeoutMs);
  bool waitForDeviceOpened(int timeoutMs);

  // Makes the board stop reading with its receive buffer full, as a sketch that never reads:
  // opens the device side, writes filler until the pseudo-terminal takes no more, and
  // closes it again, so that whoever opens the device next cannot write a byte. Call it
  // before the device is opened and do not poll() or start() afterwards (the filler would
  // be read as received bytes). Returns the number of filler bytes, 0 on failure.
  size_t fillReceiveBuffer();

  // Answers as StandardFirmata on that board from now on; its pins go to the boot state
  // (pins that can be analog ANALOG, every other OUTPUT and low), nothing reports.
  void emulate(Model model, const std::string& firmwareName = "StandardFirmata.ino");
  // An input's level (0 or 1) and an analog channel's reading (0-1023), as the board
  // would read them.
  void setInput(int pin, int level);
  void setAnalogInput(int channel, int value);
  // The board's own sampling interval, as a host's SAMPLING_INTERVAL would set it.
  void setSamplingInterval(int milliseconds);
  // Answers the analog mapping query with these bytes instead of the model's own (a
  // malformed answer, say); empty restores the model's.
  void setAnalogMappingAnswer(const std::vector<uint8_t>& bytes);
  // Last value sent for a pin by ANALOG_MESSAGE or extended analog (PWM or servo), -1 if
  // none; the servo pulse range of the last SERVO_CONFIG, -1 if none.
  int analogOut(int pin) const;
  int servoMinPulse(int pin) const;
  int servoMaxPulse(int pin) const;
  int samplingInterval() const;
  // Queries answered so far.
  int capabilityQueries() const;
  int pinStateQueries() const;
  // Analog reports sent so far.
  long analogReportsSent() const;

  // Messages from the board. Each returns false when the write failed.
  bool sendVersion(int major, int minor);                              // F9 major minor
  bool sendFirmware(int major, int minor, const std::string& name);    // F0 79 ... F7
  bool sendAnalog(int pin, int value);                                 // E0+pin lo hi
  bool sendDigitalPort(int port, int value);                           // 90+port lo hi
  bool sendString(const std::string& text);                            // F0 71 ... F7
  bool sendRaw(const std::vector<uint8_t>& bytes);

 private:
  void interpret(uint8_t b);        // called with the mutex held
  void interpretSysEx();            // called with the mutex held
  void interpretCommand(int value); // called with the mutex held
  void bootPins();                  // called with the mutex held
  void sendPort(int port);          // called with the mutex held
  void sampleAnalog();              // called with the mutex held
  bool canBeAnalog(int pin) const;
  void pollHangup();                // called with the mutex held
  int pollLocked();

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  int master_ = -1;
  std::string path_;
  std::thread thread_;
  bool running_ = false;

  std::vector<ReceivedByte> received_;
  bool opened_ = false;
  bool closed_ = false;

  // Firmata receiver state.
  int expected_ = 0;          // data bytes still expected; -1 inside a sysex message
  int command_ = 0;
  int channel_ = 0;
  uint8_t data_[2] = {0, 0};
  int dataCount_ = 0;
  std::vector<uint8_t> sysex_;

  int pinModes_[kPinCount];
  int pinLevels_[kPinCount];
  int pwm_[kAnalogCount];
  int portReporting_[kPortCount];
  int analogReporting_[kAnalogCount];
  int resets_ = 0;
  int versionRequests_ = 0;
  int firmwareRequests_ = 0;

  // Emulation.
  Model model_ = Model::plain;
  std::vector<uint8_t> mappingAnswer_;  // replaces the model's mapping answer when set
  std::string firmwareName_;
  int analogOut_[kPinCount];
  int servoMin_[kPinCount];
  int servoMax_[kPinCount];
  int inputLevels_[kPinCount] = {};
  int analogIn_[kAnalogCount] = {};
  int samplingMs_ = kDefaultSamplingMs;
  Clock::time_point nextSample_;
  int capabilityQueries_ = 0;
  int pinStateQueries_ = 0;
  long analogReports_ = 0;
};

}  // namespace testsupport
