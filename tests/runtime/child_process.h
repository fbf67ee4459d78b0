// Test helper: runs a program as a child process with pipes on its standard input and
// output, reads its output line by line with time-outs, and collects its exit status.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  // `ignoredSignals` start ignored in the child, as a shell's nohup leaves SIGHUP.
  explicit ChildProcess(const std::vector<std::string>& argv,
                        const std::vector<int>& ignoredSignals = {});
  ~ChildProcess();  // kills the child if it is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Next line of output (without the line break); false on end of output or time-out.
  bool readLine(std::string& line, int timeoutMillis);

  // Reads until a line equal to `wanted` (or starting with it, when `prefix`) arrives.
  bool waitForLine(const std::string& wanted, int timeoutMillis, bool prefix = false);

  // Reads the rest of the output until the child closes it.
  void readToEnd(int timeoutMillis);

  void writeLine(const std::string& text);

  // Sends the signal to the child.
  void signal(int number);

  // Waits for the child to end; returns its exit status, or -1 when it did not exit
  // normally (killed by a signal, or still running after the time-out and then killed).
  int waitForExit(int timeoutMillis);

  // Every line read so far, in order.
  const std::vector<std::string>& lines() const { return lines_; }

  // How many lines read so far are equal to `text`.
  int count(const std::string& text) const;

  // Index of the first line equal to `text` at or after `from`, or -1.
  int indexOf(const std::string& text, int from = 0) const;

 private:
  int pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  std::string pending_;
  std::vector<std::string> lines_;
  bool exited_ = false;
  int status_ = -1;
};

}  // namespace testsupport
