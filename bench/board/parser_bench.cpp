// Board link benchmarks: parser throughput on in-memory streams of Firmata messages (with
// histories and events in place), each beside a minimal state machine over the same bytes;
// a stream through update() over an in-memory port; and update() with 512 bytes queued on
// a pseudo-terminal, alone and beside a bare read(1) loop.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "board/arduino.h"
#include "board/platform/serial_platform.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Exposes the parser of the client.
class ParserHarness : public ofArduino {
 public:
  using ofArduino::parseByte;
  using ofArduino::parseBytes;
};

// A port whose received bytes come from a buffer in memory; writes are dropped.
class MemoryPort : public serial_platform::Backend {
 public:
  const Bytes* data = nullptr;
  size_t position = 0;

  bool listDevices(std::vector<std::string>& names) override {
    names.clear();
    return true;
  }
  serial_platform::OpenResult open(const std::string&) override {
    serial_platform::OpenResult r;
    r.handle = 3;
    return r;
  }
  serial_platform::ConfigureResult configure(serial_platform::Handle, int) override { return {true, true}; }
  long read(serial_platform::Handle, unsigned char* buffer, size_t length) override {
    size_t n = 0;
    while (n < length && position < data->size()) buffer[n++] = (*data)[position++];
    return static_cast<long>(n);
  }
  long write(serial_platform::Handle, const unsigned char*, size_t length) override {
    return static_cast<long>(length);
  }
  bool waitWritable(serial_platform::Handle, int) override { return true; }
  int outputPending(serial_platform::Handle) override { return 0; }
  bool deviceGone(serial_platform::Handle) override { return false; }
  std::string devicePath(serial_platform::Handle) override { return "memory"; }
  int queued(serial_platform::Handle) override { return static_cast<int>(data->size() - position); }
  bool purge(serial_platform::Handle, bool, bool) override { return true; }
  void close(serial_platform::Handle) override {}
};

void sevenBitPair(Bytes& out, int v) {
  out.push_back(static_cast<unsigned char>(v & 0x7F));
  out.push_back(static_cast<unsigned char>((v >> 7) & 0x7F));
}

// A board's traffic: mostly analog and digital reports, with version reports, strings,
// firmware reports and other sysex messages mixed in. With churn every report carries a
// new value (an event per analog message, several per digital one); without, values
// move the way a board's inputs do: an analog pin's reading changes one time in four and
// a digital port flips one pin one time in eight.
Bytes mixedStream(size_t approxBytes, bool churn) {
  Bytes s;
  int i = 0;
  int analog[6] = {512, 300, 100, 700, 1000, 5};
  int ports[3] = {0x15, 0x2A, 0x0F};
  while (s.size() < approxBytes) {
    const int kind = i % 10;
    if (kind < 5) {
      const int pin = i % 6;
      if (churn || i % 4 == 0) analog[pin] = (analog[pin] + (churn ? 37 : 1)) & 0x3FF;
      s.push_back(static_cast<unsigned char>(0xE0 | pin));
      sevenBitPair(s, analog[pin]);
    } else if (kind < 8) {
      const int port = i % 3;
      if (churn) ports[port] = (ports[port] * 13 + 7) & 0xFF;
      else if (i % 8 == 5) ports[port] ^= 1 << (i % 6 + (port == 0 ? 2 : 0));
      s.push_back(static_cast<unsigned char>(0x90 | port));
      sevenBitPair(s, ports[port]);
    } else if (i % 40 == 8) {
      s.insert(s.end(), {0xF9, 0x02, 0x05});
    } else if (i % 40 == 18) {
      s.insert(s.end(), {0xF0, 0x71});
      for (char c : std::string("value ok")) sevenBitPair(s, c);
      s.push_back(0xF7);
    } else if (i % 40 == 28) {
      s.insert(s.end(), {0xF0, 0x79, 0x02, 0x05});
      for (char c : std::string("Firmata")) sevenBitPair(s, c);
      s.push_back(0xF7);
    } else {
      s.insert(s.end(), {0xF0, 0x6E, 0x01, 0x02, 0x03, 0x04, 0xF7});
    }
    ++i;
  }
  return s;
}

// Traffic as a board running the usual firmware sends it: six analog pins reported every
// sampling period (readings that move now and then), a digital port message only when a
// port changes, and a string or sysex reply once in a while.
Bytes boardStream(size_t approxBytes) {
  Bytes s;
  int analog[6] = {512, 300, 100, 700, 1000, 5};
  int port0 = 0x24;
  for (int period = 0; s.size() < approxBytes; ++period) {
    for (int pin = 0; pin < 6; ++pin) {
      if ((period + pin) % 4 == 0) analog[pin] = (analog[pin] + 1) & 0x3FF;
      s.push_back(static_cast<unsigned char>(0xE0 | pin));
      sevenBitPair(s, analog[pin]);
    }
    if (period % 5 == 0) {
      port0 ^= 1 << (2 + period % 6);
      s.push_back(0x90);
      sevenBitPair(s, port0);
    }
    if (period % 50 == 0) {
      s.insert(s.end(), {0xF0, 0x71});
      for (char c : std::string("value ok")) sevenBitPair(s, c);
      s.push_back(0xF7);
    }
    if (period % 50 == 25) s.insert(s.end(), {0xF0, 0x6E, 0x01, 0x02, 0x03, 0x04, 0xF7});
  }
  return s;
}

// Digital port messages on ports 0-2 only, each carrying a new pattern in which about
// half the port's pins flip (an event for most pins of each message).
Bytes digitalChurnStream(size_t approxBytes) {
  Bytes s;
  int ports[3] = {0x15, 0x2A, 0x0F};
  for (int i = 0; s.size() < approxBytes; ++i) {
    const int port = i % 3;
    ports[port] = (ports[port] * 13 + 7) & 0xFF;
    s.push_back(static_cast<unsigned char>(0x90 | port));
    sevenBitPair(s, ports[port]);
  }
  return s;
}

// Analog messages on six channels in turn, every reading a new value (an event each).
Bytes analogStream(size_t approxBytes) {
  Bytes s;
  int analog[6] = {512, 300, 100, 700, 1000, 5};
  for (int i = 0; s.size() < approxBytes; ++i) {
    const int pin = i % 6;
    analog[pin] = (analog[pin] + 37) & 0x3FF;
    s.push_back(static_cast<unsigned char>(0xE0 | pin));
    sevenBitPair(s, analog[pin]);
  }
  return s;
}

// Sysex messages only: firmware reports, strings and other sysex commands in turn.
Bytes sysExStream(size_t approxBytes) {
  Bytes s;
  for (int i = 0; s.size() < approxBytes; ++i) {
    if (i % 3 == 0) {
      s.insert(s.end(), {0xF0, 0x79, 0x02, 0x05});
      for (char c : std::string("Firmata")) sevenBitPair(s, c);
    } else if (i % 3 == 1) {
      s.insert(s.end(), {0xF0, 0x71});
      for (char c : std::string("value ok")) sevenBitPair(s, c);
    } else {
      s.insert(s.end(), {0xF0, 0x6E, 0x01, 0x02, 0x03, 0x04});
    }
    s.push_back(0xF7);
  }
  return s;
}

// The streams the parser benchmark and its anchor run on.
enum StreamKind {
  kBoardTraffic = 0,
  kMixedSteady = 1,
  kMixedChurn = 2,
  kDigitalChurn = 3,
  kAnalog = 4,
  kSysEx = 5,
};
constexpr int kStreamKinds = 6;

Bytes benchStream(int kind) {
  constexpr size_t kStreamBytes = 1 << 16;
  switch (kind) {
    case kBoardTraffic:
      return boardStream(kStreamBytes);
    case kDigitalChurn:
      return digitalChurnStream(kStreamBytes);
    case kAnalog:
      return analogStream(kStreamBytes);
    case kSysEx:
      return sysExStream(kStreamBytes);
    default:
      return mixedStream(kStreamBytes, kind == kMixedChurn);
  }
}

// Every stream kind, as benchmark arguments.
std::vector<int64_t> allStreams() {
  std::vector<int64_t> kinds;
  for (int k = 0; k < kStreamKinds; ++k) kinds.push_back(k);
  return kinds;
}

struct Listener {
  long count = 0;
  void onInt(const void*, const int&) { ++count; }
  void onText(const void*, const std::string&) { ++count; }
  void onSysEx(const void*, const std::vector<unsigned char>&) { ++count; }
};

// Connects through the memory port, puts port 0-2 pins into INPUT mode and optionally
// adds one listener to every event.
void prepare(ofArduino& board, MemoryPort& port, Listener* listener) {
  serial_platform::setSerialBackend(&port);
  board.setDeviceListing(false);
  board.connect("COM1", 57600);
  for (int p = 2; p <= 21; ++p)
    if (p != 14 && p != 15) board.sendPinMode(p, ARD_INPUT);
  if (listener == nullptr) return;
  board.digitalInputChanged += ofListener(listener, &Listener::onInt);
  board.analogInputChanged += ofListener(listener, &Listener::onInt);
  board.protocolVersionArrived += ofListener(listener, &Listener::onInt);
  board.firmwareVersionArrived += ofListener(listener, &Listener::onInt);
  board.boardIdentified += ofListener(listener, &Listener::onInt);
  board.textArrived += ofListener(listener, &Listener::onText);
  board.sysExArrived += ofListener(listener, &Listener::onSysEx);
}

// Reference: the bare byte-at-a-time state machine with no board state, histories or
// events, over the same stream (what the parser's bookkeeping is measured against).
struct MinimalParser {
  int expected = 0, command = 0, channel = 0;
  unsigned char data[2] = {0, 0};
  long sum = 0;
  size_t sysexLength = 0;
  void parse(unsigned char b) {
    if (expected > 0 && b < 0x80) {
      data[--expected] = b;
      if (expected == 0) sum += channel + ((data[0] << 7) | data[1]);
    } else if (expected < 0) {
      if (b == 0xF7) {
        expected = 0;
        sum += static_cast<long>(sysexLength);
      } else {
        ++sysexLength;
      }
    } else {
      command = b < 0xF0 ? (b & 0xF0) : b;
      if (b < 0xF0) channel = b & 0x0F;
      if (command == 0x90 || command == 0xE0 || command == 0xF9) expected = 2;
      if (command == 0xF0) {
        expected = -1;
        sysexLength = 0;
      }
    }
  }
};

void BM_Parse(benchmark::State& state) {
  const Bytes stream = benchStream(static_cast<int>(state.range(0)));
  MemoryPort port;
  port.data = &stream;
  Listener listener;
  ParserHarness board;
  prepare(board, port, state.range(1) != 0 ? &listener : nullptr);
  const bool byteCalls = state.range(2) != 0;
  // The anchor runs over the same stream right after each pass, so that both figures
  // come from the same moments of the machine: anchor_Bps is its speed, vs_anchor the
  // client's time over the anchor's.
  MinimalParser anchor;
  double parseSeconds = 0, anchorSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (byteCalls) {
      for (unsigned char b : stream) board.parseByte(b);
    } else {
      board.parseBytes(stream.data(), stream.size());
    }
    benchmark::ClobberMemory();
    const Clock::time_point parsed = Clock::now();
    for (unsigned char b : stream) anchor.parse(b);
    benchmark::DoNotOptimize(anchor.sum);
    const Clock::time_point anchored = Clock::now();
    state.SetIterationTime(seconds(parsed - start));
    parseSeconds += seconds(parsed - start);
    anchorSeconds += seconds(anchored - parsed);
  }
  const double bytes = static_cast<double>(state.iterations() * stream.size());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["events"] = benchmark::Counter(static_cast<double>(listener.count), benchmark::Counter::kIsRate);
  state.counters["anchor_Bps"] = benchmark::Counter(bytes / anchorSeconds, benchmark::Counter::kDefaults,
                                                    benchmark::Counter::kIs1024);
  state.counters["vs_anchor"] = parseSeconds / anchorSeconds;
  serial_platform::setSerialBackend(nullptr);
}
// stream: 0 board traffic, 1 steady mix, 2 mix where every report changes a value,
// 3 digital churn, 4 analog, 5 sysex.
// byte_calls: one call into the client per byte (as update() makes) rather than a block.
BENCHMARK(BM_Parse)
    ->ArgNames({"stream", "listeners", "byte_calls"})
    ->ArgsProduct({allStreams(), {0, 1}, {0, 1}})
    ->UseManualTime();

void BM_MinimalStateMachine(benchmark::State& state) {
  const Bytes stream = benchStream(static_cast<int>(state.range(0)));
  MinimalParser parser;
  for (auto _ : state) {
    for (unsigned char b : stream) parser.parse(b);
    benchmark::DoNotOptimize(parser.sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_MinimalStateMachine)->ArgName("stream")->ArgsProduct({allStreams()});

void BM_UpdateFromMemoryPort(benchmark::State& state) {
  const Bytes stream = mixedStream(1 << 16, false);
  MemoryPort port;
  port.data = &stream;
  Listener listener;
  ofArduino board;
  prepare(board, port, &listener);
  for (auto _ : state) {
    port.position = 0;
    while (port.position < stream.size()) board.update();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  serial_platform::setSerialBackend(nullptr);
}
BENCHMARK(BM_UpdateFromMemoryPort);

// A pseudo-terminal with a client connected to its device side, and a chunk of traffic
// (the most one update() parses) the master side queues for the next read.
struct PtyLink {
  int master = -1, slave = -1;
  ofArduino board;
  Bytes chunk;

  bool open() {
    char name[PATH_MAX] = {0};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
    board.setDeviceListing(false);
    if (!board.connect(name, 57600)) return false;
    const Bytes all = mixedStream(4096, false);
    chunk.assign(all.begin(), all.begin() + ofArduino::kMaxBytesPerUpdate);
    return true;
  }
  // Queues the chunk and waits until the device side holds all of it.
  bool queueChunk() {
    if (write(master, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) return false;
    while (board.port().bytesWaiting() < static_cast<int>(chunk.size())) usleep(50);
    return true;
  }
  ~PtyLink() {
    board.closeConnection();
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

// One update() with 512 bytes waiting on a pseudo-terminal (the most one call parses).
void BM_UpdatePty512(benchmark::State& state) {
  PtyLink link;
  if (!link.open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!link.queueChunk()) {
      state.SkipWithError("write failed");
      break;
    }
    state.ResumeTiming();
    link.board.update();
  }
  state.counters["us_per_byte"] = benchmark::Counter(
      static_cast<double>(state.iterations() * link.chunk.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_UpdatePty512)->Unit(benchmark::kMicrosecond);

// The same 512 bytes, alternately through update() and through its anchor: one count of
// the queue (FIONREAD), then read(1) per byte into the minimal state machine. The time is
// update()'s; vs_bare_read is update()'s total time over the anchor's, from the same run.
void BM_UpdatePtyVsBareRead(benchmark::State& state) {
  PtyLink link;
  if (!link.open()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  MinimalParser anchor;
  double updateSeconds = 0, bareSeconds = 0;
  bool updateFirst = true;
  for (auto _ : state) {
    double updateTime = 0, bareTime = 0;
    for (int round = 0; round < 2; ++round) {
      if (!link.queueChunk()) {
        state.SkipWithError("write failed");
        return;
      }
      const bool viaUpdate = (round == 0) == updateFirst;
      const Clock::time_point start = Clock::now();
      if (viaUpdate) {
        link.board.update();
      } else {
        int queued = 0;
        ioctl(link.slave, FIONREAD, &queued);
        for (int n = 0; n < queued; ++n) {
          unsigned char b = 0;
          if (read(link.slave, &b, 1) != 1) break;
          anchor.parse(b);
        }
        benchmark::DoNotOptimize(anchor.sum);
      }
      (viaUpdate ? updateTime : bareTime) = seconds(Clock::now() - start);
    }
    updateFirst = !updateFirst;
    state.SetIterationTime(updateTime);
    updateSeconds += updateTime;
    bareSeconds += bareTime;
  }
  const double bytes = static_cast<double>(state.iterations() * link.chunk.size());
  state.counters["update_ns_per_byte"] = updateSeconds * 1e9 / bytes;
  state.counters["bare_ns_per_byte"] = bareSeconds * 1e9 / bytes;
  state.counters["vs_bare_read"] = updateSeconds / bareSeconds;
  if (link.board.port().bytesWaiting() != 0) state.SkipWithError("bytes left unread");
}
BENCHMARK(BM_UpdatePtyVsBareRead)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
