// Measures the pin panel tool against a bare freeglut program that shows the same picture:
// time from start to the first frame on screen, CPU time per second while idle, peak
// resident memory, and click-to-wire latency (a click handed to the X server until the first
// byte is readable on the board's side of a pseudo-terminal bound as COM19, over 200 clicks,
// with its distribution in 5 ms bins).
//
// Usage: measure_tool <pinpanel> <bare_picture_window> <data dir> [first-frame runs]
// Run it on an X server of its own (bench/tool/measure.sh does).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tool/tool_process.h"
#include "tests/tool/x_client.h"

namespace {

using tooltest::Rgb;
using tooltest::ToolProcess;
using tooltest::XClient;
using Clock = std::chrono::steady_clock;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
// A pixel of plain board in the picture: the first frame is on screen when it shows.
constexpr int kProbeX = 300, kProbeY = 40;
const Rgb kBoardColour{27, 90, 60};
constexpr int kStartTimeoutMs = 30000;
constexpr int kIdleSettleMs = 1000;
constexpr int kIdleWindowMs = 5000;
constexpr int kReadyWaitMs = 4500;  // the board counts as ready after 4 s
constexpr int kClicks = 200;
constexpr int kClickX = 537, kClickY = 97;  // pin 2
constexpr int kByteTimeoutMs = 1000;
constexpr double kLatencyBinMs = 5;  // width of one bin of the latency distribution

double millisBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The value below which `fraction` of the values lie (nearest rank).
double percentile(std::vector<double> v, double fraction) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t rank = size_t(std::ceil(fraction * double(v.size())));
  return v[std::min(v.size(), std::max<size_t>(rank, 1)) - 1];
}

// One line per 5 ms bin, from 0 to the bin of the largest value: "0-5 ms  123".
void printDistribution(const std::vector<double>& v) {
  if (v.empty()) return;
  const size_t bins = size_t(*std::max_element(v.begin(), v.end()) / kLatencyBinMs) + 1;
  std::vector<int> counts(bins, 0);
  for (double x : v) ++counts[size_t(x / kLatencyBinMs)];
  for (size_t i = 0; i < bins; ++i)
    std::printf("  %3.0f-%-3.0f ms %4d\n", double(i) * kLatencyBinMs, double(i + 1) * kLatencyBinMs,
                counts[i]);
}

// User plus system CPU time of a process, in seconds.
double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  // Fields after the command: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Peak resident set size in KiB.
long peakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// A board stand-in: the master side of a raw pseudo-terminal.
struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    int slave = -1;
    char name[256] = {0};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios t{};
    for (int fd : {master, slave}) {
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
  }
  // Reads everything pending; returns the count.
  int drain() {
    unsigned char buffer[256];
    int total = 0;
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) total += int(n);
    return total;
  }
  bool waitReadable(int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
  }
};

// Time from `start` until the program's window shows the picture, -1 if it never does.
// For the tool, *listingMs gets the time its device listing appeared on standard output:
// the listing is printed at the end of set-up, just before the loop starts.
double timeToFirstFrame(ToolProcess& process, Clock::time_point start, XClient& x,
                        double* listingMs = nullptr) {
  auto deadline = start + std::chrono::milliseconds(kStartTimeoutMs);
  bool windowFound = false;
  Rgb c;
  while (process.started() && Clock::now() < deadline) {
    if (listingMs && *listingMs < 0 &&
        process.output().find("ofSerial: listing devices") != std::string::npos) {
      *listingMs = millisBetween(start, Clock::now());
    }
    if (!windowFound) windowFound = x.waitForWindow(kWindowWidth, kWindowHeight, 0);
    if (windowFound && x.pixel(kProbeX, kProbeY, c) && c == kBoardColour) {
      return millisBetween(start, Clock::now());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

ToolProcess::Options toolOptions(const char* tool, const char* data, const Pty* board) {
  ToolProcess::Options o{tool, data, std::nullopt};
  if (board) o.com19 = board->path;
  return o;
}

ToolProcess::Options bareOptions(const char* bare, const char* data) {
  ToolProcess::Options o{bare, data, std::nullopt};
  o.arguments = {std::string(data) + "/arduino.png"};
  return o;
}

// Idle CPU per second and peak memory of a running program whose first frame is up.
void idleFigures(ToolProcess& p, double& cpuPerSecond, long& peakKiB) {
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSettleMs));
  double c0 = cpuSeconds(p.pid());
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWindowMs));
  double c1 = cpuSeconds(p.pid());
  cpuPerSecond = (c1 - c0) / (millisBetween(t0, Clock::now()) / 1000.0);
  peakKiB = peakResidentKiB(p.pid());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <pinpanel> <bare_picture_window> <data dir> [runs]\n", argv[0]);
    return 2;
  }
  const char* tool = argv[1];
  const char* bare = argv[2];
  const char* data = argv[3];
  const int runs = argc > 4 ? std::max(2, std::atoi(argv[4])) : 7;

  // 1. First frame, side by side: alternate the two programs so both see the same cache
  // and machine state. The first pair warms the shader cache and is reported apart.
  std::vector<double> toolFrames, bareFrames, toolPrepared;
  double toolCold = -1, bareCold = -1;
  for (int i = 0; i < runs; ++i) {
    for (int which = 0; which < 2; ++which) {
      Pty board;
      XClient x;
      auto start = Clock::now();
      ToolProcess p(which == 0 ? toolOptions(tool, data, &board) : bareOptions(bare, data));
      double listingMs = -1;
      double ms = timeToFirstFrame(p, start, x, &listingMs);
      if (which == 0 && i > 0 && listingMs >= 0) toolPrepared.push_back(listingMs);
      if (ms < 0) {
        std::fprintf(stderr, "%s: no first frame\n%s", which == 0 ? "tool" : "bare",
                     p.errorOutput().c_str());
        return 1;
      }
      if (i == 0) (which == 0 ? toolCold : bareCold) = ms;
      else (which == 0 ? toolFrames : bareFrames).push_back(ms);
    }
  }

  // 2. Idle CPU and peak memory of the bare program.
  double bareCpu = 0;
  long barePeak = 0;
  {
    XClient x;
    ToolProcess p(bareOptions(bare, data));
    if (timeToFirstFrame(p, Clock::now(), x) < 0) return 1;
    idleFigures(p, bareCpu, barePeak);
  }

  // 3. The tool with a board: idle once the board is ready, then 50 clicks on pin 2.
  double toolCpu = 0;
  long toolPeak = 0;
  std::vector<double> latencies;
  int lost = 0;
  {
    Pty board;
    XClient x;
    ToolProcess p(toolOptions(tool, data, &board));
    if (timeToFirstFrame(p, Clock::now(), x) < 0) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kReadyWaitMs));
    board.drain();  // the pin modes
    idleFigures(p, toolCpu, toolPeak);
    board.drain();

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gapMs(20, 120);  // spreads clicks over the frame
    for (int i = 0; i < kClicks; ++i) {
      auto sent = Clock::now();
      x.press(kClickX, kClickY);
      if (board.waitReadable(kByteTimeoutMs)) {
        latencies.push_back(millisBetween(sent, Clock::now()));
      } else {
        ++lost;
      }
      x.release();
      std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
      board.drain();
    }
    x.typeKey(XK_Escape);
    int status = 0;
    p.waitForExit(5000, &status);
  }

  double toolWarm = median(toolFrames), bareWarm = median(bareFrames);
  std::printf("first frame (ms)       tool  %7.1f  bare %7.1f  ratio %.2f  (median of %d runs)\n",
              toolWarm, bareWarm, toolWarm / bareWarm, runs - 1);
  // Each tool run against the bare run right after it: on a machine whose speed drifts
  // this says more than the ratio of the two medians above.
  std::vector<double> pairRatios;
  for (size_t i = 0; i < toolFrames.size() && i < bareFrames.size(); ++i)
    pairRatios.push_back(toolFrames[i] / bareFrames[i]);
  std::printf("first frame, paired    ratio median %.2f  quartiles %.2f-%.2f\n", median(pairRatios),
              percentile(pairRatios, 0.25), percentile(pairRatios, 0.75));
  std::printf("tool set-up done (ms)   %7.1f  (device listing printed, median)\n",
              median(toolPrepared));
  std::printf("first frame, 1st run   tool  %7.1f  bare %7.1f\n", toolCold, bareCold);
  std::printf("idle CPU (s per s)     tool  %7.4f  bare %7.4f  ratio %.2f\n", toolCpu, bareCpu,
              bareCpu > 0 ? toolCpu / bareCpu : 0.0);
  std::printf("peak resident (KiB)    tool  %7ld  bare %7ld\n", toolPeak, barePeak);
  if (!latencies.empty()) {
    std::printf("click to wire (ms)     median %.1f  p99 %.1f  max %.1f  over %zu clicks, %d lost\n",
                median(latencies), percentile(latencies, 0.99),
                *std::max_element(latencies.begin(), latencies.end()), latencies.size(), lost);
    printDistribution(latencies);
  } else {
    std::printf("click to wire: no byte arrived in %d clicks\n", kClicks);
  }
  return 0;
}
