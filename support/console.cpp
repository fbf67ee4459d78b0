// Console text colors, applied through the platform's console service.
#include "support/console.h"

#include "support/platform/desktop.h"

void ofSetConsoleColor(uint16_t attributes) { ofPlatformSetConsoleAttributes(attributes); }

void ofRestoreConsoleColor() { ofSetConsoleColor(CONSOLE_DEFAULT_ATTRIBUTES); }
