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
};

// Reporting states.
constexpr int ARD_OFF = 0;
constexpr int ARD_ON = 1;
