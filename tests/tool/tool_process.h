// Test fixture: the built pin panel tool as a separate process, started in a working
// directory of its own that holds the data folder, with its standard output read through a
// pipe and its standard error kept in a file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tooltest {

class ToolProcess {
 public:
  struct Options {
    std::string executable;           // path of the built tool
    std::string dataDir;              // linked into the working directory as "data"
    std::optional<std::string> com19; // value of COM19 in the tool's environment, or unset
    std::vector<std::string> arguments = {};  // after the program name
    std::vector<std::string> environment = {};  // NAME=value entries added to the test's own
  };

  explicit ToolProcess(const Options& options);
  ~ToolProcess();  // kills the tool if it still runs and removes the working directory
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& workDir() const { return workDir_; }

  // Everything the tool has written to standard output so far (reads what is pending).
  const std::string& output();
  // Waits until `text` appears in the output at or after `from`; returns its position or
  // std::string::npos on timeout.
  size_t waitForOutput(const std::string& text, int timeoutMs, size_t from = 0);
  // Reads standard output for the given time.
  void drain(int ms);

  // Waits for the tool to end. On success the wait status is in *status.
  bool waitForExit(int timeoutMs, int* status);
  bool running();

  // Standard error so far (sanitizer reports, crashes).
  std::string errorOutput() const;

 private:
  void readPending(int timeoutMs);

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  bool exited_ = false;
  int exitStatus_ = 0;
  std::string workDir_;
  std::string stderrPath_;
  std::string output_;
};

// A folder of the test's own under /tmp, removed with what it holds.
struct TempDir {
  explicit TempDir(const std::string& prefix = "pinpanel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;  // empty when the folder could not be made
};

// Points the link at a device in one step, as a udev rule moving its link would.
bool bindTo(const std::string& link, const std::string& device);

}  // namespace tooltest
