// Levelled logging: prefix, message and line break written to standard output.
#include "support/log.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr const char* kLevelPrefixes[] = {
    "OF_VERBOSE: ", "OF_NOTICE: ", "OF_WARNING: ", "OF_ERROR: ", "OF_FATAL_ERROR: ",
};
constexpr int kLevelCount = sizeof(kLevelPrefixes) / sizeof(kLevelPrefixes[0]);
static_assert(kLevelCount == LOG_LEVEL_FATAL + 1, "one prefix per level");

struct LogState {
  int threshold = LOG_LEVEL_WARNING;
};
LogState logState;

// Writes the prefix and reports whether the message passes the threshold.
bool beginMessage(int level) {
  if (level < logState.threshold) return false;
  if (level >= 0 && level < kLevelCount) std::fputs(kLevelPrefixes[level], stdout);
  return true;
}

}  // namespace

void ofSetLogThreshold(int level) { logState.threshold = level; }

int ofLogThreshold() { return logState.threshold; }

void ofLogMessage(int level, const char* format, ...) {
  if (!beginMessage(level)) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}

void ofLogText(int level, const std::string& text) {
  if (!beginMessage(level)) return;
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}
