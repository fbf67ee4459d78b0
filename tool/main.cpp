// Entry point of the pin panel tool: reads the command line, then opens the window and
// runs the panel (or, with --tester, the board tester) until it is closed.
#include <cstdio>
#include <cstdlib>

#include "graphics/image.h"
#include "runtime/app_runner.h"
#include "runtime/glut_window.h"
#include "support/paths.h"
#include "tool/command_line.h"
#include "tool/pin_panel.h"
#include "tool/tester_app.h"
#include "tool/tester_layout.h"

namespace {

constexpr const char* kProgram = "pinpanel";  // names the installed share folder

// The board tester: its own window, the port from --port or chosen in the window.
int runTester(const panel::CommandLine& commandLine) {
  ofFallBackToDataRoot(ofInstalledDataRoot(ofExecutableFolder(), kProgram));
  tester::TesterOptions options;
  options.port = commandLine.port;
  options.baud = commandLine.baud;
  ofAppGlutWindow window;
  ofSetupWindow(&window, tester::kWindowWidth, tester::kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new testerApp(options));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Click reports and the device listing are read by people and programs as they happen:
  // flush standard output at every line break, also when it is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  const panel::CommandLine commandLine = panel::parseCommandLine(argc, argv);
  if (commandLine.action == panel::Action::run && commandLine.tester) return runTester(commandLine);
  // --port binds the board for this run, as COM19=DEVICE in the environment would.
  if (!commandLine.port.empty())
    setenv(panel::boardBindingName().c_str(), commandLine.port.c_str(), 1);
  if (commandLine.action != panel::Action::run) return panel::runCommand(commandLine);

  // Started away from the data folder, an installed tool finds its own.
  ofFallBackToDataRoot(ofInstalledDataRoot(ofExecutableFolder(), kProgram));
  // The board picture decodes while the window and the graphics driver start.
  ofPrefetchImage(panel::kPictureFile);

  ofAppGlutWindow window;
  ofSetupWindow(&window, panel::kWindowWidth, panel::kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new testApp());
  return 0;
}
