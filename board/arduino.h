// Firmata client for a microcontroller board on a serial port.
//
// Sending: every command becomes Firmata bytes written one at a time to the port, and the
// client records what it told the board (pin modes, last values, reporting states, port
// bit patterns) so that unchanged values are not resent unless forced.
// Receiving: update() pulls at most 512 bytes per call through a byte-at-a-time parser;
// complete messages fill bounded histories and fire the events below.
// Each command's bytes go to the port as one message, whole or not at all. A port's level
// the port could not take (the board stopped reading) stays owed and is sent, as the
// port's latest pattern, by isReady() and update() once the board reads again.
// Unplugging: isReady() and update() notice a device that went away; the client then is
// not ready, drops what it would send, and reconnect() opens the same device name again.
//
// Pin numbering, until the board has described itself: pins 0-21, 0-13 digital, 16-21 the
// analog inputs used as digital pins, 14 and 15 belong to no port; analog pins 0-7 (analog
// pin n is client pin n + 16); ports 0-2. Once a capability response arrives the client
// takes the board's own numbering instead: its pins 0 .. N-1, port p holding pins 8p to
// 8p+7 (bit = pin - 8p), analog pins being the board's analog channels 0-15. The pin record
// then starts over (modes unknown, -1, until set or reported by a pin state response).
// Arguments outside the current ranges are refused: nothing is sent or recorded, getters
// return -1.
//
// Board answers (capabilities, analog mapping, pin state) are checked whole before any of
// them is used: a malformed one is ignored. Like every other sysex message they also go to
// the sysex history and sysExArrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/firmata.h"
#include "board/history.h"
#include "board/pin_map.h"
#include "board/serial.h"
#include "support/event.h"

class ofArduino {
 public:
  static constexpr int kPinCount = 22;
  static constexpr int kAnalogPinCount = 8;
  static constexpr int kPortCount = 3;
  // Most pins, ports and analog channels a board can describe: pin numbers travel in 7 bits,
  // ports and channels in the 4 bits of a command byte.
  static constexpr int kMaxPinCount = 128;
  static constexpr int kMaxPortCount = 16;
  static constexpr int kMaxAnalogChannels = 16;
  // The sampling interval's range in milliseconds (14 bits on the wire).
  static constexpr int kMinSamplingInterval = 1;
  static constexpr int kMaxSamplingInterval = 0x3FFF;
  static constexpr int kMessageBytesSize = 32;
  // Longest sysex message kept; a longer one is dropped whole when it ends.
  static constexpr size_t kMaxSysExBytes = 4096;
  // Most bytes parsed by one update() call.
  static constexpr int kMaxBytesPerUpdate = 512;
  // Seconds after connect before the board counts as ready (it resets on connect).
  static constexpr float kStartupDelaySeconds = 4.0f;

  ofArduino();
  virtual ~ofArduino();
  ofArduino(const ofArduino&) = delete;
  ofArduino& operator=(const ofArduino&) = delete;

  // Events; listeners run at once, in the order added, on the thread calling update().
  ofEvent<const int> digitalInputChanged;               // pin number
  ofEvent<const int> analogInputChanged;                // analog pin number
  ofEvent<const std::vector<unsigned char>> sysExArrived;  // whole message, command first
  ofEvent<const int> protocolVersionArrived;            // major protocol version
  ofEvent<const int> firmwareVersionArrived;            // major firmware version
  ofEvent<const int> boardIdentified;                   // major firmware version
  ofEvent<const std::string> textArrived;               // the string
  ofEvent<const int> capabilitiesArrived;               // the board's pin count
  ofEvent<const int> analogMappingArrived;              // pins in the mapping
  ofEvent<const int> pinStateArrived;                   // pin number

  // Connection and readiness.
  bool connect(const std::string& device, int baud);
  // Whether connect() prints the serial device listing first (it does unless turned off).
  void setDeviceListing(bool on);
  // Also hands on bytes the port holds and notices a device that went away.
  bool isReady();
  // The port is open: false after a failed connect and once the device went away.
  bool isConnected() const;
  // The device went away after connect and has not been opened again.
  bool connectionLost() const;
  // Opens the device named at connect again, at the same speed, without the listing; the
  // name is resolved again, so a device that came back elsewhere under it is found. The
  // board was reset or replaced: the readiness clock restarts, the pin bookkeeping and the
  // parser go back to their starting state. A failure is logged by the first attempt only.
  bool reconnect();
  void setStartupDelay(bool on);
  bool firmwareReported() const;
  void closeConnection();
  void setAnalogHistoryDepth(int n);
  void setDigitalHistoryDepth(int n);
  void setStringHistoryDepth(int n);
  void setSysExHistoryDepth(int n);

  // Commands.
  void sendPinMode(int pin, int mode);
  void sendDigital(int pin, int value, bool force);
  // Sets the pins of a port at once: one DIGITAL_MESSAGE with the pattern (bit of pin p
  // as in sendDigital), recorded as the port's pattern and as the value of each of its
  // pins in INPUT or OUTPUT mode. Always sent.
  void sendDigitalPort(int port, int pattern);
  void sendPwmLevel(int pin, int value, bool force);
  void sendServoPosition(int pin, int value, bool force);
  void attachServo(int pin, int minPulse, int maxPulse);
  void detachServo(int pin);
  void setAnalogReporting(int analogPin, int state);
  void setPortReporting(int port, int state);
  void setPinReporting(int pin, int state);
  void sendSysExMessage(unsigned char command, const std::vector<unsigned char>& data);
  void beginSysEx();
  void endSysEx();
  void sendText(const std::string& text);
  void requestProtocolVersion();
  void requestFirmwareReport();
  void sendBoardReset();
  // Questions whose answers describe the board (capabilitiesArrived and the others fire).
  void requestCapabilities();
  void requestAnalogMapping();
  void requestPinState(int pin);
  // Milliseconds between the board's analog reports (1 to 16383).
  void setSamplingInterval(int milliseconds);
  // The standard servo commands: SERVO_CONFIG attaches the servo with its pulse range and
  // puts the pin in SERVO mode; the angle (degrees) then travels as an analog value.
  void configureServo(int pin, int minPulse, int maxPulse);
  void sendServoAngle(int pin, int angle, bool force);

  // Receiving.
  void update();

  // Board state, for the thread that runs update(). Digital histories are written late:
  // one (held by reference or not) takes its waiting messages when it is read.
  int analogValue(int analogPin) const;
  int digitalValue(int pin) const;
  int pwmValue(int pin) const;
  int servoValue(int pin) const;
  std::vector<unsigned char> latestSysEx() const;
  std::string latestString() const;
  int recordedPinMode(int pin) const;
  int analogReportingState(int analogPin) const;
  const ofHistory<int>& analogHistory(int analogPin) const;
  const ofHistory<int>& digitalHistory(int pin) const;
  const ofHistory<std::vector<unsigned char>>& sysExHistory() const;
  const ofHistory<std::string>& stringHistory() const;
  int protocolMajor() const;
  int protocolMinor() const;
  int firmwareMajor() const;
  int firmwareMinor() const;
  std::string firmwareName() const;
  int samplingInterval() const;  // last sent, or -1

  // The board's layout. Before a capability response: the fixed numbering above.
  bool capabilitiesReported() const;
  int pinCount() const;
  int portCount() const;
  int analogPinCount() const;  // analog pins the client keeps (8, or 16 once described)
  bool pinSupportsMode(int pin, int mode) const;
  // Resolution in bits of a mode the pin supports, else 0.
  int pinResolution(int pin, int mode) const;
  // From the analog mapping response: a pin's analog channel and back, -1 when none.
  bool analogMappingReported() const;
  int analogChannelOfPin(int pin) const;
  int pinOfAnalogChannel(int channel) const;
  // The state value of the last pin state response for the pin (-1 before one).
  int reportedPinState(int pin) const;

  // The port the client talks through.
  ofSerial& port() { return serialPort; }

 protected:
  // Interprets a complete sysex message (command byte first). A derived client may
  // handle its own sysex commands and pass the rest on to this one.
  virtual void handleSysEx(std::vector<unsigned char> message);

  void parseByte(unsigned char b);
  // Feeds a block of bytes to parseByte, as if read one by one.
  void parseBytes(const unsigned char* bytes, size_t count);
  void applyDigitalPort(int port, int value);

 private:
  // One pin's entry in the capability response: a bit per mode, and each mode's resolution.
  struct PinCapability {
    uint16_t modes = 0;
    uint8_t resolutions[ARD_MODE_COUNT] = {};
    bool operator==(const PinCapability& o) const;
  };
  // Where a pin's level sits in the port messages.
  struct PortBit {
    int port;
    int bit;
  };

  void resetBoardRecord();
  void resetPinRecord();
  void refreshInputLayout();
  bool validPin(int pin) const;
  bool validAnalogPin(int analogPin) const;
  bool validPort(int port) const;
  PortBit portBitOfPin(int pin) const;
  int firstPinOfPort(int port) const;
  int lastPinOfPort(int port) const;
  bool hasAnalogOut(int pin) const;
  void writeAnalogOut(int pin, int value);
  void sendSysExRequest(int command);
  void recordPinMode(int pin, int mode);
  // Every change of a pin's recorded mode goes through here (the parser keeps a mask of
  // each port's input pins).
  void storePinMode(int pin, int mode);
  void refreshInputPins(int port);
  void refreshAllInputPins();
  static int pinCountOf(const std::vector<PinCapability>& table);
  void handleBoardAnswer(const std::vector<unsigned char>& message);
  void handleCapabilities(const std::vector<unsigned char>& message);
  void handleAnalogMapping(const std::vector<unsigned char>& message);
  void handlePinState(const std::vector<unsigned char>& message);
  void checkLink();
  void writeRawByte(int b);
  void writeSevenBitPair(int v);
  // Frames the bytes written while it lives (nested scopes join the outermost) as one
  // message for the port.
  class MessageScope;
  void endMessage();
  void writeDigitalMessage(int port);
  void sendOwedLevels();
  // Opens bursts of the frequent input events for one parseBytes() or update() call.
  class InputBursts;
  void parseOne(unsigned char b);
  void finishMessage();
  void endOrDropSysEx(unsigned char b);
  void startCommand(unsigned char b);
  void addAnalogValue(int analogPin, int value);
  void takeDigitalPort(int port, int value);
  bool applyPortPass(int port, unsigned value, unsigned& done);
  void writePendingLevels(int port) const;
  static void refreshDigitalHistory(const void* client, int port);
  void writeAllPendingLevels() const;
  void clearDigitalHistories();
  void addString(const unsigned char* pairs, size_t length);
  void finishSysEx();
  void recycleSysEx(std::vector<unsigned char>& used);

  // Room reserved for a sysex message, so short ones never grow the buffer.
  static constexpr size_t kSysExStartCapacity = 64;

  bool firmwareSeen = false;
  ofSerial serialPort;
  int analogHistoryDepth = 2;
  int digitalHistoryDepth = 2;
  int stringHistoryDepth = 1;
  int sysExHistoryDepth = 1;
  int bytesExpected = 0;
  int pendingCommand = 0;
  int pendingChannel = 0;
  unsigned char messageBytes[kMessageBytesSize] = {};
  std::vector<unsigned char> sysExBuffer;
  bool sysExOverflow = false;  // the sysex message being collected went past the cap
  unsigned updatePasses = 0;   // update() calls so far, nested ones included
  // The bursts open while bytes are parsed (none outside parseBytes() and update()).
  std::optional<ofEvent<const int>::Burst> digitalBurst;
  std::optional<ofEvent<const int>::Burst> analogBurst;
  int protocolVersionMajor = 0;
  int protocolVersionMinor = 0;
  int firmwareVersionMajor = 0;
  int firmwareVersionMinor = 0;
  std::string firmwareNameText = "Unknown";
  ofHistory<std::vector<unsigned char>> sysExHistoryList;
  ofHistory<std::string> stringHistoryList;
  ofHistory<int> analogHistories[kMaxAnalogChannels];
  // Written late, from digitalInputs' pending messages; see below.
  mutable ofHistory<int> digitalHistories[kMaxPinCount];
  int pinModes[kMaxPinCount];
  int pinValues[kMaxPinCount];
  int portStates[kMaxPortCount] = {};
  int portReporting[kMaxPortCount] = {};
  int pinReporting[kMaxPinCount];
  int analogReporting[kMaxAnalogChannels] = {};
  bool useStartupDelay = true;
  bool portConnected = false;
  float connectSeconds = 0.0f;
  int servoValues[kMaxPinCount];
  // The board's layout, from its answers; empty while the fixed numbering holds.
  std::vector<PinCapability> capabilityTable;
  // The layout as the parser reads it for every message, kept by resetPinRecord (which runs
  // whenever the layout changes): the ports, each port's pins, the analog histories kept.
  struct InputLayout {
    int ports = 0;
    int analogPins = 0;
    pin_map::PortRange portPins[kMaxPortCount] = {};
  };
  InputLayout inputLayout;
  // The digital inputs of one port, bit b for pin 8 * port + b: the pins in an input mode,
  // each pin's newest level and whether its history holds one, and the port messages not
  // yet written into the pins' histories (each with the pins it is for). A message costs a
  // few bit operations; a history takes its port's waiting messages whenever it is read (its
  // refresh hook), and all of them when the depth changes or the record is full, and then
  // only the entries that stay in it. Every getter, listener and history held by reference
  // sees what writing each message pin by pin on arrival would have given.
  struct DigitalInputs {
    static constexpr int kPendingCapacity = 64;
    uint8_t inputPins = 0;
    uint8_t levels = 0;
    uint8_t known = 0;
    uint8_t pending = 0;
    uint8_t pendingValues[kPendingCapacity] = {};
    uint8_t pendingPins[kPendingCapacity] = {};
  };
  mutable DigitalInputs digitalInputs[kMaxPortCount];
  // Rises with every change to digitalInputs or the modes: a message whose listeners ran
  // looks again at what stands when it rose.
  mutable unsigned digitalInputChanges = 0;
  std::vector<int> analogChannels;  // per pin, from the analog mapping; -1: none
  int reportedStates[kMaxPinCount];
  int samplingIntervalMs = -1;
  bool listOnConnect = true;
  std::string connectedDevice;  // name and speed given to connect, for reconnect
  std::vector<unsigned char> messageOut;  // bytes of the message being framed
  int messageDepth = 0;                   // MessageScopes alive
  int messagePort = -1;                   // port whose level the message carries, or -1
  bool portOwed[kMaxPortCount] = {};      // the port's level could not be sent yet
  int connectedBaud = 0;
};

// The clock connect() and isReady() read, in seconds. Tests install their own to step
// through the startup delay; nullptr restores ofElapsedSeconds.
void ofArduinoSetClock(float (*seconds)());
