// The board tester's memory of the last port chosen: one line, the device's stable name
// (its /dev/serial/by-id link when it has one, else its path), in
// $XDG_CONFIG_HOME/pinpanel/last-port (~/.config/pinpanel/last-port when the variable is
// unset or not an absolute path).
#pragma once

#include <string>
#include <vector>

#include "board/platform/serial_devices.h"

namespace tester {

// The file's path; empty when neither the variable nor HOME gives a folder.
std::string lastPortFile();
// The remembered name, or empty.
std::string loadLastPort();
// Writes the name (creating the folders); false when it could not be written.
bool saveLastPort(const std::string& name);

// The name to remember for a device.
std::string stableName(const serial_platform::PresentDevice& device);
// The listed device the remembered name stands for, or -1.
int findRemembered(const std::vector<serial_platform::PresentDevice>& devices, const std::string& name);
// The device the chooser takes without asking: the remembered one when it is listed, else
// a device alone in the list; -1 when the user chooses.
int automaticChoice(const std::vector<serial_platform::PresentDevice>& devices, const std::string& remembered);

}  // namespace tester
