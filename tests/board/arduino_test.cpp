// Firmata client, sending side: wire bytes and bookkeeping of every command, readiness
// with a driven clock, and commands on a closed port.
#include "board/arduino.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/board/fake_serial.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::FakeSerial;

// Runs the action and returns what it printed. GoogleTest allows one stdout capture at a time, so
// calls must not be nested.
std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

// Time that moves only when a test sets it. The clock is installed as a plain function, so the
// value has to be static.
struct TestClock {
  static float now;
  static float read() { return now; }
};
float TestClock::now = 0.0f;

class ArduinoWire : public testing::Test {
 protected:
  void SetUp() override {
    // ASSERT_TRUE leaves only the lambda, but the fatal failure is recorded and GoogleTest then
    // skips the test body.
    captured([&] { ASSERT_TRUE(board.connect("COM19", 57600)); });
  }
  // Bytes written since the last call.
  Bytes take() {
    Bytes out = fake.written();
    fake.writes.clear();
    return out;
  }
  // Pins 2-7 start in ANALOG mode, where digital writes are dropped, so tests of those writes call
  // this first. The mode messages are discarded.
  void outputPins2To13() {
    for (int p = 2; p <= 13; ++p) board.sendPinMode(p, ARD_OUTPUT);
    take();
  }

  // Declared first so that the fake backend is installed before board is built and removed after
  // it is gone.
  FakeSerial fake;
  ofArduino board;
};

// Runs each command on a fresh client and compares the exact bytes. Unless a setup says otherwise,
// the client has its starting modes and the built-in numbering.
TEST(ArduinoCommands, WireBytes) {
  struct Case {
    const char* name;
    // Brings the client into the state a case needs; its bytes are thrown away and only those of
    // action are compared.
    std::function<void(ofArduino&)> setup;
    std::function<void(ofArduino&)> action;
    Bytes expected;
  };
  auto none = [](ofArduino&) {};
  // In the built-in numbering pins 0-7 are port 0, 8-13 port 1 and 16-21 port 2, while 14 and 15
  // have no port. Port messages carry bits 0-6 in the first data byte and bit 7 in the second, so
  // pin 10, bit 2 of port 1, becomes 91 04 00.
  const Case cases[] = {
      {"pin mode output, port 0", none, [](ofArduino& b) { b.sendPinMode(5, ARD_OUTPUT); },
       {0xF4, 0x05, 0x01, 0xD0, 0x00}},
      {"pin mode output, port 1", none, [](ofArduino& b) { b.sendPinMode(9, ARD_OUTPUT); },
       {0xF4, 0x09, 0x01, 0xD1, 0x00}},
      {"pin mode input turns port reporting on", none, [](ofArduino& b) { b.sendPinMode(4, ARD_INPUT); },
       {0xF4, 0x04, 0x00, 0xD0, 0x01}},
      {"pin mode input on port 2", none, [](ofArduino& b) { b.sendPinMode(18, ARD_INPUT); },
       {0xF4, 0x12, 0x00, 0xD2, 0x01}},
      {"pin mode on a pin of no port", none, [](ofArduino& b) { b.sendPinMode(14, ARD_INPUT); },
       {0xF4, 0x0E, 0x00}},
      {"port reporting stays on while another pin reports",
       [](ofArduino& b) { b.sendPinMode(2, ARD_INPUT); }, [](ofArduino& b) { b.sendPinMode(3, ARD_OUTPUT); },
       {0xF4, 0x03, 0x01}},
      {"pins 2-7 start in ANALOG mode", none, [](ofArduino& b) { b.sendDigital(3, 1, false); }, {}},
      {"pins 8-13 start in OUTPUT mode", none, [](ofArduino& b) { b.sendDigital(10, 1, false); },
       {0x91, 0x04, 0x00}},
      {"unchanged value is not resent", none,
       [](ofArduino& b) {
         b.sendDigital(10, 1, false);
         // Equal to the recorded value and not forced, so only the first call reaches the wire.
         b.sendDigital(10, 1, false);
       },
       {0x91, 0x04, 0x00}},
      {"forced value is resent", none,
       [](ofArduino& b) {
         b.sendDigital(10, 1, false);
         b.sendDigital(10, 1, true);
       },
       {0x91, 0x04, 0x00, 0x91, 0x04, 0x00}},
      {"value 2 leaves the port bits alone", [](ofArduino& b) { b.sendDigital(9, 1, false); },
       [](ofArduino& b) { b.sendDigital(10, 2, false); }, {0x91, 0x02, 0x00}},
      {"clearing a bit", [](ofArduino& b) { b.sendDigital(9, 1, false); },
       [](ofArduino& b) { b.sendDigital(9, 0, false); }, {0x91, 0x00, 0x00}},
      {"pins of no port use bit 0 of port 0", none, [](ofArduino& b) { b.sendDigital(15, 1, false); },
       {0x90, 0x01, 0x00}},
      {"pwm, negative value keeps its sign", [](ofArduino& b) { b.sendPinMode(3, ARD_PWM); },
       [](ofArduino& b) { b.sendPwmLevel(3, -1, true); }, {0xE3, 0x7F, 0x7F}},
      {"pwm 14-bit value", [](ofArduino& b) { b.sendPinMode(9, ARD_PWM); },
       [](ofArduino& b) {
         // 300 is sent as 0x2C + 2 * 128, low half first.
         b.sendPwmLevel(9, 300, false);
         b.sendPwmLevel(9, 300, false);
       },
       {0xE9, 0x2C, 0x02}},
      {"pwm needs PWM mode", none, [](ofArduino& b) { b.sendPwmLevel(9, 300, true); }, {}},
      {"pwm on pins 16-21 has no message", [](ofArduino& b) { b.sendPinMode(16, ARD_PWM); },
       [](ofArduino& b) { b.sendPwmLevel(16, 10, true); }, {}},
      {"attach servo", none, [](ofArduino& b) { b.attachServo(9, 544, 2400); },
       {0xF0, 0x00, 0x09, 0x20, 0x04, 0x60, 0x12, 0xF7}},
      {"servo position", [](ofArduino& b) { b.attachServo(9, 544, 2400); },
       [](ofArduino& b) {
         b.sendServoPosition(9, -1, false);  // -1 is the starting value: not sent
         // Forcing sends -1 even though it equals the starting value; its low 14 bits are all
         // ones, hence 7F 7F. 90 fits into the first byte, 5A 00.
         b.sendServoPosition(9, -1, true);
         b.sendServoPosition(9, 90, false);
       },
       {0xF0, 0x02, 0x09, 0x7F, 0x7F, 0xF7, 0xF0, 0x02, 0x09, 0x5A, 0x00, 0xF7}},
      {"pwm value equal to the starting -1 needs force", [](ofArduino& b) { b.sendPinMode(3, ARD_PWM); },
       [](ofArduino& b) { b.sendPwmLevel(3, -1, false); }, {}},
      {"servo position needs SERVO mode", none, [](ofArduino& b) { b.sendServoPosition(9, 90, true); }, {}},
      {"detach servo", none, [](ofArduino& b) { b.detachServo(9); }, {0xF0, 0x01, 0x09, 0xF7}},
      {"analog reporting turns port 2 reporting off once",
       [](ofArduino& b) {
         // Two pins make port 2 report, yet switching to analog must turn the port off with one
         // message, sent before the analog one.
         b.sendPinMode(16, ARD_INPUT);
         b.sendPinMode(17, ARD_INPUT);
       },
       [](ofArduino& b) { b.setAnalogReporting(0, 1); }, {0xD2, 0x00, 0xC0, 0x01}},
      {"analog reporting on analog pin 7", none, [](ofArduino& b) { b.setAnalogReporting(7, 1); }, {0xC7, 0x01}},
      {"port reporting", none, [](ofArduino& b) { b.setPortReporting(1, 1); }, {0xD1, 0x01}},
      {"pin reporting with another state sends nothing", none, [](ofArduino& b) { b.setPinReporting(5, 7); }, {}},
      {"sysex message, data unchanged", none,
       [](ofArduino& b) { b.sendSysExMessage(0x10, {0x01, 0x02, 0x80}); },
       {0xF0, 0x10, 0x01, 0x02, 0x80, 0xF7}},
      {"begin and end sysex", none,
       [](ofArduino& b) {
         // The two calls write only the frame bytes F0 and F7; whatever is sent between them
         // becomes the message body.
         b.beginSysEx();
         b.endSysEx();
       },
       {0xF0, 0xF7}},
      {"text", none, [](ofArduino& b) { b.sendText("Hi\xE9"); },
       {0xF0, 0x71, 0x48, 0x00, 0x69, 0x00, 0x69, 0x01, 0xF7}},
      {"version request", none, [](ofArduino& b) { b.requestProtocolVersion(); }, {0xF9}},
      {"firmware request", none, [](ofArduino& b) { b.requestFirmwareReport(); }, {0xF0, 0x79, 0xF7}},
      {"reset", none, [](ofArduino& b) { b.sendBoardReset(); }, {0xFF}},
      {"arguments outside the tables are refused", none,
       [](ofArduino& b) {
         // The limits are pins 0-21, analog channels 0-7 and ports 0-2. Most values here are just
         // outside them or negative, and the force flag does not get past the check.
         b.sendPinMode(22, ARD_OUTPUT);
         b.sendPinMode(-1, ARD_OUTPUT);
         b.sendDigital(30, 1, true);
         b.sendDigital(-5, 1, true);
         b.sendPwmLevel(40, 1, true);
         b.sendServoPosition(22, 1, true);
         b.attachServo(22, 1, 2);
         b.detachServo(-3);
         b.setAnalogReporting(8, 1);
         b.setAnalogReporting(-1, 1);
         b.setPortReporting(3, 1);
         b.setPortReporting(-1, 1);
         b.setPinReporting(99, 1);
       },
       {}},
  };
  for (const Case& c : cases) {
    FakeSerial caseFake;  // a fresh client per case
    ofArduino b;
    captured([&] { b.connect("COM19", 57600); });
    c.setup(b);
    // Leaves only the bytes of action to compare, without those of setup.
    caseFake.writes.clear();
    c.action(b);
    EXPECT_EQ(caseFake.written(), c.expected) << c.name;
    // Every byte is its own platform write.
    for (const Bytes& w : caseFake.writes) EXPECT_EQ(w.size(), 1u) << c.name;
  }
}

TEST_F(ArduinoWire, PinPanelExamples) {
  outputPins2To13();
  // Pin 13 is bit 5 of port 1, so the data byte is 0x20.
  board.sendDigital(13, 1, false);
  EXPECT_EQ(take(), (Bytes{0x91, 0x20, 0x00}));
  // Bit 7 does not fit into the first 7-bit byte and travels as 1 in the second.
  board.sendDigital(7, 1, false);
  EXPECT_EQ(take(), (Bytes{0x90, 0x00, 0x01}));
  // A port message always carries the whole port, so pin 7's level has to be sent along or the
  // board would switch it off.
  board.sendDigital(4, 1, false);
  EXPECT_EQ(take(), (Bytes{0x90, 0x10, 0x01}));  // 0x90: bits 4 and 7
  EXPECT_EQ(board.digitalValue(7), 1);
  EXPECT_EQ(board.digitalValue(2), -1);  // never written
}

// A whole port in one message, recorded so that per-pin writes compare against it.
TEST_F(ArduinoWire, PortPatternIsOneMessage) {
  outputPins2To13();
  // 0x84 has bits 2 and 7 set; split into 7-bit halves it becomes 04 01.
  board.sendDigitalPort(0, 0x84);  // pins 2 and 7
  EXPECT_EQ(take(), (Bytes{0x90, 0x04, 0x01}));
  EXPECT_EQ(board.digitalValue(2), 1);
  EXPECT_EQ(board.digitalValue(3), 0);
  board.sendDigital(2, 1, false);  // already recorded: not resent
  EXPECT_EQ(take(), Bytes{});
  // Bit 3 joins the pattern: 0x04 | 0x08 = 0x0C, with bit 7 still in the second byte. The per-pin
  // write builds on the bits the port write left.
  board.sendDigital(3, 1, false);
  EXPECT_EQ(take(), (Bytes{0x90, 0x0C, 0x01}));
  // The same pattern again is still sent, and only the port's 8 bits count.
  board.sendDigitalPort(1, 0x102);
  // 0x102 above is cut to 0x02, so both calls give the same message.
  board.sendDigitalPort(1, 0x02);
  EXPECT_EQ(take(), (Bytes{0x91, 0x02, 0x00, 0x91, 0x02, 0x00}));
  // Ports outside 0-2 are refused without a byte.
  board.sendDigitalPort(3, 1);
  board.sendDigitalPort(-1, 1);
  EXPECT_EQ(take(), Bytes{});
  // Pins not in INPUT or OUTPUT mode keep their recorded value.
  board.sendPinMode(18, ARD_ANALOG);
  take();
  // The message carries all eight bits, also for the analog pin 18; only the record of that pin is
  // left alone.
  board.sendDigitalPort(2, 0xFF);
  EXPECT_EQ(take(), (Bytes{0x92, 0x7F, 0x01}));
  EXPECT_EQ(board.digitalValue(18), -1);
}

TEST_F(ArduinoWire, Bookkeeping) {
  // Starting modes, before any command or report from a board.
  for (int p = 0; p < 8; ++p) EXPECT_EQ(board.recordedPinMode(p), ARD_ANALOG) << p;
  for (int p = 8; p < 16; ++p) EXPECT_EQ(board.recordedPinMode(p), ARD_OUTPUT) << p;
  for (int p = 16; p < 22; ++p) EXPECT_EQ(board.recordedPinMode(p), ARD_ANALOG) << p;
  EXPECT_EQ(board.recordedPinMode(22), -1);

  board.sendPinMode(3, ARD_PWM);
  board.sendPwmLevel(3, 200, false);
  EXPECT_EQ(board.pwmValue(3), 200);
  // A PWM level is not a digital value: asking for the wrong kind answers -1.
  EXPECT_EQ(board.digitalValue(3), -1);
  board.attachServo(9, 544, 2400);
  EXPECT_EQ(board.recordedPinMode(9), ARD_SERVO);
  // Attaching sets the mode but no position, so the value is still the starting -1.
  EXPECT_EQ(board.servoValue(9), -1);
  board.sendServoPosition(9, 45, false);
  EXPECT_EQ(board.servoValue(9), 45);
  EXPECT_EQ(board.pwmValue(9), -1);
  // Detaching puts the pin back into OUTPUT mode, and with the servo mode gone the position reads
  // as -1.
  board.detachServo(9);
  EXPECT_EQ(board.recordedPinMode(9), ARD_OUTPUT);
  EXPECT_EQ(board.servoValue(9), -1);
  board.sendDigital(10, 2, false);
  // The value is recorded as given, although 2 changes no port bit on the wire.
  EXPECT_EQ(board.digitalValue(10), 2);

  board.setAnalogReporting(2, 1);
  EXPECT_EQ(board.analogReportingState(2), 1);
  // Analog channel 2 is pin 18, since the channels start at pin 16.
  EXPECT_EQ(board.recordedPinMode(18), ARD_ANALOG);
  // Port 2 and the analog channels share pins. Turning the port off leaves analog reporting as it
  // is, but turning it on below ends it.
  board.setPortReporting(2, 0);
  EXPECT_EQ(board.analogReportingState(2), 1);
  board.setPortReporting(2, 1);
  EXPECT_EQ(board.analogReportingState(2), 0);
  EXPECT_EQ(board.analogReportingState(8), -1);
}

TEST(ArduinoReady, FollowsTheStartupDelay) {
  FakeSerial fake;
  // The clock is shared by all clients, so the test puts the default back at its end; otherwise
  // later tests would run on a stopped clock.
  ofArduinoSetClock(TestClock::read);
  {
    ofArduino board;
    TestClock::now = 10.0f;
    EXPECT_FALSE(board.isReady());  // before any connect
    captured([&] { ASSERT_TRUE(board.connect("COM19", 57600)); });
    EXPECT_FALSE(board.isReady());
    TestClock::now = 14.0f;
    EXPECT_FALSE(board.isReady());  // exactly 4 s is not yet ready
    // Readiness needs strictly more than 4 s since the connect at 10.0.
    TestClock::now = 14.01f;
    EXPECT_TRUE(board.isReady());
    board.closeConnection();
    EXPECT_TRUE(board.isReady());  // readiness is the open's result, not the port's state
  }
  {
    ofArduino board;
    // Without the delay a successful open is enough, but before it the board is still not ready.
    board.setStartupDelay(false);
    EXPECT_FALSE(board.isReady());
    captured([&] { board.connect("COM19", 57600); });
    EXPECT_TRUE(board.isReady());
  }
  {
    ofArduino board;
    fake.openFails = true;
    captured([&] { EXPECT_FALSE(board.connect("COM19", 57600)); });
    // Neither a long wait nor switching the delay off makes a board ready whose open failed.
    TestClock::now = 1000.0f;
    EXPECT_FALSE(board.isReady());
    board.setStartupDelay(false);
    EXPECT_FALSE(board.isReady());
  }
  ofArduinoSetClock(nullptr);
}

// Unplugged: not ready, nothing written and nothing logged per byte; reconnect opens the
// same name again without a listing, restarts the readiness clock and forgets what the
// old board was told.
TEST(ArduinoUnplugged, ReconnectStartsOverWithTheSameDevice) {
  FakeSerial fake;
  ofArduinoSetClock(TestClock::read);
  TestClock::now = 100.0f;
  ofArduino board;
  captured([&] { ASSERT_TRUE(board.connect("\\\\.\\COM19", 57600)); });
  TestClock::now = 105.0f;
  ASSERT_TRUE(board.isReady());
  for (int p = 2; p <= 13; ++p) board.sendPinMode(p, ARD_OUTPUT);
  // Puts a high level on record for pin 9, so that the last part can tell whether reconnect forgot
  // it.
  board.sendDigital(9, 1, false);
  fake.writes.clear();

  fake.gone = true;
  // Asking for readiness is what notices the loss here. It is logged once, with the path the
  // system gives the device and not the name used to connect.
  EXPECT_EQ(captured([&] { EXPECT_FALSE(board.isReady()); }),
            "OF_ERROR: ofSerial: /dev/fake0 disconnected\n");
  EXPECT_TRUE(board.connectionLost());
  EXPECT_FALSE(board.isConnected());
  // After a loss the commands drop their bytes silently, unlike on a port that was closed or not
  // yet opened, where every byte logs an error.
  EXPECT_EQ(captured([&] {
              board.sendDigital(10, 1, false);
              board.sendPinMode(3, ARD_OUTPUT);
              board.update();
              EXPECT_FALSE(board.isReady());
            }),
            "");
  EXPECT_TRUE(fake.writes.empty());

  // Failed attempts: the first one says so, the next ones are quiet.
  EXPECT_EQ(captured([&] { EXPECT_FALSE(board.reconnect()); }),
            "OF_ERROR: ofSerial: unable to open port\n");
  // The failed attempt leaves the connection marked as lost, so the caller can keep retrying
  // without filling the log.
  EXPECT_EQ(captured([&] { EXPECT_FALSE(board.reconnect()); }), "");
  EXPECT_TRUE(board.connectionLost());

  fake.gone = false;
  TestClock::now = 110.0f;
  EXPECT_EQ(captured([&] { EXPECT_TRUE(board.reconnect()); }), "");
  // Four opens: the first connect, two failed attempts and the successful one, each with the name
  // exactly as given.
  EXPECT_EQ(fake.opened, (std::vector<std::string>(4, "\\\\.\\COM19")));
  EXPECT_EQ(fake.configuredBauds.back(), 57600);
  EXPECT_TRUE(board.isConnected());
  EXPECT_FALSE(board.connectionLost());
  // The delay counts from the reconnect at 110, not from the first connect, and exactly 4 s is
  // again too early.
  TestClock::now = 114.0f;
  EXPECT_FALSE(board.isReady());
  TestClock::now = 114.5f;
  EXPECT_TRUE(board.isReady());
  EXPECT_TRUE(fake.writes.empty());  // nothing is sent on reconnect

  // Pins 2-7 are in ANALOG mode again, and pin 9's high level is no longer on record.
  EXPECT_EQ(board.recordedPinMode(3), ARD_ANALOG);
  // Dropped because pin 3 is in ANALOG mode; the write to pin 9 is sent without force because its
  // old level is gone. Only 91 02 00, bit 1 of port 1, remains.
  board.sendDigital(3, 1, false);
  board.sendDigital(9, 1, false);
  EXPECT_EQ(fake.written(), (Bytes{0x91, 0x02, 0x00}));

  // A second loss is reported again, and so is the first failed attempt after it.
  fake.gone = true;
  // The successful reconnect reset the quiet state, so both messages appear once more.
  EXPECT_EQ(captured([&] { board.isReady(); }), "OF_ERROR: ofSerial: /dev/fake0 disconnected\n");
  EXPECT_EQ(captured([&] { board.reconnect(); }), "OF_ERROR: ofSerial: unable to open port\n");
  ofArduinoSetClock(nullptr);
}

TEST(ArduinoUnplugged, NeverConnectedHasNothingToReopen) {
  FakeSerial fake;
  ofArduino board;
  // There is no name to reopen, so this fails before the platform is asked to open anything, and
  // it does not count as a lost connection.
  EXPECT_FALSE(board.reconnect());
  EXPECT_TRUE(fake.opened.empty());
  EXPECT_FALSE(board.connectionLost());
}

TEST(ArduinoConnect, PrintsTheDeviceListAndOpensThePort) {
  FakeSerial fake;
  fake.devices = {"Arduino Uno on /dev/ttyACM0 (COM1)"};
  ofArduino board;
  // The text is compared exactly, including that no newline follows the last device.
  EXPECT_EQ(captured([&] { EXPECT_TRUE(board.connect("\\\\.\\COM19", 57600)); }),
            "ofSerial: listing devices (1 total)\ndevice 0 -- Arduino Uno on /dev/ttyACM0 (COM1)");
  // The name goes to the platform as given and is not looked up in the device list, which does not
  // contain it.
  EXPECT_EQ(fake.opened, std::vector<std::string>{"\\\\.\\COM19"});
  EXPECT_EQ(fake.configuredBauds, std::vector<int>{57600});
  EXPECT_TRUE(fake.writes.empty());  // nothing is sent on connect
}

TEST(ArduinoClosed, EveryByteReportsTheClosedPort) {
  FakeSerial fake;
  ofArduino board;
  const std::string line = "OF_ERROR: ofSerial: serial not inited\n";
  // The command is 91 04 00, and each of its three bytes is a separate write with its own error
  // line.
  EXPECT_EQ(captured([&] { board.sendDigital(10, 1, false); }), line + line + line);
  EXPECT_EQ(board.digitalValue(10), 1);  // recorded all the same
  // Five bytes: three for the mode and two that turn port 0 reporting off.
  EXPECT_EQ(captured([&] { board.sendPinMode(5, ARD_OUTPUT); }), line + line + line + line + line);
  captured([&] { board.connect("COM19", 57600); });
  board.closeConnection();
  // Closing on purpose gives the same error as a port that was not opened; the reset is one byte,
  // so one line.
  EXPECT_EQ(captured([&] { board.sendBoardReset(); }), line);
}

}  // namespace
