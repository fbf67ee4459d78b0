// The board tester's console lines and its memory of the last port, in-process.
#include "tool/tester_console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tool/port_memory.h"

namespace {

// The capture takes over the whole process's standard output and only one may be active, so the
// action must not call printed() itself. Fetching the text also ends the capture.
std::string printed(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

TEST(TesterConsole, LinesSplitOnSpaces) {
  tester::TesterConsole console;
  // Fields are separated by single spaces, so a space inside a name or path turns into an
  // underscore, and the name's line break becomes a backslash and an n. "/dev/tty ACM0" thus stays
  // one field, "/dev/tty_ACM0".
  EXPECT_EQ(printed([&] { console.identified("My Firmata\n", 2, 5, 2, 6, 70, "/dev/tty ACM0"); }),
            "board My_Firmata\\n 2.5 protocol 2.6 pins 70 on /dev/tty_ACM0\n");
  EXPECT_EQ(printed([&] {
              console.digital(4, 1);
              console.mode(9, "SERVO");
              console.write(9, 180);
              console.sampling(50);
              console.noFirmata("/dev/ttyUSB0", 115200);
              console.lost("/dev/ttyUSB0");
            }),
            "D4 1\nmode 9 SERVO\nwrite 9 180\nsampling 50\nno-firmata /dev/ttyUSB0 115200\nlost /dev/ttyUSB0\n");
}

// At most one line per channel per 100 ms; the last value comes out once its time has come;
// a value back where the last line left it prints nothing.
TEST(TesterConsole, AnalogLinesAreRateLimited) {
  // Times are passed in as seconds, so the test needs no waiting. Channel 0 prints 100 at 0.00 and
  // holds 101, then 102; the flush at 0.08 is too early, the one at 0.11 prints 102, and 101 is
  // never shown. At 0.15 the value 103 is held, but 102 at 0.16 equals the last line and cancels
  // it, so the flush at 0.30 has nothing to print. Channel 1 has its own limit, and channel 99
  // gives no line.
  tester::TesterConsole console;
  const std::string out = printed([&] {
    console.analog(0, 100, 0.00f);
    console.analog(0, 101, 0.02f);
    console.analog(1, 7, 0.03f);
    console.analog(0, 102, 0.05f);
    console.flushAnalog(0.08f);
    console.flushAnalog(0.11f);
    console.analog(0, 103, 0.15f);
    console.analog(0, 102, 0.16f);
    console.flushAnalog(0.30f);
    console.analog(0, 102, 0.40f);
    console.analog(99, 1, 0.5f);
  });
  EXPECT_EQ(out, "A0 100\nA1 7\nA0 102\n");
}

TEST(PortMemory, RemembersTheLastPortInTheConfigFolder) {
  char pattern[] = "/tmp/pinpanel-config-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  EXPECT_EQ(tester::lastPortFile(), home + "/config/pinpanel/last-port");
  EXPECT_EQ(tester::loadLastPort(), "");
  // Only the temporary folder itself exists so far, so saving has to create both config and
  // pinpanel below it.
  EXPECT_TRUE(tester::saveLastPort("/dev/serial/by-id/usb-board"));
  EXPECT_EQ(tester::loadLastPort(), "/dev/serial/by-id/usb-board");
  // The file keeps one name, ended by a line break, so a name containing one is refused and the
  // earlier entry stays.
  EXPECT_FALSE(tester::saveLastPort("two\nlines"));
  EXPECT_EQ(tester::loadLastPort(), "/dev/serial/by-id/usb-board");
  // A relative XDG_CONFIG_HOME is ignored for HOME/.config.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(tester::lastPortFile(), home + "/.config/pinpanel/last-port");

  std::vector<serial_platform::PresentDevice> devices(2);
  // Without a by-id path, the plain device path serves as the stable name.
  devices[0].path = "/dev/ttyACM0";
  devices[1].path = "/dev/ttyACM1";
  devices[1].byIdPath = "/dev/serial/by-id/usb-board";
  EXPECT_EQ(tester::stableName(devices[0]), "/dev/ttyACM0");
  EXPECT_EQ(tester::stableName(devices[1]), "/dev/serial/by-id/usb-board");
  EXPECT_EQ(tester::findRemembered(devices, "/dev/serial/by-id/usb-board"), 1);
  EXPECT_EQ(tester::findRemembered(devices, "/dev/ttyACM0"), 0);
  EXPECT_EQ(tester::findRemembered(devices, "/dev/ttyUSB9"), -1);
  // The chooser takes the remembered board, else a lone one, else asks.
  EXPECT_EQ(tester::automaticChoice(devices, "/dev/serial/by-id/usb-board"), 1);
  // With two devices and no match the answer is -1, which leaves the choice to the user.
  EXPECT_EQ(tester::automaticChoice(devices, "/dev/ttyUSB9"), -1);
  EXPECT_EQ(tester::automaticChoice({devices[0]}, ""), 0);
  EXPECT_EQ(tester::automaticChoice({}, "/dev/ttyACM0"), -1);
  unsetenv("XDG_CONFIG_HOME");
  std::system(("rm -rf '" + home + "'").c_str());
}

// Whatever stands where the memory is kept, loading neither blocks nor reads without end,
// and a fresh choice still replaces it where that can be done.
TEST(PortMemory, SurvivesWhateverStandsInItsPlace) {
  char pattern[] = "/tmp/pinpanel-config-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string home = pattern;
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  const std::string file = home + "/pinpanel/last-port";
  ASSERT_EQ(mkdir((home + "/pinpanel").c_str(), 0700), 0);
  const std::string longLine(8 << 20, 'x');
  // make puts the obstacle in place and tells whether that worked; loaded is what reading it must
  // give; replaced is whether saving over it must succeed.
  struct Case {
    const char* what;
    std::function<bool()> make;
    std::string loaded;
    bool replaced;
  };
  // The binary case passes a length because the literal holds a zero byte; the four bytes before
  // its line break must come back, zero included.
  const Case cases[] = {
      {"a FIFO without a writer", [&] { return mkfifo(file.c_str(), 0600) == 0; }, "", true},
      {"a link to /dev/zero", [&] { return symlink("/dev/zero", file.c_str()) == 0; }, "", true},
      {"a folder", [&] { return mkdir(file.c_str(), 0700) == 0; }, "", false},
      {"8 MB without a line break", [&] { return bool(std::ofstream(file) << longLine); }, "", true},
      {"a name without its line break", [&] { return bool(std::ofstream(file) << "/dev/ttyACM3"); }, "/dev/ttyACM3",
       true},
      {"binary bytes", [&] { return bool(std::ofstream(file) << std::string("\x01\xFF\0z\nrest", 8)); },
       std::string("\x01\xFF\0z", 4), true},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, since mkfifo, symlink and mkdir fail on an existing
    // name. For a link, rm removes the link and not its target.
    std::system(("rm -rf '" + file + "'").c_str());
    ASSERT_TRUE(c.make()) << c.what;
    EXPECT_EQ(tester::loadLastPort(), c.loaded) << c.what;
    EXPECT_EQ(tester::saveLastPort("/dev/ttyACM0"), c.replaced) << c.what;
    if (c.replaced) {
      // Reading the name back shows that the link to /dev/zero was itself replaced and not written
      // through.
      EXPECT_EQ(tester::loadLastPort(), "/dev/ttyACM0") << c.what;
    }
  }
  unsetenv("XDG_CONFIG_HOME");
  std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
