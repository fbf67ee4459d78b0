// End-to-end runs of the pin panel tool with a hostile file in its data folder, in place of
// the board picture or of the font: files that crashed a decoder, tiny files declaring
// pictures of gigabytes or glyphs of 53000 pixels, and a FIFO. The tool must draw its
// squares within a second of opening its window, stay below kPeakMemoryLimitKb and end
// cleanly on Escape.
#include <X11/keysym.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace {

using tooltest::Rgb;
using tooltest::Screenshot;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr int kStartTimeoutMs = 20000;  // a sanitizer build under load starts slowly
constexpr int kFirstFrameMs = 1000;
constexpr int kExitTimeoutMs = 10000;
constexpr long kPeakMemoryLimitKb = 300 * 1024;

// Left edges of the pin squares 2-13 (all low: green), on the row y 90-104.
constexpr int kSquareX[] = {530, 510, 490, 470, 450, 430, 390, 370, 350, 330, 310, 290};
constexpr int kSquareCentreY = 97;
const Rgb kPinLow{0, 200, 0};

constexpr const char* kPicture = "arduino.png";
constexpr const char* kFont = "franklinGothic.otf";

struct HostileCase {
  const char* name;
  const char* replaced;  // kPicture or kFont
  const char* fixture;   // a file in tests/graphics/hostile; nullptr: a FIFO
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) {
  return out << c.name;
}

bool squaresDrawn(const Screenshot& shot) {
  for (int x : kSquareX)
    if (!(shot.at(x + 7, kSquareCentreY) == kPinLow)) return false;
  return true;
}

// The highest resident memory of a running process, from the kernel; -1 when unknown.
long peakResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    long value = 0;
    if (key == "VmHWM:" && status >> value) return value;
  }
  return -1;
}

// A data folder of the tool's own files with one of them replaced.
class DataFolder {
 public:
  explicit DataFolder(const HostileCase& c) {
    char pattern[] = "/tmp/pinpanel-hostile-XXXXXX";
    if (!mkdtemp(pattern)) return;
    path_ = pattern;
    for (const char* name : {kPicture, kFont}) {
      const std::string target = path_ + "/" + name;
      if (std::string(name) != c.replaced) {
        std::filesystem::copy_file(std::string(PINPANEL_DATA_DIR) + "/" + name, target);
      } else if (c.fixture) {
        std::filesystem::copy_file(std::string(HOSTILE_DIR) + "/" + c.fixture, target);
      } else {
        mkfifo(target.c_str(), 0600);
      }
    }
  }
  ~DataFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class HostileData : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileData, SquaresWithinASecondBoundedMemoryAndACleanExit) {
  const HostileCase& c = GetParam();
  DataFolder data(c);
  ASSERT_FALSE(data.path().empty());
  ToolProcess::Options options{PINPANEL_TOOL_PATH, data.path(), std::nullopt};
  if (*PINPANEL_TOOL_PRELOAD) options.environment.push_back(std::string("LD_PRELOAD=") + PINPANEL_TOOL_PRELOAD);
  ToolProcess tool(options);
  ASSERT_TRUE(tool.started());
  XClient x;
  ASSERT_TRUE(x.ok());

  // The picture and the font are loaded once the window is open, before the first frame.
  ASSERT_TRUE(x.waitForWindow(kWindowWidth, kWindowHeight, kStartTimeoutMs)) << tool.errorOutput();
  const auto opened = Clock::now();
  Screenshot shot;
  do {
    shot = x.capture();
    if (!shot.empty() && squaresDrawn(shot)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() - opened < std::chrono::milliseconds(kStartTimeoutMs));
  const auto firstFrameMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count();
  ASSERT_TRUE(squaresDrawn(shot)) << tool.errorOutput();
  EXPECT_LT(firstFrameMs, kFirstFrameMs);

  const long peakKb = peakResidentKb(tool.pid());
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, kPeakMemoryLimitKb);
  RecordProperty("first_frame_ms", std::to_string(firstFrameMs));
  RecordProperty("peak_kb", std::to_string(peakKb));
  std::printf("%s: squares %lld ms after the window opened, peak %ld KB\n", c.name,
              static_cast<long long>(firstFrameMs), peakKb);

  x.typeKey(XK_Escape);
  int status = -1;
  ASSERT_TRUE(tool.waitForExit(kExitTimeoutMs, &status)) << "the tool did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tool.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileData,
    ::testing::Values(HostileCase{"XpmTextAsPicture", kPicture, "xpm_text.png"},
                      HostileCase{"PsdOverrun", kPicture, "psd_overrun.psd"},
                      HostileCase{"IcoOverrun", kPicture, "ico_overrun.ico"},
                      HostileCase{"TgaRleOverrun", kPicture, "tga_rle_overrun.tga"},
                      HostileCase{"PcxLongLines", kPicture, "pcx_long_lines.pcx"},
                      HostileCase{"HdrNegativeWidth", kPicture, "hdr_negative_width.hdr"},
                      HostileCase{"TruncatedPng60000Square", kPicture, "huge_truncated.png"},
                      HostileCase{"Tga65535Square", kPicture, "huge.tga"},
                      HostileCase{"Ico40000Square", kPicture, "huge.ico"},
                      HostileCase{"Gif65535Square", kPicture, "huge.gif"},
                      HostileCase{"PngText2Gb", kPicture, "text_chunk_2gb.png"},
                      HostileCase{"FifoAsPicture", kPicture, nullptr},
                      HostileCase{"HugeGlyphFont", kFont, "huge_glyph.ttf"},
                      HostileCase{"FifoAsFont", kFont, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
