// Firmata client, the board's description of itself: capability, analog mapping and pin
// state responses as an Uno and a Mega send them, malformed answers, the board's own pin
// numbering afterwards, and the commands of newer firmware on the wire.
#include "board/arduino.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/board/fake_serial.h"
#include "tests/common/sim_board.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::FakeSerial;
using testsupport::SimBoard;

// Builds one byte stream with the capability response first and the analog mapping response
// directly behind it. Passing false leaves the mapping out, for tests that need the capability
// message alone.
Bytes answer(SimBoard::Model model, bool mapping = true) {
  std::vector<uint8_t> a = SimBoard::capabilityResponse(model);
  if (mapping) {
    std::vector<uint8_t> m = SimBoard::analogMappingResponse(model);
    a.insert(a.end(), m.begin(), m.end());
  }
  return Bytes(a.begin(), a.end());
}

class BoardLayout : public testing::Test {
 protected:
  // connect prints the device listing, so stdout is captured to keep it out of the test log.
  void SetUp() override {
    testing::internal::CaptureStdout();
    board.connect("COM19", 57600);
    testing::internal::GetCapturedStdout();
    board.capabilitiesArrived += ofListener(this, &BoardLayout::onCapabilities);
    board.pinStateArrived += ofListener(this, &BoardLayout::onPinState);
  }
  // The listeners point at this fixture, and its event vectors are destroyed before board is, so
  // they are detached here while everything still exists.
  void TearDown() override {
    board.capabilitiesArrived -= ofListener(this, &BoardLayout::onCapabilities);
    board.pinStateArrived -= ofListener(this, &BoardLayout::onPinState);
  }
  // One update need not drain the queue, so this repeats until the board has read every byte. The
  // loop ends only if update keeps consuming input.
  void receive(const Bytes& bytes) {
    fake.queue(bytes);
    while (!fake.input.empty()) board.update();
  }
  // Returns what was written since the previous call and empties the record, so each expectation
  // covers just the commands before it.
  Bytes take() {
    Bytes out = fake.written();
    fake.writes.clear();
    return out;
  }
  void onCapabilities(const void*, const int& pins) { capabilityEvents.push_back(pins); }
  void onPinState(const void*, const int& pin) { pinStateEvents.push_back(pin); }

  // Must be declared before board: its constructor installs it as the serial backend and its
  // destructor restores the old one, so it has to outlive the client using it.
  FakeSerial fake;
  ofArduino board;
  std::vector<int> capabilityEvents;
  std::vector<int> pinStateEvents;
};

// Compares the complete pin table for both models, using a fresh client for each because a layout,
// once received, replaces the built-in one.
TEST_F(BoardLayout, UnoAndMegaAnswersGiveTheBoardsPins) {
  struct Case {
    SimBoard::Model model;
    // Ports hold 8 pins and a partly filled one counts: 20 pins give 3 ports, 70 pins give 9.
    int pins, ports;
    int analogPin;  // channel 0
    std::vector<int> pwmPins;
  };
  const Case cases[] = {
      {SimBoard::Model::uno, 20, 3, 14, {3, 5, 6, 9, 10, 11}},
      {SimBoard::Model::mega, 70, 9, 54, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 44, 45, 46}},
  };
  for (const Case& c : cases) {
    FakeSerial caseFake;
    ofArduino b;
    testing::internal::CaptureStdout();
    b.connect("COM19", 57600);
    testing::internal::GetCapturedStdout();
    // Until the board has described itself, the client works with its built-in pin count.
    EXPECT_EQ(b.pinCount(), ofArduino::kPinCount);
    caseFake.queue(answer(c.model));
    while (!caseFake.input.empty()) b.update();
    ASSERT_TRUE(b.capabilitiesReported());
    EXPECT_EQ(b.pinCount(), c.pins);
    EXPECT_EQ(b.portCount(), c.ports);
    // Pins 0 and 1 are described without any mode, which is why the loop below starts at 2.
    EXPECT_FALSE(b.pinSupportsMode(0, ARD_INPUT));
    EXPECT_FALSE(b.pinSupportsMode(1, ARD_OUTPUT));
    for (int pin = 2; pin < c.pins; ++pin) {
      for (int mode : {ARD_INPUT, ARD_INPUT_PULLUP, ARD_OUTPUT}) EXPECT_EQ(b.pinResolution(pin, mode), 1) << pin;
      EXPECT_EQ(b.pinResolution(pin, ARD_SERVO), 14) << pin;
      const bool pwm = std::find(c.pwmPins.begin(), c.pwmPins.end(), pin) != c.pwmPins.end();
      // A resolution of 0 means that the pin lacks the mode.
      EXPECT_EQ(b.pinResolution(pin, ARD_PWM), pwm ? 8 : 0) << pin;
      EXPECT_EQ(b.pinResolution(pin, ARD_ANALOG), pin >= c.analogPin ? 10 : 0) << pin;
      // Channels follow the pins without gaps: on the Mega, pin 54 is channel 0 and pin 69 is
      // channel 15; on the Uno, pin 19 is channel 5.
      EXPECT_EQ(b.analogChannelOfPin(pin), pin >= c.analogPin ? pin - c.analogPin : -1) << pin;
      EXPECT_EQ(b.recordedPinMode(pin), -1) << pin;  // unknown until set or reported
    }
    EXPECT_EQ(b.pinOfAnalogChannel(0), c.analogPin);
    EXPECT_EQ(b.pinCount(), c.pins);
    // One past the last pin is a valid question and answers -1.
    EXPECT_EQ(b.recordedPinMode(c.pins), -1);
    // The answers are sysex messages like any other too.
    EXPECT_EQ(b.latestSysEx()[0], 0x6A);
  }
}

TEST_F(BoardLayout, TheBoardsNumberingCarriesInputsAndOutputs) {
  receive(answer(SimBoard::Model::mega));
  EXPECT_EQ(capabilityEvents, std::vector<int>{70});
  take();
  // Port and bit now come from pin / 8 and pin % 8. Pin 14 belongs to no port in the built-in
  // numbering, so its port message proves that the board's layout is in use.
  board.sendPinMode(14, ARD_INPUT_PULLUP);  // port 1, bit 6
  board.sendPinMode(69, ARD_INPUT);         // port 8, bit 5
  board.sendPinMode(44, ARD_OUTPUT);        // port 5, bit 4
  // Each mode message (F4, pin, mode) is followed by D0 plus the port and 1 or 0 for reporting.
  // Port 5 gets 0 because pin 44 is an output and no other pin there is an input.
  EXPECT_EQ(take(), (Bytes{0xF4, 14, 0x0B, 0xD1, 0x01, 0xF4, 69, 0x00, 0xD8, 0x01, 0xF4, 44, 0x01, 0xD5, 0x00}));
  // Port 1 with 0x40 sets bit 6, pin 14; port 8 with 0x20 sets bit 5, pin 8 * 8 + 5 = 69.
  receive({0x91, 0x40, 0x00, 0x98, 0x20, 0x00});
  EXPECT_EQ(board.digitalValue(14), 1);
  EXPECT_EQ(board.digitalValue(69), 1);
  board.sendDigital(44, 1, false);
  EXPECT_EQ(take(), (Bytes{0x95, 0x10, 0x00}));
  // Channels 0-15 all have their histories.
  receive({0xEF, 0x7F, 0x07});
  // The two 7-bit halves give 0x7F + 7 * 128 = 1023.
  EXPECT_EQ(board.analogValue(15), 1023);
  // Setting ANALOG on a pin with a channel: the board reports it, and so the record says.
  board.sendPinMode(55, ARD_ANALOG);
  // Channel 0 sits on pin 54, so pin 55 is channel 1.
  EXPECT_EQ(board.analogReportingState(1), ARD_ON);
  board.sendPinMode(55, ARD_OUTPUT);
  EXPECT_EQ(board.analogReportingState(1), ARD_OFF);
}

TEST_F(BoardLayout, MalformedAnswersAreIgnoredWhole) {
  receive(answer(SimBoard::Model::uno));
  // A mode that differs from a fresh record, so a bad answer that reset the table would show up
  // below.
  board.sendPinMode(7, ARD_OUTPUT);
  const Bytes uno = answer(SimBoard::Model::uno, false);
  // Two bytes go, the closing 7F and the F7; the F7 is put back so the message still ends properly
  // and only its content is wrong.
  Bytes truncated(uno.begin(), uno.end() - 2);  // the last pin's 7F is missing
  truncated.push_back(0xF7);
  Bytes lonePair = {0xF0, 0x6C, 0x00, 0x01, 0x7F, 0x01, 0xF7};  // a mode without resolution
  // The 7F stands where the resolution of mode 0 belongs, so it cannot count as the end of the
  // pin.
  Bytes resolutionEnds = {0xF0, 0x6C, 0x00, 0x7F, 0x7F, 0xF7};
  Bytes tooManyPins = {0xF0, 0x6C};
  // Each 7F closes a pin without modes, making 129 pins, one more than a 7-bit pin number can
  // address.
  for (int i = 0; i < 129; ++i) tooManyPins.push_back(0x7F);
  tooManyPins.push_back(0xF7);
  const Bytes noPins = {0xF0, 0x6C, 0xF7};
  // Pin 0 has no channel, while pins 1 and 2 both claim channel 0.
  const Bytes sameChannelTwice = {0xF0, 0x6A, 0x7F, 0x00, 0x00, 0xF7};
  const Bytes channelTooHigh = {0xF0, 0x6A, 0x10, 0xF7};
  const Bytes pinStateShort = {0xF0, 0x6E, 0x07, 0xF7};
  const Bytes pinStateLong = {0xF0, 0x6E, 0x07, 0x01, 1, 2, 3, 4, 5, 0xF7};
  // Pin 0x20 is 32, beyond the Uno's 20.
  const Bytes pinStateUnknownPin = {0xF0, 0x6E, 0x20, 0x01, 0x01, 0xF7};
  for (const Bytes& bad : {truncated, lonePair, resolutionEnds, tooManyPins, noPins, sameChannelTwice,
                           channelTooHigh, pinStateShort, pinStateLong, pinStateUnknownPin}) {
    receive(bad);
    // Checked after each message, so a partly applied answer shows up at the one that caused it.
    EXPECT_EQ(board.pinCount(), 20);
    EXPECT_EQ(board.analogChannelOfPin(14), 0);
    EXPECT_EQ(board.pinResolution(3, ARD_PWM), 8);
    EXPECT_EQ(board.recordedPinMode(7), ARD_OUTPUT);
  }
  // The single event is from the valid answer at the start; no bad message raised another.
  EXPECT_EQ(capabilityEvents, std::vector<int>{20});
  EXPECT_TRUE(pinStateEvents.empty());
  // The same table again keeps the record; an answer cut off by a reset is not used.
  receive(answer(SimBoard::Model::uno, false));
  EXPECT_EQ(board.recordedPinMode(7), ARD_OUTPUT);
  EXPECT_EQ(capabilityEvents, (std::vector<int>{20, 20}));
}

TEST_F(BoardLayout, PinStateResponsesBecomeTheRecord) {
  receive({0xF0, 0x6E, 0x05, 0x03, 0x40, 0x01, 0xF7});  // before the layout: ignored
  EXPECT_TRUE(pinStateEvents.empty());
  receive(answer(SimBoard::Model::uno));
  // State bytes arrive lowest 7 bits first: 0x40 + 1 * 128 = 192.
  receive({0xF0, 0x6E, 0x05, 0x03, 0x40, 0x01, 0xF7,  // PWM 192
           0xF0, 0x6E, 0x09, 0x04, 0x5A, 0xF7,        // servo at 90
           0xF0, 0x6E, 0x0D, 0x01, 0x01, 0xF7});      // output high
  EXPECT_EQ(pinStateEvents, (std::vector<int>{5, 9, 13}));
  EXPECT_EQ(board.pwmValue(5), 192);
  EXPECT_EQ(board.servoValue(9), 90);
  EXPECT_EQ(board.digitalValue(13), 1);
  EXPECT_EQ(board.reportedPinState(5), 192);
  // The known value is not sent again; the port keeps pin 13's level.
  board.sendPinMode(12, ARD_OUTPUT);
  take();
  // The reported 192 is already on record, so this unforced write sends nothing.
  board.sendPwmLevel(5, 192, false);
  // Pin 12 is bit 4 of port 1. Its 0 goes out with 0x20, bit 5, because the report put pin 13 high
  // in the port's bits.
  board.sendDigital(12, 0, false);
  EXPECT_EQ(take(), (Bytes{0x91, 0x20, 0x00}));
}

TEST(BoardLayoutWire, CommandsOfNewerFirmware) {
  struct Case {
    const char* name;
    // When true, the Mega's layout is received before the action runs; otherwise the built-in
    // numbering applies.
    bool mega;
    std::function<void(ofArduino&)> action;
    Bytes expected;
  };
  const Case cases[] = {
      {"capability query", false, [](ofArduino& b) { b.requestCapabilities(); }, {0xF0, 0x6B, 0xF7}},
      {"analog mapping query", false, [](ofArduino& b) { b.requestAnalogMapping(); }, {0xF0, 0x69, 0xF7}},
      {"pin state query", false, [](ofArduino& b) { b.requestPinState(69); }, {0xF0, 0x6D, 69, 0xF7}},
      {"sampling interval", false, [](ofArduino& b) { b.setSamplingInterval(500); }, {0xF0, 0x7A, 0x74, 0x03, 0xF7}},
      {"sampling interval out of range", false,
       [](ofArduino& b) {
         // 0 and 16384 (2^14, too large for two 7-bit bytes) lie just outside the accepted range,
         // and neither is sent.
         b.setSamplingInterval(0);
         b.setSamplingInterval(16384);
       },
       {}},
      {"input pull-up reports its port", false, [](ofArduino& b) { b.sendPinMode(4, ARD_INPUT_PULLUP); },
       {0xF4, 0x04, 0x0B, 0xD0, 0x01}},
      {"servo config and angle", false,
       [](ofArduino& b) {
         // Pulse widths are split into 7-bit halves: 544 = 0x20 + 4 * 128 and 2400 = 0x60 + 18 *
         // 128. The repeated angle below is not sent twice.
         b.configureServo(9, 544, 2400);
         b.sendServoAngle(9, 180, false);
         b.sendServoAngle(9, 180, false);
       },
       {0xF0, 0x70, 0x09, 0x20, 0x04, 0x60, 0x12, 0xF7, 0xD1, 0x00, 0xE9, 0x34, 0x01}},
      {"servo angle above pin 15: extended analog", true,
       [](ofArduino& b) {
         b.configureServo(60, 544, 2400);
         b.sendServoAngle(60, 90, false);
       },
       {0xF0, 0x70, 60, 0x20, 0x04, 0x60, 0x12, 0xF7, 0xD7, 0x00, 0xF0, 0x6F, 60, 0x5A, 0x00, 0xF7}},
      {"pwm above pin 15: extended analog, a third byte from 2^14", true,
       [](ofArduino& b) {
         b.sendPinMode(44, ARD_PWM);
         // 255 fits two 7-bit bytes, 0x7F and 0x01. 20000 needs three: 0x20 + 0x1C * 128 + 1 *
         // 16384.
         b.sendPwmLevel(44, 255, false);
         b.sendPwmLevel(44, 20000, false);
       },
       {0xF4, 44, 0x03, 0xD5, 0x00, 0xF0, 0x6F, 44, 0x7F, 0x01, 0xF7, 0xF0, 0x6F, 44, 0x20, 0x1C, 0x01, 0xF7}},
      {"servo angle needs servo mode; fixed numbering has no pwm above 15", false,
       [](ofArduino& b) {
         // Pin 9 starts in OUTPUT mode, so even a forced angle is dropped. Of the four calls only
         // the mode change of pin 16 reaches the wire.
         b.sendServoAngle(9, 10, true);
         b.sendPinMode(16, ARD_PWM);
         b.sendPwmLevel(16, 10, true);
         b.requestPinState(128);
       },
       {0xF4, 16, 0x03, 0xD2, 0x00}},
  };
  for (const Case& c : cases) {
    FakeSerial caseFake;
    ofArduino b;
    testing::internal::CaptureStdout();
    b.connect("COM19", 57600);
    testing::internal::GetCapturedStdout();
    if (c.mega) {
      caseFake.queue(answer(SimBoard::Model::mega));
      while (!caseFake.input.empty()) b.update();
    }
    // Drops anything written while connecting or receiving the layout, so only the action is
    // compared.
    caseFake.writes.clear();
    c.action(b);
    EXPECT_EQ(caseFake.written(), c.expected) << c.name;
  }
}

// The shortcut of pushValue leaves every history as pushFront and trimOnce would.
TEST(HistoryPushValue, AnswersAsAPushAndATrim) {
  // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
  std::srand(7);
  for (int round = 0; round < 200; ++round) {
    ofHistory<int> quick, plain;
    size_t depth = 2 + std::rand() % 3;
    for (int step = 0; step < 60; ++step) {
      if (std::rand() % 15 == 0) depth = 2 + std::rand() % 4;  // depths change, as the setters allow
      // About two steps in three repeat the newest value, so the unchanged case is exercised as
      // often as real changes.
      const int value = std::rand() % 3 == 0 ? std::rand() % 2 : (plain.empty() ? 0 : plain.front());
      // The first push into an empty history does not count as a change.
      const bool changed = !plain.empty() && plain.front() != value;
      plain.pushFront() = value;
      plain.trimOnce(depth);
      ASSERT_EQ(quick.pushValue(value, depth), changed);
      ASSERT_EQ(quick.values(), plain.values()) << round << " " << step;
    }
  }
}

}  // namespace
