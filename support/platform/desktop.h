// Desktop services of the operating system behind a narrow interface: console text
// colors and handing a web address to the user's default handler.
#pragma once

#include <cstdint>
#include <string>

// Applies console text attributes (foreground blue 0x1, green 0x2, red 0x4, intensity 0x8;
// the background bits the same shifted left by 4) to standard output. Does nothing when
// standard output is not a terminal.
void ofPlatformSetConsoleAttributes(uint16_t attributes);

// Starts the system's opener for the address without waiting for it and without a shell.
// Returns false, with a reason in *error, when the opener cannot be started.
bool ofPlatformOpenAddress(const std::string& address, std::string* error);
