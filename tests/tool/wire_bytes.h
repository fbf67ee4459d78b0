// What the pin panel sends a board, as the end-to-end tests expect it on the wire.
#pragma once

#include <cstdint>
#include <vector>

namespace tooltest {

using Bytes = std::vector<uint8_t>;

// The twelve SET_PIN_MODE (OUTPUT) and REPORT_DIGITAL (off) pairs of pins 2-13, in pin order.
inline Bytes pinModeSequence() {
  Bytes bytes;
  for (uint8_t pin = 2; pin <= 13; ++pin) {
    Bytes one = {0xF4, pin, 0x01, uint8_t(pin < 8 ? 0xD0 : 0xD1), 0x00};
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace tooltest
