// Dear ImGui inside the runtime's frame: the tester's widgets are built between
// beginFrame() and endFrame() in the application's render hook, and drawn by the library's
// OpenGL 2 renderer (which saves and restores the GL state it changes). Input comes from
// the application's hooks, never from GLUT callbacks of the library's own: the runtime's
// key codes and buttons (runtime/keys.h) and its wheel turns.
//
// The library reads button and key states once a frame, so presses and releases are queued
// and handed over in order, one change per button or key a frame: a click whose press and
// release arrive between two frames, or two clicks in quick succession, are all seen.
#pragma once

#include <deque>
#include <string>

namespace tester {

class GuiLayer {
 public:
  GuiLayer() = default;
  ~GuiLayer();
  GuiLayer(const GuiLayer&) = delete;
  GuiLayer& operator=(const GuiLayer&) = delete;

  // Creates the library's context and renderer; needs the window's GL context. The
  // widgets' text uses the font file at `fontPath` at `fontSize` pixels when it reads
  // (through FreeType), else the library's own font.
  bool start(const std::string& fontPath, float fontSize);
  void stop();
  bool started() const { return running; }

  void keyDown(int key);
  void keyUp(int key);
  void pointerMoved(int x, int y);
  void pointerPressed(int x, int y, int button);
  void pointerReleased(int x, int y, int button);
  void wheelTurned(int x, int y, int direction, int wheel);

  // Starts a frame of the given window size; `seconds` is the time since the last one.
  void beginFrame(int width, int height, float seconds);
  // Ends the frame and draws it.
  void endFrame();

  // A text field has the keyboard: keys belong to it, not to shortcuts.
  bool typing() const;

 private:
  static constexpr int kButtons = 3;
  static constexpr int kKeys = 512;
  // A queue longer than this is input nobody waits for: the oldest changes go.
  static constexpr size_t kMaxQueued = 256;

  // A press or release of a button (index below kButtons) or a key (kButtons + code).
  struct Change {
    int input;
    bool down;
    float x, y;  // pointer position at the time
  };
  void queue(int input, bool down, float x, float y);
  void applyQueued();

  bool running = false;
  std::deque<Change> changes;
  float pointerX = 0.0f, pointerY = 0.0f;
  float wheel = 0.0f;
  float wheelSideways = 0.0f;
};

}  // namespace tester
