// The client's receiving shortcuts against plain definitions: parseBytes() against the same
// bytes one at a time, and the digital inputs (whose histories are written late) against a
// pin-by-pin model, under listeners that read, change modes and depths, and parse again.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "board/arduino.h"
#include "tests/board/fake_serial.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::FakeSerial;

class Harness : public ofArduino {
 public:
  using ofArduino::parseByte;
  using ofArduino::parseBytes;
};

// Pins of the fixed numbering that belong to a port.
std::vector<int> portPins() {
  std::vector<int> pins;
  for (int p = 2; p <= 21; ++p)
    if (p != 14 && p != 15) pins.push_back(p);
  return pins;
}

std::string joined(const std::vector<int>& values) {
  std::string s;
  for (int v : values) s += std::to_string(v) + ",";
  return s;
}

// Everything a program can read of the receiving side, as text.
std::string observable(ofArduino& board) {
  std::string s;
  for (int p = 0; p < ofArduino::kPinCount; ++p)
    s += "d" + std::to_string(p) + "=" + std::to_string(board.digitalValue(p)) + "[" +
         joined(board.digitalHistory(p).values()) + "] ";
  for (int a = 0; a < board.analogPinCount(); ++a) s += "a" + std::to_string(a) + "[" + joined(board.analogHistory(a).values()) + "] ";
  for (const auto& m : board.sysExHistory()) s += "x" + joined(std::vector<int>(m.begin(), m.end())) + " ";
  for (const auto& t : board.stringHistory()) s += "t" + t + " ";
  s += "p" + std::to_string(board.protocolMajor()) + "." + std::to_string(board.protocolMinor());
  s += " f" + std::to_string(board.firmwareMajor()) + "." + std::to_string(board.firmwareMinor()) + board.firmwareName();
  return s;
}

// Firmata-looking bytes with everything the parser must absorb: all message kinds, cut-off
// and interleaved messages, stray data and command bytes, and sysex bodies past the cap.
Bytes hostileStream(std::mt19937& rng, size_t length) {
  Bytes s;
  auto data = [&] { return static_cast<unsigned char>(rng() % 0x80); };
  while (s.size() < length) {
    switch (rng() % 12) {
      case 0: case 1: case 2:
        s.insert(s.end(), {static_cast<unsigned char>(0x90 | rng() % 4), data(), data()});
        break;
      case 3: case 4:
        s.insert(s.end(), {static_cast<unsigned char>(0xE0 | rng() % 10), data(), data()});
        break;
      case 5:
        s.insert(s.end(), {0xF9, data(), data()});
        break;
      case 6: {  // a sysex message, a string or a firmware report
        const unsigned char kinds[] = {0x71, 0x79, 0x6E, 0x6A};
        s.insert(s.end(), {0xF0, kinds[rng() % 4]});
        const size_t body = rng() % 8 == 0 ? 4000 + rng() % 300 : rng() % 20;
        for (size_t i = 0; i < body; ++i) s.push_back(rng() % 16 == 0 ? static_cast<unsigned char>(0x80 | rng()) : data());
        if (rng() % 6 != 0) s.push_back(0xF7);
        break;
      }
      case 7:  // a message cut short
        s.insert(s.end(), {static_cast<unsigned char>(0x90 | rng() % 3), data()});
        break;
      case 8:  // a command the client does not take, between or inside messages
        s.push_back(static_cast<unsigned char>(0xC0 | rng() % 16));
        break;
      case 9:
        s.push_back(data());
        break;
      case 10:
        s.push_back(static_cast<unsigned char>(0x80 | rng()));
        break;
      default:
        s.push_back(0xF7);
        break;
    }
  }
  return s;
}

class ParserEquivalence : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    for (Harness* board : {&blocks, &single}) {
      board->connect("COM19", 57600);
      for (int p : portPins()) board->sendPinMode(p, p % 3 == 0 ? ARD_OUTPUT : p % 3 == 1 ? ARD_INPUT : ARD_INPUT_PULLUP);
      board->setDigitalHistoryDepth(3);
    }
    testing::internal::GetCapturedStdout();
  }

  FakeSerial fake;
  Harness blocks, single;
};

TEST_F(ParserEquivalence, BlocksParseAsTheirBytesOneByOne) {
  std::vector<std::string> blockEvents, singleEvents;
  auto record = [](std::vector<std::string>& log, const char* kind) {
    return [&log, kind](const int& v) { log.push_back(kind + std::to_string(v)); };
  };
  std::vector<ofScopedListener> keep;
  for (auto [board, log] : {std::pair{&blocks, &blockEvents}, std::pair{&single, &singleEvents}}) {
    keep.emplace_back(board->digitalInputChanged.add(record(*log, "d")));
    keep.emplace_back(board->analogInputChanged.add(record(*log, "a")));
    keep.emplace_back(board->protocolVersionArrived.add(record(*log, "p")));
    keep.emplace_back(board->firmwareVersionArrived.add(record(*log, "f")));
    keep.emplace_back(board->textArrived.add([log](const std::string& t) { log->push_back("t" + t); }));
    keep.emplace_back(board->sysExArrived.add(
        [log](const std::vector<unsigned char>& m) { log->push_back("x" + std::to_string(m.size())); }));
  }
  std::mt19937 rng(20261221);
  for (int round = 0; round < 40; ++round) {
    const Bytes stream = hostileStream(rng, 3000);
    for (size_t i = 0; i < stream.size();) {
      const size_t n = std::min(stream.size() - i, size_t(1 + rng() % (rng() % 4 == 0 ? 2000 : 9)));
      blocks.parseBytes(stream.data() + i, n);
      i += n;
    }
    for (unsigned char b : stream) single.parseByte(b);
    ASSERT_EQ(blockEvents, singleEvents) << "round " << round;
    ASSERT_EQ(observable(blocks), observable(single)) << "round " << round;
  }
  EXPECT_GT(blockEvents.size(), 1000u);
}

// The digital inputs as defined: each message walks its port's pins in ascending order and
// writes every input pin's level into its history at once, notifying after each change.
class PinByPinModel {
 public:
  std::function<void(int)> listener;

  void setMode(int pin, int mode) { modes[pin] = mode; }
  void setDepth(int n) {
    if (n > 1) depth = size_t(n);
  }
  int value(int pin) const {
    if (!isInput(pin)) return -2;
    return histories[pin].empty() ? -1 : histories[pin].front();
  }
  std::vector<int> history(int pin) const { return {histories[pin].begin(), histories[pin].end()}; }
  void receive(const Bytes& message) {
    const int port = message[0] & 0x0F;
    const int value = (message[1] | message[2] << 7) & 0xFF;
    if (port > 2) return;
    const int first[] = {2, 8, 16}, last[] = {7, 13, 21};
    for (int pin = first[port]; pin <= last[port]; ++pin) {
      if (!isInput(pin)) continue;
      const int level = value >> (pin - 8 * port) & 1;
      std::deque<int>& h = histories[pin];
      const bool changed = !h.empty() && h.front() != level;
      h.push_front(level);
      if (h.size() > depth) h.pop_back();
      if (changed) listener(pin);
    }
  }

 private:
  bool isInput(int pin) const { return modes[pin] == ARD_INPUT || modes[pin] == ARD_INPUT_PULLUP; }
  int modes[ofArduino::kPinCount] = {};
  std::deque<int> histories[ofArduino::kPinCount];
  size_t depth = 2;
};

// The client behind the same few calls as the model.
struct ClientTarget {
  Harness& board;
  void setMode(int pin, int mode) { board.sendPinMode(pin, mode); }
  void setDepth(int n) { board.setDigitalHistoryDepth(n); }
  int value(int pin) const {
    const int mode = board.recordedPinMode(pin);
    return mode == ARD_INPUT || mode == ARD_INPUT_PULLUP ? board.digitalValue(pin) : -2;
  }
  std::vector<int> history(int pin) const { return board.digitalHistory(pin).values(); }
  void receive(const Bytes& message) { board.parseBytes(message.data(), message.size()); }
};

Bytes digitalMessage(std::mt19937& rng) {
  return {static_cast<unsigned char>(0x90 | rng() % 4), static_cast<unsigned char>(rng() % 0x80),
          static_cast<unsigned char>(rng() % 2)};
}

// Runs the same script on a target: messages, and listeners that (from the same random
// numbers) read levels or histories, change modes or depths, or receive another message.
template <class Target>
std::vector<std::string> runScript(Target& target, std::function<void(std::function<void(int)>)> listen) {
  std::mt19937 rng(7);
  std::vector<std::string> log;
  const std::vector<int> pins = portPins();
  const int modes[] = {ARD_INPUT, ARD_INPUT_PULLUP, ARD_OUTPUT, ARD_ANALOG};
  int nesting = 0;
  auto readAll = [&](const char* what) {
    std::string s = what;
    for (int p : pins) s += std::to_string(target.value(p)) + ",";
    log.push_back(s);
  };
  auto act = [&](unsigned choice) {
    switch (choice) {
      case 0:
        readAll("values ");
        break;
      case 1: {
        std::string s = "histories ";
        for (int p : pins) s += "[" + joined(target.history(p)) + "]";
        log.push_back(s);
        break;
      }
      case 2:
        target.setMode(pins[rng() % pins.size()], modes[rng() % 4]);
        break;
      case 3:
        target.setDepth(int(rng() % 6));
        break;
      case 4:
        if (nesting < 2) {
          ++nesting;
          target.receive(digitalMessage(rng));
          --nesting;
        }
        break;
      default:
        break;
    }
  };
  listen([&](int pin) {
    log.push_back("changed " + std::to_string(pin));
    act(rng() % 10);
  });
  for (int p : pins) target.setMode(p, modes[rng() % 3]);
  for (int i = 0; i < 20000; ++i) {
    target.receive(digitalMessage(rng));
    if (rng() % 16 == 0) act(rng() % 4);
  }
  readAll("end ");
  for (int p : pins) log.push_back(std::to_string(p) + ": " + joined(target.history(p)));
  return log;
}

TEST(DigitalInputs, MatchThePinByPinDefinitionWhateverListenersDo) {
  FakeSerial fake;
  Harness board;
  testing::internal::CaptureStdout();
  board.connect("COM19", 57600);
  testing::internal::GetCapturedStdout();
  ClientTarget client{board};
  ofScopedListener keep;
  const std::vector<std::string> clientLog = runScript(client, [&](std::function<void(int)> onChange) {
    keep = board.digitalInputChanged.add([onChange](const int& pin) { onChange(pin); });
  });
  PinByPinModel model;
  const std::vector<std::string> modelLog =
      runScript(model, [&](std::function<void(int)> onChange) { model.listener = onChange; });
  ASSERT_EQ(clientLog.size(), modelLog.size());
  for (size_t i = 0; i < clientLog.size(); ++i) ASSERT_EQ(clientLog[i], modelLog[i]) << "entry " << i;
  EXPECT_GT(clientLog.size(), 20000u);
}

// A reference to a history, taken once, is that pin's history whenever the program looks:
// after a block, after single bytes, and in any listener while the block is parsed.
TEST(DigitalInputs, AHistoryHeldByReferenceIsCurrentWheneverTheProgramRuns) {
  FakeSerial fake;
  Harness board;
  testing::internal::CaptureStdout();
  board.connect("COM19", 57600);
  board.sendPinMode(2, ARD_INPUT);
  board.sendPinMode(3, ARD_INPUT);
  testing::internal::GetCapturedStdout();
  board.setDigitalHistoryDepth(4);
  const ofHistory<int>& held = board.digitalHistory(2);
  std::vector<std::string> seen;
  std::vector<ofScopedListener> keep;
  keep.emplace_back(board.textArrived.add([&](const std::string& t) { seen.push_back("t" + t + joined(held.values())); }));
  keep.emplace_back(board.analogInputChanged.add([&](const int&) { seen.push_back("a" + joined(held.values())); }));
  keep.emplace_back(board.digitalInputChanged.add([&](const int& pin) {
    if (pin == 3) seen.push_back("d" + joined(held.values()));
  }));
  // Pin 2 is bit 2 of port 0 (0x04), pin 3 bit 3 (0x08).
  const Bytes stream = {0x90, 0x04, 0x00, 0x90, 0x00, 0x00, 0xF0, 0x71, 'a', 0x00, 0xF7, 0xE0, 0x01, 0x00,
                        0x90, 0x0C, 0x00, 0xE0, 0x02, 0x00};
  board.parseBytes(stream.data(), stream.size());
  EXPECT_EQ(seen, (std::vector<std::string>{"ta0,1,", "d1,0,1,", "a1,0,1,"}));
  EXPECT_EQ(joined(held.values()), "1,0,1,");
  for (unsigned char b : Bytes{0x90, 0x00, 0x00}) board.parseByte(b);
  EXPECT_EQ(joined(held.values()), "0,1,0,1,");

  // A listener that parses more itself (as one that runs update() does) sees what it parsed.
  keep.clear();
  seen.clear();
  keep.emplace_back(board.textArrived.add([&](const std::string&) {
    const Bytes more = {0x90, 0x04, 0x00, 0x90, 0x04, 0x00};
    board.parseBytes(more.data(), more.size());
    seen.push_back(joined(held.values()));
  }));
  const Bytes text = {0x90, 0x00, 0x00, 0xF0, 0x71, 'b', 0x00, 0xF7};
  board.parseBytes(text.data(), text.size());
  EXPECT_EQ(seen, (std::vector<std::string>{"1,1,0,0,"}));
}

// A copy of a digital history is a plain snapshot: it does not reach back into the client
// (which may be gone) to bring itself up to date.
TEST(DigitalInputs, ACopiedHistoryIsASnapshotThatOutlivesTheClient) {
  FakeSerial fake;
  ofHistory<int> copy;
  {
    Harness board;
    testing::internal::CaptureStdout();
    board.connect("COM19", 57600);
    board.sendPinMode(2, ARD_INPUT);
    testing::internal::GetCapturedStdout();
    const Bytes high = {0x90, 0x04, 0x00};
    board.parseBytes(high.data(), high.size());
    copy = board.digitalHistory(2);
    const Bytes low = {0x90, 0x00, 0x00};
    board.parseBytes(low.data(), low.size());
    EXPECT_EQ(board.digitalHistory(2).values(), (std::vector<int>{0, 1}));
  }
  EXPECT_EQ(copy.values(), (std::vector<int>{1}));
}

}  // namespace
