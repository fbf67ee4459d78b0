// The client's pin numbering: which pins each port carries.
#pragma once

namespace pin_map {

// A port's pins; the bit of pin p in the port's value is p - bitBase (pins 0 and 1 are
// the board's serial line, so port 0 starts at bit 2).
struct PortRange {
  int firstPin;
  int lastPin;
  int bitBase;
};
constexpr int kPortCount = 3;
constexpr PortRange kPorts[kPortCount] = {{2, 7, 0}, {8, 13, 8}, {16, 21, 16}};

// The port of a pin, or -1 for pins that belong to none (0, 1, 14, 15).
constexpr int portOfPin(int pin) {
  for (int port = 0; port < kPortCount; ++port)
    if (pin >= kPorts[port].firstPin && pin <= kPorts[port].lastPin) return port;
  return -1;
}

}  // namespace pin_map
