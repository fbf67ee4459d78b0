// Test double for the serial platform layer: records every write as its own chunk, serves
// reads from a byte queue, and can be told to fail each kind of operation. Installed for
// the lifetime of the object.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "board/platform/serial_platform.h"

namespace testsupport {

class FakeSerial : public serial_platform::Backend {
 public:
  FakeSerial() : previous_(&serial_platform::serialBackend()) { serial_platform::setSerialBackend(this); }
  ~FakeSerial() override { serial_platform::setSerialBackend(previous_); }

  // Behaviour switches.
  std::vector<std::string> devices;
  bool listFails = false;
  bool openFails = false;
  std::string openHint;
  serial_platform::ConfigureResult configureResult{true, true};
  bool readFails = false;
  bool writeFails = false;
  bool queuedFails = false;
  bool gone = false;     // the device went away: reads and writes say so, and so does polling
  long writeRoom = -1;   // bytes the device still takes before it is full; -1: no limit
  std::string path = "/dev/fake0";  // the device behind the handle, as the system names it

  // What happened.
  std::vector<std::string> opened;              // names passed to open
  std::vector<int> configuredBauds;
  std::vector<std::vector<unsigned char>> writes;  // one entry per platform write
  std::vector<std::pair<bool, bool>> purges;
  int closes = 0;
  int reads = 0;
  std::deque<unsigned char> input;  // bytes the "board" has sent

  void queue(const std::vector<unsigned char>& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

  // All bytes written, in order.
  std::vector<unsigned char> written() const {
    std::vector<unsigned char> all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }

  bool listDevices(std::vector<std::string>& names) override {
    names = devices;
    return !listFails;
  }
  serial_platform::OpenResult open(const std::string& name) override {
    opened.push_back(name);
    serial_platform::OpenResult r;
    if (openFails || gone) {
      r.hint = openHint;
      return r;
    }
    r.handle = kHandle;
    return r;
  }
  serial_platform::ConfigureResult configure(serial_platform::Handle, int baud) override {
    configuredBauds.push_back(baud);
    return configureResult;
  }
  long read(serial_platform::Handle, unsigned char* buffer, size_t length) override {
    ++reads;
    if (gone) return serial_platform::kDeviceGone;
    if (readFails) return serial_platform::kIoFailed;
    size_t n = 0;
    while (n < length && !input.empty()) {
      buffer[n++] = input.front();
      input.pop_front();
    }
    return static_cast<long>(n);
  }
  long write(serial_platform::Handle, const unsigned char* buffer, size_t length) override {
    if (gone) return serial_platform::kDeviceGone;
    if (writeFails) return serial_platform::kIoFailed;
    if (writeRoom >= 0 && static_cast<long>(length) > writeRoom)
      length = static_cast<size_t>(writeRoom);
    if (writeRoom >= 0) writeRoom -= static_cast<long>(length);
    if (length == 0) return 0;
    writes.emplace_back(buffer, buffer + length);
    return static_cast<long>(length);
  }
  bool waitWritable(serial_platform::Handle, int) override { return writeRoom != 0; }
  int outputPending(serial_platform::Handle) override { return 0; }
  bool deviceGone(serial_platform::Handle) override { return gone; }
  std::string devicePath(serial_platform::Handle) override { return path; }
  int queued(serial_platform::Handle) override { return queuedFails ? -1 : static_cast<int>(input.size()); }
  bool purge(serial_platform::Handle, bool in, bool out) override {
    purges.emplace_back(in, out);
    if (in) input.clear();
    return true;
  }
  void close(serial_platform::Handle) override { ++closes; }

  static constexpr serial_platform::Handle kHandle = 7;

 private:
  serial_platform::Backend* previous_;
};

}  // namespace testsupport
