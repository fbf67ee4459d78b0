// Example: a simplex-noise field. The background is a grid of cells shaded by 3D noise
// drifting with time; over it, particles scattered at random across the window follow
// the flow that a second noise field gives them, and start again anywhere when they
// leave the window.
#include <cmath>
#include <vector>

#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/style.h"
#include "runtime/app_runner.h"
#include "runtime/base_app.h"
#include "runtime/glut_window.h"
#include "support/clock.h"
#include "support/math.h"
#include "support/noise.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kFrameRate = 30;

constexpr int kCellSize = 10;
constexpr float kFieldScale = 0.008f;   // noise units per pixel of the shaded field
constexpr float kFieldDrift = 0.15f;    // noise units per second along the third axis
constexpr float kFlowScale = 0.004f;    // noise units per pixel of the flow field
constexpr float kFlowTurns = 2.0f;      // a noise swing of -1..1 turns a particle this far
constexpr float kParticleSpeed = 2.0f;  // pixels per frame
constexpr int kParticleCount = 400;
constexpr float kTwoPi = 6.28318530718f;

struct Particle {
  float x, y;
};

class NoiseFieldApp : public ofBaseApp {
 public:
  void prepare() override {
    ofSetTargetFrameRate(kFrameRate);
    ofSetBackgroundColor(0, 0, 0);
    particles_.resize(kParticleCount);
    for (Particle& p : particles_) scatter(p);
  }

  void update() override {
    const float t = ofElapsedSeconds() * kFieldDrift;
    for (Particle& p : particles_) {
      const float angle = ofSimplexNoise(p.x * kFlowScale, p.y * kFlowScale, t) * kFlowTurns * kTwoPi;
      p.x += kParticleSpeed * std::cos(angle);
      p.y += kParticleSpeed * std::sin(angle);
      if (!ofIsInRange(p.x, 0, float(ofWindowWidth())) ||
          !ofIsInRange(p.y, 0, float(ofWindowHeight()))) {
        scatter(p);
      }
    }
  }

  void render() override {
    const float t = ofElapsedSeconds() * kFieldDrift;
    ofUseFill();
    for (int y = 0; y < ofWindowHeight(); y += kCellSize) {
      for (int x = 0; x < ofWindowWidth(); x += kCellSize) {
        const float n = ofSimplexNoiseUnit(x * kFieldScale, y * kFieldScale, t);
        // Deep blue through teal to pale yellow.
        ofSetDrawColor(int(ofMap(n, 0, 1, 10, 250, true)), int(ofMap(n, 0, 1, 30, 230, true)),
                       int(ofMap(n, 0, 1, 90, 140, true)));
        ofDrawRect(float(x), float(y), float(kCellSize), float(kCellSize));
      }
    }
    ofSetDrawColor(255, 255, 255);
    for (const Particle& p : particles_) ofDrawRect(p.x - 1, p.y - 1, 3, 3);
  }

 private:
  // Anywhere in the window: the random range reads the window's size.
  static void scatter(Particle& p) {
    p.x = ofRandomInWidth();
    p.y = ofRandomInHeight();
  }

  std::vector<Particle> particles_;
};

}  // namespace

int main() {
  ofAppGlutWindow window;
  ofSetupWindow(&window, kWindowWidth, kWindowHeight, WINDOW_MODE_WINDOWED);
  ofRunApplication(new NoiseFieldApp());
  return 0;
}
