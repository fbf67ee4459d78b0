// Command-line options of the pin panel tool, and the actions that end without a window.
#include "tool/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/platform/serial_devices.h"
#include "tool/pin_panel.h"

#ifndef PINPANEL_VERSION
#error "PINPANEL_VERSION is set by the build (the project's version)"
#endif

namespace panel {

namespace {

constexpr const char* kProgram = "pinpanel";
constexpr const char* kVersion = PINPANEL_VERSION;

// Option ids of getopt_long: -h and -V are their own short options. The leading ':' makes
// getopt report a missing argument apart from an unknown option; it prints nothing itself
// (opterr = 0), so that every error line has this program's prefix.
enum OptionId { kPortOption = 1, kListOption, kHelpOption = 'h', kVersionOption = 'V' };
constexpr const char* kShortOptions = ":hV";
// The board tester's options (long ones only, ids below ' ' as the others').
enum TesterOptionId { kTesterOption = 3, kBaudOption };
const option kOptions[] = {
    {"port", required_argument, nullptr, kPortOption},
    {"tester", no_argument, nullptr, kTesterOption},
    {"baud", required_argument, nullptr, kBaudOption},
    {"list", no_argument, nullptr, kListOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

void printTesterUsage(std::FILE* to);

// The option as typed, without an "=value" part.
std::string typedOption(const char* argument) {
  const std::string text = argument != nullptr ? argument : "";
  return serial_platform::printable(text.substr(0, text.find('=')));
}

// Says what getopt_long did not accept; `argument` is the command-line word it stopped at.
void reportOptionError(int id, int unaccepted, const char* argument) {
  if (id == ':') {
    std::fprintf(stderr, "%s: option '%s' requires an argument\n", kProgram,
                 typedOption(argument).c_str());
  } else if (unaccepted == 0) {
    std::fprintf(stderr, "%s: unrecognized option '%s'\n", kProgram, typedOption(argument).c_str());
  } else if (unaccepted < ' ') {  // a long option's id: it was given a value
    std::fprintf(stderr, "%s: option '%s' doesn't allow an argument\n", kProgram,
                 typedOption(argument).c_str());
  } else {
    const std::string letter(1, static_cast<char>(unaccepted));
    std::fprintf(stderr, "%s: invalid option -- '%s'\n", kProgram,
                 serial_platform::printable(letter).c_str());
  }
}

// Standard output took everything written to it since errno was cleared; otherwise says
// so on standard error, with the reason of the write that failed.
bool outputWritten() {
  int error = errno;
  if (std::fflush(stdout) != 0) error = errno;
  if (!std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: write error on standard output: %s\n", kProgram,
               std::strerror(error != 0 ? error : EIO));
  return false;
}

// Every line within 80 columns.
void printUsage(std::FILE* to) {
  const std::string com = boardBindingName();
  std::fprintf(to,
               "Usage: %s [--port DEVICE] [--list] [--help] [--version]\n"
               "Shows a picture of the board; a click on a pin's square toggles that pin of\n"
               "the Firmata board on the serial port %s (57600 baud).\n"
               "\n"
               "  --port DEVICE  bind %s to DEVICE for this run, over %s in the\n"
               "                 environment; a bare name (ttyACM0) is looked up in /dev\n"
               "  --list         print the serial devices found, one per line, and exit:\n"
               "                 COM name, device, /dev/serial/by-id name, USB vendor:product,\n"
               "                 manufacturer, product (tab-separated, - when unknown)\n"
               "  -h, --help     print this help and exit\n"
               "  -V, --version  print the version and exit\n"
               "\n"
               "Example: %s --port /dev/ttyACM0\n"
               "         (the same as: %s=/dev/ttyACM0 %s)\n",
               kProgram, com.c_str(), com.c_str(), com.c_str(), kProgram, com.c_str(), kProgram);
  printTesterUsage(to);
}

// The board tester's part of the help, after the pin panel's.
void printTesterUsage(std::FILE* to) {
  std::fprintf(to,
               "\n"
               "Usage: %s --tester [--port DEVICE] [--baud N]\n"
               "The board tester: pick the board in the window (the last one is tried\n"
               "first), see its firmware and pins, set each pin's mode, read inputs and\n"
               "analog values, drive outputs, PWM and servos. It prints one line per change\n"
               "it sees or sends (the README lists the formats).\n"
               "\n"
               "  --tester       run the board tester instead of the pin panel\n"
               "  --port DEVICE  open DEVICE (a path or COMn) at once, without the chooser\n"
               "  --baud N       the line speed in bits per second, a standard one\n"
               "                 (9600, 57600, 115200...; default %d)\n",
               kProgram, kDefaultTesterBaud);
}

// The speeds a serial port can be set to (those termios names); another would leave the
// port at whatever speed it had.
constexpr long kStandardBauds[] = {
    50,      75,      110,     134,     150,     200,     300,     600,     1200,    1800,
    2400,    4800,    9600,    19200,   38400,   57600,   115200,  230400,  460800,  500000,
    576000,  921600,  1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

// A whole decimal number among the standard speeds, else 0.
int parseBaud(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < kMinBaud || value > kMaxBaud) return 0;
  for (long standard : kStandardBauds)
    if (value == standard) return static_cast<int>(value);
  return 0;
}

int listDevices() {
  using namespace serial_platform;
  const std::vector<PresentDevice> devices =
      scanPresentDevices(DeviceRoots(), comBindingsFromEnvironment());
  for (const PresentDevice& device : devices) std::printf("%s\n", listingLine(device).c_str());
  if (devices.empty()) std::fprintf(stderr, "%s: no serial devices found\n", kProgram);
  return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine result;
  bool list = false, help = false, version = false, baudGiven = false;
  optind = 0;  // a full restart of getopt's scan, also when called more than once
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kPortOption:
        result.port = optarg;
        if (result.port.empty()) {
          std::fprintf(stderr, "%s: --port needs a device\n", kProgram);
          result.action = Action::usageError;
          return result;
        }
        break;
      case kTesterOption:
        result.tester = true;
        break;
      case kBaudOption:
        baudGiven = true;
        result.baud = parseBaud(optarg);
        if (result.baud == 0) {
          std::fprintf(stderr,
                       "%s: --baud needs a standard speed from %d to %d bits per second (such as 9600, 57600 "
                       "or 115200), not '%s'\n",
                       kProgram, kMinBaud, kMaxBaud, serial_platform::printable(optarg).c_str());
          result.action = Action::usageError;
          return result;
        }
        break;
      case kListOption:
        list = true;
        break;
      case kHelpOption:
        help = true;
        break;
      case kVersionOption:
        version = true;
        break;
      default:
        reportOptionError(id, optopt, argv[optind - 1]);
        result.action = Action::usageError;
        return result;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "%s: unexpected argument '%s'\n", kProgram,
                 serial_platform::printable(argv[optind]).c_str());
    result.action = Action::usageError;
    return result;
  }
  if (baudGiven && !result.tester && !help && !version && !list) {
    std::fprintf(stderr, "%s: --baud sets the tester's speed: give --tester too\n", kProgram);
    result.action = Action::usageError;
    return result;
  }
  if (help)
    result.action = Action::help;
  else if (version)
    result.action = Action::version;
  else if (list)
    result.action = Action::list;
  return result;
}

std::string boardBindingName() {
  int number = 0;
  serial_platform::parseComName(kSerialDevice, number);
  return "COM" + std::to_string(number);
}

int runCommand(const CommandLine& commandLine) {
  errno = 0;
  switch (commandLine.action) {
    case Action::list:
      return listDevices();
    case Action::help:
      printUsage(stdout);
      return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
    case Action::version:
      std::printf("%s %s\n", kProgram, kVersion);
      return outputWritten() ? EXIT_SUCCESS : EXIT_FAILURE;
    case Action::usageError:
      printUsage(stderr);
      return kUsageStatus;
    case Action::run:
      break;
  }
  return EXIT_SUCCESS;
}

}  // namespace panel
