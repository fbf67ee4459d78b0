// The Firmata client over a port whose board stops reading: every command reaches the queue
// whole or not at all, and a port's level that finds no room is owed and sent, as the
// latest pattern, once the board reads again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/arduino.h"
#include "tests/board/fake_serial.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::FakeSerial;

std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

class StalledBoard : public testing::Test {
 protected:
  void SetUp() override {
    captured([&] { ASSERT_TRUE(board.connect("COM19", 57600)); });
    board.setStartupDelay(false);
    for (int p = 2; p <= 13; ++p) board.sendPinMode(p, ARD_OUTPUT);
    fake.writes.clear();
  }
  // Stops the board reading and fills the port's queue up to `room` free bytes.
  void stallWithRoom(size_t room) {
    fake.writeRoom = 0;
    const Bytes filler(ofSerial::kOutgoingQueueSize - room, 0x00);
    ofSerial& port = board.port();
    ASSERT_EQ(port.sendBytes(filler.data(), static_cast<int>(filler.size())),
              static_cast<int>(filler.size()));
  }
  // Lets the board read again and returns what it gets after the filler.
  Bytes resume() {
    fake.writeRoom = -1;
    board.isReady();
    Bytes all = fake.written();
    size_t start = 0;
    while (start < all.size() && all[start] == 0x00) ++start;
    return Bytes(all.begin() + static_cast<long>(start), all.end());
  }

  FakeSerial fake;
  ofArduino board;
};

TEST_F(StalledBoard, LevelsThatFindNoRoomAreOwedAndSentAsTheLatestPattern) {
  stallWithRoom(4);
  std::string out = captured([&] {
    board.sendDigital(9, 1, false);   // fits: 91 02 00
    board.sendDigital(10, 1, false);  // one byte of room left: owed
    board.sendDigital(2, 1, false);
    board.sendDigital(9, 0, false);
    board.sendDigital(3, 1, false);
  });
  EXPECT_EQ(out, "") << "an owed level is not an error";
  EXPECT_EQ(board.port().pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize) - 1);
  // Still stalled: isReady hands nothing on and sends no half message.
  board.isReady();
  EXPECT_EQ(board.port().pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize) - 1);

  // Port 0 now holds pins 2 and 3 high (0x0C), port 1 pin 10 (0x04).
  EXPECT_EQ(resume(), (Bytes{0x91, 0x02, 0x00, 0x90, 0x0C, 0x00, 0x91, 0x04, 0x00}));
  EXPECT_EQ(board.port().pendingOutput(), 0);
  fake.writes.clear();
  board.isReady();
  EXPECT_TRUE(fake.writes.empty()) << "an owed level is sent once";
  board.sendDigital(13, 1, false);
  EXPECT_EQ(fake.written(), (Bytes{0x91, 0x24, 0x00}));
}

// Other commands are refused whole, with one error line each, and are not owed.
TEST_F(StalledBoard, OtherCommandsAreRefusedWhole) {
  stallWithRoom(4);
  std::string out = captured([&] {
    board.sendPinMode(5, ARD_INPUT);  // five bytes: F4 05 00 D0 01
    board.sendText("hi");             // eight bytes
  });
  EXPECT_EQ(out,
            "OF_ERROR: ofSerial: Can't write to com port\n"
            "OF_ERROR: ofSerial: Can't write to com port\n");
  board.setPortReporting(1, 1);  // two bytes fit
  EXPECT_EQ(resume(), (Bytes{0xD1, 0x01}));
}

// A newer level for an owed port replaces the owed one as soon as it fits.
TEST_F(StalledBoard, ALevelSentWhileOwedSettlesThePort) {
  stallWithRoom(2);
  board.sendDigital(8, 1, false);
  fake.writeRoom = -1;
  board.sendDigital(11, 1, false);  // room again: the port's latest pattern goes now
  fake.writes.clear();
  board.isReady();
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(board.port().pendingOutput(), 0);
}

// On a port that never opened each byte still meets the port's own error line.
TEST(UnopenedBoard, EveryByteOfACommandIsRefused) {
  FakeSerial fake;
  fake.openFails = true;
  ofArduino board;
  captured([&] { board.connect("COM19", 57600); });
  EXPECT_EQ(captured([&] { board.sendDigital(9, 1, false); }),
            "OF_ERROR: ofSerial: serial not inited\n"
            "OF_ERROR: ofSerial: serial not inited\n"
            "OF_ERROR: ofSerial: serial not inited\n");
}

}  // namespace
