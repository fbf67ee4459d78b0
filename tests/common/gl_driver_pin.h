// Test helper: keeps the OpenGL driver loaded until the process ends.
//
// The driver is unloaded during exit (the toolkit's teardown closes the display), before the
// leak checker runs; the driver's own unfreed allocations then show up as leaks in an
// "unknown module" that no suppression can name. Pinned, they are attributed to the driver
// and tests/lsan.supp suppresses them.
#pragma once

namespace testsupport {

// Marks every loaded DRI driver as never to be unloaded. Call once a context exists.
void pinGlDriver();

}  // namespace testsupport
