// The board tester's console lines, and the rate limit of the analog ones.
#include "tool/tester_console.h"

#include <cstdio>

#include "board/platform/serial_devices.h"

namespace tester {

// Empty text becomes "-", so a line keeps its number of fields when split on spaces.
std::string consoleWord(const std::string& text) {
  std::string word = serial_platform::printable(text);
  for (char& c : word)
    if (c == ' ') c = '_';
  return word.empty() ? "-" : word;
}

void TesterConsole::identified(const std::string& firmware, int major, int minor, int protocolMajor,
                               int protocolMinor, int pins, const std::string& device) {
  std::printf("board %s %d.%d protocol %d.%d pins %d on %s\n", consoleWord(firmware).c_str(), major, minor,
              protocolMajor, protocolMinor, pins, consoleWord(device).c_str());
}

void TesterConsole::noFirmata(const std::string& device, int baud) {
  std::printf("no-firmata %s %d\n", consoleWord(device).c_str(), baud);
}

void TesterConsole::lost(const std::string& device) { std::printf("lost %s\n", consoleWord(device).c_str()); }

void TesterConsole::digital(int pin, int level) { std::printf("D%d %d\n", pin, level); }

void TesterConsole::analog(int channel, int value, float now) {
  // Keeps the index within analogLines, channels 0 to 15.
  if (channel < 0 || channel >= kAnalogChannels) return;
  AnalogLine& line = analogLines[channel];
  // A repeat is skipped only while nothing is held back: with 500 printed and 510 pending, a new
  // 500 must replace the 510, or the stale 510 would be printed last.
  if (value == line.printed && line.pending < 0) return;
  line.pending = value;
  // A channel's first value goes out at once; one arriving within 0.1 s of the last print waits
  // for flushAnalog, so that must be called regularly.
  if (line.printedAt < 0.0f || now - line.printedAt >= kAnalogLineSeconds) printAnalog(channel, now);
}

void TesterConsole::flushAnalog(float now) {
  for (int c = 0; c < kAnalogChannels; ++c) {
    const AnalogLine& line = analogLines[c];
    if (line.pending >= 0 && now - line.printedAt >= kAnalogLineSeconds) printAnalog(c, now);
  }
}

void TesterConsole::printAnalog(int channel, float now) {
  AnalogLine& line = analogLines[channel];
  // A held value that has returned to the printed one gives no line, but still clears pending and
  // restarts the 0.1 s wait.
  if (line.pending != line.printed) std::printf("A%d %d\n", channel, line.pending);
  line.printed = line.pending;
  line.pending = -1;
  line.printedAt = now;
}

void TesterConsole::mode(int pin, const std::string& modeName) {
  std::printf("mode %d %s\n", pin, consoleWord(modeName).c_str());
}

void TesterConsole::write(int pin, int value) { std::printf("write %d %d\n", pin, value); }

void TesterConsole::sampling(int milliseconds) { std::printf("sampling %d\n", milliseconds); }

void TesterConsole::reset() {
  // Drops held values unprinted; the next value prints at once, even if equal to the last.
  for (AnalogLine& line : analogLines) line = AnalogLine();
}

}  // namespace tester
