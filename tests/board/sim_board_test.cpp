// The Firmata client against the simulated board over a real pseudo-terminal, opened
// through a COM name bound in the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "board/arduino.h"
#include "tests/common/sim_board.h"

namespace {

using testsupport::SimBoard;

// Drives the real client and the simulated board over one pseudo-terminal and compares what each
// end saw. The fixture binds a COM name to the simulator's device path, then connects the client
// through that name. One test checks the bytes that reach the board, the other the values the
// client decodes. The two tests after them use the simulator with a bare serial port, or with its
// input already full.
class BoardOnPty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.ok());
    // The name must be in the environment before connect, which is given only the COM name.
    setenv("COM19", sim.devicePath().c_str(), 1);
    testing::internal::CaptureStdout();
    const bool opened = board.connect("\\\\.\\COM19", 57600);
    // The capture ends before the assertion on opened, so a failed connect does not leave stdout
    // redirected.
    listing = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
  }
  // Runs update until the condition holds (the pty delivers asynchronously).
  template <class Pred>
  bool updateUntil(Pred done) {
    // The sleeps alone add up to one second, after which the condition counts as failed.
    for (int i = 0; i < 2000; ++i) {
      board.update();
      if (done()) return true;
      usleep(500);
    }
    return false;
  }

  SimBoard sim;
  ofArduino board;
  std::string listing;
};

TEST_F(BoardOnPty, TheBoardSeesWhatTheClientSends) {
  EXPECT_NE(listing.find("Serial device on " + sim.devicePath() + " (COM19)"), std::string::npos);
  EXPECT_TRUE(sim.waitForDeviceOpened(1000));
  for (int p = 2; p <= 13; ++p) board.sendPinMode(p, ARD_OUTPUT);
  board.sendDigital(13, 1, false);
  board.sendDigital(7, 1, false);
  // Each pin mode costs 5 bytes, three to set the mode and two to switch port reporting; each
  // digital write costs 3.
  ASSERT_TRUE(sim.waitForBytes(12 * 5 + 6, 2000));
  for (int p = 2; p <= 13; ++p) EXPECT_EQ(sim.pinMode(p), ARD_OUTPUT) << p;
  EXPECT_EQ(sim.pinLevel(13), 1);
  EXPECT_EQ(sim.pinLevel(7), 1);
  // A digital message carries its whole port, so writing pin 13 also moves pin 12 from -1 to 0.
  EXPECT_EQ(sim.pinLevel(12), 0);
  EXPECT_EQ(sim.portReporting(0), 0);
  EXPECT_EQ(sim.portReporting(1), 0);

  const std::vector<uint8_t> bytes = sim.receivedBytes();
  const std::vector<uint8_t> tail(bytes.end() - 6, bytes.end());
  // Pin 13 is bit 5 of port 1, hence 0x20. Pin 7 is bit 7 of port 0: 128 splits into 0x00 and
  // 0x01.
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x91, 0x20, 0x00, 0x90, 0x00, 0x01}));
  const auto received = sim.received();
  for (size_t i = 1; i < received.size(); ++i) EXPECT_LE(received[i - 1].at, received[i].at);

  board.requestFirmwareReport();
  board.requestProtocolVersion();
  board.sendBoardReset();
  // Three bytes for the firmware request, one for the version request and one for the reset.
  ASSERT_TRUE(sim.waitForBytes(bytes.size() + 5, 2000));
  EXPECT_EQ(sim.firmwareRequests(), 1);
  EXPECT_EQ(sim.versionRequests(), 1);
  EXPECT_EQ(sim.resetCount(), 1);

  board.closeConnection();
  EXPECT_TRUE(sim.waitForDeviceClosed(2000));
}

TEST_F(BoardOnPty, TheClientSeesWhatTheBoardSends) {
  sim.start();
  ASSERT_TRUE(sim.waitForDeviceOpened(1000));
  board.sendPinMode(4, ARD_INPUT);
  ASSERT_TRUE(sim.sendVersion(2, 5));
  ASSERT_TRUE(sim.sendFirmware(2, 5, "StandardFirmata.ino"));
  ASSERT_TRUE(sim.sendAnalog(1, 600));
  ASSERT_TRUE(sim.sendDigitalPort(0, 1 << 4));
  ASSERT_TRUE(sim.sendString("ready"));
  // The string was sent last, so once it shows up the earlier messages have been handled too.
  ASSERT_TRUE(updateUntil([&] { return board.latestString() == "ready"; }));
  EXPECT_EQ(board.protocolMajor(), 2);
  EXPECT_EQ(board.protocolMinor(), 5);
  EXPECT_TRUE(board.firmwareReported());
  EXPECT_EQ(board.firmwareName(), "StandardFirmata.ino");
  EXPECT_EQ(board.analogValue(1), 600);
  EXPECT_EQ(board.digitalValue(4), 1);
  ASSERT_TRUE(sim.waitForBytes(5, 1000));
  EXPECT_EQ(sim.pinMode(4), ARD_INPUT);
  EXPECT_EQ(sim.portReporting(0), 1);
  sim.stop();
}

TEST(SimBoardAlone, HangUpIsSeenOnlyAfterAnOpen) {
  SimBoard sim;
  ASSERT_TRUE(sim.ok());
  EXPECT_FALSE(sim.deviceOpened());
  EXPECT_FALSE(sim.deviceClosed());
  EXPECT_FALSE(sim.waitForBytes(1, 20));
  {
    ofSerial port;
    ASSERT_TRUE(port.openPort(sim.devicePath(), 57600));
    EXPECT_TRUE(sim.deviceOpened());
    EXPECT_FALSE(sim.deviceClosed());
    ASSERT_TRUE(port.sendOneByte(0x42));
    ASSERT_TRUE(sim.waitForBytes(1, 1000));
    EXPECT_EQ(sim.receivedBytes(), std::vector<uint8_t>{0x42});
    sim.clearReceived();
    EXPECT_EQ(sim.receivedCount(), 0u);
  }
  EXPECT_TRUE(sim.waitForDeviceClosed(1000));
}

// A board made to stop reading takes not one byte more: the port holds what is written.
TEST(SimBoardAlone, AFilledBoardTakesNothingMore) {
  SimBoard sim;
  ASSERT_TRUE(sim.ok());
  // Nothing here may poll the simulator afterwards, since reading the master would make room
  // again.
  ASSERT_GT(sim.fillReceiveBuffer(), 1024u);
  ofSerial port;
  ASSERT_TRUE(port.openPort(sim.devicePath(), 57600));
  ASSERT_TRUE(port.sendOneByte(0x42));
  EXPECT_EQ(port.pendingOutput(), 1);
}

}  // namespace
