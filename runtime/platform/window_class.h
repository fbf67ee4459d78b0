// The class a window announces to the desktop (the X11 WM_CLASS property: an instance name
// and a class name), one implementation per windowing system. Desktops group windows by it
// and window rules match on it; GLUT sets none.
#pragma once

#include <string>

// Sets the instance and class name of the window of the current OpenGL context. Does
// nothing when no context is current or either name is empty.
void ofPlatformSetWindowClass(const char* instanceName, const char* className);

// Name of the running program without its directory ("pinpanel"); empty when unknown.
std::string ofPlatformProgramName();
