// Serial devices on Linux: which ones are present (from sysfs), their descriptions, and
// the COM-style names that let programs written for COM ports open them.
//
// A device gets a COM name in one of two ways:
//  - bound by the environment: COM19=/dev/ttyACM0 (any COMn, n >= 1, any device path);
//  - otherwise it takes the lowest COM number not bound in the environment and not yet
//    given out, in device-path order (ttyACM0 before ttyACM1 before ttyACM10).
// "COMn" and "\\.\COMn" open through this table; every other name is a path.
#pragma once

#include <string>
#include <vector>

namespace serial_platform {

struct ComBinding {
  int number = 0;     // n of COMn
  std::string path;   // device path as given
};

struct PresentDevice {
  std::string path;         // /dev/ttyACM0
  std::string description;  // USB product (or manufacturer), or a generic kind
  int comNumber = 0;        // n of COMn
};

struct DeviceRoots {
  std::string sysClassTty = "/sys/class/tty";
  std::string dev = "/dev";
};

// COMn=path pairs from the process environment, ordered by number; empty values skipped.
std::vector<ComBinding> comBindingsFromEnvironment();

// The devices present under the roots, plus bound devices that exist but are not listed
// in sysfs (such as pseudo-terminals), each with its COM number, in device-path order.
std::vector<PresentDevice> scanPresentDevices(const DeviceRoots& roots,
                                              const std::vector<ComBinding>& bindings);

// "Arduino Uno on /dev/ttyACM0 (COM3)"; a "COM" in the description is written "Com", so
// that the first "COM" of the name starts the device's own COM name.
std::string friendlyName(const PresentDevice& device);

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
