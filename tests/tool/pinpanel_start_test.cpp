// The built tool started in other ways than from the repository: with options that end
// without a window, with a board named by --port, from a folder without a data folder,
// and installed under a prefix of its own (<prefix>/bin and <prefix>/share/pinpanel/data).
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SimBoard;
using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;

constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kExitTimeoutMs = 10000;
constexpr const char* kNoDataFolder = "/nonexistent/data";  // the working directory's "data" leads nowhere
const Rgb kBoardColour{27, 90, 60};  // the plain board at the picture's top left
const Rgb kPinLow{0, 200, 0};

// A prefix in a temporary folder holding a copy of the tool in bin/, with or without the
// data folder in share/pinpanel/.
class InstalledTool {
 public:
  explicit InstalledTool(bool withData) {
    std::string pattern = fs::temp_directory_path().string() + "/pinpanel-prefix-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    prefix_ = pattern;
    fs::create_directories(prefix_ / "bin");
    fs::copy_file(PINPANEL_TOOL_PATH, prefix_ / "bin" / "pinpanel");
    if (withData) {
      fs::create_directories(prefix_ / "share" / "pinpanel");
      fs::create_directory_symlink(PINPANEL_DATA_DIR, prefix_ / "share" / "pinpanel" / "data");
    }
  }
  ~InstalledTool() {
    std::error_code ignored;
    if (!prefix_.empty()) fs::remove_all(prefix_, ignored);
  }
  std::string executable() const { return (prefix_ / "bin" / "pinpanel").string(); }

 private:
  fs::path prefix_;
};

class PinPanelStart : public ::testing::Test {
 protected:
  ToolProcess::Options options(const std::string& executable, const std::string& dataDir,
                               std::optional<std::string> com19,
                               std::vector<std::string> arguments) {
    ToolProcess::Options o{executable, dataDir, com19, arguments};
    if (*PINPANEL_TOOL_PRELOAD) o.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
    return o;
  }

  // Waits for the end of a run that opens no window; the exit status, or -1.
  int exitStatus(ToolProcess& tool) {
    int status = 0;
    if (!tool.waitForExit(kExitTimeoutMs, &status) || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Waits for the window's first frame; false when it never came.
  bool firstFrame(XClient& x, bool withPicture) {
    if (!x.waitForWindow(800, 600, kStartTimeoutMs)) return false;
    for (int tries = 0; tries < 500; ++tries) {
      const Screenshot shot = x.capture();
      if (!shot.empty() && shot.at(537, 97) == kPinLow)
        return withPicture == (shot.at(300, 40) == kBoardColour);
      usleep(20000);
    }
    return false;
  }

  void escapeAndExpectCleanExit(XClient& x, ToolProcess& tool) {
    x.typeKey(XK_Escape);
    int status = -1;
    ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errorOutput();
  }
};

// --help, --version and option errors end at once, without a window. Every error line
// carries the program's own prefix, however the program was started.
TEST_F(PinPanelStart, OptionsThatEndWithoutAWindow) {
  const std::string usage = "Usage: pinpanel [--port DEVICE] [--list] [--help] [--version]\n";
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string output;       // standard output begins with this
    std::string errorOutput;  // standard error begins with this
  } cases[] = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "pinpanel " PINPANEL_VERSION "\n", ""},
      {{"-V"}, 0, "pinpanel " PINPANEL_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "pinpanel: unrecognized option '--bogus'\n"},
      {{"-x"}, 2, "", "pinpanel: invalid option -- 'x'\n"},
      {{"--port"}, 2, "", "pinpanel: option '--port' requires an argument\n"},
      {{"--list=yes"}, 2, "", "pinpanel: option '--list' doesn't allow an argument\n"},
      {{"extra"}, 2, "", "pinpanel: unexpected argument 'extra'\n"},
  };
  for (const auto& c : cases) {
    ToolProcess tool(options(PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::nullopt, c.arguments));
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(exitStatus(tool), c.status) << c.arguments[0];
    const std::string out = tool.output(), err = tool.errorOutput();
    if (c.output.empty()) {
      EXPECT_EQ(out, "") << c.arguments[0];
      EXPECT_EQ(err, c.errorOutput + usage + err.substr(std::min(err.size(), c.errorOutput.size() + usage.size())))
          << err;
    } else {
      EXPECT_EQ(out.rfind(c.output, 0), 0u) << out;
      EXPECT_EQ(err, "") << c.arguments[0];
    }
  }
  ToolProcess help(options(PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::nullopt, {"--help"}));
  ASSERT_EQ(exitStatus(help), 0);
  EXPECT_NE(help.output().find("Example: pinpanel --port /dev/ttyACM0"), std::string::npos);
  std::istringstream lines(help.output());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Output that cannot be written is a failure: status 1 and a line on standard error.
TEST_F(PinPanelStart, AWriteErrorOnStandardOutputEndsWithStatusOne) {
  const std::string preload =
      *PINPANEL_TOOL_PRELOAD ? std::string("LD_PRELOAD='") + PINPANEL_TOOL_PRELOAD + "' " : "";
  for (const char* option : {"--version", "--help"}) {
    const std::string command = preload + "'" PINPANEL_TOOL_PATH "' " + option +
                                " >/dev/full 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": " << status;
  }
}

// --list names the device --port binds, over the environment's binding, and opens nothing:
// opening a board's port resets the board.
TEST_F(PinPanelStart, ListShowsTheBoundDeviceWithoutOpeningIt) {
  SimBoard board;
  ASSERT_TRUE(board.ok());
  ToolProcess tool(options(PINPANEL_TOOL_PATH, PINPANEL_DATA_DIR, std::string("/nonexistent/ttyACM9"),
                           {"--port", board.devicePath(), "--list"}));
  ASSERT_TRUE(tool.started());
  ASSERT_EQ(exitStatus(tool), 0) << tool.errorOutput();
  const std::string out = tool.output();
  EXPECT_NE(out.find("COM19\t" + board.devicePath() + "\t-\t-\t-\t-\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("/nonexistent"), std::string::npos) << out;
  board.poll();
  EXPECT_FALSE(board.deviceOpened());
}

// From a folder without a data folder, the tool names the picture and the font it could
// not load, once each, and says why the port it was given did not open.
TEST_F(PinPanelStart, WithoutDataOrBoardTheConsoleSaysWhatIsMissing) {
  InstalledTool installed(false);
  ToolProcess tool(options(installed.executable(), kNoDataFolder, std::nullopt,
                           {"--port", "/nonexistent/ttyACM9"}));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(firstFrame(x, false)) << tool.errorOutput();
  usleep(300000);  // a few frames, whose font errors must not repeat the warnings
  escapeAndExpectCleanExit(x, tool);

  const std::string out = tool.output();
  const std::string data = tool.workDir() + "/data/";
  const std::string picture = "OF_WARNING: pinpanel: could not load the board picture " + data + "arduino.png\n";
  const std::string font = "OF_WARNING: pinpanel: could not load the font " + data + "franklinGothic.otf\n";
  for (const std::string& line : {picture, font}) {
    const size_t at = out.find(line);
    EXPECT_NE(at, std::string::npos) << line << "missing in:\n" << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << line << "printed twice";
  }
  EXPECT_NE(out.find("OF_ERROR: ofSerial: unable to open port\n"
                     "OF_WARNING: ofSerial: COM19 is bound to /nonexistent/ttyACM9, which does not exist; "),
            std::string::npos)
      << out;
}

// A data folder in the working folder that lacks the tool's files (any project's folder):
// each missing file comes from the installed data, so picture and texts are there.
TEST_F(PinPanelStart, AForeignDataFolderFallsBackFileByFile) {
  InstalledTool installed(true);
  std::string foreign = fs::temp_directory_path().string() + "/pinpanel-foreign-XXXXXX";
  ASSERT_NE(mkdtemp(foreign.data()), nullptr);
  std::ofstream(foreign + "/unrelated.txt") << "a project's own data\n";
  {
    ToolProcess tool(options(installed.executable(), foreign, std::string("/nonexistent/ttyACM9"), {}));
    ASSERT_TRUE(tool.started());
    XClient x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(firstFrame(x, true)) << "no picture; output:\n" << tool.output() << tool.errorOutput();
    usleep(300000);
    escapeAndExpectCleanExit(x, tool);
    EXPECT_EQ(tool.output().find("OF_WARNING: pinpanel"), std::string::npos) << tool.output();
    EXPECT_EQ(tool.output().find("font not allocated"), std::string::npos) << tool.output();
  }
  std::error_code ignored;
  fs::remove_all(foreign, ignored);
}

// A working folder whose name holds a line break cannot forge console lines: the paths in
// the warnings are printed with their control characters escaped.
TEST_F(PinPanelStart, PathsInWarningsCannotForgeLines) {
  InstalledTool installed(false);
  const fs::path odd = fs::temp_directory_path() / "pinpanel-odd\nOF_ERROR: forged";
  fs::create_directories(odd);
  const char* savedTemp = std::getenv("TMPDIR");
  const std::string saved = savedTemp ? savedTemp : "";
  setenv("TMPDIR", odd.c_str(), 1);  // the tool's working folder is made inside it
  {
    ToolProcess tool(options(installed.executable(), kNoDataFolder, std::string("/nonexistent/ttyACM9"), {}));
    if (savedTemp) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
    ASSERT_TRUE(tool.started());
    XClient x;
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE(firstFrame(x, false)) << tool.errorOutput();
    escapeAndExpectCleanExit(x, tool);
    const std::string out = tool.output();
    std::string shown = tool.workDir();
    shown.replace(shown.find('\n'), 1, "\\n");
    EXPECT_NE(out.find("OF_WARNING: pinpanel: could not load the board picture " + shown +
                       "/data/arduino.png\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("OF_WARNING: pinpanel: could not load the font " + shown +
                       "/data/franklinGothic.otf\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("\nOF_ERROR: forged"), std::string::npos) << out;
  }
  std::error_code ignored;
  fs::remove_all(odd, ignored);
}

// Installed under a prefix and started elsewhere, the tool finds its data folder; --port
// binds the board over the environment's COM19.
TEST_F(PinPanelStart, InstalledToolStartedFromAnywhereShowsItsPicture) {
  InstalledTool installed(true);
  SimBoard board;
  ASSERT_TRUE(board.ok());
  board.start();
  ToolProcess tool(options(installed.executable(), kNoDataFolder, std::string("/nonexistent/ttyACM9"),
                           {"--port", board.devicePath()}));
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());
  ASSERT_TRUE(firstFrame(x, true)) << "no picture; output:\n" << tool.output() << tool.errorOutput();
  EXPECT_TRUE(board.waitForDeviceOpened(2000)) << tool.output();
  escapeAndExpectCleanExit(x, tool);
  EXPECT_EQ(tool.output().find("OF_WARNING"), std::string::npos) << tool.output();
  EXPECT_EQ(tool.output().find("OF_ERROR"), std::string::npos) << tool.output();
}

}  // namespace
