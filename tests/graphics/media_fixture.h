// Shared pieces of the texture, image and font tests: the drawing window, captured log
// output, a private scratch folder, pixel scans of the back buffer and the system fonts.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/common/gl_window.h"
#include "tests/graphics/draw_fixture.h"

namespace mediatest {

// Fonts from Debian packages: an OpenType font with CFF outlines and a TrueType font.
constexpr const char* kCffFont = "/usr/share/fonts/opentype/cabin/Cabin-Regular.otf";
constexpr const char* kTrueTypeFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Runs `action` and returns what it printed on standard output.
inline std::string logOf(const std::function<void()>& action) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

// Runs `action` in a child process and returns how that went: "" when it returned true
// within `seconds`, else what happened instead. For inputs that once hung or aborted the
// process: such a fault shows as a failed expectation rather than a stuck or ended test.
inline std::string inChildProcess(int seconds, const std::function<bool()>& action) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) _exit(action() ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return "still running after " + std::to_string(seconds) + " s";
    }
    usleep(10 * 1000);
  }
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "returned false";
  return "";
}

// A folder of its own per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "media-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Absolute path of a file in the folder (absolute names bypass the data folder).
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Bounding box of the back-buffer pixels that differ from black, in window pixels.
struct InkBox {
  int left = -1, top = -1, right = -1, bottom = -1;  // inclusive; -1 when no ink
  bool empty() const { return left < 0; }
};

inline InkBox inkBox(int x0, int y0, int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x0, drawtest::kHeight - y1, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  InkBox box;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      const unsigned char* p = &rgba[(size_t(row) * w + col) * 4];
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      const int x = x0 + col, y = y1 - 1 - row;  // rows come bottom first
      if (box.empty()) {
        box = {x, y, x, y};
      } else {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
    }
  }
  return box;
}

}  // namespace mediatest
