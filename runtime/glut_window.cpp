// The GLUT window and its main loop. This is the only file that sees GLUT: its callbacks
// translate GLUT's arguments into the application's hooks and the core events.
//
// Supported: windowed, full-screen and game mode; mode changes applied on the next display
// pass; frame pacing by whole-millisecond waits in the idle pass that end early when input
// arrives, so that input is dispatched at once while update and render keep their cadence;
// a smoothed frame rate; auto-clear off (drawing into the front buffer); a window class
// named after the program; wheel turns as their own hook and event, never as buttons.
// Escape (unless the program turned that off), a close request and a window destroyed from
// outside end the process through exit(0), an interrupt, termination or hang-up signal
// through exit(128 + signal), so the exit sequence runs with the context still current. One
// window per process.
//
// Sections: constants - loop state - process end - frame steps - GLUT callbacks - window.
#include "runtime/glut_window.h"

#include <epoxy/gl.h>
#include <GL/freeglut.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/screen.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/frame_timing.h"
#include "runtime/keys.h"
#include "runtime/loop_events.h"
#include "runtime/platform/end_signals.h"
#include "runtime/platform/input_wait.h"
#include "runtime/platform/window_class.h"
#include "runtime/platform/window_watch.h"
#include "support/clock.h"
#include "support/log.h"

// ---- constants ---------------------------------------------------------------------------

namespace {

// Program name handed to glutInit; the real command line is not passed on.
char kProgramName[] = "pinpanel";

// Double-buffered RGBA with alpha and depth.
constexpr unsigned kDisplayModeBits[] = {GLUT_RGBA, GLUT_DOUBLE, GLUT_ALPHA, GLUT_DEPTH};
constexpr unsigned displayMode() {
  unsigned mode = 0;
  for (unsigned bit : kDisplayModeBits) mode |= bit;
  return mode;
}
static_assert(displayMode() == 26, "fixed display mode");

// Game mode is asked for at this depth and refresh rate.
constexpr int kGameModeBitsPerPixel = 32;
constexpr int kGameModeRefreshHz = 60;

// Initial measured rate, before a target is set.
constexpr float kDefaultFrameRate = 60.0f;

// With auto-clear off the buffers are still cleared (start) or wiped (after a reshape)
// during this many passes, so the accumulated picture starts from the background.
constexpr int kSettlingFrames = 3;

// Special keys arrive as GLUT's code with this bit set.
constexpr int kSpecialKeyFlag = KEY_SPECIAL_FLAG;
constexpr int kEscapeKey = KEY_ESCAPE;

// The public key and button names (runtime/keys.h) are GLUT's codes as delivered.
struct KeyName {
  int name;
  int glutCode;
};
constexpr KeyName kSpecialKeyNames[] = {
    {KEY_F1, GLUT_KEY_F1},                 {KEY_F2, GLUT_KEY_F2},
    {KEY_F3, GLUT_KEY_F3},                 {KEY_F4, GLUT_KEY_F4},
    {KEY_F5, GLUT_KEY_F5},                 {KEY_F6, GLUT_KEY_F6},
    {KEY_F7, GLUT_KEY_F7},                 {KEY_F8, GLUT_KEY_F8},
    {KEY_F9, GLUT_KEY_F9},                 {KEY_F10, GLUT_KEY_F10},
    {KEY_F11, GLUT_KEY_F11},               {KEY_F12, GLUT_KEY_F12},
    {KEY_LEFT, GLUT_KEY_LEFT},             {KEY_UP, GLUT_KEY_UP},
    {KEY_RIGHT, GLUT_KEY_RIGHT},           {KEY_DOWN, GLUT_KEY_DOWN},
    {KEY_PAGE_UP, GLUT_KEY_PAGE_UP},       {KEY_PAGE_DOWN, GLUT_KEY_PAGE_DOWN},
    {KEY_HOME, GLUT_KEY_HOME},             {KEY_END, GLUT_KEY_END},
    {KEY_INSERT, GLUT_KEY_INSERT},         {KEY_NUM_LOCK, GLUT_KEY_NUM_LOCK},
    {KEY_KEYPAD_BEGIN, GLUT_KEY_BEGIN},    {KEY_KEYPAD_DELETE, GLUT_KEY_DELETE},
    {KEY_SHIFT_LEFT, GLUT_KEY_SHIFT_L},    {KEY_SHIFT_RIGHT, GLUT_KEY_SHIFT_R},
    {KEY_CONTROL_LEFT, GLUT_KEY_CTRL_L},   {KEY_CONTROL_RIGHT, GLUT_KEY_CTRL_R},
    {KEY_ALT_LEFT, GLUT_KEY_ALT_L},        {KEY_ALT_RIGHT, GLUT_KEY_ALT_R},
    {KEY_SUPER_LEFT, GLUT_KEY_SUPER_L},    {KEY_SUPER_RIGHT, GLUT_KEY_SUPER_R},
};
constexpr bool specialKeysMatchGlut() {
  for (const KeyName& k : kSpecialKeyNames)
    if (k.name != (k.glutCode | kSpecialKeyFlag)) return false;
  return true;
}
static_assert(specialKeysMatchGlut(), "special key names are GLUT's codes | 0x100");
static_assert(MOUSE_BUTTON_LEFT == GLUT_LEFT_BUTTON && MOUSE_BUTTON_MIDDLE == GLUT_MIDDLE_BUTTON &&
                  MOUSE_BUTTON_RIGHT == GLUT_RIGHT_BUTTON,
              "mouse button names are GLUT's numbers");

// Wheel turns. With a wheel callback set the toolkit reports the vertical wheel through it
// (wheel 0, +1 up); sideways turns, and every turn where it keeps to the old way, arrive
// through the mouse callback as presses and releases of these buttons (X buttons 4-7, less
// one). A turn is delivered once, on the press; the release is dropped.
struct WheelButton {
  int glutButton;
  int wheel;
  int direction;
};
constexpr WheelButton kWheelButtons[] = {
    {3, WHEEL_VERTICAL, WHEEL_UP},
    {4, WHEEL_VERTICAL, WHEEL_DOWN},
    {5, WHEEL_HORIZONTAL, WHEEL_LEFT},
    {6, WHEEL_HORIZONTAL, WHEEL_RIGHT},
};

// How each GLUT key callback maps to a key code and a hook.
enum class KeyCallback { Keyboard, KeyboardUp, Special, SpecialUp, Count };
struct KeyTranslation {
  int flag;   // ORed into the GLUT code
  bool down;  // keyDown (true) or keyUp (false)
};
constexpr KeyTranslation kKeyTranslations[] = {
    {0, true},                 // Keyboard: the character byte
    {0, false},                // KeyboardUp
    {kSpecialKeyFlag, true},   // Special: GLUT code OR 0x100
    {kSpecialKeyFlag, false},  // SpecialUp
};
static_assert(sizeof(kKeyTranslations) / sizeof(kKeyTranslations[0]) ==
                  static_cast<size_t>(KeyCallback::Count),
              "one translation per key callback");

// ---- loop state --------------------------------------------------------------------------

// Argument records of the core events: one per event, overwritten by its next notification.
struct EventRecords {
  ofEventArgs empty;
  ofResizeEventArgs resized;
  ofKeyEventArgs keyDown;
  ofKeyEventArgs keyUp;
  ofMouseEventArgs moved;  // its button is never written
  ofMouseEventArgs dragged;
  ofMouseEventArgs pressed;
  ofMouseEventArgs released;
  ofWheelEventArgs wheel;
};

struct GlutLoopState {
  ofBaseApp* loopApp = nullptr;
  int modeNow = WINDOW_MODE_WINDOWED;
  bool modeChangePending = true;
  bool screenSetupOn = true;
  int framesDrawn = 0;
  int framesAfterReshape = 0;
  bool pacingEnabled = false;
  int frameBudgetMillis = 0;
  int idleStampMillis = 0;
  int idleGapMillis = 0;
  float frameTimeNow = 0;
  float frameTimePrev = 0;
  float instantRate = kDefaultFrameRate;
  float smoothedRate = kDefaultFrameRate;
  double lastFrameDuration = 0;
  int windowedWidth = 0, windowedHeight = 0;
  int windowedX = -1, windowedY = -1;
  int clientWidth = 0, clientHeight = 0;
  int heldButton = 0;
  bool drawingToFront = false;  // auto-clear off moved drawing to the front buffer
  EventRecords records;
};

GlutLoopState loop;

// Set as soon as the process starts ending, however it ends: the toolkit's teardown inside
// exit() calls the close callback again, and exit() must not be entered twice.
struct ExitGuard {
  bool exiting = false;
};
ExitGuard exitGuard;

// Resets everything but the application pointer (set by runLoop).
void resetLoopState() {
  ofBaseApp* app = loop.loopApp;
  loop = GlutLoopState();
  loop.loopApp = app;
}

// ---- process end -------------------------------------------------------------------------

// Registered with the at-exit handlers: whatever ends the process, from here on a signal
// must not wait for the exit sequence.
void markExiting() {
  exitGuard.exiting = true;
  ofPlatformEndAtOnceOnSignal();
}

// Ends the process once, on the loop thread; the at-exit handlers run the exit sequence.
void endProcess(int status) {
  if (exitGuard.exiting) return;
  markExiting();
  std::exit(status);
}

void endProcessIfWindowLost() {
  if (ofPlatformWindowLost()) endProcess(EXIT_SUCCESS);
}

// An interrupt, termination or hang-up ends the process like Escape, with the status a
// shell expects of a program ended by that signal.
void endProcessIfSignalled() {
  const int signal = ofPlatformEndSignal();
  if (signal != 0) endProcess(kEndSignalStatusBase + signal);
}

// ---- frame steps -------------------------------------------------------------------------

void applyPendingMode() {
  if (loop.modeNow == WINDOW_MODE_GAME || !loop.modeChangePending) return;
  if (loop.modeNow == WINDOW_MODE_FULLSCREEN) {
    loop.windowedX = glutGet(GLUT_WINDOW_X);
    loop.windowedY = glutGet(GLUT_WINDOW_Y);
    glutFullScreen();
  } else if (loop.modeNow == WINDOW_MODE_WINDOWED) {
    glutReshapeWindow(loop.windowedWidth, loop.windowedHeight);
    if (loop.framesDrawn > 0) glutPositionWindow(loop.windowedX, loop.windowedY);
  }
  loop.modeChangePending = false;
}

void setViewport() {
  const int width = ofWindowWidth();
  int height = ofWindowHeight();
  if (height <= 0) height = 1;  // a minimised window
  glViewport(0, 0, width, height);
}

void clearTo(const float background[4]) {
  glClearColor(background[0], background[1], background[2], background[3]);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Auto-clear off draws straight into the visible buffer so frames accumulate; turning it on
// again goes back to the back buffer.
void chooseDrawBuffer(bool autoClear) {
  if (!autoClear) {
    glDrawBuffer(GL_FRONT);
    loop.drawingToFront = true;
  } else if (loop.drawingToFront) {
    glDrawBuffer(GL_BACK);
    loop.drawingToFront = false;
  }
}

void renderApplication() {
  if (loop.loopApp) loop.loopApp->render();
  ofLoopEventSet.render.notify(nullptr, loop.records.empty);
}

void present(bool autoClear, const float background[4]) {
  if (autoClear) {
    glutSwapBuffers();
  } else if (loop.framesAfterReshape < kSettlingFrames) {
    clearTo(background);  // wipe what accumulated before the reshape
  } else if (loop.framesDrawn < kSettlingFrames) {
    glutSwapBuffers();
  } else {
    glFlush();
  }
}

void measureFrame() {
  loop.frameTimeNow = ofElapsedSeconds();
  const double diff = loop.frameTimeNow - loop.frameTimePrev;
  if (diff > kShortestMeasuredFrame) {
    loop.instantRate = ofInstantFrameRate(diff);
    loop.smoothedRate = ofSmoothFrameRate(loop.smoothedRate, loop.instantRate);
  }
  loop.lastFrameDuration = diff;
  loop.frameTimePrev = loop.frameTimeNow;
}

// Waits out the rest of the frame budget; nothing before the first frame or when late.
// Returns false when input (or an end signal) arrived first: the wait is left so that the
// toolkit dispatches it, and the next idle pass waits for the rest of the same budget,
// measured from the same stamp.
bool paceFrame() {
  if (loop.framesDrawn != 0 && loop.pacingEnabled) {
    loop.idleGapMillis = ofIdleGapMillis(ofElapsedMillis(), loop.idleStampMillis);
    const int rest = ofPacingSleepMillis(loop.frameBudgetMillis, loop.idleGapMillis);
    if (rest > 0 && ofPlatformWaitForInput(rest, ofPlatformEndSignalWakeFd())) return false;
  }
  loop.idleStampMillis = ofElapsedMillis();
  return true;
}

// The window class: the program's name and the same name capitalised, as X programs name
// theirs ("pinpanel", "Pinpanel").
void nameWindowClass() {
  const std::string instance = ofPlatformProgramName();
  if (instance.empty()) return;
  std::string className = instance;
  className[0] = char(std::toupper(static_cast<unsigned char>(className[0])));
  ofPlatformSetWindowClass(instance.c_str(), className.c_str());
}

// ---- GLUT callbacks ----------------------------------------------------------------------

void onIdle() {
  if (loop.framesDrawn > 0) ofPlatformWatchForDestruction();
  endProcessIfWindowLost();
  endProcessIfSignalled();
  if (!paceFrame()) return;
  if (loop.loopApp) loop.loopApp->update();
  ofLoopEventSet.update.notify(nullptr, loop.records.empty);
  glutPostRedisplay();
}

void onDisplay() {
  endProcessIfWindowLost();
  applyPendingMode();
  setViewport();

  const float* current = ofCurrentBackground();
  const float background[4] = {current[0], current[1], current[2], current[3]};
  const bool autoClear = ofIsAutoClear();

  chooseDrawBuffer(autoClear);
  if (autoClear || loop.framesDrawn < kSettlingFrames) clearTo(background);
  if (loop.screenSetupOn) ofSetupScreenProjection();
  renderApplication();
  present(autoClear, background);
  loop.framesAfterReshape += 1;
  measureFrame();
  loop.framesDrawn += 1;
}

void setPointer(int x, int y) {
  if (!loop.loopApp) return;
  loop.loopApp->pointerX = x;
  loop.loopApp->pointerY = y;
}

void deliverWheel(int x, int y, int direction, int wheel) {
  if (loop.framesDrawn <= 0) return;
  setPointer(x, y);
  if (loop.loopApp) loop.loopApp->wheelTurned(x, y, direction, wheel);
  loop.records.wheel = {x, y, direction, wheel};
  ofLoopEventSet.wheelTurned.notify(nullptr, loop.records.wheel);
}

const WheelButton* wheelButton(int button) {
  for (const WheelButton& w : kWheelButtons)
    if (w.glutButton == button) return &w;
  return nullptr;
}

// The vertical wheel, as the toolkit reports it when a wheel callback is set.
void onWheel(int wheel, int direction, int x, int y) {
  deliverWheel(x, y, direction > 0 ? WHEEL_UP : WHEEL_DOWN,
               wheel == 0 ? WHEEL_VERTICAL : WHEEL_HORIZONTAL);
}

void onMouse(int button, int state, int x, int y) {
  if (const WheelButton* w = wheelButton(button)) {
    // A wheel turn, not a button: no press, no release, and the held button stays.
    if (state == GLUT_DOWN) deliverWheel(x, y, w->direction, w->wheel);
    return;
  }
  if (loop.framesDrawn <= 0) return;  // nothing is on screen yet to click at
  setPointer(x, y);
  if (state == GLUT_DOWN) {
    if (loop.loopApp) loop.loopApp->pointerPressed(x, y, button);
    loop.records.pressed = {x, y, button};
    ofLoopEventSet.pointerPressed.notify(nullptr, loop.records.pressed);
  } else if (state == GLUT_UP) {
    if (loop.loopApp) {
      loop.loopApp->pointerReleased(x, y, button);
      loop.loopApp->pointerUp();
    }
    loop.records.released = {x, y, button};
    ofLoopEventSet.pointerReleased.notify(nullptr, loop.records.released);
  }
  loop.heldButton = button;
}

void onDrag(int x, int y) {
  if (loop.framesDrawn <= 0) return;
  if (loop.loopApp) {
    setPointer(x, y);
    loop.loopApp->pointerDragged(x, y, loop.heldButton);
  }
  loop.records.dragged = {x, y, loop.heldButton};
  ofLoopEventSet.pointerDragged.notify(nullptr, loop.records.dragged);
}

void onMove(int x, int y) {
  if (loop.framesDrawn <= 0) return;
  if (loop.loopApp) {
    setPointer(x, y);
    loop.loopApp->pointerMoved(x, y);
  }
  loop.records.moved.x = x;
  loop.records.moved.y = y;
  ofLoopEventSet.pointerMoved.notify(nullptr, loop.records.moved);
}

// Key input needs no first frame; the pointer position GLUT passes along is not used.
void deliverKey(KeyCallback callback, int glutKey) {
  const KeyTranslation& t = kKeyTranslations[static_cast<int>(callback)];
  const int key = glutKey | t.flag;
  if (t.down) {
    if (loop.loopApp) loop.loopApp->keyDown(key);
    loop.records.keyDown.key = key;
    ofLoopEventSet.keyDown.notify(nullptr, loop.records.keyDown);
  } else {
    if (loop.loopApp) loop.loopApp->keyUp(key);
    loop.records.keyUp.key = key;
    ofLoopEventSet.keyUp.notify(nullptr, loop.records.keyUp);
  }
}

void onKeyboard(unsigned char key, int, int) {
  deliverKey(KeyCallback::Keyboard, key);
  if (key == kEscapeKey && ofEscapeEndsApp()) {
    ofLogMessage(LOG_LEVEL_VERBOSE, "GLUT OF app is being terminated!");
    endProcess(EXIT_SUCCESS);
  }
}

void onKeyboardUp(unsigned char key, int, int) { deliverKey(KeyCallback::KeyboardUp, key); }
void onSpecial(int key, int, int) { deliverKey(KeyCallback::Special, key); }
void onSpecialUp(int key, int, int) { deliverKey(KeyCallback::SpecialUp, key); }

void onReshape(int width, int height) {
  loop.clientWidth = width;
  loop.clientHeight = height;
  if (loop.loopApp) loop.loopApp->resized(width, height);
  loop.records.resized = {width, height};
  ofLoopEventSet.resized.notify(nullptr, loop.records.resized);
  loop.framesAfterReshape = 0;
}

// A close request (WM_DELETE_WINDOW) is an orderly end; later calls come from the toolkit's
// own teardown inside exit() and are ignored.
void onClose() { endProcess(EXIT_SUCCESS); }

}  // namespace

// ---- window ------------------------------------------------------------------------------

ofAppGlutWindow::ofAppGlutWindow() { resetLoopState(); }

ofAppGlutWindow::~ofAppGlutWindow() = default;

void ofAppGlutWindow::setDisplayString(std::string text) { displayString = std::move(text); }

void ofAppGlutWindow::openWindow(int width, int height, int windowMode) {
  int argc = 1;
  char* argv[] = {kProgramName, nullptr};
  glutInit(&argc, argv);

  if (!displayString.empty()) {
    glutInitDisplayString(displayString.c_str());
  } else {
    glutInitDisplayMode(displayMode());
  }

  loop.modeNow = windowMode;
  loop.modeChangePending = true;

  if (windowMode == WINDOW_MODE_GAME) {
    char modeString[64];
    std::snprintf(modeString, sizeof modeString, "%dx%d:%d@%d", width, height,
                  kGameModeBitsPerPixel, kGameModeRefreshHz);
    glutGameModeString(modeString);
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) == 0)
      ofLogMessage(LOG_LEVEL_ERROR, "game mode error: selected format (%s) not available \n",
                   modeString);
    glutEnterGameMode();
  } else {
    glutInitWindowSize(width, height);
    glutCreateWindow("");
    nameWindowClass();
    ofInitGraphicsState();
  }

  // Every size query is a round trip to the server, and the first one after creating the
  // window waits for the server to have made it: ask once for both sizes.
  loop.clientWidth = glutGet(GLUT_WINDOW_WIDTH);
  loop.clientHeight = glutGet(GLUT_WINDOW_HEIGHT);
  if (windowMode != WINDOW_MODE_GAME) {
    loop.windowedWidth = loop.clientWidth;
    loop.windowedHeight = loop.clientHeight;
  }
}

void ofAppGlutWindow::installCallbacks() {
  glutMouseFunc(onMouse);
  glutMouseWheelFunc(onWheel);
  glutMotionFunc(onDrag);
  glutPassiveMotionFunc(onMove);
  glutIdleFunc(onIdle);
  glutDisplayFunc(onDisplay);
  glutKeyboardFunc(onKeyboard);
  glutKeyboardUpFunc(onKeyboardUp);
  glutSpecialFunc(onSpecial);
  glutSpecialUpFunc(onSpecialUp);
  glutReshapeFunc(onReshape);
  loop.framesAfterReshape = 0;

  // Close interception: the close request arrives through the toolkit, the destruction of
  // the window through the platform watch, the end signals through their handlers (noticed
  // in the idle pass). Registered after glutInit, the guard runs before the toolkit's
  // teardown whichever way the process ends.
  glutCloseFunc(onClose);
  std::atexit(markExiting);
  ofPlatformWatchCurrentWindow();
  ofPlatformCatchEndSignals();
}

void ofAppGlutWindow::runLoop(ofBaseApp* app) {
  loop.loopApp = app;
  if (app) {
    app->prepare();
    app->update();
  }
  ofLoopEventSet.prepare.notify(nullptr, loop.records.empty);
  ofLoopEventSet.update.notify(nullptr, loop.records.empty);
  glutMainLoop();
}

void ofAppGlutWindow::hidePointer() { glutSetCursor(GLUT_CURSOR_NONE); }
void ofAppGlutWindow::showPointer() { glutSetCursor(GLUT_CURSOR_LEFT_ARROW); }

void ofAppGlutWindow::moveWindow(int x, int y) { glutPositionWindow(x, y); }

void ofAppGlutWindow::resizeWindow(int width, int height) {
  glutReshapeWindow(width, height);
  loop.windowedWidth = width;
  loop.windowedHeight = height;
}

int ofAppGlutWindow::frameCount() { return loop.framesDrawn; }
float ofAppGlutWindow::measuredFrameRate() { return loop.smoothedRate; }
double ofAppGlutWindow::lastFrameSeconds() { return loop.lastFrameDuration; }

ofPoint ofAppGlutWindow::windowPosition() {
  return ofPoint(float(glutGet(GLUT_WINDOW_X)), float(glutGet(GLUT_WINDOW_Y)));
}

ofPoint ofAppGlutWindow::windowSize() {
  return ofPoint(float(loop.clientWidth), float(loop.clientHeight));
}

ofPoint ofAppGlutWindow::screenSize() {
  return ofPoint(float(glutGet(GLUT_SCREEN_WIDTH)), float(glutGet(GLUT_SCREEN_HEIGHT)));
}

void ofAppGlutWindow::setTargetFrameRate(float rate) {
  if (rate == 0) {
    loop.pacingEnabled = false;
    return;
  }
  loop.pacingEnabled = true;
  loop.frameBudgetMillis = ofFrameBudgetMillis(rate);
  loop.smoothedRate = rate;
}

void ofAppGlutWindow::setTitle(std::string title) { glutSetWindowTitle(title.c_str()); }

int ofAppGlutWindow::windowMode() { return loop.modeNow; }

void ofAppGlutWindow::requestFullscreen(bool on) {
  if (loop.modeNow == WINDOW_MODE_GAME) return;
  const int wanted = on ? WINDOW_MODE_FULLSCREEN : WINDOW_MODE_WINDOWED;
  if (loop.modeNow == wanted) return;
  loop.modeNow = wanted;
  loop.modeChangePending = true;
}

void ofAppGlutWindow::flipFullscreen() {
  if (loop.modeNow == WINDOW_MODE_GAME) return;
  loop.modeNow =
      loop.modeNow == WINDOW_MODE_FULLSCREEN ? WINDOW_MODE_WINDOWED : WINDOW_MODE_FULLSCREEN;
  loop.modeChangePending = true;
}

void ofAppGlutWindow::enableScreenSetup() { loop.screenSetupOn = true; }
void ofAppGlutWindow::disableScreenSetup() { loop.screenSetupOn = false; }

void ofSetupDefaultWindow(int width, int height, int windowMode) {
  ofSetupWindow(new ofAppGlutWindow, width, height, windowMode);
}
