// Linux serial device table: present devices from a sysfs tree, descriptions, USB ids and
// stable names, COM names from the environment and in device-path order, which terminals
// count as serial lines, and the advice after a failed open.
#include "board/platform/serial_devices.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace serial_platform;

// A small sysfs and /dev under a temporary directory.
class FakeSysfs : public testing::Test {
 protected:
  // Builds a tree that yields five listed devices: ttyACM0, ttyACM2, ttyACM10, ttyS0 and ttyUSB0.
  // The counts 4, 5 and 6 in the tests below start from these five, so adding or removing an entry
  // here shifts them. Each test gets its own tree and may rewrite parts of it.
  void SetUp() override {
    // mkdtemp() replaces the six X's in place, so the template has to be a writable array and not
    // a pointer to a literal.
    char name[] = "/tmp/serial-devices-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    // The scan takes its roots as a parameter, which is how the tests keep the machine's own
    // sysfs, /dev and /proc out of the results. Paths in a binding are used as given and may still
    // point at real devices.
    roots.sysClassTty = root + "/sys/class/tty";
    roots.dev = root + "/dev";
    roots.proc = root + "/proc";
    makeDirs(roots.proc);
    makeDirs(roots.sysClassTty);
    makeDirs(roots.dev);
    const std::string usb = root + "/sys/devices/usb1";
    // CDC-ACM boards: the tty's device is the USB interface, product one level above.
    usbDevice(usb + "/1-1", "Arduino Uno", "Arduino (www.arduino.cc)", "2341", "0043");
    // The product file is in 1-1 while the device link leads to 1-1/1-1:1.0, so the scan has to
    // climb one level to find the description and ids.
    tty("ttyACM0", usb + "/1-1/1-1:1.0");
    // With no product string the friendly name falls back to the maker, "Acme Boards", while the
    // listing line keeps "-" in the product column.
    usbDevice(usb + "/1-2", "", "Acme Boards", "1209", "5bf0");
    tty("ttyACM2", usb + "/1-2/1-2:1.0");
    // The reverse case: a product without a maker, which leaves "-" in the maker column.
    usbDevice(usb + "/1-3", "Nano Every", "", "2341", "0058");
    tty("ttyACM10", usb + "/1-3/1-3:1.0");
    // A USB-serial adapter: the tty's device is a port below the interface.
    usbDevice(usb + "/1-4", "FT232R USB UART", "FTDI", "0403", "6001");
    // Here the description is two levels up, from 1-4/1-4:1.0/ttyUSB0 to 1-4, so a fixed climb of
    // one level would miss it.
    tty("ttyUSB0", usb + "/1-4/1-4:1.0/ttyUSB0");
    // Stable names: udev's links, relative to the by-id folder.
    makeDirs(roots.dev + "/serial/by-id");
    // A link's target is resolved from the folder that holds the link, so ../../ttyACM0 seen from
    // dev/serial/by-id is dev/ttyACM0. The scan must match that resolved target to the device to
    // find its stable name.
    link("../../ttyACM0", roots.dev + "/serial/by-id/usb-Arduino_Uno_7573-if00");
    link("../../ttyUSB0", roots.dev + "/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0");
    // UARTs: one with hardware, one phantom; a virtual console without a device.
    tty("ttyS0", root + "/sys/devices/pnp0/00:05", "4");
    // Type 0 marks a port without a UART behind it. It has a device link and a node just as ttyS0
    // has, so the type file alone keeps it out of the list.
    tty("ttyS1", root + "/sys/devices/platform/serial8250", "0");
    // The entry gets no device link, and that absence is what excludes tty0 although its node
    // exists.
    makeDirs(roots.sysClassTty + "/tty0");
    touch(roots.dev + "/tty0");
    // Listed in sysfs but gone from /dev.
    tty("ttyACM5", usb + "/1-1/1-1:1.2", "", false);
  }
  void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

  // The -p flag creates parents and accepts folders that exist already, so usbDevice() and tty()
  // can be called in either order and can share folders, as ttyACM0 and ttyACM5 share 1-1. The
  // path goes to the shell in single quotes and must not contain one itself.
  static void makeDirs(const std::string& path) { std::system(("mkdir -p '" + path + "'").c_str()); }
  // Nodes made this way are regular files without a device number, so the tests that depend on
  // numbers use pseudo-terminals, /dev/null or a "dev" file in the sysfs tree instead.
  static void touch(const std::string& path) { std::ofstream(path) << ""; }
  // The text ends in a newline, as sysfs attributes do. The expected strings carry none, so the
  // reading code has to strip it.
  static void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text << "\n"; }

  // A failed ASSERT leaves just this helper; the calling test is marked failed but runs on.
  static void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
  }

  // An empty product or maker leaves the file out altogether instead of writing an empty one, so
  // the scan meets a missing attribute.
  void usbDevice(const std::string& dir, const std::string& product, const std::string& maker,
                 const std::string& vendorId, const std::string& productId) {
    makeDirs(dir);
    if (!product.empty()) writeFile(dir + "/product", product);
    if (!maker.empty()) writeFile(dir + "/manufacturer", maker);
    writeFile(dir + "/idVendor", vendorId);
    writeFile(dir + "/idProduct", productId);
  }
  // An empty type writes no type file, as for the USB devices. With node false the name exists in
  // sysfs alone: that models an unplugged device, or leaves room for a test to put a link to a
  // pseudo-terminal there.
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

// ttyACM2 precedes ttyACM10 because digit runs compare as numbers, and numbering starts at COM1
// when nothing is bound. ttyS1, tty0 and ttyACM5 are skipped without using up a number.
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

// Bound numbers are taken out of the pool first, even when their device is absent. With 1 and 2
// gone, the unbound devices get 3, 4, 5 and 6 in path order, while ttyACM10 keeps its place in the
// list and shows its bound COM2.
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
  // The lookup covers bound and assigned numbers, told apart by the bound flag. A bound path comes
  // back even if nothing exists there, as for COM1, so that the failed open can name it; a number
  // that belongs to no device, such as 9, gives an empty path.
  EXPECT_EQ(resolveComName(2, roots, bindings).path, d + "/ttyACM10");
  EXPECT_TRUE(resolveComName(2, roots, bindings).bound);
  EXPECT_EQ(resolveComName(4, roots, bindings).path, d + "/ttyACM2");
  EXPECT_FALSE(resolveComName(4, roots, bindings).bound);
  EXPECT_EQ(resolveComName(1, roots, bindings).path, "/nonexistent/ttyACM7");
  EXPECT_EQ(resolveComName(9, roots, bindings).path, "");
}

// The columns are COM name, path, stable name, USB ids, maker and product, separated by tabs. A
// missing value becomes "-" so that the column count stays fixed; ttyS0 shows four of them.
TEST_F(FakeSysfs, ListingLinesCarryUsbIdsAndStableNames) {
  const std::string d = roots.dev;
  std::vector<std::string> lines;
  for (const PresentDevice& device : scanPresentDevices(roots, {})) lines.push_back(listingLine(device));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "COM1\t" + d + "/ttyACM0\t" + d + "/serial/by-id/usb-Arduino_Uno_7573-if00"
                           "\t2341:0043\tArduino (www.arduino.cc)\tArduino Uno",
                       "COM2\t" + d + "/ttyACM2\t-\t1209:5bf0\tAcme Boards\t-",
                       "COM3\t" + d + "/ttyACM10\t-\t2341:0058\t-\tNano Every",
                       "COM4\t" + d + "/ttyS0\t-\t-\t-\t-",
                       "COM5\t" + d + "/ttyUSB0\t" + d + "/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0"
                           "\t0403:6001\tFTDI\tFT232R USB UART",
                   }));
}

// The lines the kernel console writes to are never offered: not listed, given no COM
// number, not suggested, and not listed when bound in the environment either.
TEST_F(FakeSysfs, TheKernelConsolesLinesAreNeitherListedNorSuggested) {
  makeDirs(roots.sysClassTty + "/console");
  // The active file lists names separated by spaces. A name is matched directly, and its number
  // comes from that entry's dev file, so ttyS0 is held both as "ttyS0" and as 4:64.
  writeFile(roots.sysClassTty + "/console/active", "tty0 ttyS0");
  writeFile(roots.sysClassTty + "/ttyS0/dev", "4:64");
  const KernelConsole console = kernelConsole(roots);
  EXPECT_TRUE(console.holds("ttyS0"));
  EXPECT_TRUE(console.holds(DeviceNumber{4, 64}));
  EXPECT_FALSE(console.holds(DeviceNumber{4, 65}));
  EXPECT_FALSE(console.holds("ttyS1"));

  const std::string d = roots.dev;
  // With ttyS0 gone, ttyUSB0 moves up from COM5 to COM4: a console line does not reserve a number.
  EXPECT_EQ(friendlyNames({}), (std::vector<std::string>{
                                   "Arduino Uno on " + d + "/ttyACM0 (COM1)",
                                   "Acme Boards on " + d + "/ttyACM2 (COM2)",
                                   "Nano Every on " + d + "/ttyACM10 (COM3)",
                                   "FT232R USB UART on " + d + "/ttyUSB0 (COM4)",
                               }));
  // COM number 0 stands for an open by path, so the suggestions are bare paths without a "COM19="
  // prefix. Four devices remain, which fits the limit, so no "more present" note follows.
  EXPECT_EQ(openFailureHint({OpenFailure::notFound, "/dev/ttyACM7", 0, false, ""}, roots, {}),
            "ofSerial: /dev/ttyACM7 does not exist; try " + d + "/ttyACM0 (Arduino Uno), " + d +
                "/ttyACM2 (Acme Boards), " + d + "/ttyACM10 (Nano Every) or " + d +
                "/ttyUSB0 (FT232R USB UART)");
  EXPECT_EQ(openFailureHint({OpenFailure::kernelConsole, "/dev/ttyS0", 19, true, ""}, roots, {}),
            "ofSerial: /dev/ttyS0 carries the kernel console (see /sys/class/tty/console/active); "
            "it is never opened as a board");

  // A console line found by its number: a bound terminal the console writes to.
  char name[PATH_MAX] = {0};
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  struct stat st {};
  ASSERT_EQ(fstat(slave, &st), 0);
  // Four devices are left once ttyS0 is excluded, and the bound pseudo-terminal makes five.
  EXPECT_EQ(scanPresentDevices(roots, {{19, name}}).size(), 5u);
  // The terminal's real number is now filed under ttyS7, a console name. The bound path has
  // nothing in common with "ttyS7", so only the number can match, and the count drops back to
  // four. ttyS7 has no device link and adds no entry of its own.
  writeFile(roots.sysClassTty + "/console/active", "ttyS0 ttyS7");
  makeDirs(roots.sysClassTty + "/ttyS7");
  writeFile(roots.sysClassTty + "/ttyS7/dev",
            std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
  EXPECT_EQ(scanPresentDevices(roots, {{19, name}}).size(), 4u);
  close(master);
  close(slave);
}

// A pseudo-terminal pair whose slave stands in for a board.
struct Pty {
  // When openpty() fails, path stays empty, which the tests check before going on. The object owns
  // both descriptors and holds them open so that the slave's path stays valid for the length of
  // the test.
  Pty() {
    char name[PATH_MAX] = {0};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

// Bound devices that sysfs does not list are listed only when they can be serial lines.
TEST_F(FakeSysfs, BoundDevicesOutsideSysfsAreListedWhenTheyAreSerialLines) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  const std::vector<ComBinding> bindings = {
      {7, "/dev/null"}, {8, "/dev/tty"}, {9, "/dev/ptmx"}, {19, pty.path}};
  // Of the four bindings only the pseudo-terminal passes, giving 5 + 1 = 6. It is at the front
  // because /dev/pts sorts before the tree under /tmp.
  std::vector<PresentDevice> devices = scanPresentDevices(roots, bindings);
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(friendlyName(devices.front()), "Serial device on " + pty.path + " (COM19)");

  // A tty that sysfs knows by number (a UART without hardware, say) is listed when bound.
  makeDirs(roots.sysClassTty + "/ttyS9");
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  writeFile(roots.sysClassTty + "/ttyS9/dev",
            std::to_string(major(null.st_rdev)) + ":" + std::to_string(minor(null.st_rdev)));
  devices = scanPresentDevices(roots, {{7, "/dev/null"}});
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(friendlyName(devices.front()), "Serial device on /dev/null (COM7)");
}

// A name from the environment or from a device's own strings cannot break a console line.
TEST_F(FakeSysfs, ControlCharactersInNamesAreEscaped) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  // The name holds a real newline, yet it is a link to a pseudo-terminal, so the device passes as
  // a serial line and its name reaches the output. Unescaped, the rest of the name would print as
  // a line of its own.
  const std::string odd = roots.dev + "/board\nOF_ERROR: forged";
  link(pty.path, odd);
  const std::vector<PresentDevice> devices = scanPresentDevices(roots, {{19, odd}});
  ASSERT_EQ(devices.size(), 6u);
  EXPECT_EQ(friendlyName(devices.front()),
            "Serial device on " + roots.dev + "/board\\nOF_ERROR: forged (COM19)");
  EXPECT_EQ(listingLine(devices.front()),
            "COM19\t" + roots.dev + "/board\\nOF_ERROR: forged\t-\t-\t-\t-");

  // Filled in by hand because the two outputs read different fields: friendlyName() takes the
  // description, listingLine() the product. A raw tab in the product would add a column to the
  // listing.
  PresentDevice usb;
  usb.path = "/dev/ttyACM0";
  usb.description = "Uno\r\x1b[2J";
  usb.comNumber = 3;
  usb.product = "Uno\tR3";
  EXPECT_EQ(friendlyName(usb), "Uno\\r\\x1b[2J on /dev/ttyACM0 (COM3)");
  EXPECT_EQ(listingLine(usb), "COM3\t/dev/ttyACM0\t-\t-\t-\tUno\\tR3");

  // Newline and tab become their short escapes, other control bytes, 0x7f included, become \x and
  // two hex digits, and bytes from 0x80 up pass unchanged.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"plain /dev/ttyACM0", "plain /dev/ttyACM0"}, {"a\nb", "a\\nb"},   {"\x01\x7f", "\\x01\\x7f"},
      {"tab\there", "tab\\there"},                 {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
  };
  for (const auto& c : cases) EXPECT_EQ(printable(c.text), c.shown) << c.text;
}

// An empty reason means the device is accepted. The pairs mark the borders: major 4 changes from
// virtual console to UART between minors 63 and 64, and of the pseudo-terminal slaves just the one
// in the own list, 136:7, is refused while 136:3 is accepted.
TEST(SerialLines, ConsolesTheMultiplexerAndTheOwnTerminalAreRefused) {
  const std::vector<DeviceNumber> own = {{136, 7}};
  const struct {
    DeviceNumber device;
    const char* why;  // empty: a serial line
  } cases[] = {
      {{5, 0}, "the alias of the controlling terminal"},
      {{5, 1}, "the system console"},
      {{5, 2}, "the pseudo-terminal multiplexer"},
      {{4, 0}, "a virtual console"},
      {{4, 63}, "a virtual console"},
      {{136, 7}, "this program's own terminal"},
      {{4, 64}, ""},    // ttyS0
      {{136, 3}, ""},   // another pseudo-terminal slave
      {{143, 0}, ""},
      {{166, 0}, ""},   // ttyACM0
      {{188, 0}, ""},   // ttyUSB0
  };
  for (const auto& c : cases)
    EXPECT_EQ(notASerialLine(c.device, own), c.why) << c.device.major << ":" << c.device.minor;
}

// The process's own terminals, its controlling terminal and those on its standard
// streams, are neither boards nor listed, also when sysfs lists them as serial ports
// (a program started from a serial console).
TEST_F(FakeSysfs, OwnTerminalsIncludeTheStandardStreamsAndAreNotListed) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  struct stat st {};
  ASSERT_EQ(fstat(pty.slave, &st), 0);
  const DeviceNumber slave{major(st.st_rdev), minor(st.st_rdev)};
  // The entry is made without a node so that the link to the pseudo-terminal can take the name
  // ttyS3. Sysfs then presents the terminal as a UART of type 4, and it counts as the sixth device
  // until it becomes this process's own.
  tty("ttyS3", root + "/sys/devices/pnp0/00:06", "4", false);
  link(pty.path, roots.dev + "/ttyS3");
  ASSERT_EQ(scanPresentDevices(roots, {}).size(), 6u);

  // Standard input is swapped for the slave just long enough to take both results. They are
  // checked after it is restored, so a failing check cannot leave the test process reading from
  // the pseudo-terminal.
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(pty.slave, STDIN_FILENO), STDIN_FILENO);
  const std::vector<DeviceNumber> own = ownTerminals();
  // The terminal is offered twice, as ttyS3 and through the COM19 binding. Both must drop out for
  // the count to be five.
  const size_t listed = scanPresentDevices(roots, {{19, pty.path}}).size();
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  EXPECT_NE(std::find(own.begin(), own.end(), slave), own.end());
  EXPECT_EQ(notASerialLine(slave, own), "this program's own terminal");
  EXPECT_EQ(listed, 5u);
}

// The advice after a failed open, for every reason; a missing device names the devices
// present, USB boards first, at most four of them.
TEST_F(FakeSysfs, FailedOpensSayWhyAndHowToMendIt) {
  const std::string d = roots.dev;
  // Five devices are present and four are named. ttyS0 comes before ttyUSB0 in path order, but USB
  // boards go first, so ttyS0 is the one left to the "1 more present" count.
  const std::string tries = "COM19=" + d + "/ttyACM0 (Arduino Uno), COM19=" + d +
                            "/ttyACM2 (Acme Boards), COM19=" + d + "/ttyACM10 (Nano Every) or COM19=" +
                            d + "/ttyUSB0 (FT232R USB UART) (1 more present)";
  // The fields are the reason, the path, the COM number (0 for an open by path), whether that
  // number was bound, and a detail text. The detail shows up in two messages: the refusal reason
  // for notASerialLine and the system's error text for otherError.
  const struct {
    FailedOpen failed;
    std::string hint;
  } cases[] = {
      {{OpenFailure::unbound, "", 19, false, ""},
       "ofSerial: COM19 has no device; bind one in the environment, e.g. " + tries},
      {{OpenFailure::notFound, "/dev/ttyACM7", 19, true, ""},
       "ofSerial: COM19 is bound to /dev/ttyACM7, which does not exist; try " + tries},
      {{OpenFailure::notFound, "/dev/ttyACM7", 0, false, ""},
       "ofSerial: /dev/ttyACM7 does not exist; try " + d + "/ttyACM0 (Arduino Uno), " + d +
           "/ttyACM2 (Acme Boards), " + d + "/ttyACM10 (Nano Every) or " + d +
           "/ttyUSB0 (FT232R USB UART) (1 more present)"},
      {{OpenFailure::permissionDenied, "/dev/ttyACM0", 19, true, ""},
       "ofSerial: permission denied for /dev/ttyACM0; add your user to the dialout group "
       "(sudo usermod -aG dialout $USER) and log in again"},
      {{OpenFailure::busy, "/dev/ttyACM0", 19, true, ""},
       "ofSerial: /dev/ttyACM0 is in use by another program; close serial monitors"},
      {{OpenFailure::notATerminal, "/dev/null", 19, true, ""},
       "ofSerial: /dev/null is not a terminal; only serial devices are opened"},
      {{OpenFailure::notASerialLine, "/dev/pts/3", 0, false, "this program's own terminal"},
       "ofSerial: /dev/pts/3 is this program's own terminal, not a serial line; only serial "
       "devices are opened"},
      {{OpenFailure::otherError, "/dev/ttyS3", 0, false, "Input/output error"},
       "ofSerial: cannot open /dev/ttyS3: Input/output error"},
      {{OpenFailure::busy, "/dev/x\x1b[31m", 0, false, ""},
       "ofSerial: /dev/x\\x1b[31m is in use by another program; close serial monitors"},
  };
  for (const auto& c : cases) EXPECT_EQ(openFailureHint(c.failed, roots, {}), c.hint);

  // With no serial device at all.
  DeviceRoots empty{root + "/none", root + "/none"};
  // The folders do not exist, which counts as having no devices and is not an error. The advice
  // then falls back to a fixed example path.
  EXPECT_EQ(openFailureHint({OpenFailure::unbound, "", 19, false, ""}, empty, {}),
            "ofSerial: COM19 has no device and no serial device is present; connect the board "
            "and bind it in the environment, e.g. COM19=/dev/ttyACM0");
  EXPECT_EQ(openFailureHint({OpenFailure::notFound, "/dev/ttyACM7", 19, true, ""}, empty, {}),
            "ofSerial: COM19 is bound to /dev/ttyACM7, which does not exist; no serial device "
            "is present");
}

// Permission advice follows the device's own owner, group and mode; services that grab new
// USB serial devices are named where they run.
TEST_F(FakeSysfs, PermissionAdviceNamesTheDevicesGroupAndTheServicesThatGrabDevices) {
  const group* tty = getgrnam("tty");
  const passwd* nobody = getpwnam("nobody");
  // Changing a file's owner takes root, and the expected texts name a group and a user that must
  // exist on the machine.
  if (geteuid() != 0 || tty == nullptr || nobody == nullptr)
    GTEST_SKIP() << "needs root, the tty group and the nobody user";
  const std::string node = root + "/ttyACM4";
  touch(node);
  // A group is suggested only if joining it would help. Mode 0660 with group tty does; 0620 gives
  // the group no read access, and group 0 is not offered. Next comes an owner other than root,
  // provided the owner bits allow access: 0600 owned by nobody names nobody, while 0000 leaves
  // root alone.
  const struct {
    mode_t mode;
    uid_t owner;
    gid_t group;
    std::string mend;
  } cases[] = {
      {0660, 0, tty->gr_gid, "add your user to the tty group (sudo usermod -aG tty $USER) and log in again"},
      {0620, 0, tty->gr_gid, "only root may open it"},
      {0660, 0, 0, "only root may open it"},
      {0600, 0, tty->gr_gid, "only root may open it"},
      {0600, nobody->pw_uid, 0, "only its owner nobody may open it"},
      {0000, nobody->pw_uid, 0, "only root may open it"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chown(node.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(node.c_str(), c.mode), 0);
    EXPECT_EQ(openFailureHint({OpenFailure::permissionDenied, node, 19, true, ""}, roots, {}),
              "ofSerial: permission denied for " + node + "; " + c.mend)
        << std::oct << c.mode;
  }

  // Running programs are found through the comm file in each numbered proc folder. bash is there
  // to show that other programs are not mentioned.
  makeDirs(roots.proc + "/812");
  writeFile(roots.proc + "/812/comm", "ModemManager");
  makeDirs(roots.proc + "/90");
  writeFile(roots.proc + "/90/comm", "bash");
  EXPECT_EQ(openFailureHint({OpenFailure::busy, "/dev/ttyACM0", 19, true, ""}, roots, {}),
            "ofSerial: /dev/ttyACM0 is in use by another program; close serial monitors; "
            "ModemManager is running and may hold new USB serial devices");
  makeDirs(roots.proc + "/1044");
  writeFile(roots.proc + "/1044/comm", "brltty");
  // The node still has mode 0000 from the last case above, hence "only root may open it". With two
  // services found the sentence turns plural: "and" joins the names and "is" becomes "are".
  EXPECT_EQ(openFailureHint({OpenFailure::permissionDenied, node, 19, true, ""}, roots, {}),
            "ofSerial: permission denied for " + node + "; only root may open it; ModemManager "
            "and brltty are running and may hold new USB serial devices");
}

// A bare device name stands for the device of that name in the dev root.
TEST_F(FakeSysfs, BareDeviceNamesAreLookedUpInTheDevRoot) {
  // Bare means not empty and without a slash. "serial/by-id/x" contains one and stays as it is,
  // although it is relative.
  EXPECT_EQ(devicePathOf("ttyACM0", roots), roots.dev + "/ttyACM0");
  for (const char* path : {"/dev/ttyACM0", "./ttyACM0", "serial/by-id/x", ""})
    EXPECT_EQ(devicePathOf(path, roots), path);
  // The variable is removed as soon as it has been read, before the first ASSERT could leave the
  // test with it still set.
  setenv("COM6", "ttyACM2", 1);
  const std::vector<ComBinding> bindings = comBindingsFromEnvironment(roots);
  unsetenv("COM6");
  ASSERT_FALSE(bindings.empty());
  EXPECT_EQ(bindings.front().path, roots.dev + "/ttyACM2");
  EXPECT_EQ(resolveComName(6, roots, bindings).path, roots.dev + "/ttyACM2");
}

// The short name is cut from the first "COM" up to the next ")": a description that
// carries "COM" itself must not be taken for it.
TEST(ComNames, FriendlyNameLeadsToItsOwnComName) {
  for (const char* description : {"Virtual COM Port", "USB VCOM (CDC)", "COMBO board", "Uno"}) {
    PresentDevice device;
    device.path = "/dev/ttyACM3";
    device.description = description;
    device.comNumber = 4;
    const std::string name = friendlyName(device);
    const size_t com = name.find("COM");
    ASSERT_NE(com, std::string::npos) << name;
    // Left as it is, "Virtual COM Port" would make this cut begin at the description and give "COM
    // Port on /dev/ttyACM3 (COM4". The next check pins the last 23 characters, so the tail with
    // the path and COM name must stay intact.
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

// Text before the digits decides first, so ttyACM9 precedes ttyS0 whatever the numbers, and a path
// precedes its own extension. Equal paths give false, which sorting with this comparison requires.
TEST(ComNames, DevicePathsCompareTheirNumbersAsNumbers) {
  EXPECT_TRUE(devicePathLess("/dev/ttyACM2", "/dev/ttyACM10"));
  EXPECT_FALSE(devicePathLess("/dev/ttyACM10", "/dev/ttyACM2"));
  EXPECT_TRUE(devicePathLess("/dev/ttyACM9", "/dev/ttyS0"));
  EXPECT_TRUE(devicePathLess("/dev/ttyS1", "/dev/ttyS1x"));
  EXPECT_FALSE(devicePathLess("/dev/ttyS1", "/dev/ttyS1"));
  EXPECT_TRUE(devicePathLess("/dev/ttyS01", "/dev/ttyS2"));
}

// COM7 is set before COM3 to show that the result is ordered by number and not by the order of
// setting. COM0, COMX and the empty COM8 are dropped, which leaves two of the five.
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
