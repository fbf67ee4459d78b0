// libFuzzer target for the Firmata client's receiving side. Built with clang outside the
// main build (scripts/fuzz-parser.sh).
//
// Input: byte 0 picks the pin modes (bit i: port i's pins in INPUT mode), byte 1 the
// history depths (low nibble analog/digital, high nibble string/sysex); the rest is the
// byte stream from the board. Listeners read the client's state back while it parses, and
// the histories are checked against their depths at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "board/arduino.h"
#include "support/log.h"

namespace {

class ParserHarness : public ofArduino {
 public:
  using ofArduino::parseBytes;
};

struct Reader {
  ParserHarness* board = nullptr;
  size_t seen = 0;
  void onPin(const void*, const int& pin) {
    seen += static_cast<size_t>(board->digitalValue(pin) + board->analogValue(pin) + 2);
    seen += board->digitalHistory(pin).size() + board->analogHistory(pin).size();
  }
  void onVersion(const void*, const int& v) { seen += static_cast<size_t>(v) + board->firmwareName().size(); }
  void onText(const void*, const std::string& t) { seen += t.size() + board->latestString().size(); }
  void onLayout(const void*, const int& pins) {
    if (pins != board->pinCount() || pins < 1 || pins > ofArduino::kMaxPinCount) std::abort();
    if (board->portCount() != (pins + 7) / 8) std::abort();
    for (int p = 0; p < pins; ++p) {
      for (int m = 0; m < ARD_MODE_COUNT; ++m) seen += static_cast<size_t>(board->pinResolution(p, m));
      const int channel = board->analogChannelOfPin(p);
      if (channel >= ofArduino::kMaxAnalogChannels) std::abort();
      if (channel >= 0 && board->pinOfAnalogChannel(channel) != p) std::abort();
    }
    board->sendPinMode(pins - 1, ARD_INPUT_PULLUP);
    board->configureServo(pins / 2, 544, 2400);
    board->sendServoAngle(pins / 2, 90, true);
  }
  void onPinState(const void*, const int& pin) {
    if (pin < 0 || pin >= board->pinCount()) std::abort();
    seen += static_cast<size_t>(board->reportedPinState(pin) + board->recordedPinMode(pin) + 2);
    board->sendPwmLevel(pin, 255, false);
  }
  void onSysEx(const void*, const std::vector<unsigned char>& m) {
    if (m.empty()) std::abort();  // an empty message is never delivered
    seen += m.size() + board->latestSysEx().size();
  }
};

void checkDepth(size_t size, int depth) {
  if (size > static_cast<size_t>(depth)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ofSetLogThreshold(LOG_LEVEL_FATAL + 1);  // commands on the closed port stay quiet
  if (size < 2) return 0;
  ParserHarness board;
  for (int port = 0; port < 3; ++port) {
    const int first[] = {2, 8, 16};
    for (int pin = first[port]; pin < first[port] + 6; ++pin)
      board.sendPinMode(pin, (data[0] >> port) & 1 ? ARD_INPUT : ARD_OUTPUT);
  }
  const int pinDepth = 2 + (data[1] & 0x03);
  const int listDepth = 1 + ((data[1] >> 4) & 0x03);
  board.setAnalogHistoryDepth(pinDepth);
  board.setDigitalHistoryDepth(pinDepth);
  board.setStringHistoryDepth(listDepth);
  board.setSysExHistoryDepth(listDepth);

  Reader reader;
  reader.board = &board;
  board.digitalInputChanged += ofListener(&reader, &Reader::onPin);
  board.analogInputChanged += ofListener(&reader, &Reader::onPin);
  board.protocolVersionArrived += ofListener(&reader, &Reader::onVersion);
  board.firmwareVersionArrived += ofListener(&reader, &Reader::onVersion);
  board.boardIdentified += ofListener(&reader, &Reader::onVersion);
  board.textArrived += ofListener(&reader, &Reader::onText);
  board.sysExArrived += ofListener(&reader, &Reader::onSysEx);
  board.capabilitiesArrived += ofListener(&reader, &Reader::onLayout);
  board.pinStateArrived += ofListener(&reader, &Reader::onPinState);

  board.parseBytes(data + 2, size - 2);

  for (int n = 0; n < board.analogPinCount(); ++n) checkDepth(board.analogHistory(n).size(), pinDepth);
  for (int p = 0; p < board.pinCount(); ++p) checkDepth(board.digitalHistory(p).size(), pinDepth);
  checkDepth(board.stringHistory().size(), listDepth);
  checkDepth(board.sysExHistory().size(), listDepth);
  if (board.latestSysEx().size() > ofArduino::kMaxSysExBytes) std::abort();
  return 0;
}
