// The runner and its exit sequence, seen from a child program whose window keeps every base
// default: ofRunApplication returns, main returns 0, and the exit sequence runs once.
#include <gtest/gtest.h>

#include "tests/runtime/child_process.h"

namespace {

using testsupport::ChildProcess;

constexpr int kTimeoutMillis = 20000;

TEST(ExitSequence, RunsOnceAfterMainReturnsInItsOrder) {
  ChildProcess child({EXIT_APP_PATH});
  child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(child.waitForExit(kTimeoutMillis), 0);

  const auto& lines = child.lines();
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "sound opened=1 image started=1");
  // The runner reset the clock after the 300 ms pause before it.
  int elapsed = -1;
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "returned elapsed=%d", &elapsed), 1) << lines[1];
  EXPECT_GE(elapsed, 0);
  EXPECT_LT(elapsed, 300);
  // Sound system and image library are already shut down when the hook and event run.
  EXPECT_EQ(lines[2], "hook beforeExit sound=0 image=0");
  EXPECT_EQ(lines[3], "event beforeExit sound=0 image=0");
  EXPECT_EQ(lines[4], "deleted");
}

TEST(ExitSequence, WithoutAnApplicationStillNotifiesTheEvent) {
  ChildProcess child({EXIT_APP_PATH, "null"});
  child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(child.waitForExit(kTimeoutMillis), 0);
  EXPECT_EQ(child.count("event beforeExit sound=0 image=0"), 1);
  EXPECT_EQ(child.indexOf("deleted"), -1);
  EXPECT_EQ(child.indexOf("hook beforeExit sound=0 image=0"), -1);
}

// A window whose loop returns lets a program run twice; the sequence still runs once.
TEST(ExitSequence, RunsOnceWhenTheApplicationIsRunTwice) {
  ChildProcess child({EXIT_APP_PATH, "twice"});
  child.readToEnd(kTimeoutMillis);
  ASSERT_EQ(child.waitForExit(kTimeoutMillis), 0);
  EXPECT_EQ(child.count("hook beforeExit sound=0 image=0"), 1);
  EXPECT_EQ(child.count("event beforeExit sound=0 image=0"), 1);
  EXPECT_EQ(child.count("deleted"), 1);
}

}  // namespace
