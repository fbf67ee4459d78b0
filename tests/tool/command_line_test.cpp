// The tool's options as parsed, in-process: which action wins and what --port binds.
#include "tool/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panel::Action;

// Feeds lists of options to panel::parseCommandLine and compares the chosen action, port, tester
// flag and speed. The tables leave out the program name; this helper puts "pinpanel" in front and
// builds the argument array as main would get it, with a closing null pointer that is not counted.
// All strings are in place before their addresses are taken, since a later insertion could move
// them and leave the pointers dangling.
panel::CommandLine parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pinpanel");
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return panel::parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

TEST(CommandLine, OptionsChooseTheActionAndTheBinding) {
  // The order of the options does not decide the action: help beats version, version beats list,
  // and a usage error beats them all, as "--help --bogus" shows.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    std::string port;
  } cases[] = {
      {{}, Action::run, ""},
      {{"--port", "/dev/ttyACM0"}, Action::run, "/dev/ttyACM0"},
      {{"--port=/dev/ttyUSB1"}, Action::run, "/dev/ttyUSB1"},
      {{"--list"}, Action::list, ""},
      {{"--port", "/dev/pts/4", "--list"}, Action::list, "/dev/pts/4"},
      {{"--list", "--version"}, Action::version, ""},
      {{"--version", "--help", "--list"}, Action::help, ""},
      {{"--por", "/dev/ttyACM1"}, Action::run, "/dev/ttyACM1"},  // getopt_long takes prefixes
      {{"--bogus"}, Action::usageError, ""},
      {{"--help", "--bogus"}, Action::usageError, ""},
      {{"-h"}, Action::help, ""},
      {{"-V"}, Action::version, ""},
      {{"-V", "-h"}, Action::help, ""},
      {{"-Vh"}, Action::help, ""},
      {{"-x"}, Action::usageError, ""},
      {{"-p", "/dev/ttyACM0"}, Action::usageError, ""},
      {{"--port"}, Action::usageError, ""},
      {{"--port", ""}, Action::usageError, ""},
      {{"--list=yes"}, Action::usageError, ""},
      {{"/dev/ttyACM0"}, Action::usageError, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    // getopt_long keeps its position in global variables, so parsing many lines in one process
    // depends on each call starting afresh.
    const panel::CommandLine parsed = parse(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << shown;
    // After a usage error the port has no expected value, so the rows give "" without it being
    // checked.
    if (c.action != Action::usageError) {
      EXPECT_EQ(parsed.port, c.port) << shown;
    }
  }
}

TEST(CommandLine, TesterOptions) {
  // Rows without a valid --baud expect the default of 57600 when the action is not a usage error.
  // In usage error rows the tester and baud columns are not compared, because the loop moves on
  // before reaching them.
  const struct {
    std::vector<std::string> arguments;
    Action action;
    bool tester;
    int baud;
  } cases[] = {
      {{"--tester"}, Action::run, true, 57600},
      {{"--tester", "--baud", "115200", "--port", "/dev/ttyACM0"}, Action::run, true, 115200},
      {{"--tester", "--baud=9600"}, Action::run, true, 9600},
      {{"--tester", "--help"}, Action::help, true, 57600},
      {{"--tester", "--baud", "fast"}, Action::usageError, true, 0},
      {{"--tester", "--baud", "0"}, Action::usageError, true, 0},
      {{"--tester", "--baud", "57600x"}, Action::usageError, true, 0},
      {{"--tester", "--baud", "99999999999"}, Action::usageError, true, 0},
      {{"--tester", "--baud"}, Action::usageError, true, 0},
      {{"--tester", "--baud", "-57600"}, Action::usageError, true, 0},
      {{"--tester", "--baud", "56000"}, Action::usageError, true, 0},  // no serial port takes it
      {{"--tester", "--baud", "4000000"}, Action::run, true, 4000000},
      {{"--tester", "--baud", "50"}, Action::run, true, 50},
      {{"--baud", "115200"}, Action::usageError, false, 115200},  // the pin panel's speed is fixed
      {{"--tester=yes"}, Action::usageError, false, 57600},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    // Only one capture of stderr may be open at a time, so each case starts its own and fetches it
    // right after parsing.
    testing::internal::CaptureStderr();
    const panel::CommandLine parsed = parse(c.arguments);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(parsed.action, c.action) << shown;
    if (c.action == Action::usageError) {
      // A usage error has to print a message that begins with the program name, which is the first
      // argument that parse adds.
      EXPECT_EQ(errors.rfind("pinpanel: ", 0), 0u) << shown << errors;
      continue;
    }
    EXPECT_EQ(parsed.tester, c.tester) << shown;
    EXPECT_EQ(parsed.baud, c.baud) << shown;
  }
}

TEST(CommandLine, TheBoardIsBoundAsCom19) { EXPECT_EQ(panel::boardBindingName(), "COM19"); }

}  // namespace
