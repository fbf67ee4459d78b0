// Serial port: the device tables and messages over a fake backend, and the POSIX backend
// against real pseudo-terminals.
#include "board/serial.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "board/platform/serial_devices.h"
#include "support/log.h"
#include "tests/board/fake_serial.h"

namespace {

using testsupport::FakeSerial;

std::string captured(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

constexpr const char* kNotInited = "OF_ERROR: ofSerial: serial not inited\n";
constexpr const char* kUnableToOpen = "OF_ERROR: ofSerial: unable to open port\n";

// The text as an extended regular expression that matches it literally.
std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// In a death-test child: log lines go to standard error, where the parent matches them.
void logToStandardError() { dup2(STDERR_FILENO, STDOUT_FILENO); }

// --- Over the fake backend ---

TEST(SerialNotOpen, EveryTransferLogsAndFails) {
  FakeSerial fake;
  ofSerial port;
  unsigned char buffer[4] = {1, 2, 3, 4};
  struct Case {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  const Case cases[] = {
      {"sendBytes", [&] { return port.sendBytes(buffer, 4); }, -1},
      {"receiveBytes", [&] { return port.receiveBytes(buffer, 4); }, -1},
      {"sendOneByte", [&] { return port.sendOneByte(5) ? 1 : 0; }, 0},
      {"receiveOneByte", [&] { return port.receiveOneByte(); }, -1},
      {"bytesWaiting", [&] { return port.bytesWaiting(); }, -1},
      {"discardBuffers", [&] { port.discardBuffers(true, true); return 0; }, 0},
  };
  for (const Case& c : cases) {
    int result = 99;
    EXPECT_EQ(captured([&] { result = c.call(); }), kNotInited) << c.name;
    EXPECT_EQ(result, c.expected) << c.name;
  }
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(fake.reads, 0);
  EXPECT_TRUE(fake.purges.empty());
  EXPECT_EQ(captured([&] { port.closePort(); }), "");
  EXPECT_EQ(fake.closes, 0);
}

TEST(SerialScan, ShortNamesAreCutFromFriendlyNames) {
  FakeSerial fake;
  fake.devices = {"USB Serial Port (COM7)", "Bluetooth link", "Modem COM3 without paren",
                  "Board on /dev/ttyACM0 (COM12)", "Oddly (COM123456789012)"};
  ofSerial port;
  port.scanDevices();
  ASSERT_EQ(port.listedDeviceCount(), 4);
  EXPECT_STREQ(port.deviceFriendlyName(0), "USB Serial Port (COM7)");
  EXPECT_STREQ(port.deviceShortName(0), "COM7");
  // Without "COM" the device is not counted; the next one takes its slot.
  EXPECT_STREQ(port.deviceFriendlyName(1), "Modem COM3 without paren");
  EXPECT_STREQ(port.deviceShortName(1), "");
  EXPECT_STREQ(port.deviceShortName(2), "COM12");
  EXPECT_STREQ(port.deviceShortName(3), "COM123456");  // cut to 9 characters
  EXPECT_STREQ(port.deviceShortName(4), "");
  EXPECT_STREQ(port.deviceShortName(-1), "");

  EXPECT_EQ(captured([&] { port.printDeviceList(); }),
            "ofSerial: listing devices (4 total)\n"
            "device 0 -- USB Serial Port (COM7)device 1 -- Modem COM3 without paren"
            "device 2 -- Board on /dev/ttyACM0 (COM12)device 3 -- Oddly (COM123456789012)");
}

TEST(SerialScan, TablesHaveFixedLimits) {
  FakeSerial fake;
  for (int i = 0; i < 300; ++i) fake.devices.push_back("Port (COM" + std::to_string(i + 1) + ")");
  // Names are cut to 259 characters: the first loses its "COM" (not counted), the
  // second its ")" (counted, no short name).
  fake.devices[0] = std::string(400, 'x') + " (COM1)";
  fake.devices[1] = "(COM2 " + std::string(300, 'y') + ")";
  ofSerial port;
  port.scanDevices();
  EXPECT_EQ(port.listedDeviceCount(), ofSerial::kMaxDevices);
  EXPECT_EQ(std::string(port.deviceFriendlyName(0)).size(), 259u);
  EXPECT_STREQ(port.deviceShortName(0), "");
  EXPECT_STREQ(port.deviceShortName(1), "COM3");
  EXPECT_STREQ(port.deviceShortName(255), "COM257");

  fake.listFails = true;
  port.scanDevices();
  EXPECT_EQ(port.listedDeviceCount(), 0);
}

TEST(SerialOpen, ByIndexUsesTheShortName) {
  FakeSerial fake;
  ofSerial port;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort()); }),
            "OF_ERROR: ofSerial: could not find device 0 - only 0 devices found\n");
  fake.devices = {"A (COM4)", "B (COM9)"};
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort(2, 9600)); }),
            "OF_ERROR: ofSerial: could not find device 2 - only 2 devices found\n");
  EXPECT_TRUE(port.openPort(1, 57600));
  ASSERT_EQ(fake.opened.size(), 1u);
  EXPECT_EQ(fake.opened[0], "COM9");
  EXPECT_EQ(fake.configuredBauds.back(), 57600);
  EXPECT_TRUE(port.openPort());
  EXPECT_EQ(fake.opened.back(), "COM4");
  EXPECT_EQ(fake.configuredBauds.back(), 9600);
  // Opening again closed the device opened before.
  EXPECT_EQ(fake.closes, 1);
}

TEST(SerialOpen, FailuresAreLoggedAndLineFaultsDoNotStopTheOpen) {
  FakeSerial fake;
  ofSerial port;
  fake.openFails = true;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort("\\\\.\\COM19", 57600)); }),
            "OF_ERROR: ofSerial: unable to open port\n");
  fake.openHint = "ofSerial: bind it";
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort("COM19", 57600)); }),
            "OF_ERROR: ofSerial: unable to open port\nOF_WARNING: ofSerial: bind it\n");
  EXPECT_FALSE(port.isOpen());

  fake.openFails = false;
  fake.configureResult = {false, false};
  EXPECT_EQ(captured([&] { EXPECT_TRUE(port.openPort("COM19", 1234)); }),
            "OF_ERROR: ofSerial: unable to build comm dcb; (baud=1234 parity=N data=8 stop=1)\n"
            "OF_ERROR: ofSerial: Can't set comm state\n");
  EXPECT_TRUE(port.isOpen());
  EXPECT_TRUE(port.sendOneByte(0x42));
}

TEST(SerialTransfer, PlatformFailuresAreLogged) {
  FakeSerial fake;
  ofSerial port;
  ASSERT_TRUE(port.openPort("/dev/fake", 57600));
  unsigned char buffer[3] = {1, 2, 3};

  fake.writeFails = true;
  EXPECT_EQ(captured([&] { EXPECT_EQ(port.sendBytes(buffer, 3), -1); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.sendOneByte(1)); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");
  fake.readFails = true;
  EXPECT_EQ(captured([&] { EXPECT_EQ(port.receiveBytes(buffer, 3), -1); }),
            "OF_ERROR: ofSerial: trouble reading from port\n");
  EXPECT_EQ(captured([&] { EXPECT_EQ(port.receiveOneByte(), -1); }),
            "OF_ERROR: ofSerial: trouble reading from port\n");
  fake.queuedFails = true;
  EXPECT_EQ(port.bytesWaiting(), 0);

  fake.writeFails = fake.readFails = false;
  ofSetLogThreshold(LOG_LEVEL_VERBOSE);
  const std::string out = captured([&] {
    EXPECT_EQ(port.sendBytes(buffer, 3), 3);
    EXPECT_TRUE(port.sendOneByte(9));
  });
  ofSetLogThreshold(LOG_LEVEL_WARNING);
  EXPECT_EQ(out, "OF_VERBOSE: ofSerial: numWritten 3\nOF_VERBOSE: ofSerial: written byte\n");
  // One platform write per call.
  ASSERT_EQ(fake.writes.size(), 2u);
  EXPECT_EQ(fake.writes[1], std::vector<unsigned char>{9});

  const std::pair<bool, bool> flags[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (auto f : flags) port.discardBuffers(f.first, f.second);
  EXPECT_EQ(fake.purges, (std::vector<std::pair<bool, bool>>{{true, true}, {true, false}, {false, true}}));
}

TEST(SerialQueue, BytesTheDeviceCannotTakeAreHeldUpToTheBound) {
  FakeSerial fake;
  ofSerial port;
  ASSERT_TRUE(port.openPort("/dev/fake", 57600));
  fake.writeRoom = 2;
  const unsigned char five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(port.sendBytes(five, 5), 5);
  EXPECT_EQ(fake.written(), (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(port.pendingOutput(), 3);
  // Later bytes queue behind the held ones, even when the device has room again.
  fake.writeRoom = 1;
  EXPECT_TRUE(port.sendOneByte(6));
  EXPECT_EQ(fake.written(), (std::vector<unsigned char>{1, 2, 3}));
  fake.writeRoom = -1;
  port.service();
  EXPECT_EQ(fake.written(), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(port.pendingOutput(), 0);

  // A full queue takes what fits, then refuses.
  fake.writeRoom = 0;
  std::vector<unsigned char> many(ofSerial::kOutgoingQueueSize - 2, 0x55);
  const int manyCount = static_cast<int>(many.size());
  EXPECT_EQ(port.sendBytes(many.data(), manyCount), manyCount);
  EXPECT_EQ(port.sendBytes(five, 5), 2);
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.sendOneByte(7)); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");
  EXPECT_EQ(captured([&] { EXPECT_EQ(port.sendBytes(five, 5), -1); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");
  EXPECT_EQ(port.pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize));
  port.closePort();  // the device takes nothing: dropped after the deadline
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.pendingOutput(), 0);
  EXPECT_EQ(fake.closes, 1);
}

// A message is held whole or not at all: a full queue refuses it with one line and keeps
// what it holds; a device that takes part of it leaves the rest held, behind nothing else.
TEST(SerialQueue, AMessageIsHeldWholeOrNotAtAll) {
  FakeSerial fake;
  ofSerial port;
  ASSERT_TRUE(port.openPort("/dev/fake", 57600));
  const unsigned char message[3] = {0x91, 0x02, 0x00};

  fake.writeRoom = 1;
  EXPECT_TRUE(port.sendMessage(message, 3));
  EXPECT_EQ(fake.written(), (std::vector<unsigned char>{0x91}));
  EXPECT_EQ(port.pendingOutput(), 2);

  fake.writeRoom = 0;
  std::vector<unsigned char> filler(ofSerial::kOutgoingQueueSize - 4, 0x55);
  ASSERT_EQ(port.sendBytes(filler.data(), static_cast<int>(filler.size())),
            static_cast<int>(filler.size()));
  EXPECT_TRUE(port.canTakeWhole(2));
  EXPECT_FALSE(port.canTakeWhole(3));
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.sendMessage(message, 3)); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");
  EXPECT_EQ(port.pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize) - 2);
  EXPECT_TRUE(port.sendMessage(message + 1, 2));
  EXPECT_FALSE(port.canTakeWhole(1));

  // Once the device reads again everything arrives in order, one byte per write.
  fake.writes.clear();
  fake.writeRoom = -1;
  EXPECT_TRUE(port.canTakeWhole(3));
  ASSERT_TRUE(port.sendMessage(message, 3));
  const std::vector<unsigned char> all = fake.written();
  ASSERT_EQ(all.size(), 2 + filler.size() + 2 + 3);
  EXPECT_EQ(std::vector<unsigned char>(all.end() - 5, all.end()),
            (std::vector<unsigned char>{0x02, 0x00, 0x91, 0x02, 0x00}));
  EXPECT_EQ(fake.writes.back().size(), 1u);

  // A message longer than the queue goes whole while nothing is held.
  fake.writeRoom = 10;
  std::vector<unsigned char> longer(ofSerial::kOutgoingQueueSize + 10, 0x7F);
  EXPECT_TRUE(port.sendMessage(longer.data(), static_cast<int>(longer.size())));
  EXPECT_EQ(port.pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize));
  EXPECT_FALSE(port.canTakeWhole(1));
}

TEST(SerialReopen, AFailedReopenIsLoggedOncePerLoss) {
  FakeSerial fake;
  ofSerial port;
  ASSERT_TRUE(port.openPort("COM19", 57600));
  fake.gone = true;
  EXPECT_EQ(captured([&] { port.service(); }), "OF_ERROR: ofSerial: /dev/fake0 disconnected\n");
  EXPECT_EQ(captured([&] { port.service(); }), "");
  EXPECT_TRUE(port.deviceLost());
  EXPECT_EQ(fake.closes, 1);
  fake.openHint = "ofSerial: bind it";
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.reopenPort("COM19", 57600)); }),
            "OF_ERROR: ofSerial: unable to open port\nOF_WARNING: ofSerial: bind it\n");
  EXPECT_EQ(captured([&] {
              for (int i = 0; i < 3; ++i) EXPECT_FALSE(port.reopenPort("COM19", 57600));
            }),
            "");
  fake.gone = false;
  EXPECT_TRUE(port.reopenPort("COM19", 57600));
  EXPECT_FALSE(port.deviceLost());
  // The device's name as the system gives it cannot forge a line.
  fake.path = "/dev/fake\nOF_ERROR: forged";
  ASSERT_TRUE(port.reopenPort("COM19", 57600));
  fake.gone = true;
  EXPECT_EQ(captured([&] { port.service(); }),
            "OF_ERROR: ofSerial: /dev/fake\\nOF_ERROR: forged disconnected\n");
  fake.gone = false;
  ASSERT_TRUE(port.reopenPort("COM19", 57600));
  // Plain opens always report their failure.
  port.closePort();
  fake.openFails = true;
  EXPECT_EQ(captured([&] { port.openPort("COM19", 57600); }),
            "OF_ERROR: ofSerial: unable to open port\nOF_WARNING: ofSerial: bind it\n");
  // Every loss starts over: its first failed reopen is reported, even after quiet ones.
  captured([&] { port.reopenPort("COM19", 57600); });
  fake.openFails = false;
  ASSERT_TRUE(port.openPort("COM19", 57600));
  fake.gone = true;
  captured([&] { port.service(); });
  EXPECT_EQ(captured([&] { port.reopenPort("COM19", 57600); }),
            "OF_ERROR: ofSerial: unable to open port\nOF_WARNING: ofSerial: bind it\n");
}

struct SteppedClock {
  static uint32_t now;
  static uint32_t read() { return now; }
};
uint32_t SteppedClock::now = 0;

// A port that keeps going away: the first few losses of a window are shown, the rest of
// the window's are summarised once it has passed, and a port that goes on flapping gets
// one summary per window; after a quiet window a loss is shown again.
TEST(SerialUnplugged, AFlappingPortIsSummarised) {
  FakeSerial fake;
  SteppedClock::now = 5000;
  ofSerialSetClock(SteppedClock::read);
  std::string out;
  {
    ofSerial port;
    auto flap = [&](int times, uint32_t stepMs) {
      for (int i = 0; i < times; ++i) {
        fake.gone = false;
        port.reopenPort("COM19", 57600);
        fake.gone = true;
        port.service();
        SteppedClock::now += stepMs;
      }
    };
    const std::string line = "OF_ERROR: ofSerial: /dev/fake0 disconnected\n";
    EXPECT_EQ(captured([&] { flap(40, 100); }), line + line + line);  // 4 s at 10 a second
    EXPECT_EQ(captured([&] { flap(60, 100); }), "");  // up to 14.9 s
    EXPECT_EQ(captured([&] { port.service(); }),
              "OF_ERROR: ofSerial: /dev/fake0 disconnected 97 more times in the last 10 s\n");
    EXPECT_EQ(captured([&] { flap(5, 100); }), "");  // still flapping: summarised
    SteppedClock::now = 25000;
    EXPECT_EQ(captured([&] { port.service(); }),
              "OF_ERROR: ofSerial: /dev/fake0 disconnected 5 more times in the last 10 s\n");
    SteppedClock::now += 20000;
    EXPECT_EQ(captured([&] { port.service(); }), "");
    EXPECT_EQ(captured([&] { flap(4, 100); }), line + line + line);
    testing::internal::CaptureStdout();
  }  // what is left unshown is summarised when the port goes
  out = testing::internal::GetCapturedStdout();
  ofSerialSetClock(nullptr);
  EXPECT_EQ(out, "OF_ERROR: ofSerial: /dev/fake0 disconnected 1 more time in the last 1 s\n");
}

// --- POSIX backend on pseudo-terminals ---

class PtySerial : public testing::Test {
 protected:
  void SetUp() override {
    char name[PATH_MAX] = {0};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }

  // Writes a numbered stream of bytes until the port refuses one: the pseudo-terminal is
  // full (its master is not read) and so is the port's queue. The kernel makes room again
  // a moment after a pseudo-terminal filled up, so the port is tried again after a pause
  // until it stays full. Returns what was taken.
  std::vector<unsigned char> fillUntilRefused(ofSerial& port) {
    std::vector<unsigned char> sent;
    unsigned char chunk[100];
    for (bool paused = false;;) {
      for (size_t i = 0; i < sizeof chunk; ++i)
        chunk[i] = static_cast<unsigned char>((sent.size() + i) % 251);
      int n = 0;
      captured([&] { n = port.sendBytes(chunk, sizeof chunk); });
      if (n <= 0 && paused) return sent;
      if (n <= 0) {
        usleep(20000);
        paused = true;
        continue;
      }
      paused = false;
      sent.insert(sent.end(), chunk, chunk + n);
    }
  }
  // Reads the master side until `count` bytes came or nothing came for a while, letting
  // the port hand on what it holds in between.
  std::vector<unsigned char> readMaster(ofSerial* port, size_t count) {
    std::vector<unsigned char> got;
    unsigned char buffer[4096];
    for (int idle = 0; got.size() < count && idle < 500;) {
      if (port) port->service();
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        got.insert(got.end(), buffer, buffer + n);
        idle = 0;
      } else {
        ++idle;
        usleep(1000);
      }
    }
    return got;
  }

  int masterQueued() {
    int n = -1;
    ioctl(master, FIONREAD, &n);
    return n;
  }
  bool waitMasterQueued(int n) {
    for (int i = 0; i < 1000 && masterQueued() < n; ++i) usleep(1000);
    return masterQueued() >= n;
  }
  // Waits (briefly) until the port sees n queued bytes.
  bool waitQueued(ofSerial& port, int n) {
    for (int i = 0; i < 1000; ++i) {
      if (port.bytesWaiting() >= n) return true;
      usleep(1000);
    }
    return false;
  }

  int master = -1;
  int slave = -1;  // kept open so the slave's settings outlive the port's close
  std::string path;
};

TEST_F(PtySerial, OpensRawEightNOneWithReadsThatNeverWait) {
  ofSerial port;
  ASSERT_TRUE(port.openPort(path, 57600));
  termios t{};
  ASSERT_EQ(tcgetattr(slave, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B57600);
  EXPECT_EQ(cfgetispeed(&t), B57600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  unsigned char buffer[8];
  EXPECT_EQ(port.receiveOneByte(), 0);
  EXPECT_EQ(port.receiveBytes(buffer, 8), 0);
  EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST_F(PtySerial, BytesTravelBothWays) {
  ofSerial port;
  ASSERT_TRUE(port.openPort(path, 57600));
  // Each byte goes to the device as its own write: nothing is held back.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(port.sendOneByte(static_cast<unsigned char>(0xF0 + i)));
    EXPECT_TRUE(waitMasterQueued(i));
    EXPECT_EQ(masterQueued(), i);
  }
  const unsigned char more[] = {0x00, 0x0A, 0x0D, 0x11, 0x13};  // no translation, no flow control
  EXPECT_EQ(port.sendBytes(more, 5), 5);
  ASSERT_TRUE(waitMasterQueued(8));
  unsigned char got[16] = {0};
  ASSERT_EQ(read(master, got, sizeof got), 8);
  EXPECT_EQ(std::vector<unsigned char>(got, got + 8),
            (std::vector<unsigned char>{0xF1, 0xF2, 0xF3, 0x00, 0x0A, 0x0D, 0x11, 0x13}));

  const unsigned char from[] = {0x90, 0x00, 0x0D, 0x7F};
  ASSERT_EQ(write(master, from, 4), 4);
  ASSERT_TRUE(waitQueued(port, 4));
  EXPECT_EQ(port.bytesWaiting(), 4);
  EXPECT_EQ(port.receiveOneByte(), 0x90);
  EXPECT_EQ(port.receiveOneByte(), 0x00);
  unsigned char rest[8];
  EXPECT_EQ(port.receiveBytes(rest, 8), 2);
  EXPECT_EQ(rest[0], 0x0D);
  EXPECT_EQ(rest[1], 0x7F);
  EXPECT_EQ(port.bytesWaiting(), 0);

  ASSERT_EQ(write(master, from, 4), 4);
  ASSERT_TRUE(waitQueued(port, 4));
  port.discardBuffers(true, false);
  EXPECT_EQ(port.bytesWaiting(), 0);
}

// A board that stops reading: no write waits for it, the bytes it cannot take are held in
// order up to the bound, and once it reads again every byte arrives.
TEST_F(PtySerial, ADeviceThatStopsReadingHoldsNoWriteAndLosesNothing) {
  ofSerial port;
  ASSERT_TRUE(port.openPort(path, 57600));
  const auto start = std::chrono::steady_clock::now();
  const std::vector<unsigned char> sent = fillUntilRefused(port);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
      << "writes waited for the device";
  EXPECT_EQ(port.pendingOutput(), static_cast<int>(ofSerial::kOutgoingQueueSize));
  EXPECT_GT(sent.size(), ofSerial::kOutgoingQueueSize);
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.sendOneByte(0xAA)); }),
            "OF_ERROR: ofSerial: Can't write to com port\n");

  EXPECT_EQ(readMaster(&port, sent.size()), sent);
  EXPECT_EQ(port.pendingOutput(), 0);
  EXPECT_TRUE(port.sendOneByte(0xAA));  // room again
}

// Closing hands held bytes to a slow reader, and gives up on one that never reads.
TEST_F(PtySerial, ClosingFlushesForAShortDeadlineThenDrops) {
  std::vector<unsigned char> sent;
  std::vector<unsigned char> got;
  {
    ofSerial port;
    ASSERT_TRUE(port.openPort(path, 57600));
    sent = fillUntilRefused(port);
    std::thread reader([&] { got = readMaster(nullptr, sent.size()); });
    port.closePort();
    reader.join();
  }
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);

  ofSerial stuck;
  ASSERT_TRUE(stuck.openPort(path, 57600));
  fillUntilRefused(stuck);
  const auto start = std::chrono::steady_clock::now();
  stuck.closePort();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(ofSerial::kCloseFlushMs - 5));
  EXPECT_LT(took, std::chrono::milliseconds(ofSerial::kCloseFlushMs + 400));
  EXPECT_FALSE(stuck.isOpen());
}

// The device goes away (its master side closes): the port notices when polled or when
// writing, closes itself and says so once, naming the device.
TEST(SerialUnplugged, ThePortClosesItselfWithOneLine) {
  for (bool byWrite : {false, true}) {
    SCOPED_TRACE(byWrite ? "noticed by a write" : "noticed by service()");
    int master = -1, slave = -1;
    char name[PATH_MAX] = {0};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    ofSerial port;
    ASSERT_TRUE(port.openPort(name, 57600));
    EXPECT_EQ(captured([&] { port.service(); }), "");
    close(master);
    const std::string line = std::string("OF_ERROR: ofSerial: ") + name + " disconnected\n";
    if (byWrite) {
      EXPECT_EQ(captured([&] { EXPECT_FALSE(port.sendOneByte(1)); }), line);
    } else {
      EXPECT_EQ(captured([&] { port.service(); }), line);
    }
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.deviceLost());
    EXPECT_EQ(captured([&] { port.service(); }), "");
    EXPECT_EQ(captured([&] { port.sendOneByte(1); }), kNotInited);
  }
}

TEST_F(PtySerial, SecondOpenerIsRefused) {
  ofSerial first, second;
  ASSERT_TRUE(first.openPort(path, 57600));
  EXPECT_EQ(captured([&] { EXPECT_FALSE(second.openPort(path, 57600)); }),
            std::string(kUnableToOpen) + "OF_WARNING: ofSerial: " + path +
                " is in use by another program; close serial monitors\n");
  first.closePort();
  EXPECT_TRUE(second.openPort(path, 57600));
}

int exclusiveMode(int fd) {
  int exclusive = -1;
  return ioctl(fd, TIOCGEXCL, &exclusive) == 0 ? exclusive : -1;
}

// Root passes another program's TIOCEXCL: the port reads it, refuses the terminal and
// leaves that program's mode alone; its own mode it clears at close.
TEST_F(PtySerial, AnotherProgramsExclusiveModeIsRespected) {
  ASSERT_EQ(ioctl(slave, TIOCEXCL), 0);
  {
    ofSerial port;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort(path, 57600)); }),
              std::string(kUnableToOpen) + "OF_WARNING: ofSerial: " + path +
                  " is in use by another program; close serial monitors\n");
  }
  EXPECT_EQ(exclusiveMode(slave), 1) << "the other program's exclusive mode was cleared";
  EXPECT_EQ(masterQueued(), 0);

  ASSERT_EQ(ioctl(slave, TIOCNXCL), 0);
  ofSerial port;
  ASSERT_TRUE(port.openPort(path, 57600));
  EXPECT_EQ(exclusiveMode(slave), 1);
  port.closePort();
  EXPECT_EQ(exclusiveMode(slave), 0);
}

// Opens the terminal as a user without access to it (nobody, when the test runs as root).
void openWithoutPermission(const std::string& path) {
  logToStandardError();
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
        setuid(nobody->pw_uid) != 0)
      std::_Exit(3);
  } else if (chmod(path.c_str(), 0) != 0) {
    std::_Exit(3);
  }
  ofSerial port;
  std::exit(port.openPort(path, 57600) ? 1 : 0);
}

// A pseudo-terminal's slave is root's, with only write access for its group (tty).
TEST_F(PtySerial, PermissionDeniedSaysWhoMayOpenIt) {
  EXPECT_EXIT(openWithoutPermission(path), testing::ExitedWithCode(0),
              "^" + literally(std::string(kUnableToOpen) + "OF_WARNING: ofSerial: permission denied for " +
                              path + "; only root may open it\n") + "$");
}

// Makes the terminal the process's controlling terminal, then tries it as a board.
void openOwnTerminal(const std::string& path) {
  logToStandardError();
  if (setsid() < 0) std::_Exit(3);
  const int fd = open(path.c_str(), O_RDWR);  // the first terminal a session leader opens
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) std::_Exit(4);
  ofSerial port;
  std::exit(port.openPort(path, 57600) ? 1 : 0);
}

TEST_F(PtySerial, TheProgramsOwnTerminalIsRefused) {
  EXPECT_EXIT(openOwnTerminal(path), testing::ExitedWithCode(0),
              "^" + literally(std::string(kUnableToOpen) + "OF_WARNING: ofSerial: " + path +
                              " is this program's own terminal, not a serial line; only serial "
                              "devices are opened\n") + "$");
  EXPECT_EQ(masterQueued(), 0);
}

TEST_F(PtySerial, SettingsFoundAtOpenAreRestoredAtClose) {
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  before.c_lflag |= ICANON | ECHO;
  before.c_cc[VMIN] = 1;
  before.c_cc[VTIME] = 5;
  cfsetispeed(&before, B9600);
  cfsetospeed(&before, B9600);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  {
    ofSerial port;
    ASSERT_TRUE(port.openPort(path, 115200));
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(cfgetospeed(&during), B115200);
  }  // destruction closes the port
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], 1);
  EXPECT_EQ(after.c_cc[VTIME], 5);
  EXPECT_EQ(cfgetospeed(&after), B9600);
}

TEST_F(PtySerial, RefusedSpeedIsReportedAndTheOpenGoesOn) {
  ofSerial port;
  bool opened = false;
  EXPECT_EQ(captured([&] { opened = port.openPort(path, 12345); }),
            "OF_ERROR: ofSerial: unable to build comm dcb; (baud=12345 parity=N data=8 stop=1)\n");
  ASSERT_TRUE(opened);
  termios t{};
  tcgetattr(slave, &t);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);  // the rest of the set-up still applies
  EXPECT_TRUE(port.sendOneByte(1));
}

TEST_F(PtySerial, ComNamesOpenThroughTheEnvironment) {
  ASSERT_EQ(setenv("COM19", path.c_str(), 1), 0);
  for (const char* name : {"\\\\.\\COM19", "COM19", "com19"}) {
    ofSerial port;
    EXPECT_TRUE(port.openPort(name, 57600)) << name;
    EXPECT_TRUE(port.sendOneByte(0x55));
  }
  ASSERT_TRUE(waitMasterQueued(3));
  unsigned char got[4];
  EXPECT_EQ(read(master, got, sizeof got), 3);

  // The bound device is listed under its COM name.
  ofSerial lister;
  lister.scanDevices();
  bool listed = false;
  for (int i = 0; i < lister.listedDeviceCount(); ++i)
    listed = listed || std::string(lister.deviceFriendlyName(i)) == "Serial device on " + path + " (COM19)";
  EXPECT_TRUE(listed);
}

// The advice names the devices of this machine (exact texts: serial_devices_test).
TEST(SerialComNames, UnboundAndMissingDevicesSayWhatToTry) {
  unsetenv("COM250");
  setenv("COM251", "/nonexistent/ttyACM9", 1);
  const struct {
    const char* name;
    const char* hintStart;
  } cases[] = {
      {"\\\\.\\COM250", "OF_WARNING: ofSerial: COM250 has no device"},
      {"COM251", "OF_WARNING: ofSerial: COM251 is bound to /nonexistent/ttyACM9, which does not exist; "},
      {"/nonexistent/ttyACM9", "OF_WARNING: ofSerial: /nonexistent/ttyACM9 does not exist; "},
  };
  for (const auto& c : cases) {
    ofSerial port;
    const std::string out = captured([&] { EXPECT_FALSE(port.openPort(c.name, 57600)); });
    EXPECT_EQ(out.rfind(std::string(kUnableToOpen) + c.hintStart, 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), std::string(kUnableToOpen).size() - 1) << out;
    EXPECT_EQ(out.find('\n', std::string(kUnableToOpen).size()), out.size() - 1) << "one line: " << out;
  }
}

// Where the kernel console writes to a serial line with a device node (ttyS0 on many
// servers and virtual machines), that line is refused before it is opened.
TEST(SerialComNames, TheKernelConsolesLineIsRefused) {
  const serial_platform::KernelConsole console = serial_platform::kernelConsole({});
  std::string line;
  for (const std::string& name : console.names) {
    struct stat st {};
    const std::string path = "/dev/" + name;
    if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
        console.holds(serial_platform::DeviceNumber{major(st.st_rdev), minor(st.st_rdev)}))
      line = path;
  }
  if (line.empty()) GTEST_SKIP() << "the kernel console writes to no serial line here";
  ofSerial port;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort(line, 57600)); }),
            kUnableToOpen + ("OF_WARNING: ofSerial: " + line +
                             " carries the kernel console (see /sys/class/tty/console/active); "
                             "it is never opened as a board\n"));
}

// A bare device name is looked up in /dev.
TEST(SerialComNames, BareNamesAreDevicesInDev) {
  ofSerial port;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort("ptmx", 57600)); }),
            std::string(kUnableToOpen) + "OF_WARNING: ofSerial: /dev/ptmx is the pseudo-terminal "
                                         "multiplexer, not a serial line; only serial devices are opened\n");
  const std::string out = captured([&] { EXPECT_FALSE(port.openPort("ttyNoSuchBoard7", 57600)); });
  EXPECT_EQ(out.rfind(std::string(kUnableToOpen) + "OF_WARNING: ofSerial: /dev/ttyNoSuchBoard7 does not exist", 0), 0u)
      << out;
}

ofSerial* portClosedAtExit = nullptr;
void closePortAtExit() { delete portClosedAtExit; }

void openPortThenExit() {
  int master = -1, slave = -1;
  char name[PATH_MAX] = {0};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::_Exit(2);
  std::atexit(closePortAtExit);
  portClosedAtExit = new ofSerial;
  if (!portClosedAtExit->openPort(name, 57600)) std::_Exit(3);
  std::exit(0);
}

// Applications close their port from the exit sequence, an at-exit handler registered
// before the serial layer is first used.
TEST(SerialLifetime, PortsCanBeClosedFromAtExitHandlers) {
  EXPECT_EXIT(openPortThenExit(), testing::ExitedWithCode(0), "");
}

// Only terminals that can be serial lines are opened; the rest are not even written to.
TEST(SerialComNames, DevicesThatAreNoSerialLineAreRefused) {
  char file[] = "/tmp/serial-test-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string notTerminal = " is not a terminal; only serial devices are opened\n";
  const std::string notLine = ", not a serial line; only serial devices are opened\n";
  const struct {
    std::string name;
    std::string hint;
  } cases[] = {
      {file, file + notTerminal},
      {"/dev/null", "/dev/null" + notTerminal},
      {"/tmp", "/tmp" + notTerminal},
      {"/dev/ptmx", "/dev/ptmx is the pseudo-terminal multiplexer" + notLine},
      {"/dev/tty", "/dev/tty is the alias of the controlling terminal" + notLine},
  };
  setenv("COM19", "/dev/tty", 1);
  for (const auto& c : cases) {
    ofSerial port;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort(c.name, 57600)); }),
              kUnableToOpen + ("OF_WARNING: ofSerial: " + c.hint));
  }
  ofSerial port;
  EXPECT_EQ(captured([&] { EXPECT_FALSE(port.openPort("COM19", 57600)); }),
            kUnableToOpen + ("OF_WARNING: ofSerial: /dev/tty is the alias of the controlling terminal" + notLine));
  unsetenv("COM19");
  struct stat st {};
  ASSERT_EQ(stat(file, &st), 0);
  EXPECT_EQ(st.st_size, 0);
  unlink(file);
}

}  // namespace
