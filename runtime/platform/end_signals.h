// The signals that ask a program to end (interrupt, termination, hang-up), caught so that
// the loop ends the process through its ordinary exit path instead of dying on the spot,
// one implementation per operating system.
//
// The handler only records the signal and writes one byte to a pipe, whose read end a wait
// can watch; the loop thread notices the record and runs the exit itself. A signal that
// arrives once the process is already ending ends it at once.
#pragma once

// Exit status of a process that ended because of signal n: 128 + n.
constexpr int kEndSignalStatusBase = 128;

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; later calls do nothing. A signal the
// process was started with ignored (as under nohup) stays ignored.
void ofPlatformCatchEndSignals();

// Number of the first end signal caught, 0 while none was.
int ofPlatformEndSignal();

// Read end of the wake-up pipe, readable from the first caught signal on; -1 before
// ofPlatformCatchEndSignals.
int ofPlatformEndSignalWakeFd();

// Marks the process as ending: from now on an end signal ends it at once with status
// 128 + its number, without waiting for the exit in progress.
void ofPlatformEndAtOnceOnSignal();
