// Serial devices on Linux: which ones are present (from sysfs), their descriptions, and
// the COM-style names that let programs written for COM ports open them.
//
// A device gets a COM name in one of two ways:
//  - bound by the environment: COM19=/dev/ttyACM0 (any COMn, n >= 1, any device path);
//  - otherwise it takes the lowest COM number not bound in the environment and not yet
//    given out, in device-path order (ttyACM0 before ttyACM1 before ttyACM10).
// "COMn" and "\\.\COMn" open through this table; every other name is a path, and a bare
// device name ("ttyACM0", no "/") is looked up in /dev.
//
// Only terminals that can be a serial line are boards: serial drivers and pseudo-terminal
// slaves (how boards are simulated), never the pseudo-terminal multiplexer, /dev/tty, the
// system console, a virtual console, a line the kernel console writes to (ttyS0 on many
// servers) or the program's own terminal: those are neither listed nor opened. Names and values that
// reach the console are printed with their control characters escaped.
#pragma once

#include <string>
#include <vector>

#include "board/platform/serial_platform.h"

namespace serial_platform {

struct ComBinding {
  int number = 0;     // n of COMn
  std::string path;   // device path as given
};

struct PresentDevice {
  std::string path;         // /dev/ttyACM0
  std::string description;  // USB product (or manufacturer), or a generic kind
  int comNumber = 0;        // n of COMn
  // From the USB device above the tty and from /dev/serial/by-id; empty when unknown.
  std::string byIdPath;      // /dev/serial/by-id/usb-..., the name that stays the same
  std::string usbVendorId;   // 2341
  std::string usbProductId;  // 0043
  std::string manufacturer;
  std::string product;
};

// Where the device table is read from; tests point these at a tree of their own.
// The stable names are the links in <dev>/serial/by-id.
// Running processes are read from <proc>/<pid>/comm.
struct DeviceRoots {
  std::string sysClassTty = "/sys/class/tty";
  std::string dev = "/dev";
  std::string proc = "/proc";
};

// A character device's number.
struct DeviceNumber {
  unsigned int major = 0;
  unsigned int minor = 0;
  bool operator==(const DeviceNumber& o) const { return major == o.major && minor == o.minor; }
};

// The terminals the kernel console writes to, as <sysClassTty>/console/active names them
// ("tty0 ttyS0"), with the device numbers sysfs gives for them.
struct KernelConsole {
  std::vector<std::string> names;
  std::vector<DeviceNumber> numbers;
  bool holds(const std::string& ttyName) const;
  bool holds(DeviceNumber device) const;
};
KernelConsole kernelConsole(const DeviceRoots& roots);

// COMn=path pairs from the process environment, ordered by number; empty values skipped,
// bare device names looked up under the dev root.
std::vector<ComBinding> comBindingsFromEnvironment(const DeviceRoots& roots = DeviceRoots());

// The path a device name stands for: "ttyACM0" (no "/") is <dev>/ttyACM0; a path stays.
std::string devicePathOf(const std::string& name, const DeviceRoots& roots);

// The devices present under the roots, plus bound devices that are not listed in sysfs
// but are terminals that can be a serial line (pseudo-terminal slaves, say), each with its
// COM number, in device-path order.
std::vector<PresentDevice> scanPresentDevices(const DeviceRoots& roots,
                                              const std::vector<ComBinding>& bindings);

// "Arduino Uno on /dev/ttyACM0 (COM3)"; a "COM" in the description is written "Com", so
// that the first "COM" of the name starts the device's own COM name. Control characters
// are escaped.
std::string friendlyName(const PresentDevice& device);

// One line of a full device listing, tab-separated, "-" for what is unknown:
// COM3, path, by-id name, vendor:product id, manufacturer, product. Control characters
// are escaped.
std::string listingLine(const PresentDevice& device);

// The text with control characters written as escapes (\n, \r, \t, \x1b...), so that a
// value from outside cannot break or forge a console line.
std::string printable(const std::string& text);

// The terminals this process must never take for a board: its controlling terminal and
// the terminals on its standard input, output and error.
std::vector<DeviceNumber> ownTerminals();

// What keeps a terminal from being a serial line ("the system console", "this program's
// own terminal"...), or empty when it can be one. `own` comes from ownTerminals().
std::string notASerialLine(DeviceNumber device, const std::vector<DeviceNumber>& own);

// Describes a device that did not open.
struct FailedOpen {
  OpenFailure failure = OpenFailure::none;
  std::string path;    // the device path tried; empty for an unbound COM name
  int comNumber = 0;   // n when the name was COMn, else 0
  bool bound = false;  // the path is the environment's binding for COMn
  std::string detail;  // notASerialLine: what the terminal is; otherError: the system's text
};

// The advice line logged after a failed open: the reason and the mend. For a device that
// is missing it names the devices present (USB boards first) as names to try; for one the
// user may not open, the device's own group to join (or that only root may open it); where
// ModemManager or brltty runs, that it may hold new USB serial devices.
std::string openFailureHint(const FailedOpen& failed, const DeviceRoots& roots,
                            const std::vector<ComBinding>& bindings);

// Recognises "COMn" and "\\.\COMn" (letters in any case); sets number to n.
bool parseComName(const std::string& name, int& number);

struct ComResolution {
  std::string path;  // device path to open; empty when the COM name has no device
  bool bound = false;  // the path came from the environment
};

// Finds the device behind COMn: the environment's binding first, then the device table.
ComResolution resolveComName(int number, const DeviceRoots& roots,
                             const std::vector<ComBinding>& bindings);

// Orders device paths with their numbers compared as numbers.
bool devicePathLess(const std::string& a, const std::string& b);

}  // namespace serial_platform
