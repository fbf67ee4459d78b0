// Logging: threshold, prefixes, messages without prefix and the logger's own line break.
#include "support/log.h"

#include <gtest/gtest.h>

#include "tests/support/capture_stdout.h"

namespace {

using testsupport::CaptureStdout;

// Each test captures standard output and compares the whole text, so a missing prefix, an extra
// line or a message that should have been dropped all fail the same way.
class LogTest : public ::testing::Test {
 protected:
  // The threshold outlives a test, so it is put back here; otherwise the check of the default
  // level would depend on the order the tests run in.
  void TearDown() override { ofSetLogThreshold(LOG_LEVEL_WARNING); }
};

TEST_F(LogTest, DefaultThresholdDropsVerboseAndNoticeAndPrintsTheRest) {
  ASSERT_EQ(ofLogThreshold(), LOG_LEVEL_WARNING);
  CaptureStdout capture;
  ofLogMessage(LOG_LEVEL_VERBOSE, "GLUT OF app is being terminated!");
  ofLogMessage(LOG_LEVEL_NOTICE, "notice %d", 1);
  ofLogMessage(LOG_LEVEL_WARNING, "warning %d", 2);
  ofLogMessage(LOG_LEVEL_ERROR, "error %s", "three");
  ofLogMessage(LOG_LEVEL_FATAL, "fatal");
  EXPECT_EQ(capture.text(),
            "OF_WARNING: warning 2\nOF_ERROR: error three\nOF_FATAL_ERROR: fatal\n");
}

TEST_F(LogTest, MessageEndingInLineBreakIsFollowedByAnEmptyLine) {
  CaptureStdout capture;
  // The message's own line break is kept and the logger adds another, hence two at the end.
  ofLogMessage(LOG_LEVEL_ERROR, "game mode error: selected format (%s) not available \n",
               "800x600:32@60");
  EXPECT_EQ(capture.text(),
            "OF_ERROR: game mode error: selected format (800x600:32@60) not available \n\n");
}

TEST_F(LogTest, LoweredThresholdPrintsEveryLevelWithItsPrefix) {
  ofSetLogThreshold(LOG_LEVEL_VERBOSE);
  CaptureStdout capture;
  ofLogMessage(LOG_LEVEL_VERBOSE, "v");
  ofLogMessage(LOG_LEVEL_NOTICE, "n");
  // ofLogText does not treat its text as a format, so the %d comes out as written.
  ofLogText(LOG_LEVEL_VERBOSE, "text with %d no conversion");
  EXPECT_EQ(capture.text(),
            "OF_VERBOSE: v\nOF_NOTICE: n\nOF_VERBOSE: text with %d no conversion\n");
}

TEST_F(LogTest, LevelsOutsideTheTableHaveNoPrefix) {
  CaptureStdout capture;
  ofLogMessage(7, "seven");
  // Level -1 lies below the default threshold and would be dropped without this.
  ofSetLogThreshold(-5);
  ofLogMessage(-1, "minus one");
  ofLogText(5, "five");
  EXPECT_EQ(capture.text(), "seven\nminus one\nfive\n");
}

TEST_F(LogTest, RaisedThresholdDropsLowerLevelsForBothFunctions) {
  ofSetLogThreshold(LOG_LEVEL_FATAL);
  CaptureStdout capture;
  ofLogMessage(LOG_LEVEL_ERROR, "dropped");
  ofLogText(LOG_LEVEL_ERROR, "dropped");
  // A level equal to the threshold still prints.
  ofLogText(LOG_LEVEL_FATAL, "kept");
  EXPECT_EQ(capture.text(), "OF_FATAL_ERROR: kept\n");
}

}  // namespace
