// The tool's command line: pinpanel [--port DEVICE] [--list] [-h|--help] [-V|--version].
// Without options the tool runs as it always has: COM19 from the environment, the data
// folder from the working directory. pinpanel --tester [--port DEVICE] [--baud N] runs the
// board tester instead.
#pragma once

#include <string>

namespace panel {

enum class Action {
  run,         // open the window and drive the board
  list,        // print the serial devices found and exit
  help,        // print usage and exit
  version,     // print the version and exit
  usageError,  // print usage to standard error and exit with kUsageStatus
};

constexpr int kUsageStatus = 2;  // exit status for a command line that is not understood
constexpr int kDefaultTesterBaud = 57600;
// The speeds --baud accepts (bits per second).
constexpr int kMinBaud = 50;
constexpr int kMaxBaud = 4000000;

struct CommandLine {
  Action action = Action::run;
  std::string port;  // --port DEVICE: the device COM19 is bound to for this run; empty if none
  bool tester = false;            // --tester: the board tester instead of the pin panel
  int baud = kDefaultTesterBaud;  // --baud N: the tester's line speed
};

// Reads the options with getopt_long; what it does not accept is reported on standard
// error with the program's prefix. --help wins over --version, which wins over --list.
CommandLine parseCommandLine(int argc, char** argv);

// The environment variable that binds the panel's serial device: COM19.
std::string boardBindingName();

// Carries out --list, --help, --version or a usage error; returns the exit status, 1 when
// standard output could not take what was written.
int runCommand(const CommandLine& commandLine);

}  // namespace panel
