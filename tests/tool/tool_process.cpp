// The pin panel tool as a child process with a private working directory.
#include "tests/tool/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// Runs a program as a child process in a fresh temporary directory and lets a test follow its
// output and its end. The constructor prepares directory, environment and pipe before it forks; if
// a step fails and it returns early, pid_ stays -1. No thread reads the pipe: text reaches output_
// only while a method calls readPending. running() reaps the child and records its status, on
// which waitForExit and the destructor depend.
extern char** environ;

namespace tooltest {

namespace {

using Clock = std::chrono::steady_clock;

int millisSince(Clock::time_point start) {
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

std::string tempRoot() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

}  // namespace

ToolProcess::ToolProcess(const Options& options) {
  std::string pattern = tempRoot() + "/pinpanel-e2e-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return;
  workDir_ = buffer.data();
  if (symlink(options.dataDir.c_str(), (workDir_ + "/data").c_str()) != 0) return;
  stderrPath_ = workDir_ + "/stderr.txt";

  // The environment of the test, with COM19 set or removed.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The compared six characters include the "=", so a variable such as COM190 is kept.
    if (std::strncmp(*e, "COM19=", 6) != 0) env.emplace_back(*e);
  }
  if (options.com19) env.push_back("COM19=" + *options.com19);
  for (const std::string& e : options.environment) env.push_back(e);
  std::vector<char*> envp;
  // These pointers reach into the strings of env, which must not change from here until execve.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  // O_CLOEXEC closes both pipe ends at execve; the copy dup2 puts on standard output lacks the
  // flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return;
  int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  std::vector<char*> argv = {const_cast<char*>(options.executable.c_str())};
  for (const std::string& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The test may run threads (the simulated board): between fork and exec the child only
  // makes system calls.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    if (chdir(workDir_.c_str()) != 0) _exit(126);
    // A relative executable path is resolved from workDir_, because chdir came first. If execve
    // fails, started() is still true and the failure shows as exit status 127.
    execve(options.executable.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held this write end, read could never report end of file.
  close(out[1]);
  if (err >= 0) close(err);
  if (pid < 0) {
    close(out[0]);
    return;
  }
  pid_ = pid;
  stdoutFd_ = out[0];
  // Non-blocking, so the read loop in readPending stops once the pipe is empty instead of hanging.
  fcntl(stdoutFd_, F_SETFL, fcntl(stdoutFd_, F_GETFL) | O_NONBLOCK);
}

ToolProcess::~ToolProcess() {
  // A reaped pid may already belong to another process, so it is not signalled.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (stdoutFd_ >= 0) close(stdoutFd_);
  if (!workDir_.empty()) {
    unlink((workDir_ + "/data").c_str());
    unlink(stderrPath_.c_str());
    rmdir(workDir_.c_str());
  }
}

void ToolProcess::readPending(int timeoutMs) {
  if (stdoutFd_ < 0) return;
  pollfd p{stdoutFd_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(stdoutFd_, chunk, sizeof chunk);
    if (n > 0) {
      output_.append(chunk, size_t(n));
      continue;
    }
    if (n == 0) {  // the tool closed its end
      close(stdoutFd_);
      stdoutFd_ = -1;
    }
    return;
  }
}

const std::string& ToolProcess::output() {
  readPending(0);
  return output_;
}

size_t ToolProcess::waitForOutput(const std::string& text, int timeoutMs, size_t from) {
  auto start = Clock::now();
  for (;;) {
    size_t at = output_.find(text, from);
    if (at != std::string::npos) return at;
    int left = timeoutMs - millisSince(start);
    if (left <= 0 || stdoutFd_ < 0) return std::string::npos;
    // Waits in slices of at most 20 ms: with 15 ms left it polls for 15.
    readPending(left < 20 ? left : 20);
  }
}

void ToolProcess::drain(int ms) {
  auto start = Clock::now();
  for (int left = ms; left > 0; left = ms - millisSince(start)) readPending(left);
}

bool ToolProcess::running() {
  if (pid_ <= 0 || exited_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // waitpid hands out the status once, so it is kept for later calls.
    exited_ = true;
    exitStatus_ = status;
    return false;
  }
  return true;
}

bool ToolProcess::waitForExit(int timeoutMs, int* status) {
  auto start = Clock::now();
  while (running()) {
    if (millisSince(start) > timeoutMs) return false;
    // Keeps emptying the pipe, since a tool blocked on a full one could not end.
    readPending(10);
  }
  if (pid_ <= 0) return false;
  readPending(0);
  *status = exitStatus_;
  return true;
}

std::string ToolProcess::errorOutput() const {
  std::ifstream in(stderrPath_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TempDir::TempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data())) path = pattern;
}

TempDir::~TempDir() {
  if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
}

bool bindTo(const std::string& link, const std::string& device) {
  const std::string fresh = link + ".new";
  // symlink fails on an existing name, so a leftover is cleared first; rename then replaces the
  // link without a moment in which it is missing.
  unlink(fresh.c_str());
  return symlink(device.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), link.c_str()) == 0;
}

}  // namespace tooltest
