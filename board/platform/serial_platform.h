// The operating system's side of the serial port: the few operations ofSerial needs
// (list, open, configure, read, write, count, purge, close). One implementation per OS
// provides systemSerialBackend(); a test can install its own with setSerialBackend().
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace serial_platform {

using Handle = int;
constexpr Handle kInvalidHandle = -1;

// Why a device did not open.
enum class OpenFailure {
  none,
  unbound,           // a COM name with no device behind it
  notFound,          // no such device
  permissionDenied,  // the user may not open the device
  busy,              // another program holds it (our lock or its exclusive mode)
  notATerminal,      // a file or device that is no terminal
  notASerialLine,    // a terminal that cannot be a serial line (console, own terminal...)
  kernelConsole,     // a serial line the kernel console writes to
  otherError,
};

// Results of read() and write() that are not byte counts.
constexpr long kIoFailed = -1;    // the call failed; the device may still be there
constexpr long kDeviceGone = -2;  // the device went away (unplugged, hung up)

struct OpenResult {
  Handle handle = kInvalidHandle;
  OpenFailure failure = OpenFailure::none;
  std::string path;  // the device path tried; empty when the name led to none
  // When the open failed: one line of advice for the user (the reason and the mend), or empty.
  std::string hint;
};

struct ConfigureResult {
  bool speedAccepted = false;  // the driver takes the requested speed
  bool stateApplied = false;   // the new line settings are in force
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Friendly names of the serial devices present, in a stable order. False when the
  // device listing itself cannot be read.
  virtual bool listDevices(std::vector<std::string>& friendlyNames) = 0;

  // Opens a device by name for reading and writing, exclusively. Remembers the line
  // settings found so that close() can put them back.
  virtual OpenResult open(const std::string& name) = 0;

  // Raw 8N1 at the given speed, no flow control, reads that never wait.
  virtual ConfigureResult configure(Handle handle, int baud) = 0;

  // Bytes read (0 when nothing is queued), kIoFailed or kDeviceGone; never waits for data.
  virtual long read(Handle handle, unsigned char* buffer, size_t length) = 0;

  // Bytes the device took at once (0 when it takes none now), kIoFailed or kDeviceGone.
  // Never waits.
  virtual long write(Handle handle, const unsigned char* buffer, size_t length) = 0;

  // Waits at most timeoutMs for the device to take more bytes; true when it would.
  virtual bool waitWritable(Handle handle, int timeoutMs) = 0;

  // Bytes written that the driver has not sent yet, or -1 when the query fails.
  virtual int outputPending(Handle handle) = 0;

  // Whether the device has gone away (unplugged, hung up). Never waits.
  virtual bool deviceGone(Handle handle) = 0;

  // The device behind an open handle, as the system names it (for messages).
  virtual std::string devicePath(Handle handle) = 0;

  // Received bytes queued in the driver, or -1 when the query fails.
  virtual int queued(Handle handle) = 0;

  virtual bool purge(Handle handle, bool input, bool output) = 0;

  // Restores the line settings found at open and closes the device.
  virtual void close(Handle handle) = 0;
};

// The backend ofSerial uses: the system's unless a test installed another.
Backend& serialBackend();

// Installs a backend (not owned); nullptr goes back to the system's.
void setSerialBackend(Backend* backend);

// The operating system's implementation.
Backend& systemSerialBackend();

}  // namespace serial_platform
