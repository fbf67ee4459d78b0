// Firmata client, receiving side: the input pump, the parser and its histories and
// events, malformed input, and the getters.
#include "board/arduino.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/board/fake_serial.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::FakeSerial;

// Records every event in arrival order as "name:payload".
struct EventLog {
  // Subscribes to seven events and keeps a reference to the board, so the board must outlive the
  // log. The destructor removes each listener by building it again from the same object and
  // method; an event added here needs its counterpart there.
  explicit EventLog(ofArduino& b) : board(b) {
    b.digitalInputChanged += ofListener(this, &EventLog::onDigital);
    b.analogInputChanged += ofListener(this, &EventLog::onAnalog);
    b.sysExArrived += ofListener(this, &EventLog::onSysEx);
    b.protocolVersionArrived += ofListener(this, &EventLog::onProtocol);
    b.firmwareVersionArrived += ofListener(this, &EventLog::onFirmware);
    b.boardIdentified += ofListener(this, &EventLog::onIdentified);
    b.textArrived += ofListener(this, &EventLog::onText);
  }
  ~EventLog() {
    board.digitalInputChanged -= ofListener(this, &EventLog::onDigital);
    board.analogInputChanged -= ofListener(this, &EventLog::onAnalog);
    board.sysExArrived -= ofListener(this, &EventLog::onSysEx);
    board.protocolVersionArrived -= ofListener(this, &EventLog::onProtocol);
    board.firmwareVersionArrived -= ofListener(this, &EventLog::onFirmware);
    board.boardIdentified -= ofListener(this, &EventLog::onIdentified);
    board.textArrived -= ofListener(this, &EventLog::onText);
  }
  void add(const void* sender, const std::string& entry) {
    // Events must name the client itself as sender, not an inner object.
    EXPECT_EQ(sender, &board);
    entries.push_back(entry);
  }
  void onDigital(const void* s, const int& pin) { add(s, "digital:" + std::to_string(pin)); }
  void onAnalog(const void* s, const int& pin) { add(s, "analog:" + std::to_string(pin)); }
  void onProtocol(const void* s, const int& v) { add(s, "protocol:" + std::to_string(v)); }
  void onFirmware(const void* s, const int& v) {
    // Records the state of firmwareReported() during the event. The tests expect "unseen", which
    // fixes the order: listeners run first, and the flag is set after both the firmware and the
    // identified events.
    add(s, "firmware:" + std::to_string(v) + (board.firmwareReported() ? " seen" : " unseen"));
  }
  void onIdentified(const void* s, const int& v) {
    add(s, "identified:" + std::to_string(v) + (board.firmwareReported() ? " seen" : " unseen"));
  }
  void onText(const void* s, const std::string& t) { add(s, "text:" + t); }
  void onSysEx(const void* s, const std::vector<unsigned char>& m) {
    std::string hex;
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    for (unsigned char c : m) {
      std::snprintf(b, sizeof b, hex.empty() ? "%02X" : " %02X", c);
      hex += b;
    }
    add(s, "sysex:" + hex);
  }

  ofArduino& board;
  std::vector<std::string> entries;
};

// Connects a client to the fake port and logs its events. Member order matters: members are
// destroyed in reverse, so the log unsubscribes while the board still exists, and the board goes
// before the fake port. Tests feed bytes through receive() and take the results with events().
class ArduinoInput : public testing::Test {
 protected:
  void SetUp() override {
    testing::internal::CaptureStdout();
    board.connect("COM19", 57600);
    testing::internal::GetCapturedStdout();
    // Drops what connecting sent, so a test sees only writes it caused itself.
    fake.writes.clear();
  }
  // Queues the bytes and runs update until they are all parsed.
  void receive(const Bytes& bytes) {
    // A single update parses a limited number of bytes, hence the loop. A message left incomplete
    // stays in the parser, so a later receive() can finish it.
    fake.queue(bytes);
    while (!fake.input.empty()) board.update();
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // The swap empties the log, so each call returns only the events since the previous one.
    out.swap(log.entries);
    return out;
  }

  FakeSerial fake;
  ofArduino board;
  EventLog log{board};
};

using Events = std::vector<std::string>;

TEST_F(ArduinoInput, AnalogHistoryAndEvents) {
  // 0xE3 is an analog message for pin 3. The value follows in two 7-bit halves, low half first:
  // 0x10 + 0x02 * 128 = 272.
  receive({0xE3, 0x10, 0x02});
  EXPECT_EQ(board.analogHistory(3).values(), (std::vector<int>{272}));
  // The first value has nothing to differ from, so it raises no event.
  EXPECT_EQ(events(), Events{});
  receive({0xE3, 0x11, 0x02});
  EXPECT_EQ(board.analogHistory(3).values(), (std::vector<int>{273, 272}));
  EXPECT_EQ(events(), Events{"analog:3"});
  receive({0xE3, 0x11, 0x02});
  // An unchanged value is still added to the history and pushes 272 out at the initial depth of 2;
  // only the event is withheld.
  EXPECT_EQ(board.analogHistory(3).values(), (std::vector<int>{273, 273}));
  EXPECT_EQ(events(), Events{});
  EXPECT_EQ(board.analogValue(3), 273);
  // -1 stands for a pin without any value yet.
  EXPECT_EQ(board.analogValue(2), -1);

  board.setAnalogHistoryDepth(1);  // ignored
  board.setAnalogHistoryDepth(3);
  // One by one, 274 and 275 are added in front at depth 3, and the two older 273 entries shrink to
  // one.
  receive({0xE3, 0x12, 0x02, 0xE3, 0x13, 0x02});
  EXPECT_EQ(board.analogHistory(3).values(), (std::vector<int>{275, 274, 273}));
  // A lower depth is not trimmed at once: each addition removes one entry only.
  board.setAnalogHistoryDepth(2);
  receive({0xE3, 0x14, 0x02});
  EXPECT_EQ(board.analogHistory(3).values(), (std::vector<int>{276, 275, 274}));
}

TEST_F(ArduinoInput, DigitalPortsUpdateInputPinsOnly) {
  // Gives pins 2 to 21 a known mode. Only pins 2 and 5 listen, so the rest must ignore port data.
  for (int p = 2; p <= 21; ++p) board.sendPinMode(p, p == 2 || p == 5 ? ARD_INPUT : ARD_OUTPUT);
  // Port 0 carries pins 0 to 7, one bit each. 0x24 has bits 2 and 5 set, so both inputs read 1; as
  // first values they raise no event.
  receive({0x90, 0x24, 0x00});
  EXPECT_EQ(board.digitalHistory(2).values(), (std::vector<int>{1}));
  EXPECT_EQ(board.digitalHistory(5).values(), (std::vector<int>{1}));
  EXPECT_TRUE(board.digitalHistory(3).empty());
  EXPECT_EQ(events(), Events{});
  // 0x04 clears bit 5 and keeps bit 2, so only pin 5 changes.
  receive({0x90, 0x04, 0x00});
  EXPECT_EQ(board.digitalHistory(5).values(), (std::vector<int>{0, 1}));
  EXPECT_EQ(events(), Events{"digital:5"});
  EXPECT_EQ(board.digitalValue(5), 0);
  EXPECT_EQ(board.digitalValue(3), -1);  // OUTPUT, never written

  // Port 2 carries pins 16-21 at bits 0-5; ports past 2 are ignored.
  board.sendPinMode(18, ARD_INPUT);
  // Bit 2 of port 2 is pin 16 + 2 = 18. The messages for ports 3 and 15 set all eight bits and
  // must still leave no trace.
  receive({0x92, 0x04, 0x00, 0x93, 0x7F, 0x01, 0x9F, 0x7F, 0x01});
  EXPECT_EQ(board.digitalValue(18), 1);
  EXPECT_EQ(board.digitalValue(2), 1);
  EXPECT_EQ(events(), Events{});
  // Only the low 8 bits of the port value count.
  receive({0x90, 0x00, 0x7E});
  EXPECT_EQ(board.digitalValue(2), 0);
  EXPECT_EQ(events(), Events{"digital:2"});
  EXPECT_EQ(board.digitalValue(6), -1);
}

TEST_F(ArduinoInput, VersionFirmwareStringAndSysEx) {
  receive({0xF9, 0x02, 0x03});
  EXPECT_EQ(board.protocolMajor(), 2);
  EXPECT_EQ(board.protocolMinor(), 3);
  EXPECT_EQ(events(), Events{"protocol:2"});

  EXPECT_EQ(board.firmwareName(), "Unknown");
  EXPECT_FALSE(board.firmwareReported());
  // After the command byte come the major and minor version, then the name with each character as
  // two 7-bit halves: 0x41, 0x00 is "A".
  receive({0xF0, 0x79, 0x02, 0x03, 0x41, 0x00, 0x42, 0x00, 0xF7});
  EXPECT_EQ(board.firmwareMajor(), 2);
  EXPECT_EQ(board.firmwareMinor(), 3);
  EXPECT_EQ(board.firmwareName(), "AB");
  EXPECT_EQ(events(), (Events{"firmware:2 unseen", "identified:2 unseen"}));
  EXPECT_TRUE(board.firmwareReported());
  EXPECT_TRUE(fake.writes.empty());  // nothing is sent in answer
  testing::internal::CaptureStdout();
  // Connecting again forgets the earlier report, so the board has to identify itself anew.
  board.connect("COM19", 57600);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(board.firmwareReported());

  EXPECT_EQ(board.latestString(), "");
  receive({0xF0, 0x71, 0x48, 0x00, 0x69, 0x00, 0xF7});
  EXPECT_EQ(events(), Events{"text:Hi"});
  receive({0xF0, 0x71, 0x4F, 0x00, 0x6B, 0x00, 0xF7});
  // The string history starts with a depth of 1, so "Ok" has replaced "Hi".
  EXPECT_EQ(board.stringHistory().values(), std::vector<std::string>{"Ok"});
  board.setStringHistoryDepth(2);
  receive({0xF0, 0x71, 0x69, 0x01, 0xF7});  // 0x69 + 1 * 128 = 0xE9
  EXPECT_EQ(board.stringHistory().values(), (std::vector<std::string>{"\xE9", "Ok"}));
  EXPECT_EQ(board.latestString(), "\xE9");
  // Discards the pending text events so that the next comparison sees only sysex.
  events();

  EXPECT_EQ(board.latestSysEx(), Bytes{});
  // Command 0x05 has no meaning to the client, so the message is passed on raw: the command byte
  // stays in front, and the framing bytes 0xF0 and 0xF7 are left out.
  receive({0xF0, 0x05, 0x01, 0x02, 0xF7});
  EXPECT_EQ(events(), Events{"sysex:05 01 02"});
  receive({0xF0, 0x06, 0xF7});
  EXPECT_EQ(board.sysExHistory().values(), std::vector<Bytes>{Bytes{0x06}});
  EXPECT_EQ(board.latestSysEx(), Bytes{0x06});
}

TEST_F(ArduinoInput, MalformedInputIsAbsorbed) {
  // Each row gives raw input and the complete list of events it may cause. Analog events need a
  // change, so a row that is to show a value arriving sends two different ones: in the first row,
  // 1 and then 2 on pin 0 give a single event.
  struct Case {
    const char* name;
    Bytes bytes;
    Events expected;
  };
  const Case cases[] = {
      {"a new message drops a partial one", {0xE0, 0x10, 0x91, 0x05, 0x00, 0xE0, 0x01, 0x00, 0xE0, 0x02, 0x00},
       {"analog:0"}},
      {"command bytes inside sysex are data", {0xF0, 0x01, 0x90, 0x02, 0xF7}, {"sysex:01 90 02"}},
      {"stray data bytes while idle", {0x05, 0x7F, 0x00, 0xF9, 0x01, 0x02}, {"protocol:1"}},
      {"unknown commands do not interrupt a message", {0xF9, 0x04, 0xC3, 0x05}, {"protocol:4"}},
      // C2 sets the channel of the analog message it interrupts: pin 2 gets both values.
      {"an unknown command's channel carries over",
       {0xE1, 0x10, 0x02, 0xE1, 0x11, 0xC2, 0x02, 0xE2, 0x12, 0x02}, {"analog:2"}},
      {"analog pins 8-15 are ignored", {0xE9, 0x10, 0x02, 0xEF, 0x7F, 0x7F}, {}},
      {"empty sysex", {0xF0, 0xF7}, {}},
      {"firmware report without versions", {0xF0, 0x79, 0xF7, 0xF0, 0x79, 0x05, 0xF7}, {}},
      {"odd byte after a firmware name", {0xF0, 0x79, 0x01, 0x02, 0x41, 0x00, 0x42, 0xF7},
       {"firmware:1 unseen", "identified:1 unseen"}},
      {"odd byte after string pairs", {0xF0, 0x71, 0x48, 0x00, 0x69, 0xF7}, {"text:H"}},
      {"string with no characters", {0xF0, 0x71, 0xF7}, {"text:"}},
  };
  for (const Case& c : cases) {
    // A new port and client per row keep parser state and histories from reaching the next one.
    FakeSerial caseFake;
    ofArduino b;
    testing::internal::CaptureStdout();
    b.connect("COM19", 57600);
    testing::internal::GetCapturedStdout();
    EventLog caseLog(b);
    caseFake.queue(c.bytes);
    while (!caseFake.input.empty()) b.update();
    EXPECT_EQ(caseLog.entries, c.expected) << c.name;
  }
  // The partial analog message was dropped and port 1's value 5 applied (pins 8 and 10).
  for (int p = 8; p <= 13; ++p) board.sendPinMode(p, ARD_INPUT);
  // Uses the fixture's own client, which took no part in the rows above. 0x05 has bits 0 and 2
  // set, and port 1 starts at pin 8.
  receive({0xE0, 0x10, 0x91, 0x05, 0x00});
  EXPECT_TRUE(board.analogHistory(0).empty());
  EXPECT_EQ(board.digitalValue(8), 1);
  EXPECT_EQ(board.digitalValue(9), 0);
  EXPECT_EQ(board.digitalValue(10), 1);
  EXPECT_EQ(board.firmwareName(), "Unknown");
  // Asking about a pin without stored values, even one past the last pin as with 22 below, gives
  // an empty history or -1.
  EXPECT_TRUE(board.analogHistory(9).empty());
  EXPECT_EQ(board.analogValue(9), -1);
  EXPECT_TRUE(board.digitalHistory(22).empty());
}

// Analog and digital depths below 2 and string and sysex depths below 1 are ignored. A
// lower depth shows at the next addition, which removes one entry at most.
TEST(ArduinoHistoryDepth, SettersRefuseDepthsBelowTheirMinimum) {
  // Describes one of the four histories through functions, so the same steps run for each: how to
  // set its depth, a message that adds one entry, how to read its size, and the lowest depth it
  // accepts.
  struct Case {
    const char* name;
    std::function<void(ofArduino&, int)> setDepth;
    Bytes message;
    std::function<size_t(const ofArduino&)> size;
    int minimum;
  };
  const Case cases[] = {
      {"analog", [](ofArduino& b, int n) { b.setAnalogHistoryDepth(n); }, {0xE0, 0x01, 0x00},
       [](const ofArduino& b) { return b.analogHistory(0).size(); }, 2},
      {"digital", [](ofArduino& b, int n) { b.setDigitalHistoryDepth(n); }, {0x90, 0x04, 0x00},
       [](const ofArduino& b) { return b.digitalHistory(2).size(); }, 2},
      {"string", [](ofArduino& b, int n) { b.setStringHistoryDepth(n); }, {0xF0, 0x71, 0x41, 0x00, 0xF7},
       [](const ofArduino& b) { return b.stringHistory().size(); }, 1},
      {"sysex", [](ofArduino& b, int n) { b.setSysExHistoryDepth(n); }, {0xF0, 0x05, 0xF7},
       [](const ofArduino& b) { return b.sysExHistory().size(); }, 1},
  };
  for (const Case& c : cases) {
    FakeSerial fake;
    ofArduino b;
    testing::internal::CaptureStdout();
    b.connect("COM19", 57600);
    // Digital values are kept for input pins only, so without this the digital row would stay
    // empty. It is sent while output is still captured.
    b.sendPinMode(2, ARD_INPUT);
    testing::internal::GetCapturedStdout();
    auto receive = [&] {
      fake.queue(c.message);
      while (!fake.input.empty()) b.update();
    };
    c.setDepth(b, 4);
    receive();
    // Had the low depth been accepted, the next addition would have left one entry instead of two.
    c.setDepth(b, c.minimum - 1);  // ignored: the depth stays 4
    receive();
    EXPECT_EQ(c.size(b), 2u) << c.name;
    // With two entries stored, an addition makes three and one is removed, leaving two. This holds
    // for a minimum of 1 as well, because the removal does not continue down to the depth.
    c.setDepth(b, c.minimum);  // accepted: the next addition removes one entry
    receive();
    EXPECT_EQ(c.size(b), 2u) << c.name;
  }
}

TEST_F(ArduinoInput, OversizedSysExIsDroppedWhole) {
  Bytes longest = {0xF0, 0x05};
  // The resize counts the leading 0xF0, hence the added 1. The cap covers the command byte and the
  // data but neither framing byte, so this message just fits.
  longest.resize(1 + ofArduino::kMaxSysExBytes, 0x11);  // command + data = the cap
  longest.push_back(0xF7);
  receive(longest);
  ASSERT_EQ(events().size(), 1u);
  EXPECT_EQ(board.latestSysEx().size(), ofArduino::kMaxSysExBytes);

  Bytes tooLong = {0xF0, 0x06};
  // Two leading bytes and 100000 data bytes. An oversized message is discarded as a whole, not cut
  // to the cap, so it gives no event and no history entry.
  tooLong.resize(2 + 100000, 0x22);
  tooLong.push_back(0xF7);
  receive(tooLong);
  EXPECT_EQ(events(), Events{});
  EXPECT_EQ(board.latestSysEx().size(), ofArduino::kMaxSysExBytes);  // the older one stays
  // The parser is back to normal after the dropped message.
  receive({0xF0, 0x07, 0x01, 0xF7, 0xF9, 0x01, 0x01});
  EXPECT_EQ(events(), (Events{"sysex:07 01", "protocol:1"}));
}

TEST_F(ArduinoInput, UpdateParsesAtMost512BytesPerCall) {
  Bytes many;
  // 300 messages of 3 bytes make 900. The first update takes 512 and the second the other 388. The
  // cut falls two bytes into a message (170 * 3 = 510), so the parser must keep its partial state
  // between calls.
  for (int i = 0; i < 300; ++i) many.insert(many.end(), {0xE1, static_cast<unsigned char>(i & 0x7F), 0x00});
  fake.queue(many);
  board.update();
  EXPECT_EQ(fake.input.size(), many.size() - ofArduino::kMaxBytesPerUpdate);
  EXPECT_EQ(fake.reads, ofArduino::kMaxBytesPerUpdate);  // one read per byte
  board.update();
  EXPECT_TRUE(fake.input.empty());
  // 299 & 0x7F is 43, the value in the last message, which shows that the input was parsed to its
  // end.
  EXPECT_EQ(board.analogValue(1), 299 & 0x7F);

  // Nothing queued: nothing read, a partial message stays partial.
  receive({0xE2, 0x01});
  const int reads = fake.reads;
  board.update();
  EXPECT_EQ(fake.reads, reads);
  receive({0x01});
  // The halves arrived in separate calls: 0x01 + 0x01 * 128 = 129.
  EXPECT_EQ(board.analogValue(2), 129);
}

TEST_F(ArduinoInput, UpdateStopsOnReadFailureAndOnAClosedPort) {
  fake.queue({0xF9, 0x01, 0x02});
  fake.readFails = true;
  testing::internal::CaptureStdout();
  board.update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofSerial: trouble reading from port\n");
  // Three bytes were waiting, but the first failed read ends the update instead of being retried
  // or parsed.
  EXPECT_EQ(fake.reads, 1);
  fake.readFails = false;
  // On a closed port, update only logs the error and returns.
  board.closeConnection();
  testing::internal::CaptureStdout();
  board.update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "OF_ERROR: ofSerial: serial not inited\n");
}

// A listener that runs update() itself takes bytes out of the queue the outer call counted:
// the outer call must not parse reads of nothing as 0 bytes.
TEST_F(ArduinoInput, UpdateFromAListenerLeavesNoPhantomBytes) {
  struct Nested {
    ofArduino* board;
    bool ran = false;
    void onVersion(const void*, const int&) {
      // Limits the nested update to one run, so the listener cannot keep calling itself through
      // further version messages.
      if (ran) return;
      ran = true;
      board->update();
    }
  } nested{&board};
  board.protocolVersionArrived += ofListener(&nested, &Nested::onVersion);
  // The outer call counts 5 bytes, and the listener runs after the third. Its own update takes the
  // last two, so the outer call finds nothing for its remaining reads. A phantom 0 would complete
  // the analog message with 16 instead of 272.
  fake.queue({0xF9, 0x01, 0x02, 0xE1, 0x10});  // the analog message is still arriving
  board.update();
  EXPECT_TRUE(nested.ran);
  receive({0x02});
  // nested is local and the board belongs to the fixture, so the listener has to go before this
  // function returns.
  board.protocolVersionArrived -= ofListener(&nested, &Nested::onVersion);
  EXPECT_EQ(board.analogValue(1), 0x10 | 0x02 << 7);
}

// A client that takes one sysex command for itself and leaves the rest to the default.
class CustomClient : public ofArduino {
 public:
  std::vector<Bytes> own;

 protected:
  // Receives the message with its command byte first and without framing. Reading message[0]
  // relies on the parser not passing on an empty message; a message not claimed here must go to
  // the base class, or strings and firmware reports would be lost.
  void handleSysEx(std::vector<unsigned char> message) override {
    if (message[0] == 0x6A) {
      own.push_back(message);
      return;
    }
    ofArduino::handleSysEx(message);
  }
};

TEST(ArduinoSysEx, DerivedClientsInterpretTheirOwnMessages) {
  FakeSerial fake;
  CustomClient client;
  testing::internal::CaptureStdout();
  client.connect("COM19", 57600);
  testing::internal::GetCapturedStdout();
  // Three messages in turn: one the derived class claims, a string for the default handling, and
  // an empty one that must not reach the override.
  fake.queue({0xF0, 0x6A, 0x01, 0xF7, 0xF0, 0x71, 0x41, 0x00, 0xF7, 0xF0, 0xF7});
  while (!fake.input.empty()) client.update();
  EXPECT_EQ(client.own, std::vector<Bytes>{(Bytes{0x6A, 0x01})});
  EXPECT_EQ(client.latestString(), "A");
  // A message the override keeps for itself leaves no entry in the sysex history, and a string
  // goes to its own history.
  EXPECT_TRUE(client.sysExHistory().empty());
}

}  // namespace
