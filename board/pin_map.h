// The client's pin numbering: which pins each port carries.
#pragma once

namespace pin_map {

// A port's pins; the bit of pin p in the port's value is p - firstPin.
struct PortRange {
  int firstPin;
  int lastPin;
};
constexpr int kPortCount = 3;
constexpr PortRange kPorts[kPortCount] = {{2, 7}, {8, 13}, {16, 21}};

// The port of a pin, or -1 for pins that belong to none (0, 1, 14, 15).
constexpr int portOfPin(int pin) {
  for (int port = 0; port < kPortCount; ++port)
    if (pin >= kPorts[port].firstPin && pin <= kPorts[port].lastPin) return port;
  return -1;
}

}  // namespace pin_map
