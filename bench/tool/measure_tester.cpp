// Measures the board tester (pinpanel --tester) with a simulated Uno on a pseudo-terminal:
//  - input change to screen: the board sends a port message for an input pin, until the
//    pin's control shows the new level on screen, over many changes, from idle (the last
//    change over a second ago) and while the tester draws at its active rate;
//  - idle CPU time per second with the board connected and nothing changing, beside the pin
//    panel's with its board (the runs alternate);
//  - memory under an analog flood: six channels reporting every millisecond with new values,
//    resident size after a few seconds and at the end.
//
// Usage: measure_tester <pinpanel> <data dir> [latency samples] [flood seconds]
// Run it on an X server of its own (bench/tool/measure_tester.sh does).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/sim_board.h"
#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"
#include "tool/tester_layout.h"

namespace {

using testsupport::SimBoard;
using tooltest::Rgb;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kStartTimeoutMs = 30000;
constexpr int kChangeTimeoutMs = 2000;
constexpr int kIdleSettleMs = 2000;
constexpr int kIdleWindowMs = 8000;
constexpr int kPanelReadyMs = 5000;  // the pin panel configures its pins after 4 s
constexpr int kIdleRuns = 3;
constexpr int kInputPin = 4;
constexpr int kUnoPins = 20;
// Wire time of one port message (3 bytes, 10 bits each) at 57600 baud.
constexpr double kWireMs = 3 * 10 * 1000.0 / 57600;
constexpr double kActiveFrameMs = 1000.0 / 60, kIdleFrameMs = 1000.0 / 20;

double millisBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(fraction * double(v.size())))];
}

std::string procField(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return "";
}

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long residentKiB(pid_t pid) { return std::atol(procField(pid, "status", "VmRSS:").c_str()); }

ToolProcess::Options testerOptions(const char* tool, const char* data, const std::string& device,
                                   const std::string& config) {
  ToolProcess::Options o{tool, data, std::nullopt};
  o.arguments = {"--tester", "--port", device};
  o.environment = {"XDG_CONFIG_HOME=" + config};
  return o;
}

bool startTester(ToolProcess& tool, XClient& x) {
  if (!tool.started() || !x.ok()) return false;
  if (!x.waitForWindow(tester::kWindowWidth, tester::kWindowHeight, kStartTimeoutMs)) {
    std::fprintf(stderr, "no tester window\n");
    return false;
  }
  if (tool.waitForOutput("board StandardFirmata", kStartTimeoutMs) == std::string::npos) {
    std::fprintf(stderr, "the board was not identified:\n%s\n", tool.output().c_str());
    return false;
  }
  return true;
}

double idleCpuPerSecond(ToolProcess& tool, int settleMs) {
  tool.drain(settleMs);
  const double before = cpuSeconds(tool.pid());
  tool.drain(kIdleWindowMs);
  return (cpuSeconds(tool.pid()) - before) / (kIdleWindowMs / 1000.0);
}

// Board input change until the pin's control shows it, `samples` times, with `gapMs`
// between changes (plus a random part, so that changes fall anywhere in a frame).
std::vector<double> inputToScreen(SimBoard& board, XClient& x, int samples, int gapMs) {
  const tester::Rect control =
      tester::controlArea(tester::pinCell(tester::pinGrid(kUnoPins, tester::kWindowWidth, tester::kWindowHeight), kInputPin));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> jitter(0, 50);
  std::vector<double> out;
  int level = 0;
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_for(milliseconds(gapMs + jitter(random)));
    level = 1 - level;
    const auto sent = Clock::now();
    board.setInput(kInputPin, level);
    const auto deadline = sent + milliseconds(kChangeTimeoutMs);
    for (;;) {
      Rgb c;
      // The control is red when high, green when low.
      if (x.pixel(control.x + 4, control.centreY(), c) && (level == 1 ? c.r > 150 && c.g < 90 : c.g > 120 && c.r < 90)) {
        out.push_back(millisBetween(sent, Clock::now()));
        break;
      }
      if (Clock::now() > deadline) break;
    }
  }
  return out;
}

void printLatency(const char* what, const std::vector<double>& v, double frameMs) {
  std::printf("%-34s n %3zu  median %6.2f ms  p90 %6.2f  max %6.2f   (1 frame %.1f ms + wire %.2f ms = %.2f)\n",
              what, v.size(), percentile(v, 0.5), percentile(v, 0.9), percentile(v, 1.0), frameMs, kWireMs,
              frameMs + kWireMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <pinpanel> <data dir> [latency samples] [flood seconds]\n", argv[0]);
    return 2;
  }
  const char* tool = argv[1];
  const char* data = argv[2];
  const int samples = argc > 3 ? std::atoi(argv[3]) : 60;
  const int floodSeconds = argc > 4 ? std::atoi(argv[4]) : 30;
  char configDir[] = "/tmp/pinpanel-bench-XXXXXX";
  if (!mkdtemp(configDir)) return 1;

  // Input change to screen.
  {
    SimBoard board;
    board.emulate(SimBoard::Model::uno);
    board.start();
    ToolProcess tester(testerOptions(tool, data, board.devicePath(), configDir));
    XClient x;
    if (!startTester(tester, x)) {
      std::fprintf(stderr, "the tester did not start\n%s", tester.errorOutput().c_str());
      return 1;
    }
    tester.drain(500);
    // Pin 4 to INPUT through its mode menu (INPUT is the first entry).
    const tester::Rect cell =
        tester::pinCell(tester::pinGrid(kUnoPins, tester::kWindowWidth, tester::kWindowHeight), kInputPin);
    const tester::Rect button = tester::modeButton(cell);
    x.click(button.centreX(), button.centreY());
    tester.drain(200);
    const tester::Rect item = tester::modeMenuItem(tester::modeMenu(button, 4, tester::kWindowHeight), 0);
    x.click(item.centreX(), item.centreY());
    if (tester.waitForOutput("D4 0\n", 5000) == std::string::npos) {
      std::fprintf(stderr, "pin 4 did not become an input\n");
      return 1;
    }
    std::printf("board input change to screen (tester, Uno, pin %d):\n", kInputPin);
    printLatency("  from idle (1 s without change)", inputToScreen(board, x, samples, 1000), kIdleFrameMs);
    printLatency("  while active (changes 100 ms apart)", inputToScreen(board, x, samples, 100), kActiveFrameMs);
    tester.drain(100);
  }

  // Idle CPU: the tester and the pin panel, each with its board, alternately.
  std::vector<double> testerCpu, panelCpu;
  for (int run = 0; run < kIdleRuns; ++run) {
    {
      SimBoard board;
      board.emulate(SimBoard::Model::uno);
      board.start();
      ToolProcess tester(testerOptions(tool, data, board.devicePath(), configDir));
      XClient x;
      if (!startTester(tester, x)) return 1;
      testerCpu.push_back(idleCpuPerSecond(tester, kIdleSettleMs));
    }
    {
      SimBoard board;
      board.emulate(SimBoard::Model::uno);
      board.start();
      ToolProcess panel(ToolProcess::Options{tool, data, board.devicePath()});
      XClient x;
      if (!panel.started() || !x.ok() || !x.waitForWindow(800, 600, kStartTimeoutMs)) return 1;
      panelCpu.push_back(idleCpuPerSecond(panel, kPanelReadyMs));
    }
  }
  const double t = percentile(testerCpu, 0.5), p = percentile(panelCpu, 0.5);
  std::printf("idle CPU with a board (median of %d runs of %d s): tester %.4f s/s, pin panel %.4f s/s, ratio %.2f\n",
              kIdleRuns, kIdleWindowMs / 1000, t, p, p > 0 ? t / p : 0.0);

  // Analog flood: six channels every millisecond, each sample a new value.
  {
    SimBoard board;
    board.emulate(SimBoard::Model::uno);
    board.setSamplingInterval(1);
    board.start();
    ToolProcess tester(testerOptions(tool, data, board.devicePath(), configDir));
    XClient x;
    if (!startTester(tester, x)) return 1;
    const long reportsBefore = board.analogReportsSent();
    int value = 0;
    const auto start = Clock::now();
    long early = 0, peakLater = 0;
    while (millisBetween(start, Clock::now()) < floodSeconds * 1000.0) {
      value = (value + 7) % 1024;
      for (int c = 0; c < 6; ++c) board.setAnalogInput(c, (value + 100 * c) % 1024);
      tester.drain(1);
      const double at = millisBetween(start, Clock::now());
      if (early == 0 && at > 3000) early = residentKiB(tester.pid());
      if (early != 0) peakLater = std::max(peakLater, residentKiB(tester.pid()));
    }
    const long reports = board.analogReportsSent() - reportsBefore;
    std::printf("analog flood, 6 channels at 1 ms for %d s: %ld reports (%.0f/s); resident %ld KiB at 3 s, "
                "highest after %ld KiB (growth %ld KiB)\n",
                floodSeconds, reports, reports / double(floodSeconds), early, peakLater, peakLater - early);
  }
  std::system(("rm -rf '" + std::string(configDir) + "'").c_str());
  return 0;
}
