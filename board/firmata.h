// Firmata protocol constants: message types, sysex commands, pin modes, reporting states.
#pragma once

namespace firmata {

// Message types. Below 0xF0 the low nibble carries a port or pin number.
constexpr int DIGITAL_MESSAGE = 0x90;  // low nibble: port
constexpr int ANALOG_MESSAGE = 0xE0;   // low nibble: pin
constexpr int REPORT_ANALOG = 0xC0;    // low nibble: analog pin
constexpr int REPORT_DIGITAL = 0xD0;   // low nibble: port
constexpr int START_SYSEX = 0xF0;
constexpr int SET_PIN_MODE = 0xF4;
constexpr int SET_DIGITAL_PIN_VALUE = 0xF5;
constexpr int END_SYSEX = 0xF7;
constexpr int REPORT_VERSION = 0xF9;
constexpr int SYSTEM_RESET = 0xFF;

// First byte of a command that carries a channel in its low nibble, and the masks that
// split such a byte.
constexpr int CHANNEL_COMMAND_LIMIT = 0xF0;
constexpr int COMMAND_MASK = 0xF0;
constexpr int CHANNEL_MASK = 0x0F;
// Bytes below this are data bytes; the rest are command bytes.
constexpr int COMMAND_BIT = 0x80;
constexpr int SEVEN_BIT_MASK = 0x7F;
constexpr int SEVEN_BIT_SHIFT = 7;

// Sysex commands.
constexpr int STRING_DATA = 0x71;
constexpr int REPORT_FIRMWARE = 0x79;
constexpr int ANALOG_MAPPING_QUERY = 0x69;
constexpr int ANALOG_MAPPING_RESPONSE = 0x6A;
constexpr int CAPABILITY_QUERY = 0x6B;
constexpr int CAPABILITY_RESPONSE = 0x6C;
constexpr int PIN_STATE_QUERY = 0x6D;
constexpr int PIN_STATE_RESPONSE = 0x6E;
constexpr int EXTENDED_ANALOG = 0x6F;
constexpr int SERVO_CONFIG = 0x70;
constexpr int SAMPLING_INTERVAL = 0x7A;
// Ends one pin's modes in a capability response; "no channel" in an analog mapping.
constexpr int PIN_END = 0x7F;
constexpr int NO_ANALOG_CHANNEL = 0x7F;
// This client's own servo commands.
constexpr int SERVO_ATTACH = 0x00;
constexpr int SERVO_DETACH = 0x01;
constexpr int SERVO_POSITION = 0x02;

}  // namespace firmata

// Pin modes.
enum ofArduinoPinMode {
  ARD_INPUT = 0,
  ARD_OUTPUT = 1,
  ARD_ANALOG = 2,
  ARD_PWM = 3,
  ARD_SERVO = 4,
  ARD_SHIFT = 5,
  ARD_I2C = 6,
  ARD_ONEWIRE = 7,
  ARD_STEPPER = 8,
  ARD_ENCODER = 9,
  ARD_SERIAL = 10,
  ARD_INPUT_PULLUP = 11,
  ARD_IGNORE = 0x7F,
};

// Modes 0 .. ARD_MODE_COUNT - 1 have a name and a place in a pin's capabilities.
constexpr int ARD_MODE_COUNT = 12;

// The protocol's name of a mode ("INPUT", "INPUT_PULLUP"...), "UNKNOWN" for others.
constexpr const char* ofPinModeName(int mode) {
  constexpr const char* kNames[ARD_MODE_COUNT] = {
      "INPUT",    "OUTPUT",  "ANALOG",  "PWM",     "SERVO",  "SHIFT",
      "I2C",      "ONEWIRE", "STEPPER", "ENCODER", "SERIAL", "INPUT_PULLUP",
  };
  return mode >= 0 && mode < ARD_MODE_COUNT ? kNames[mode] : "UNKNOWN";
}

// The modes that read a pin's level.
constexpr bool ofIsInputMode(int mode) { return mode == ARD_INPUT || mode == ARD_INPUT_PULLUP; }

// Reporting states.
constexpr int ARD_OFF = 0;
constexpr int ARD_ON = 1;
