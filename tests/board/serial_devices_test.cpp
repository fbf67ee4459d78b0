// Linux serial device table: present devices from a sysfs tree, descriptions, COM names
// from the environment and in device-path order.
#include "board/platform/serial_devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace serial_platform;

// A small sysfs and /dev under a temporary directory.
class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/serial-devices-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    roots.sysClassTty = root + "/sys/class/tty";
    roots.dev = root + "/dev";
    makeDirs(roots.sysClassTty);
    makeDirs(roots.dev);
    const std::string usb = root + "/sys/devices/usb1";
    // CDC-ACM boards: the tty's device is the USB interface, product one level above.
    usbDevice(usb + "/1-1", "Arduino Uno", "Arduino (www.arduino.cc)");
    tty("ttyACM0", usb + "/1-1/1-1:1.0");
    usbDevice(usb + "/1-2", "", "Acme Boards");
    tty("ttyACM2", usb + "/1-2/1-2:1.0");
    usbDevice(usb + "/1-3", "Nano Every", "");
    tty("ttyACM10", usb + "/1-3/1-3:1.0");
    // A USB-serial adapter: the tty's device is a port below the interface.
    usbDevice(usb + "/1-4", "FT232R USB UART", "FTDI");
    tty("ttyUSB0", usb + "/1-4/1-4:1.0/ttyUSB0");
    // UARTs: one with hardware, one phantom; a virtual console without a device.
    tty("ttyS0", root + "/sys/devices/pnp0/00:05", "4");
    tty("ttyS1", root + "/sys/devices/platform/serial8250", "0");
    makeDirs(roots.sysClassTty + "/tty0");
    touch(roots.dev + "/tty0");
    // Listed in sysfs but gone from /dev.
    tty("ttyACM5", usb + "/1-1/1-1:1.2", "", false);
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  static void makeDirs(const std::string& path) { std::system(("mkdir -p '" + path + "'").c_str()); }
  static void touch(const std::string& path) { std::ofstream(path) << ""; }
  static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

  void usbDevice(const std::string& dir, const std::string& product, const std::string& maker) {
    makeDirs(dir);
    if (!product.empty()) writeFile(dir + "/product", product);
    if (!maker.empty()) writeFile(dir + "/manufacturer", maker);
  }
  void tty(const std::string& name, const std::string& deviceDir, const std::string& type = "",
           bool node = true) {
    const std::string dir = roots.sysClassTty + "/" + name;
    makeDirs(dir);
    makeDirs(deviceDir);
    ASSERT_EQ(symlink(deviceDir.c_str(), (dir + "/device").c_str()), 0);
    if (!type.empty()) writeFile(dir + "/type", type);
    if (node) touch(roots.dev + "/" + name);
  }

  std::vector<std::string> friendlyNames(const std::vector<ComBinding>& bindings) {
    std::vector<std::string> names;
    for (const PresentDevice& d : scanPresentDevices(roots, bindings)) names.push_back(friendlyName(d));
    return names;
  }

  std::string root;
  DeviceRoots roots;
};

TEST_F(FakeSysfs, ListsPresentDevicesInPathOrderWithFreeComNumbers) {
  const std::string d = roots.dev;
  EXPECT_EQ(friendlyNames({}), (std::vector<std::string>{
                                   "Arduino Uno on " + d + "/ttyACM0 (COM1)",
                                   "Acme Boards on " + d + "/ttyACM2 (COM2)",
                                   "Nano Every on " + d + "/ttyACM10 (COM3)",
                                   "Serial port on " + d + "/ttyS0 (COM4)",
                                   "FT232R USB UART on " + d + "/ttyUSB0 (COM5)",
                               }));
}

TEST_F(FakeSysfs, EnvironmentBindingsTakePrecedence) {
  const std::string d = roots.dev;
  // COM2 bound to ttyACM10, COM1 reserved for a device that is absent.
  const std::vector<ComBinding> bindings = {{1, "/nonexistent/ttyACM7"}, {2, d + "/ttyACM10"}};
  EXPECT_EQ(friendlyNames(bindings), (std::vector<std::string>{
                                         "Arduino Uno on " + d + "/ttyACM0 (COM3)",
                                         "Acme Boards on " + d + "/ttyACM2 (COM4)",
                                         "Nano Every on " + d + "/ttyACM10 (COM2)",
                                         "Serial port on " + d + "/ttyS0 (COM5)",
                                         "FT232R USB UART on " + d + "/ttyUSB0 (COM6)",
                                     }));
  EXPECT_EQ(resolveComName(2, roots, bindings).path, d + "/ttyACM10");
  EXPECT_TRUE(resolveComName(2, roots, bindings).bound);
  EXPECT_EQ(resolveComName(4, roots, bindings).path, d + "/ttyACM2");
  EXPECT_FALSE(resolveComName(4, roots, bindings).bound);
  EXPECT_EQ(resolveComName(1, roots, bindings).path, "/nonexistent/ttyACM7");
  EXPECT_EQ(resolveComName(9, roots, bindings).path, "");
}

TEST_F(FakeSysfs, BoundCharacterDevicesOutsideSysfsAreListed) {
  const std::vector<ComBinding> bindings = {{19, "/dev/null"}};
  const std::vector<PresentDevice> devices = scanPresentDevices(roots, bindings);
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(friendlyName(devices.front()), "Serial device on /dev/null (COM19)");
}

// The short name is cut from the first "COM" up to the next ")": a description that
// carries "COM" itself must not be taken for it.
TEST(ComNames, FriendlyNameLeadsToItsOwnComName) {
  for (const char* description : {"Virtual COM Port", "USB VCOM (CDC)", "COMBO board", "Uno"}) {
    const std::string name = friendlyName({"/dev/ttyACM3", description, 4});
    const size_t com = name.find("COM");
    ASSERT_NE(com, std::string::npos) << name;
    EXPECT_EQ(name.substr(com, name.find(')', com) - com), "COM4") << name;
    EXPECT_EQ(name.substr(name.size() - 23), " on /dev/ttyACM3 (COM4)") << name;
  }
}

TEST(ComNames, Parse) {
  struct Case {
    const char* name;
    int number;  // 0: not a COM name
  } cases[] = {
      {"COM1", 1},        {"\\\\.\\COM19", 19}, {"com3", 3},    {"CoM255", 255},
      {"COM", 0},         {"COM0", 0},          {"COMX", 0},    {"COM1x", 0},
      {"/dev/ttyACM0", 0}, {"COM1234567890", 0}, {"\\\\.\\", 0}, {"", 0},
      {"XCOM1", 0},
  };
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(parseComName(c.name, n), c.number != 0) << c.name;
    if (c.number != 0) {
      EXPECT_EQ(n, c.number) << c.name;
    }
  }
}

TEST(ComNames, DevicePathsCompareTheirNumbersAsNumbers) {
  EXPECT_TRUE(devicePathLess("/dev/ttyACM2", "/dev/ttyACM10"));
  EXPECT_FALSE(devicePathLess("/dev/ttyACM10", "/dev/ttyACM2"));
  EXPECT_TRUE(devicePathLess("/dev/ttyACM9", "/dev/ttyS0"));
  EXPECT_TRUE(devicePathLess("/dev/ttyS1", "/dev/ttyS1x"));
  EXPECT_FALSE(devicePathLess("/dev/ttyS1", "/dev/ttyS1"));
  EXPECT_TRUE(devicePathLess("/dev/ttyS01", "/dev/ttyS2"));
}

TEST(ComNames, BindingsComeFromTheEnvironment) {
  setenv("COM7", "/dev/ttyACM0", 1);
  setenv("COM3", "/dev/ttyUSB1", 1);
  setenv("COM0", "/dev/ttyS0", 1);  // not a COM number
  setenv("COMX", "/dev/ttyS0", 1);
  setenv("COM8", "", 1);            // empty: unbound
  const std::vector<ComBinding> b = comBindingsFromEnvironment();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].number, 3);
  EXPECT_EQ(b[0].path, "/dev/ttyUSB1");
  EXPECT_EQ(b[1].number, 7);
  EXPECT_EQ(b[1].path, "/dev/ttyACM0");
}

}  // namespace
