// Links the runtime module: a window of 320 x 240 that ends the program after a few frames.
#include <cstdlib>

#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/glut_window.h"

class Frames : public ofBaseApp {
  void update() override {
    if (ofFrameCount() > 3) std::exit(0);
  }
};

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 320, 240, WINDOW_MODE_WINDOWED);
  ofRunApplication(new Frames());
}
