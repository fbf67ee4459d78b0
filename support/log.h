// Levelled logging to standard output, with a process-wide threshold.
#pragma once

#include <string>

enum ofLogLevel {
  LOG_LEVEL_VERBOSE = 0,
  LOG_LEVEL_NOTICE = 1,
  LOG_LEVEL_WARNING = 2,
  LOG_LEVEL_ERROR = 3,
  LOG_LEVEL_FATAL = 4,
};

// Messages with a level below the threshold are dropped (default LOG_LEVEL_WARNING).
void ofSetLogThreshold(int level);
int ofLogThreshold();

// Prints the level's prefix, the formatted message and a line break to standard output.
// A level outside 0-4 prints no prefix. The line break is always added, so a format that
// ends in "\n" leaves an empty line after it. LOG_LEVEL_FATAL only prints: it does not
// stop the program.
void ofLogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// As ofLogMessage with the text printed by "%s\n".
void ofLogText(int level, const std::string& text);
