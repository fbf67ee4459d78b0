// The event template: callables beside member listeners, tokens and scoped listeners, the
// rules of a notification with changes made during it, a notify that allocates nothing,
// and notifications on several threads while listeners come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/event.h"
#include "tests/audio/allocation_counter.h"

namespace {

using Calls = std::vector<std::string>;

struct Member {
  Calls* calls;
  std::string name;
  void on(const void*, const int& value) { calls->push_back(name + std::to_string(value)); }
};

TEST(Event, CallablesOfEachShapeRunInOrderBesideMemberListeners) {
  Calls calls;
  Member m{&calls, "member"};
  ofEvent<const int> event;
  int sender = 0;
  event += ofListener(&m, &Member::on);
  event.add([&](const void* from, const int& v) {
    calls.push_back(std::string(from == &sender ? "sender" : "?") + std::to_string(v));
  });
  event.add([&](const int& v) { calls.push_back("args" + std::to_string(v)); });
  event.add([&] { calls.push_back("bare"); });
  std::function<void(const int&)> function = [&](const int& v) {
    calls.push_back("function" + std::to_string(v));
  };
  event.add(function);
  event.add(ofListener(&m, &Member::on));

  const int value = 7;
  event.notify(&sender, value);
  EXPECT_EQ(calls, (Calls{"member7", "sender7", "args7", "bare", "function7", "member7"}));

  // `-=` takes the earliest equal member listener and leaves the callables alone.
  calls.clear();
  event -= ofListener(&m, &Member::on);
  event -= ofListener(&m, &Member::on);
  event -= ofListener(&m, &Member::on);
  event.notify(&sender, value);
  EXPECT_EQ(calls, (Calls{"sender7", "args7", "bare", "function7"}));
}

TEST(Event, ATokenRemovesItsOwnListenerOnce) {
  Calls calls;
  Member m{&calls, "m"};
  ofEvent<const int> event;
  const auto same = [&](const int&) { calls.push_back("same"); };
  ofEventToken first = event.add(same);
  ofEventToken second = event.add(same);
  ofEventToken memberFirst = event.add(ofListener(&m, &Member::on));
  ofEventToken memberSecond = event.add(ofListener(&m, &Member::on));
  ofEventToken copy = second;

  EXPECT_TRUE(second.remove());
  EXPECT_FALSE(second.remove());
  EXPECT_FALSE(copy.remove()) << "a copy names the same, removed listener";
  EXPECT_TRUE(memberSecond.remove());  // its own entry, though an equal one came first
  const int value = 1;
  event.notify(nullptr, value);
  EXPECT_EQ(calls, (Calls{"same", "m1"}));

  EXPECT_TRUE(first.remove());
  event.clear();
  EXPECT_FALSE(memberFirst.remove()) << "cleared already";
  EXPECT_TRUE(event.empty());
  EXPECT_FALSE(ofEventToken().remove());
}

TEST(Event, TokensAndScopedListenersMayOutliveTheirEvent) {
  ofEventToken token;
  ofScopedListener scoped;
  {
    ofEvent<const int> event;
    token = event.add([] {});
    scoped = event.add([] {});
  }
  EXPECT_FALSE(token.remove());
  EXPECT_FALSE(scoped.remove());
}

TEST(Event, AScopedListenerIsRemovedWhenItGoesAndMovesWithItsHolder) {
  int calls = 0;
  ofEvent<const int> event;
  const int value = 0;
  std::vector<ofScopedListener> held;
  {
    ofScopedListener inner = event.add([&] { ++calls; });
    event.notify(nullptr, value);
    held.push_back(std::move(inner));
    ofScopedListener gone = event.add([&] { calls += 100; });
  }
  event.notify(nullptr, value);
  EXPECT_EQ(calls, 2) << "the moved one stays, the one left in scope went";

  ofEventToken kept = held.back().release();
  held.clear();
  event.notify(nullptr, value);
  EXPECT_EQ(calls, 3) << "released: the listener stays";
  EXPECT_TRUE(kept.remove());

  ofScopedListener a = event.add([&] { calls += 10; });
  a = event.add([&] { calls += 1000; });  // assigning removes the one it held
  event.notify(nullptr, value);
  EXPECT_EQ(calls, 1003);
}

// Changes made by listeners during a notification: one added is called from the next
// notification on, one removed (itself or a later one) is not called again, not even by an
// inner notification of the same event.
TEST(Event, ChangesDuringANotificationFollowTheRules) {
  ofEvent<const int> event;
  Calls calls;
  std::vector<ofScopedListener> added;
  ofEventToken self, later;
  self = event.add([&](const int& round) {
    calls.push_back("self" + std::to_string(round));
    if (round != 0) return;
    added.push_back(event.add([&](const int& r) { calls.push_back("added" + std::to_string(r)); }));
    later.remove();
    self.remove();
    const int inner = 9;
    event.notify(nullptr, inner);
  });
  event.add([&](const int& r) { calls.push_back("middle" + std::to_string(r)); });
  later = event.add([&](const int& r) { calls.push_back("later" + std::to_string(r)); });

  const int first = 0, second = 1;
  event.notify(nullptr, first);
  EXPECT_EQ(calls, (Calls{"self0", "middle9", "added9", "middle0"}));
  calls.clear();
  event.notify(nullptr, second);
  EXPECT_EQ(calls, (Calls{"middle1", "added1"}));
}

// Removing a callable destroys what it captured, and that may change the same event's
// listeners (a captured object that removes its own on destruction): no deadlock, whether
// the callable goes at once or once the notification it was removed in has ended.
struct RemovesOnDestruction {
  ofScopedListener own;
};

TEST(Event, WhatARemovedCallableCapturedMayChangeTheSameEvent) {
  ofEvent<const int> event;
  int calls = 0;
  auto holder = std::make_shared<RemovesOnDestruction>();
  holder->own = event.add([&] { ++calls; });
  ofEventToken token = event.add([holder] {});
  holder.reset();
  EXPECT_TRUE(token.remove());  // the capture goes here, and takes its listener along
  const int value = 0;
  event.notify(nullptr, value);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(event.empty());

  auto second = std::make_shared<RemovesOnDestruction>();
  second->own = event.add([&] { ++calls; });
  ofEventToken self;
  self = event.add([&self, second] { self.remove(); });  // removed while it runs
  second.reset();
  event.notify(nullptr, value);  // freed as it ends
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(event.empty());
}

TEST(Event, ADisabledEventCallsNobodyButKeepsItsListeners) {
  int calls = 0;
  ofEvent<const int> event;
  EXPECT_TRUE(event.isEnabled());
  ofScopedListener l = event.add([&] { ++calls; });
  const int value = 0;
  event.disable();
  event.notify(nullptr, value);
  EXPECT_FALSE(event.isEnabled());
  event.enable();
  event.notify(nullptr, value);
  EXPECT_EQ(calls, 1);
}

struct Thrown {};

TEST(Event, AListenersExceptionReachesTheCallerAndLeavesTheEventUsable) {
  ofEvent<const int> event;
  int calls = 0;
  ofScopedListener thrower = event.add([](const int& v) {
    if (v == 1) throw Thrown();
  });
  ofScopedListener counter = event.add([&] { ++calls; });
  const int bad = 1, good = 0;
  EXPECT_THROW(event.notify(nullptr, bad), Thrown);
  EXPECT_EQ(calls, 0);
  thrower.remove();
  event.notify(nullptr, good);
  EXPECT_EQ(calls, 1);
}

// Once the list stands, a notification allocates nothing, with or without listeners.
struct Summer {
  int sum = 0;
  void on(const void*, const int& v) { sum += v; }
};

TEST(Event, NotifyAllocatesNothingWhileTheListStaysAsItIs) {
  ofEvent<const int> event;
  const int value = 3;
  {
    audiotest::AllocationCounter counter;
    event.notify(nullptr, value);
    EXPECT_EQ(counter.count(), 0) << "without listeners";
  }
  Summer member;
  int sum = 0;
  event += ofListener(&member, &Summer::on);
  ofScopedListener lambda = event.add([&](const int& v) { sum += v; });
  {
    audiotest::AllocationCounter counter;
    for (int i = 0; i < 4; ++i) event.notify(nullptr, value);
    EXPECT_EQ(counter.count(), 0) << "with listeners";
  }
  EXPECT_EQ(member.sum, 12);
  EXPECT_EQ(sum, 12);
  event -= ofListener(&member, &Summer::on);
  {
    audiotest::AllocationCounter counter;
    for (int i = 0; i < 4; ++i) event.notify(nullptr, value);
    EXPECT_EQ(counter.count(), 0) << "after a removal";
  }
  EXPECT_EQ(sum, 24);
}

// A burst (a run of notifications counted in once) follows the same rules: an addition is
// called from the next notification on, a removal at once; what a removed callable captured
// is freed when the burst ends, not before; and nothing is allocated on the way.
TEST(Event, ABurstFollowsTheRulesAndFreesRemovedListenersAsItEnds) {
  ofEvent<const int> event;
  Calls calls;
  calls.reserve(8);  // the listeners' own bookkeeping allocates nothing either
  ofEventToken later;
  std::vector<ofScopedListener> added;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  ofScopedListener first = event.add([&](const int& round) {
    calls.push_back("first" + std::to_string(round));
    if (round != 0) return;
    added.push_back(event.add([&](const int& r) { calls.push_back("added" + std::to_string(r)); }));
    later.remove();
  });
  later = event.add([&, captured](const int& r) { calls.push_back("later" + std::to_string(r)); });
  captured.reset();
  {
    ofEvent<const int>::Burst burst(event);
    const int zero = 0, one = 1;
    burst.notify(nullptr, zero);
    EXPECT_FALSE(watch.expired()) << "freed while the burst runs";
    {
      audiotest::AllocationCounter counter;
      burst.notify(nullptr, one);
      EXPECT_EQ(counter.count(), 0);
    }
  }
  EXPECT_EQ(calls, (Calls{"first0", "first1", "added1"}));
  EXPECT_TRUE(watch.expired()) << "kept after the burst";
}

// Notifications on four threads while a fifth adds and removes listeners: the listener that
// stays is called once per notification, and the sanitizers see no use of a freed snapshot
// or entry. Then the same with clears in between, which take the steady one away too.
TEST(Event, NotificationsOnSeveralThreadsWhileListenersComeAndGo) {
  constexpr int kNotifiers = 4;
  constexpr int kRounds = 20000;
  ofEvent<const int> event;
  std::atomic<long> steady{0}, passing{0};
  const auto notifyMany = [&] {
    const int value = 1;
    for (int i = 0; i < kRounds; ++i) event.notify(nullptr, value);
  };
  const auto run = [&](const std::function<void()>& change) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kNotifiers; ++t) threads.emplace_back(notifyMany);
    std::thread changer(change);
    for (std::thread& t : threads) t.join();
    changer.join();
  };

  ofScopedListener stays = event.add([&] { steady.fetch_add(1, std::memory_order_relaxed); });
  run([&] {
    for (int i = 0; i < 5000; ++i) {
      ofScopedListener a = event.add([&] { passing.fetch_add(1, std::memory_order_relaxed); });
      ofScopedListener b = event.add([&](const int& v) { passing.fetch_add(v); });
      event.add([] {}).remove();
    }
  });
  EXPECT_EQ(steady.load(), long(kNotifiers) * kRounds);

  run([&] {
    for (int i = 0; i < 5000; ++i) {
      ofScopedListener a = event.add([&] { passing.fetch_add(1, std::memory_order_relaxed); });
      if (i % 3 == 0) event.clear();
    }
  });
  EXPECT_TRUE(event.empty());
  EXPECT_FALSE(stays.remove()) << "cleared with the others";

  // Bursts of notifications while listeners come and go.
  ofScopedListener again = event.add([&] { steady.fetch_add(1, std::memory_order_relaxed); });
  steady = 0;
  std::thread burster([&] {
    const int value = 1;
    for (int b = 0; b < kRounds / 100; ++b) {
      ofEvent<const int>::Burst burst(event);
      for (int i = 0; i < 100; ++i) burst.notify(nullptr, value);
    }
  });
  for (int i = 0; i < 5000; ++i) event.add([&] { passing.fetch_add(1, std::memory_order_relaxed); }).remove();
  burster.join();
  EXPECT_EQ(steady.load(), long(kRounds / 100) * 100);
}

// A listener added on one thread is called by a notification that another thread makes
// after learning of the addition.
TEST(Event, AnAdditionIsSeenByANotificationThatFollowsItOnAnotherThread) {
  ofEvent<const int> event;
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> added{false};
    std::atomic<int> calls{0};
    std::thread notifier([&] {
      while (!added.load(std::memory_order_acquire)) std::this_thread::yield();
      const int v = 0;
      event.notify(nullptr, v);
    });
    ofScopedListener l = event.add([&] { calls.fetch_add(1); });
    added.store(true, std::memory_order_release);
    notifier.join();
    ASSERT_EQ(calls.load(), 1) << "round " << round;
  }
}

}  // namespace
