// The GLUT window: its state without a loop, vertical sync under Xvfb, and the real loop in
// a child program fed with real X input: the first-frame gate for clicks, key codes, the
// held button on drags, pacing and input during its wait, the window class, and the ways the
// process ends (Escape, a close request, the window destroyed from outside, the end
// signals), each running the exit sequence once.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
// After gtest: the X headers define macros such as None.
#include <epoxy/glx.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/app_runner.h"
#include "runtime/glut_window.h"
#include "runtime/platform/swap_control.h"
#include "tests/common/gl_window.h"
#include "tests/runtime/child_process.h"
#include "tests/common/gl_driver_pin.h"
#include "tests/runtime/x_input.h"

namespace {

using testsupport::ChildProcess;
using testsupport::XInput;

constexpr int kTimeoutMillis = 20000;

// ---- state without a loop ------------------------------------------------------------------

TEST(GlutWindowState, TargetRateSetsTheMeasuredRateAndZeroOnlyStopsPacing) {
  ofAppGlutWindow window;
  EXPECT_EQ(window.measuredFrameRate(), 60.0f);
  EXPECT_EQ(window.frameCount(), 0);
  window.setTargetFrameRate(20);
  EXPECT_EQ(window.measuredFrameRate(), 20.0f);
  window.setTargetFrameRate(0);
  EXPECT_EQ(window.measuredFrameRate(), 20.0f);
}

TEST(GlutWindowState, ModeRequestsAndFlips) {
  ofAppGlutWindow window;
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_WINDOWED);
  window.flipFullscreen();
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_FULLSCREEN);
  window.flipFullscreen();
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_WINDOWED);
  window.requestFullscreen(true);
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_FULLSCREEN);
  window.requestFullscreen(true);
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_FULLSCREEN);
  window.requestFullscreen(false);
  EXPECT_EQ(window.windowMode(), WINDOW_MODE_WINDOWED);
}

// ---- vertical sync ---------------------------------------------------------------------

struct ExtensionCase {
  const char* list;
  const char* name;
  bool listed;
};

TEST(SwapControl, ExtensionNamesMatchWholeWordsOnly) {
  const ExtensionCase cases[] = {
      {"GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
      {"GLX_ARB_a GLX_EXT_swap_control GLX_ARB_b", "GLX_EXT_swap_control", true},
      {"GLX_EXT_swap_control_tear", "GLX_EXT_swap_control", false},
      {"GLX_EXT_swap_control_tear GLX_EXT_swap_control", "GLX_EXT_swap_control", true},
      {"XGLX_MESA_swap_control", "GLX_MESA_swap_control", false},
      {"", "GLX_SGI_swap_control", false},
      {nullptr, "GLX_SGI_swap_control", false},
  };
  for (const ExtensionCase& c : cases)
    EXPECT_EQ(ofExtensionListHas(c.list, c.name), c.listed) << (c.list ? c.list : "(null)");
}

// Xvfb offers no swap control although the extension loader has an entry point for each of
// the three: setting the interval must neither crash nor print anything.
TEST(SwapControl, VerticalSyncUnderXvfbDoesNothingAndPrintsNothing) {
  testsupport::openGlWindow(64, 64);
  testsupport::pinGlDriver();
  // The trap: the entry points are there (calling one would end the process).
  ASSERT_NE(glXSwapIntervalEXT, nullptr);
  ASSERT_NE(glXSwapIntervalMESA, nullptr);
  ASSERT_NE(glXSwapIntervalSGI, nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  char path[] = "/tmp/vsync-XXXXXX";
  const int capture = mkstemp(path);
  ASSERT_GE(capture, 0);
  unlink(path);
  const int savedOut = dup(1), savedErr = dup(2);
  dup2(capture, 1);
  dup2(capture, 2);

  ofUseVerticalSync(true);
  ofUseVerticalSync(false);
  const bool set = ofPlatformSetSwapInterval(1);
  glFinish();

  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  EXPECT_FALSE(set);
  EXPECT_EQ(lseek(capture, 0, SEEK_END), 0) << "something was printed";
  close(capture);
  close(savedOut);
  close(savedErr);
}

// ---- the loop in a child program ---------------------------------------------------------

// A loop program with a window title of its own, and a connection to feed it input.
struct LoopRun {
  explicit LoopRun(const std::string& scenario, const std::vector<int>& ignoredSignals = {})
      : title("runtime-test-" + scenario + "-" + std::to_string(getpid())),
        child({LOOP_APP_PATH, scenario, title}, ignoredSignals) {}

  // Waits for the window and for the first frame to have been drawn.
  void start() {
    ASSERT_TRUE(x.findWindow(title, kTimeoutMillis)) << "no window " << title;
    ASSERT_TRUE(child.waitForLine("ready", kTimeoutMillis));
  }

  // Reads until `line` arrives; fails the test otherwise.
  void expectLine(const std::string& line) {
    EXPECT_TRUE(child.waitForLine(line, kTimeoutMillis)) << "missing: " << line;
  }

  // Reads everything up to the end of the program and checks it ended with `status` after
  // running the exit sequence exactly once, with the context still current.
  void expectOrderlyExit(int status = 0) {
    child.readToEnd(kTimeoutMillis);
    EXPECT_EQ(child.waitForExit(kTimeoutMillis), status);
    EXPECT_EQ(child.count("hook beforeExit"), 1);
    EXPECT_EQ(child.count("event beforeExit"), 1);
    EXPECT_EQ(child.count("deleted context=1"), 1);
    const int hook = child.indexOf("hook beforeExit");
    const int event = child.indexOf("event beforeExit");
    const int deleted = child.indexOf("deleted context=1");
    EXPECT_TRUE(hook >= 0 && hook < event && event < deleted)
        << testing::PrintToString(child.lines());
  }

  std::string title;
  ChildProcess child;
  XInput x;
};

TEST(GlutLoop, PrepareAndUpdateRunOnceBeforeTheLoopWithHooksBeforeEvents) {
  LoopRun run("pacing");
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
  const std::vector<std::string> all = run.child.lines();
  const int start = run.child.indexOf("hook prepare");
  ASSERT_GE(start, 0);
  const std::vector<std::string> lines(all.begin() + start, all.end());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "rate 20.000");  // the measured rate starts from the target
  EXPECT_EQ(lines[2].rfind("hook update ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "event prepare");
  EXPECT_EQ(lines[4], "event update");
  // The last one calls exit from the hook, so its event never comes.
  for (size_t i = 5; i + 1 < lines.size(); ++i) {
    if (lines[i + 1] == "hook beforeExit") break;
    if (lines[i].rfind("hook update ", 0) == 0) {
      EXPECT_EQ(lines[i + 1], "event update") << "after line " << i;
    }
  }
}

// Idle passes, read from the update hook's clock readings.
std::vector<int> updateStamps(const ChildProcess& child) {
  std::vector<int> stamps;
  int ms = 0;
  for (const std::string& line : child.lines())
    if (std::sscanf(line.c_str(), "hook update %d", &ms) == 1) stamps.push_back(ms);
  return stamps;
}

TEST(GlutLoop, PacingAtTwentySpacesIdlePassesAboutFiftyMillisApart) {
  LoopRun run("pacing");
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
  const std::vector<int> stamps = updateStamps(run.child);
  ASSERT_EQ(stamps.size(), 30u);
  // Skip the update before the loop and the unpaced first idle pass.
  const double mean = double(stamps.back() - stamps[2]) / double(stamps.size() - 3);
  EXPECT_GT(mean, 45.0);
  EXPECT_LT(mean, 70.0);
}

TEST(GlutLoop, TargetZeroTurnsPacingOff) {
  LoopRun run("nopacing");
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
  const std::vector<int> stamps = updateStamps(run.child);
  ASSERT_EQ(stamps.size(), 30u);
  const double mean = double(stamps.back() - stamps[2]) / double(stamps.size() - 3);
  EXPECT_LT(mean, 25.0);  // well under the 50 ms a target of 20 would hold
}

// Microsecond stamps of the lines "<what> at <us>" (the child's monotonic clock).
std::vector<long long> stampsOf(const ChildProcess& child, const std::string& what) {
  std::vector<long long> stamps;
  const std::string head = what + " at ";
  for (const std::string& line : child.lines())
    if (line.rfind(head, 0) == 0) stamps.push_back(std::stoll(line.substr(head.size())));
  return stamps;
}

long long monotonicMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Reads up to the next "update at" line and returns its stamp; -1 on time-out.
long long nextUpdate(ChildProcess& child) {
  if (!child.waitForLine("update at ", kTimeoutMillis, true)) return -1;
  return stampsOf(child, "update").back();
}

// Frames are one second apart here: a click sent right after an update would wait about a
// second if the loop slept the frame out. It arrives at once, and the next update still comes
// one budget after the last.
TEST(GlutLoop, ClickDuringTheFrameWaitArrivesAtOnceAndLeavesTheCadence) {
  LoopRun run("slowpace");
  run.start();
  run.x.movePointer(30, 40);
  for (int click = 0; click < 2; ++click) {
    const long long updated = nextUpdate(run.child);
    ASSERT_GE(updated, 0);
    run.x.button(1, true);
    const long long sent = monotonicMicros();
    run.x.button(1, false);
    ASSERT_TRUE(run.child.waitForLine("pressed at ", kTimeoutMillis, true));
    const long long pressed = stampsOf(run.child, "pressed").back();
    EXPECT_LT(pressed - sent, 200000) << "the press waited for the end of the frame";
    const long long next = nextUpdate(run.child);
    EXPECT_GE(next - updated, 990000) << "the click brought the next frame forward";
    EXPECT_EQ(run.child.count("hook pointerPressed 30 40 0 pointer 30 40"), click + 1);
  }
  EXPECT_EQ(stampsOf(run.child, "render").size() + 1, stampsOf(run.child, "update").size())
      << "one render per update";
}

// Events that Xlib read into its queue during the frame (here by a round trip in render) do
// not make the connection readable again: the wait must still see them at once.
TEST(GlutLoop, InputAlreadyQueuedByXlibEndsTheFrameWaitAtOnce) {
  LoopRun run("queued");
  run.start();
  run.x.movePointer(30, 40);
  ASSERT_TRUE(run.child.waitForLine("holding", kTimeoutMillis));
  run.x.click(1);  // reaches the program's connection while render holds
  const long long released = monotonicMicros();
  run.child.writeLine("go");
  ASSERT_TRUE(run.child.waitForLine("pressed at ", kTimeoutMillis, true));
  EXPECT_LT(stampsOf(run.child, "pressed").back() - released, 200000)
      << "the queued press waited for the end of the frame";
}

// Counts of the stamps in [from, to).
int countBetween(const std::vector<long long>& stamps, long long from, long long to) {
  return int(std::count_if(stamps.begin(), stamps.end(),
                           [&](long long t) { return t >= from && t < to; }));
}

// Three seconds of pointer motion with clicks in between cost no frame and add none: no
// update comes sooner than one budget after the one before, and there are no fewer frames
// than in three seconds without input. (On a loaded machine a loop that sleeps long wakes
// late more often than one kept awake by input, so the quiet span may lose a frame or two
// to late wake-ups; input never costs one.)
TEST(GlutLoop, AStreamOfInputKeepsUpdateAndRenderAtTheTargetRate) {
  LoopRun run("cadence");
  run.start();
  constexpr long long kSpan = 3000000;
  constexpr long long kShortestFrame = 48000;  // a budget of 50 ms less the clock's rounding
  const long long quietFrom = monotonicMicros();
  std::this_thread::sleep_for(std::chrono::microseconds(kSpan));
  const long long busyFrom = monotonicMicros();
  for (int i = 0; monotonicMicros() < busyFrom + kSpan; ++i) {
    run.x.movePointer(10 + i % 200, 10 + (i / 200) % 200);
    if (i % 20 == 10) run.x.click(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const long long busyTo = monotonicMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run.x.requestClose();
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);

  const std::vector<long long> updates = stampsOf(run.child, "update");
  const std::vector<long long> renders = stampsOf(run.child, "render");
  const int quietUpdates = countBetween(updates, quietFrom, quietFrom + kSpan);
  const int busyUpdates = countBetween(updates, busyFrom, busyTo);
  EXPECT_GE(busyUpdates, quietUpdates - 1) << "input cost frames";
  EXPECT_LE(busyUpdates, 61) << "more than 20 frames per second";
  EXPECT_NEAR(countBetween(renders, busyFrom, busyTo), busyUpdates, 1) << "one render per update";
  EXPECT_NEAR(countBetween(renders, quietFrom, quietFrom + kSpan), quietUpdates, 1);
  for (size_t i = 1; i < updates.size(); ++i) {
    if (updates[i - 1] < busyFrom || updates[i] > busyTo) continue;
    EXPECT_GE(updates[i] - updates[i - 1], kShortestFrame) << "input brought update " << i << " forward";
  }
}

TEST(GlutLoop, ClickBeforeTheFirstFrameReachesNothing) {
  LoopRun run("hold");
  ASSERT_TRUE(run.child.waitForLine("hook prepare", kTimeoutMillis));
  ASSERT_TRUE(run.x.findWindow(run.title, kTimeoutMillis));
  // Queued while prepare blocks, so it is delivered before the first display pass.
  run.x.movePointer(30, 40);
  run.x.click(1);
  run.child.writeLine("go");
  ASSERT_TRUE(run.child.waitForLine("ready", kTimeoutMillis));

  // A click after the first frame arrives, hook first, with the pointer position set.
  run.x.movePointer(50, 60);
  run.x.click(3);
  run.expectLine("event pointerReleased 50 60 2");
  const auto& lines = run.child.lines();
  EXPECT_EQ(run.child.count("event pointerPressed 30 40 0"), 0);
  EXPECT_EQ(run.child.count("hook pointerPressed 30 40 0 pointer 30 40"), 0);
  const int pressedHook = run.child.indexOf("hook pointerPressed 50 60 2 pointer 50 60");
  const int pressedEvent = run.child.indexOf("event pointerPressed 50 60 2");
  const int releasedHook = run.child.indexOf("hook pointerReleased 50 60 2");
  const int up = run.child.indexOf("hook pointerUp");
  const int releasedEvent = run.child.indexOf("event pointerReleased 50 60 2");
  EXPECT_TRUE(pressedHook >= 0 && pressedHook < pressedEvent && pressedEvent < releasedHook &&
              releasedHook < up && up < releasedEvent)
      << testing::PrintToString(lines);
  EXPECT_EQ(run.child.count("hook pointerUp"), 1);
  EXPECT_EQ(run.child.count("event pointerReleased 50 60 2"), 1);
}

TEST(GlutLoop, KeysArriveAsCharacterOrSpecialCodeThenEscapeEndsTheProcess) {
  LoopRun run("input");
  run.start();
  run.x.movePointer(10, 10);  // keys go where the pointer is (no window manager)
  run.x.tapKey("Left");
  run.expectLine("event keyUp 356");
  run.x.tapKey("a");
  run.expectLine("event keyUp 97");
  run.x.tapKey("F1");
  run.expectLine("event keyUp 257");
  for (const char* l : {"hook keyDown 356", "event keyDown 356", "hook keyUp 356",
                        "hook keyDown 97", "event keyDown 97", "hook keyUp 97",
                        "hook keyDown 257", "event keyDown 257"})
    EXPECT_EQ(run.child.count(l), 1) << l;
  EXPECT_LT(run.child.indexOf("hook keyDown 356"), run.child.indexOf("event keyDown 356"));

  run.x.tapKey("Escape");
  run.expectOrderlyExit();
  const int hook = run.child.indexOf("hook keyDown 27");
  const int event = run.child.indexOf("event keyDown 27");
  EXPECT_TRUE(hook >= 0 && hook < event && event < run.child.indexOf("hook beforeExit"));
  EXPECT_EQ(run.child.count("hook keyUp 27"), 0);
  // The termination notice is verbose: below the default threshold, so never printed.
  EXPECT_EQ(run.child.indexOf("OF_VERBOSE: GLUT OF app is being terminated!"), -1);
}

TEST(GlutLoop, EscapeLogsTheTerminationNoticeAtVerboseBeforeTheExitSequence) {
  LoopRun run("verbose");
  run.start();
  run.x.movePointer(10, 10);
  run.x.tapKey("Escape");
  run.expectOrderlyExit();
  const int event = run.child.indexOf("event keyDown 27");
  const int notice = run.child.indexOf("OF_VERBOSE: GLUT OF app is being terminated!");
  EXPECT_TRUE(event >= 0 && event < notice && notice < run.child.indexOf("hook beforeExit"))
      << testing::PrintToString(run.child.lines());
}

TEST(GlutLoop, DragReportsTheLatestButtonAndMovesReportButtonZero) {
  LoopRun run("input");
  run.start();
  run.x.movePointer(20, 20);
  run.expectLine("event pointerMoved 20 20 0");
  EXPECT_EQ(run.child.count("hook pointerMoved 20 20"), 1);

  run.x.button(3, true);  // right
  run.x.movePointer(25, 26);
  run.expectLine("event pointerDragged 25 26 2");
  EXPECT_EQ(run.child.count("hook pointerDragged 25 26 2"), 1);
  run.x.button(3, false);
  run.x.button(1, true);  // then left
  run.x.movePointer(30, 31);
  run.expectLine("event pointerDragged 30 31 0");
  run.x.button(1, false);
  run.x.movePointer(35, 36);
  run.expectLine("event pointerMoved 35 36 0");
}

// Wheel turns arrive as X buttons 4-7: each turn (press and release) is one wheelTurned,
// hook first, with the pointer set, and never a press, a release or a change of the button
// a drag reports.
TEST(GlutLoop, WheelTurnsArriveAsWheelEventsAndNeverAsButtons) {
  LoopRun run("input");
  run.start();
  run.x.movePointer(40, 50);
  run.x.button(3, true);  // right held: drags report 2 throughout
  run.expectLine("event pointerPressed 40 50 2");
  struct Turn {
    int xButton;
    const char* values;  // direction and wheel
  };
  const Turn turns[] = {{4, "1 0"}, {5, "-1 0"}, {6, "-1 1"}, {7, "1 1"}};
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.xButton);
    run.x.click(t.xButton);
    const std::string event = std::string("event wheelTurned 40 50 ") + t.values;
    const std::string hook = std::string("hook wheelTurned 40 50 ") + t.values + " pointer 40 50";
    run.expectLine(event);
    EXPECT_EQ(run.child.count(event), 1);
    EXPECT_EQ(run.child.count(hook), 1);
    EXPECT_LT(run.child.indexOf(hook), run.child.indexOf(event));
  }
  run.x.movePointer(45, 55);
  run.expectLine("event pointerDragged 45 55 2");
  run.x.button(3, false);
  run.expectLine("event pointerReleased 45 55 2");
  // The right button's press and release are the only ones.
  int presses = 0, releases = 0;
  for (const std::string& l : run.child.lines()) {
    presses += l.rfind("hook pointerPressed", 0) == 0 || l.rfind("event pointerPressed", 0) == 0;
    releases += l.rfind("hook pointerReleased", 0) == 0 || l.rfind("event pointerReleased", 0) == 0;
  }
  EXPECT_EQ(presses, 2) << testing::PrintToString(run.child.lines());
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(run.child.count("hook pointerUp"), 1);
}

// With Escape kept from ending it the program goes on; ofExitApp ends it with its status
// through the same exit sequence, and a second ofExitApp while ending is ignored.
TEST(GlutLoop, EscapeCanBeKeptAndExitAppEndsTheProgramWithItsStatus) {
  LoopRun run("keepescape");
  run.start();
  run.x.movePointer(10, 10);
  run.x.tapKey("Escape");
  run.expectLine("event keyUp 27");  // still running: the release arrives too
  EXPECT_EQ(run.child.count("hook keyDown 27"), 1);
  run.x.movePointer(20, 20);
  run.expectLine("event pointerMoved 20 20 0");
  EXPECT_EQ(run.child.count("hook beforeExit"), 0);

  run.x.tapKey("q");
  run.expectOrderlyExit(3);
  const int key = run.child.indexOf("hook keyDown 113");
  EXPECT_TRUE(key >= 0 && key < run.child.indexOf("hook beforeExit"));
  EXPECT_EQ(run.child.count("event keyDown 113"), 0) << "ofExitApp returned";
}

TEST(GlutLoop, CloseRequestEndsTheProcessInOrder) {
  LoopRun run("input");
  run.start();
  run.x.requestClose();
  run.expectOrderlyExit();
}

TEST(GlutLoop, WindowDestroyedFromOutsideEndsTheProcessInOrder) {
  LoopRun run("input");
  run.start();
  run.x.destroyWindow();
  run.expectOrderlyExit();
}

struct EndSignalCase {
  int number;
  const char* name;
};
const EndSignalCase kEndSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// Each end signal runs the same exit as Escape, on the loop thread with the context current,
// and the status tells which signal it was. The loop notices it in its frame wait at once,
// not when the second-long budget is over.
TEST(GlutLoop, EndSignalsEndTheProcessInOrderWithStatus128PlusTheSignal) {
  for (const EndSignalCase& c : kEndSignals) {
    SCOPED_TRACE(c.name);
    LoopRun run("slowpace");
    run.start();
    ASSERT_GE(nextUpdate(run.child), 0);
    const long long sent = monotonicMicros();
    run.child.signal(c.number);
    ASSERT_TRUE(run.child.waitForLine("hook beforeExit", kTimeoutMillis));
    EXPECT_LT(monotonicMicros() - sent, 500000) << "the signal waited for the end of the frame";
    run.child.readToEnd(kTimeoutMillis);
    EXPECT_EQ(run.child.waitForExit(kTimeoutMillis), 128 + c.number);
    EXPECT_EQ(run.child.count("hook beforeExit"), 1);
    EXPECT_EQ(run.child.count("event beforeExit"), 1);
    EXPECT_EQ(run.child.count("deleted context=1"), 1);
  }
}

// While the exit sequence runs, a second signal ends the process at once.
TEST(GlutLoop, ASecondSignalDuringTheExitSequenceEndsTheProcessAtOnce) {
  LoopRun run("slowexit");
  run.start();
  run.child.signal(SIGTERM);
  ASSERT_TRUE(run.child.waitForLine("hook beforeExit", kTimeoutMillis));
  run.child.signal(SIGINT);  // beforeExit still waits for its line
  EXPECT_EQ(run.child.waitForExit(kTimeoutMillis), 128 + SIGINT);
  run.child.readToEnd(kTimeoutMillis);
  EXPECT_EQ(run.child.count("deleted context=1"), 0);
}

// Started with hang-ups ignored (as nohup does), the program keeps ignoring them.
TEST(GlutLoop, AnEndSignalIgnoredAtStartStaysIgnored) {
  LoopRun run("input", {SIGHUP});
  run.start();
  run.child.signal(SIGHUP);
  run.x.movePointer(20, 20);
  run.expectLine("event pointerMoved 20 20 0");
  run.x.tapKey("Escape");
  run.expectOrderlyExit();
}

TEST(GlutLoop, TheWindowClassIsNamedAfterTheProgram) {
  LoopRun run("input");
  run.start();
  EXPECT_EQ(run.x.windowClass(), "runtime_loop_app Runtime_loop_app");
  run.x.movePointer(10, 10);
  run.x.tapKey("Escape");
  run.expectOrderlyExit();
}

TEST(GlutLoop, FullScreenStartsAtTheRequestedSizeAndReturnsToIt) {
  LoopRun run("fullscreen");
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
  const ChildProcess& c = run.child;
  // Created at the requested size; the first display pass makes it full screen.
  const int first = c.indexOf("frame 0 size 640 480 mode 1");
  const int full = c.indexOf("hook resized 1024 768");
  // Flipped back at frame 5: the windowed size returns.
  const int flipped = c.indexOf("frame 6 size 1024 768 mode 0");
  const int restored = c.indexOf("hook resized 640 480", flipped);
  const int last = c.indexOf("frame 12 size 640 480 mode 0");
  EXPECT_TRUE(first >= 0 && first < full && full < flipped && flipped < restored &&
              restored < last)
      << testing::PrintToString(c.lines());
}

// Leaving full screen restores the saved position and the windowed size; a pending change
// that flipped back to windowed before any pass still re-applies both.
TEST(GlutLoop, ModeChangesRestoreTheWindowedPlaceAndSize) {
  LoopRun run("modes");
  run.child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
  const ChildProcess& c = run.child;
  const std::string all = testing::PrintToString(c.lines());
  for (const char* l : {"frame 5 at 100 50 size 320 240 mode 0",
                        "frame 15 at 100 50 size 320 240 mode 0",
                        "frame 20 at 100 50 size 320 240 mode 0"})
    EXPECT_GE(c.indexOf(l), 0) << l << "\n" << all;
  // Where the toolkit reports a full-screen window without a window manager is its affair.
  bool fullScreen = false;
  for (const std::string& l : c.lines()) {
    int x = 0, y = 0, end = -1;
    std::sscanf(l.c_str(), "frame 10 at %d %d size 1024 768 mode 1%n", &x, &y, &end);
    fullScreen |= end == int(l.size());
  }
  EXPECT_TRUE(fullScreen) << all;
}

// Squares drawn by the "accumulate" and "clearing" programs, one per frame.
struct SquareCheck {
  int frame;
  bool visible;
};

bool squareVisible(XInput& x, int frame) {
  constexpr unsigned long kRed = 0xff0000;
  return x.pixel(15 + 20 * (frame % 10), 15 + 30 * (frame / 10)) == kRed;
}

void expectSquares(XInput& x, const std::vector<SquareCheck>& checks) {
  for (const SquareCheck& c : checks)
    EXPECT_EQ(squareVisible(x, c.frame), c.visible) << "square of frame " << c.frame;
}

TEST(GlutLoop, AutoClearOnClearsEveryFrameBeforeRender) {
  LoopRun run("clearing");
  ASSERT_TRUE(run.x.findWindow(run.title, kTimeoutMillis));
  ASSERT_TRUE(run.child.waitForLine("checkpoint 12", kTimeoutMillis));
  expectSquares(run.x, {{0, false}, {5, false}, {10, false}, {11, true}});
  EXPECT_EQ(run.x.pixel(300, 200), 0x0a141eul);  // the background, 10 20 30
  run.child.writeLine("go");
  ASSERT_TRUE(run.child.waitForLine("checkpoint 22", kTimeoutMillis));
  run.child.writeLine("go");
  EXPECT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
}

// Auto-clear off: frames accumulate in the front buffer, except that the first three passes
// after start-up and after a reshape end by wiping to the background.
TEST(GlutLoop, AutoClearOffAccumulatesAndWipesAfterStartAndReshape) {
  LoopRun run("accumulate");
  ASSERT_TRUE(run.x.findWindow(run.title, kTimeoutMillis));
  ASSERT_TRUE(run.child.waitForLine("checkpoint 12", kTimeoutMillis));
  expectSquares(run.x, {{0, false}, {1, false}, {2, false}, {3, true}, {7, true}, {11, true}});
  EXPECT_EQ(run.x.pixel(300, 200), 0x0a141eul);

  run.child.writeLine("go");  // resizes the window
  ASSERT_TRUE(run.child.waitForLine("checkpoint 22", kTimeoutMillis));
  expectSquares(run.x, {{3, false}, {11, false}, {12, false}, {16, true}, {19, true},
                        {21, true}});
  EXPECT_GE(run.child.indexOf("hook resized 330 250"), 0);
  run.child.writeLine("go");
  EXPECT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
}

// Turning auto-clear on again goes back to drawing into the buffer that is swapped in.
TEST(GlutLoop, AutoClearOnAgainPresentsEachFrameAlone) {
  LoopRun run("reclear");
  ASSERT_TRUE(run.x.findWindow(run.title, kTimeoutMillis));
  ASSERT_TRUE(run.child.waitForLine("checkpoint 12", kTimeoutMillis));
  expectSquares(run.x, {{3, true}, {11, true}});
  run.child.writeLine("go");
  ASSERT_TRUE(run.child.waitForLine("checkpoint 22", kTimeoutMillis));
  expectSquares(run.x, {{3, false}, {11, false}, {20, false}, {21, true}});
  EXPECT_EQ(run.x.pixel(300, 200), 0x0a141eul);
  run.child.writeLine("go");
  EXPECT_EQ(run.child.waitForExit(kTimeoutMillis), 0);
}

TEST(GlutWindowOpen, DisplayStringReplacesTheFixedMode) {
  LoopRun fixed("input");
  EXPECT_TRUE(fixed.child.waitForLine("alpha bits 8", kTimeoutMillis));  // mode 26 has alpha
  LoopRun custom("displaystring");
  EXPECT_TRUE(custom.child.waitForLine("alpha bits 0", kTimeoutMillis));
}

TEST(GlutWindowOpen, ImpossibleGameModeLogsTheErrorLine) {
  LoopRun run("gamemode");
  run.child.readToEnd(kTimeoutMillis);
  // What the toolkit does afterwards is its own affair; the line must be there, verbatim,
  // followed by the empty line of its trailing line break.
  const int at = run.child.indexOf(
      "OF_ERROR: game mode error: selected format (12345x678:32@60) not available ");
  ASSERT_GE(at, 0) << testing::PrintToString(run.child.lines());
  ASSERT_LT(at + 1, int(run.child.lines().size()));
  EXPECT_EQ(run.child.lines()[at + 1], "");
  EXPECT_NE(run.child.waitForExit(kTimeoutMillis), -1) << "killed by a signal";
}

}  // namespace
