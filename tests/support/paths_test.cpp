// Data paths against the data root, and the browser launcher with a stand-in xdg-open.
#include "support/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace fs = std::filesystem;

namespace {

using testsupport::CaptureStdout;

// Checks how file names become paths under a configurable data root, with an installed folder as
// fallback, and how an address is handed to xdg-open. The path tests change process-wide state:
// the fixture puts back the root and the bypass switch, while a test that moves the working
// directory or sets a fallback has to undo that itself. The browser tests put a script first on
// PATH, launch, and then poll a folder for the record that the script leaves.
class DataPathTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even when an ASSERT ended the test early, so a root such as "assets"
  // cannot leak into the next test.
  void TearDown() override {
    ofSetDataRoot("data/");
    ofUseDataFolder();
  }
};

struct PathCase {
  const char* name;
  const char* resolved;
};

TEST_F(DataPathTest, RelativeNamesGetTheRootOthersStayUnchanged) {
  // The prefix check uses the whole root with its slash: "data/arduino.png" stays as it is, but
  // "datafile.png" becomes "data/datafile.png". Dots are not resolved, so "../up.png" keeps its
  // ".." behind the root.
  const PathCase cases[] = {
      {"arduino.png", "data/arduino.png"},
      {"a", "data/a"},
      {"a/b.png", "data/a/b.png"},
      {"", "data/"},
      {"data/arduino.png", "data/arduino.png"},  // already under the root
      {"/x.png", "/x.png"},
      {"/", "/"},
      {"D:\\x.png", "D:\\x.png"},  // drive letter
      {"datafile.png", "data/datafile.png"},
      {"../up.png", "data/../up.png"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(ofDataPath(c.name), c.resolved) << c.name;
}

TEST_F(DataPathTest, RootIsPlainTextAndCanBeBypassed) {
  // The root is joined as bare text, so a caller has to supply the trailing slash: "assets" and
  // "a.png" give "assetsa.png".
  ofSetDataRoot("assets");
  EXPECT_EQ(ofDataPath("a.png"), "assetsa.png");
  EXPECT_EQ(ofDataPath("assets/a.png"), "assets/a.png");
  ofSetDataRoot("");
  EXPECT_EQ(ofDataPath("a.png"), "a.png");

  ofSetDataRoot("data/");
  ofBypassDataFolder();
  EXPECT_EQ(ofDataPath("arduino.png"), "arduino.png");
  // The bypass also wins over the absolute flag: the name comes back without the working directory
  // in front.
  EXPECT_EQ(ofDataPath("arduino.png", true), "arduino.png");
  ofUseDataFolder();
  EXPECT_EQ(ofDataPath("arduino.png"), "data/arduino.png");
}

TEST_F(DataPathTest, AbsoluteJoinsTheWorkingDirectoryWithForwardSlashes) {
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(ofDataPath("a/b.png", true), cwd + "/data/a/b.png");
  EXPECT_EQ(ofDataPath("", true), cwd + "/data/");
  // A name that is already absolute gets neither the root nor the working directory.
  EXPECT_EQ(ofDataPath("/tmp/a.png", true), "/tmp/a.png");
}

TEST_F(DataPathTest, AbsoluteHasNoLengthLimitAndNoDoubleSlashAtTheRoot) {
  fs::path saved = fs::current_path();
  // A working directory far longer than 1023 characters.
  std::string deep = fs::temp_directory_path().string() + "/pathtest-XXXXXX";
  // mkdtemp writes the real name over the X characters in the string's own buffer, so the string
  // names the new folder afterwards.
  ASSERT_NE(mkdtemp(deep.data()), nullptr);
  fs::path base = deep;
  fs::path dir = base;
  // Twelve names of 120 characters, each with a slash, add 12 * 121 = 1452 characters, while each
  // single name stays below the usual limit of 255.
  for (int n = 0; n < 12; ++n) dir /= std::string(120, 'a' + n);
  fs::create_directories(dir);
  fs::current_path(dir);
  std::string resolved = ofDataPath("x.png", true);
  // Here the working directory itself ends in a slash, so a plain join would give "//data/x.png".
  fs::current_path("/");
  std::string atRoot = ofDataPath("x.png", true);
  // Both results are already held in strings, so the directory is restored and the tree removed
  // before anything is checked.
  fs::current_path(saved);
  fs::remove_all(base);

  EXPECT_GT(dir.string().size(), 1023u);
  EXPECT_EQ(resolved, dir.string() + "/data/x.png");
  EXPECT_EQ(atRoot, "/data/x.png");
}

TEST_F(DataPathTest, UnreadableWorkingDirectoryLogsAndGivesTheRelativeName) {
  fs::path saved = fs::current_path();
  std::string gone = fs::temp_directory_path().string() + "/pathtest-XXXXXX";
  ASSERT_NE(mkdtemp(gone.data()), nullptr);
  fs::current_path(gone);
  // Linux lets a process remove its own working directory; asking for the current path then fails,
  // which is the failure this test needs.
  fs::remove(gone);
  CaptureStdout capture;
  std::string resolved = ofDataPath("x.png", true);
  std::string log = capture.text();
  // Must come before any other use of the current path, which has no valid answer until then.
  fs::current_path(saved);

  EXPECT_EQ(resolved, "data/x.png");
  // rfind with position 0 matches only at the start, so this is a "begins with" check that leaves
  // the rest of the message open.
  EXPECT_EQ(log.rfind("OF_WARNING: ofDataPath: cannot read the working directory", 0), 0u) << log;
}

// The last folder of the executable's path is replaced by share: "/usr/bin" gives "/usr" and then
// "/share/pinpanel/data/". A trailing slash makes no difference, and an empty folder gives an
// empty root.
TEST(InstalledDataRoot, LiesInTheShareFolderBesideTheExecutablesFolder) {
  EXPECT_EQ(ofInstalledDataRoot("/usr/bin", "pinpanel"), "/usr/share/pinpanel/data/");
  EXPECT_EQ(ofInstalledDataRoot("/opt/pp/bin/", "pinpanel"), "/opt/pp/share/pinpanel/data/");
  EXPECT_EQ(ofInstalledDataRoot("", "pinpanel"), "");
  // The folder of this very test executable.
  const std::string folder = ofExecutableFolder();
  // The file name has to match the name this test is built under, so renaming the executable means
  // changing it here too.
  EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "support_paths_test")) << folder;
}

// The working directory's data folder first, file by file; the installed one for what it
// lacks.
TEST_F(DataPathTest, InstalledDataRootIsTheFallbackForMissingFiles) {
  const fs::path saved = fs::current_path();
  std::string base = fs::temp_directory_path().string() + "/pathtest-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const fs::path prefix = fs::path(base) / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "pinpanel" / "data");
  // "with" gets a data folder that holds only the picture and "without" has none, so the font is
  // found only in the installed folder.
  fs::create_directories(fs::path(base) / "with" / "data");
  fs::create_directories(fs::path(base) / "without");
  const std::string installed = ofInstalledDataRoot((prefix / "bin").string(), "pinpanel");
  // An ASSERT, because the next lines write files below this path.
  ASSERT_EQ(installed, (prefix / "share" / "pinpanel" / "data").string() + "/");
  std::ofstream(installed + "arduino.png") << "installed";
  std::ofstream(installed + "franklinGothic.otf") << "installed";
  std::ofstream((fs::path(base) / "with" / "data" / "arduino.png").string()) << "own";

  fs::current_path(fs::path(base) / "with");
  // A folder that does not exist is refused with false, and the lookup after it still gives the
  // plain "data/" path.
  const bool missingSet = ofFallBackToDataRoot(installed + "missing/");
  const std::string pathNoFallback = ofDataPath("franklinGothic.otf");
  const bool set = ofFallBackToDataRoot(installed);
  const std::string ownPicture = ofDataPath("arduino.png");
  const std::string installedFont = ofDataPath("franklinGothic.otf");
  const std::string nowhere = ofDataPath("other.png");
  // A name that already begins with the root is returned as it stands, even though the installed
  // folder has this font and the working directory does not.
  const std::string already = ofDataPath("data/franklinGothic.otf");
  fs::current_path(fs::path(base) / "without");
  const std::string pathWithout = ofDataPath("arduino.png");
  // The installed path is absolute already, so the flag must not put the working directory in
  // front of it.
  const std::string absoluteWithout = ofDataPath("arduino.png", true);
  // An empty root clears the fallback and returns false. Without this call later tests would keep
  // a fallback into a folder that is deleted below.
  const bool cleared = ofFallBackToDataRoot("");
  const std::string pathCleared = ofDataPath("arduino.png");
  fs::current_path(saved);
  fs::remove_all(base);

  EXPECT_FALSE(missingSet);
  EXPECT_EQ(pathNoFallback, "data/franklinGothic.otf");
  EXPECT_TRUE(set);
  EXPECT_EQ(ownPicture, "data/arduino.png");
  EXPECT_EQ(installedFont, installed + "franklinGothic.otf");
  EXPECT_EQ(nowhere, "data/other.png");
  EXPECT_EQ(already, "data/franklinGothic.otf");
  EXPECT_EQ(pathWithout, installed + "arduino.png");
  EXPECT_EQ(absoluteWithout, installed + "arduino.png");
  EXPECT_FALSE(cleared);
  EXPECT_EQ(pathCleared, "data/arduino.png");
}

// A stand-in for xdg-open, first on PATH, that records each call as one file holding its
// argument count, its arguments separated by NUL bytes and whether descriptor
// $PROBE_FD was inherited.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = fs::temp_directory_path().string() + "/browsertest-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    dir_ = dir;
    fs::create_directory(dir_ / "bin");
    fs::create_directory(dir_ / "calls");
    std::ofstream script(dir_ / "bin" / "xdg-open");
    // $$ is the shell's process id, which gives each call its own file. The record is written
    // under a .tmp name and then renamed, so a reader never sees half of it under the final name.
    script << "#!/bin/sh\n"
              "out=\"" << (dir_ / "calls").string() << "/call.$$\"\n"
              "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done\n"
              "  if [ -n \"$PROBE_FD\" ] && [ -e /proc/self/fd/$PROBE_FD ]; then\n"
              "    printf 'inherited'; fi; } > \"$out.tmp\"\n"
              "mv \"$out.tmp\" \"$out\"\n";
    // Closing flushes the text, and Linux refuses to execute a file that is still open for
    // writing.
    script.close();
    // A file made by ofstream has no execute permission, and without it the script could not be
    // started.
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    // The old PATH stays behind the new folder because the script itself needs mv.
    setenv("PATH", ((dir_ / "bin").string() + ":" + savedPath_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("PROBE_FD");
    fs::remove_all(dir_);
  }

  // Waits up to 10 s for n finished calls and returns their records.
  std::vector<std::string> waitForCalls(size_t n) {
    std::vector<std::string> calls;
    for (int tries = 0; tries < 1000; ++tries) {
      // Each round reads the whole folder again, so records from the round before must not be
      // counted twice.
      calls.clear();
      for (const auto& entry : fs::directory_iterator(dir_ / "calls")) {
        if (entry.path().extension() == ".tmp") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        calls.push_back(content.str());
      }
      // When the time runs out the loop just ends and fewer than n records are returned, so
      // callers check the size themselves.
      if (calls.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return calls;
  }

  fs::path dir_;
  std::string savedPath_;
};

// Processes, zombies included, whose parent is this process.
int childCount() {
  int count = 0;
  std::string self = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes have no such stat file, and a process may end during the
    // scan; both are skipped here.
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state, parent;
    // For "12 (a b) S 34" the remaining text is " S 34", so state becomes "S" and parent "34".
    rest >> state >> parent;
    if (parent == self) ++count;
  }
  return count;
}

// Waits up to 10 s for every child to be gone and reaped.
bool childrenReaped() {
  for (int tries = 0; tries < 1000; ++tries) {
    // Zombies count as children, so this becomes true only once ended children have also been
    // waited for.
    if (childCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(BrowserTest, AddressReachesTheOpenerAsOneUnchangedArgument) {
  std::string marker = (dir_ / "injected").string();
  // Each piece would create the marker file if a shell ever interpreted the address: $( ), the
  // semicolon, the pipe, the backticks and the redirection after the newline.
  std::string address = "http://example.com/a b?x=1&y=$(touch " + marker + ");touch " + marker +
                        "|`touch " + marker + "`'\"*\n>" + marker;
  int probe = open("/dev/null", O_RDONLY);  // not close-on-exec
  ASSERT_GE(probe, 0);
  // Tells the script which descriptor to look for; it adds "inherited" to its record when that one
  // is open.
  setenv("PROBE_FD", std::to_string(probe).c_str(), 1);

  CaptureStdout capture;
  ofLaunchBrowser(address);
  std::vector<std::string> calls = waitForCalls(1);
  std::string log = capture.text();
  close(probe);

  ASSERT_EQ(calls.size(), 1u);
  // One comparison covers three things: a single argument, its exact bytes, and no "inherited"
  // after the NUL. The NUL is added as a counted string because a plain literal would end at it.
  EXPECT_EQ(calls[0], "1\n" + address + std::string(1, '\0'));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(log, "");
  EXPECT_TRUE(childrenReaped());
}

TEST_F(BrowserTest, AddressWithoutTheSchemeOnlyLogsAWarning) {
  const char* refused[] = {"www.example.com", "ftp://example.com", "http:/x", "", "HTTP://x",
                           "-h http://x", "file:///etc/passwd", "https://example.com/"};
  for (const char* address : refused) {
    CaptureStdout capture;
    ofLaunchBrowser(address);
    EXPECT_EQ(capture.text(), "OF_WARNING: ofLaunchBrowser: url must begin http://\n") << address;
  }
  // A call that is opened afterwards is the only one recorded.
  ofLaunchBrowser("http://example.com/");
  std::vector<std::string> calls = waitForCalls(1);
  // waitForCalls returns at the first record, so this pause gives a late one from a refused
  // address time to show up before the folder is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  calls = waitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::string("1\nhttp://example.com/") + '\0');
}

TEST_F(BrowserTest, MissingOpenerIsLoggedNotFatal) {
  // Replaces PATH entirely, so that an xdg-open installed on the system cannot be found either.
  setenv("PATH", (dir_ / "calls").string().c_str(), 1);  // holds no xdg-open
  CaptureStdout capture;
  ofLaunchBrowser("http://example.com/");
  // The log is read without waiting, so the failed start has to be reported before ofLaunchBrowser
  // returns.
  EXPECT_EQ(capture.text(),
            "OF_WARNING: ofLaunchBrowser: cannot start xdg-open: No such file or directory\n");
}

}  // namespace
