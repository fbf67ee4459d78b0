// The leak check as the test command runs it: a leak made in an update callback, under
// the toolkit's main loop, is reported with the project's suppressions, and it is the only
// thing reported.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/runtime/child_process.h"

namespace {

constexpr int kTimeoutMillis = 30000;

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, hadOld_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool hadOld_ = false;
};

// Everything the sanitizer wrote to the files starting with `prefix`.
std::string reportsAt(const std::filesystem::path& prefix) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path())) {
    if (entry.path().filename().string().rfind(prefix.filename().string(), 0) != 0) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

TEST(LeakCheck, ALeakMadeInTheLoopIsReportedWithTheProjectSuppressions) {
#ifndef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the leak checker comes with the sanitizer build (PINPANEL_SANITIZE=ON)";
#endif
  char pattern[] = "/tmp/leak-check-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path prefix = folder / "report";
  int status = -1;
  {
    ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=1:log_path=" + prefix.string());
    ScopedEnv lsan("LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS + ":print_suppressions=0");
    testsupport::ChildProcess child({LEAK_APP_PATH});
    status = child.waitForExit(kTimeoutMillis);
  }
  const std::string report = reportsAt(prefix);
  std::filesystem::remove_all(folder);

  EXPECT_NE(status, 0) << "a leak makes the run fail";
  EXPECT_THAT(report, ::testing::HasSubstr("leak_app.cpp"));  // the update that leaked
  EXPECT_THAT(report, ::testing::HasSubstr("glutMainLoop"));   // ... called by the loop
  EXPECT_THAT(report, ::testing::HasSubstr("SUMMARY: AddressSanitizer: 4321 byte(s) leaked in 1 allocation(s)."))
      << report;
}

}  // namespace
