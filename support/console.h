// Console text colors of standard output. On a terminal the attributes become ANSI color
// sequences; when standard output is a file or a pipe nothing is written.
#pragma once

#include <cstdint>

// Attribute bits: a foreground color in the low four bits, the background the same
// shifted left by 4 (CONSOLE_BACKGROUND_SHIFT).
enum ofConsoleColorBits : uint16_t {
  CONSOLE_COLOR_BLUE = 0x1,
  CONSOLE_COLOR_GREEN = 0x2,
  CONSOLE_COLOR_RED = 0x4,
  CONSOLE_COLOR_INTENSITY = 0x8,
};
constexpr int CONSOLE_BACKGROUND_SHIFT = 4;

// Light grey on black: the console's default attributes.
constexpr uint16_t CONSOLE_DEFAULT_ATTRIBUTES = 0x7;

// Sets the text attributes for what is printed next. The default attributes map to the
// terminal's own default colors.
void ofSetConsoleColor(uint16_t attributes);

// Sets the default attributes (7).
void ofRestoreConsoleColor();
