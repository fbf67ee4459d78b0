// Entry point of the pin panel tool: opens the window and runs the panel until it is closed.
#include <cstdio>

#include "runtime/app_runner.h"
#include "runtime/glut_window.h"
#include "tool/pin_panel.h"

int main() {
  // Click reports and the device listing are read by people and programs as they happen:
  // flush standard output at every line break, also when it is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  ofAppGlutWindow window;
  ofSetupWindow(&window, panel::kWindowWidth, panel::kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new testApp());
  return 0;
}
