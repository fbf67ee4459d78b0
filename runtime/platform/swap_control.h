// Swap-interval control of the current OpenGL context (vertical sync), one implementation
// per windowing system. The GLX one decides from what the X server really offers: a resolved
// entry point says nothing about support (under Xvfb the server offers none).
#pragma once

// Sets the swap interval of the current context (0 off, 1 every refresh). Returns false and
// does nothing (prints nothing) when no swap-control extension is offered or no context is
// current.
bool ofPlatformSetSwapInterval(int interval);

// True when the space-separated extension list holds exactly `name` (not just a prefix).
bool ofExtensionListHas(const char* list, const char* name);
