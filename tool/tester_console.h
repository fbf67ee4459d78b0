// The board tester's console: one line on standard output per change it sees or sends, in
// formats stable enough for scripts (the README lists them):
//   board <firmware name> <major>.<minor> protocol <major>.<minor> pins <N> on <device>
//   no-firmata <device> <baud>        nothing answered in Firmata within 5 s
//   lost <device>                     the board went away (unplugged)
//   D<pin> <0|1>                      a digital input's level, first and changed
//   A<n> <value>                      analog channel n's value, at most once per 100 ms per
//                                     channel; the last value is always printed
//   mode <pin> <mode name>            a pin's mode, as reported or as set
//   write <pin> <value>               a level, PWM value or servo angle sent
//   sampling <milliseconds>           the sampling interval sent
// Names and devices are printed with control characters escaped and spaces as '_', so each
// line splits on spaces.
#pragma once

#include <string>

namespace tester {

class TesterConsole {
 public:
  static constexpr int kAnalogChannels = 16;
  // Shortest time between two lines for one analog channel.
  static constexpr float kAnalogLineSeconds = 0.1f;

  void identified(const std::string& firmware, int major, int minor, int protocolMajor, int protocolMinor,
                  int pins, const std::string& device);
  void noFirmata(const std::string& device, int baud);
  void lost(const std::string& device);
  void digital(int pin, int level);
  // Notes a value; printed now or by a later flush.
  void analog(int channel, int value, float now);
  // Prints the values held back whose time has come.
  void flushAnalog(float now);
  void mode(int pin, const std::string& modeName);
  void write(int pin, int value);
  void sampling(int milliseconds);
  // Forgets what was printed (a board that came back starts over).
  void reset();

 private:
  struct AnalogLine {
    int printed = -1;  // last value printed
    int pending = -1;  // newest value, -1 when printed
    float printedAt = -1.0f;
  };
  void printAnalog(int channel, float now);

  AnalogLine analogLines[kAnalogChannels];
};

// A word for a console line: control characters escaped, spaces as '_'.
std::string consoleWord(const std::string& text);

}  // namespace tester
