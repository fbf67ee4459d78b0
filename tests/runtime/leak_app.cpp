// Test program: a real window running the real loop whose update leaks one block of
// kLeakBytes on its third call, then exits. Run under the leak checker, the report must name
// the block, which was allocated with the toolkit's main loop on the stack.
#include <GL/gl.h>

#include <cstdlib>

#include "runtime/app_runner.h"
#include "runtime/glut_window.h"
#include "tests/common/gl_driver_pin.h"

namespace {

constexpr size_t kLeakBytes = 4321;  // a size nothing else allocates, to find it in the report
constexpr int kLeakingUpdate = 3;
constexpr int kUpdatesBeforeExit = 6;

// A volatile store keeps the compiler from dropping an allocation nobody frees.
void* volatile lastBlock = nullptr;

class LeakyApp : public ofBaseApp {
 public:
  void update() override {
    ++updates_;
    if (updates_ == kLeakingUpdate) {
      lastBlock = std::malloc(kLeakBytes);
      lastBlock = nullptr;  // the only pointer to it is gone
    }
    if (updates_ == kUpdatesBeforeExit) std::exit(0);
  }
  void render() override {
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }

 private:
  int updates_ = 0;
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, 160, 120, WINDOW_MODE_WINDOWED);
  testsupport::pinGlDriver();
  ofRunApplication(new LeakyApp);
  return 0;
}
