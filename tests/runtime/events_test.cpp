// The core events: listener order, notification outside the lock, changes to the listeners
// during a notification, the enabled flag, and the forwarders' conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/app_runner.h"
#include "runtime/loop_events.h"

namespace {

struct Recorder {
  std::vector<std::string>* calls;
  std::string name;
  void onKey(const void* sender, ofKeyEventArgs& args) {
    calls->push_back(name + ":" + std::to_string(args.key) + (sender ? ":sender" : ""));
  }
};

TEST(CoreEvents, ListenersRunInTheOrderTheyWereAdded) {
  std::vector<std::string> calls;
  Recorder first{&calls, "first"}, second{&calls, "second"}, third{&calls, "third"};
  ofEvent<ofKeyEventArgs> event;
  EXPECT_TRUE(event.isEnabled());
  event += ofListener(&second, &Recorder::onKey);
  event += ofListener(&first, &Recorder::onKey);
  event += ofListener(&third, &Recorder::onKey);

  ofKeyEventArgs args;
  args.key = 257;
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (std::vector<std::string>{"second:257", "first:257", "third:257"}));

  calls.clear();
  event -= ofListener(&first, &Recorder::onKey);
  event.notify(nullptr, args);
  EXPECT_EQ(calls, (std::vector<std::string>{"second:257", "third:257"}));
}

TEST(CoreEvents, DisabledEventReachesNoListener) {
  std::vector<std::string> calls;
  Recorder r{&calls, "r"};
  ofEvent<ofKeyEventArgs> event;
  event += ofListener(&r, &Recorder::onKey);
  ofKeyEventArgs args;
  event.disable();
  event.notify(nullptr, args);
  EXPECT_TRUE(calls.empty());
  event.enable();
  event.notify(nullptr, args);
  EXPECT_EQ(calls.size(), 1u);
}

// A listener that adds another listener to the same event while it runs: the lock is not
// held during the call, so this must not deadlock; the new listener joins from the next
// notification on.
struct SelfExtending {
  ofEvent<ofEventArgs>* event = nullptr;
  int outerCalls = 0;
  int addedCalls = 0;
  void outer(const void*, ofEventArgs&) {
    if (++outerCalls == 1) *event += ofListener(this, &SelfExtending::added);
  }
  void added(const void*, ofEventArgs&) { ++addedCalls; }
};

TEST(CoreEvents, ListenerMayAddListenersWhileBeingNotified) {
  ofEvent<ofEventArgs> event;
  SelfExtending s;
  s.event = &event;
  event += ofListener(&s, &SelfExtending::outer);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(s.addedCalls, 0);
  event.notify(nullptr, args);
  EXPECT_EQ(s.outerCalls, 2);
  EXPECT_EQ(s.addedCalls, 1);
}

// A listener that, on its first call, notifies the same event again (the lock is released
// while listeners run) and removes the listener after it: that one is not called later in
// either notification, though both had copied it.
struct Remover {
  ofEvent<ofEventArgs>* event = nullptr;
  int calls = 0;
  int removedCalls = 0;
  void first(const void*, ofEventArgs& args) {
    if (++calls > 1) return;
    event->notify(nullptr, args);
    *event -= ofListener(this, &Remover::removed);
  }
  void removed(const void*, ofEventArgs&) { ++removedCalls; }
};

TEST(CoreEvents, ListenerMayNotifyAgainAndRemoveListenersWhileBeingNotified) {
  ofEvent<ofEventArgs> event;
  Remover r;
  r.event = &event;
  event += ofListener(&r, &Remover::first);
  event += ofListener(&r, &Remover::removed);
  ofEventArgs args;
  event.notify(nullptr, args);
  EXPECT_EQ(r.calls, 2);
  EXPECT_EQ(r.removedCalls, 1);  // from the inner notification, before the removal
  event.notify(nullptr, args);
  EXPECT_EQ(r.calls, 3);
  EXPECT_EQ(r.removedCalls, 1);
}

TEST(CoreEvents, ListenerAddedTwiceIsCalledTwiceAndRemovedOneAtATime) {
  std::vector<std::string> calls;
  Recorder r{&calls, "r"};
  ofEvent<ofKeyEventArgs> event;
  event += ofListener(&r, &Recorder::onKey);
  event += ofListener(&r, &Recorder::onKey);
  ofKeyEventArgs args;
  event.notify(&r, args);
  EXPECT_EQ(calls, (std::vector<std::string>{"r:0:sender", "r:0:sender"}));
  event -= ofListener(&r, &Recorder::onKey);
  calls.clear();
  event.notify(nullptr, args);
  EXPECT_EQ(calls.size(), 1u);
  event.clear();
  EXPECT_TRUE(event.empty());
}

TEST(CoreEvents, CoreEventSetStartsEnabledAndEmpty) {
  ofLoopEvents& e = ofLoopEventSet;
  EXPECT_TRUE(e.prepare.isEnabled() && e.update.isEnabled() && e.render.isEnabled() &&
              e.beforeExit.isEnabled() && e.resized.isEnabled() && e.keyDown.isEnabled() &&
              e.keyUp.isEnabled() && e.pointerMoved.isEnabled() &&
              e.pointerDragged.isEnabled() && e.pointerPressed.isEnabled() &&
              e.pointerReleased.isEnabled() && e.audioIn.isEnabled() && e.audioOut.isEnabled() && e.wheelTurned.isEnabled());
  EXPECT_TRUE(e.update.empty());
  EXPECT_TRUE(e.pointerPressed.empty());
}

// A window that records what the forwarders hand it and reports fractional sizes.
class RecordingWindow : public ofAppBaseWindow {
 public:
  float targetRate = -1;
  void setTargetFrameRate(float rate) override { targetRate = rate; }
  ofPoint windowSize() override { return ofPoint(639.9f, -3.7f); }
  ofPoint windowPosition() override { return ofPoint(12.5f, 7.99f); }
};

TEST(WindowForwarders, PassTheRateAsAFloatAndTruncateSizesTowardZero) {
  RecordingWindow window;
  ofSetupWindow(&window, 800, 600, WINDOW_MODE_WINDOWED);
  EXPECT_EQ(ofCurrentWindow, &window);
  ofSetTargetFrameRate(20);
  EXPECT_EQ(window.targetRate, 20.0f);
  EXPECT_EQ(ofWindowWidth(), 639);
  EXPECT_EQ(ofWindowHeight(), -3);
  EXPECT_EQ(ofWindowX(), 12);
  EXPECT_EQ(ofWindowY(), 7);
  // The base defaults.
  EXPECT_EQ(ofFrameCount(), 0);
  EXPECT_EQ(ofMeasuredFrameRate(), 0.0f);
  EXPECT_EQ(ofScreenWidth(), 0);
  EXPECT_EQ(ofCurrentWindowMode(), WINDOW_MODE_WINDOWED);
  ofCurrentWindow = nullptr;
}

}  // namespace
