// Waiting for the window's input until a deadline, one implementation per windowing system.
// The paced loop waits here instead of sleeping out the frame, so that input arriving during
// the wait is dispatched at once instead of at the end of the frame.
#pragma once

// Waits until input for the window of the current OpenGL context is pending, `wakeFd` is
// readable or `timeoutMillis` have passed. True when the wait ended early (input pending,
// already queued by the windowing library included; the wake descriptor readable; or a
// signal interrupted the wait), false when the time ran out. Without a current context it
// waits on `wakeFd` alone; a negative `wakeFd` is no descriptor.
bool ofPlatformWaitForInput(int timeoutMillis, int wakeFd);
