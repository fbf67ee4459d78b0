// Test helper: a child process with piped standard input and output.
#include "tests/runtime/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace testsupport {

namespace {
using Clock = std::chrono::steady_clock;

// Clamped at zero because poll() takes a negative timeout as "wait without limit"; a deadline that
// has passed must give an immediate check instead.
int millisLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<int>& ignoredSignals) {
  int in[2], out[2];
  // Close-on-exec keeps the parent's pipe ends out of the new program. If it inherited the write
  // end of its own input, it would never see end of file there. The dup2 copies below don't carry
  // the flag, so they survive execv.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    // An ignored signal stays ignored across execv, whereas a handler would be reset.
    for (int number : ignoredSignals) ::signal(number, SIG_IGN);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, reading the child's output could never reach end of
  // file.
  close(out[1]);
  toChild_ = in[1];
  fromChild_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (toChild_ >= 0) close(toChild_);
  if (fromChild_ >= 0) close(fromChild_);
}

// Buffered lines come first, even with a zero timeout. A chunk "a\nb" yields "a" and leaves "b"
// pending until its line break or end of file arrives.
bool ChildProcess::readLine(std::string& line, int timeoutMillis) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  for (;;) {
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      lines_.push_back(line);
      return true;
    }
    if (fromChild_ < 0) return false;
    pollfd p{fromChild_, POLLIN, 0};
    if (poll(&p, 1, millisLeft(deadline)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(fromChild_, buffer, sizeof buffer);
    if (n <= 0) {
      close(fromChild_);
      fromChild_ = -1;
      if (!pending_.empty()) pending_ += '\n';  // last line without a line break
      continue;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

// Lines that don't match are consumed too, but stay in lines_ for count and indexOf. One deadline
// covers them all.
bool ChildProcess::waitForLine(const std::string& wanted, int timeoutMillis, bool prefix) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  std::string line;
  while (readLine(line, millisLeft(deadline))) {
    if (line == wanted || (prefix && line.rfind(wanted, 0) == 0)) return true;
  }
  return false;
}

void ChildProcess::readToEnd(int timeoutMillis) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
  std::string line;
  while (readLine(line, millisLeft(deadline))) {
  }
}

void ChildProcess::writeLine(const std::string& text) {
  const std::string data = text + "\n";
  if (write(toChild_, data.data(), data.size()) < 0) {
  }
}

void ChildProcess::signal(int number) {
  if (!exited_ && pid_ > 0) kill(pid_, number);
}

// The child is reaped once and its status cached, so later calls return at once and no signal goes
// to a reused pid. Death by a signal gives -1.
int ChildProcess::waitForExit(int timeoutMillis) {
  if (!exited_) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) break;
      if (millisLeft(deadline) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return status_;
}

int ChildProcess::count(const std::string& text) const {
  return static_cast<int>(std::count(lines_.begin(), lines_.end(), text));
}

// Searches only lines already read; a negative start counts as 0.
int ChildProcess::indexOf(const std::string& text, int from) const {
  for (size_t i = static_cast<size_t>(std::max(from, 0)); i < lines_.size(); ++i)
    if (lines_[i] == text) return static_cast<int>(i);
  return -1;
}

}  // namespace testsupport
