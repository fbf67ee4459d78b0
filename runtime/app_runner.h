// The runner: installs the current window and application, registers the exit sequence,
// and forwards the global window functions to the current window.
#pragma once

#include <string>

#include "runtime/base_app.h"
#include "runtime/base_window.h"

// Current window (not owned) and current application (owned until the exit sequence).
extern ofAppBaseWindow* ofCurrentWindow;

void ofSetupWindow(ofAppBaseWindow* window, int width, int height, int windowMode);
void ofRunApplication(ofBaseApp* app);
ofBaseApp* ofCurrentApp();

// Runs at process exit: sound system, image library, beforeExit hook and event, delete app.
void ofRunExitSequence();

// Ends the program from the loop thread, as Escape or closing the window does: exit(status)
// runs the exit sequence above (beforeExit hook and event, then the application is
// deleted) and the process ends with `status`. It does not return. Called while the
// program is already ending (from beforeExit, say) it does nothing and returns.
void ofExitApp(int status = 0);

// Whether Escape ends the program (true, the default). With false, Escape reaches keyDown
// and the keyDown event like any other key and nothing else happens.
void ofSetEscapeEndsApp(bool on);
bool ofEscapeEndsApp();

void ofUseVerticalSync(bool on);
void ofPauseMillis(int milliseconds);

// Forwarders to the current window; a window must be current.
int ofFrameCount();
float ofMeasuredFrameRate();
double ofLastFrameSeconds();
void ofSetTargetFrameRate(int rate);
void ofHidePointer();
void ofShowPointer();
void ofMoveWindow(int x, int y);
void ofResizeWindow(int width, int height);
int ofWindowX();
int ofWindowY();
int ofScreenWidth();
int ofScreenHeight();
int ofWindowWidth();
int ofWindowHeight();
void ofSetTitle(std::string title);
void ofEnableScreenSetup();
void ofDisableScreenSetup();
void ofFlipFullscreen();
void ofRequestFullscreen(bool on);
int ofCurrentWindowMode();
