// Terminals whose line settings this process changed (serial ports), kept so that a
// process that ends at once, from a signal handler where no destructor or at-exit handler
// runs, can still put their settings back.
//
// Reading the table and restoring is async-signal-safe; filling and emptying it happens on
// the thread that opens and closes the terminals. At most kMaxRestoredTerminals at a time.
#pragma once

constexpr int kMaxRestoredTerminals = 16;

// Keeps the terminal's current line settings (read now, before the caller changes them),
// and whether its exclusive mode is the caller's to clear. False when they cannot be read
// or the table is full: the terminal is then not restored on such an end.
bool ofPlatformRememberTerminal(int fd, bool clearExclusive);

// Drops the terminal from the table; call it after putting its settings back and before
// closing it.
void ofPlatformForgetTerminal(int fd);

// Puts every kept terminal's settings back and clears the exclusive modes kept with them.
// Async-signal-safe; the table stays as it is.
void ofPlatformRestoreTerminals();
