// Dear ImGui inside the runtime's frame: the context, the OpenGL 2 renderer, and the
// translation of the application's input hooks into the library's input state.
#include "tool/gui_layer.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <unistd.h>

#include <vector>

#include "runtime/keys.h"
#include "support/regular_file.h"

namespace tester {

namespace {

// Which runtime key code stands for each key the library asks about.
struct KeyMapping {
  ImGuiKey_ key;
  int code;
};
constexpr KeyMapping kKeyMap[] = {
    {ImGuiKey_Tab, KEY_TAB},             {ImGuiKey_LeftArrow, KEY_LEFT},
    {ImGuiKey_RightArrow, KEY_RIGHT},    {ImGuiKey_UpArrow, KEY_UP},
    {ImGuiKey_DownArrow, KEY_DOWN},      {ImGuiKey_PageUp, KEY_PAGE_UP},
    {ImGuiKey_PageDown, KEY_PAGE_DOWN},  {ImGuiKey_Home, KEY_HOME},
    {ImGuiKey_End, KEY_END},             {ImGuiKey_Insert, KEY_INSERT},
    {ImGuiKey_Delete, KEY_DELETE},       {ImGuiKey_Backspace, KEY_BACKSPACE},
    {ImGuiKey_Space, ' '},               {ImGuiKey_Enter, KEY_RETURN},
    {ImGuiKey_Escape, KEY_ESCAPE},       {ImGuiKey_KeyPadEnter, KEY_RETURN},
    {ImGuiKey_A, 'a'},                   {ImGuiKey_C, 'c'},
    {ImGuiKey_V, 'v'},                   {ImGuiKey_X, 'x'},
    {ImGuiKey_Y, 'y'},                   {ImGuiKey_Z, 'z'},
};

// Runtime buttons 0 left, 1 middle, 2 right; the library's 0 left, 1 right, 2 middle.
constexpr int kLibraryButton[] = {0, 2, 1};
static_assert(MOUSE_BUTTON_LEFT == 0 && MOUSE_BUTTON_MIDDLE == 1 && MOUSE_BUTTON_RIGHT == 2, "button order");

constexpr int kFirstPrintable = 32;

// Latin-1, plus the dash of the status line.
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2014, 0x2014, 0};
// A font file larger than this is not a widget font.
constexpr off_t kMaxFontBytes = 16 << 20;

// The whole file, when it is a regular file of a sensible size; empty otherwise.
std::vector<unsigned char> readFontFile(const std::string& path) {
  std::vector<unsigned char> bytes;
  const int fd = ofOpenRegularFile(path);
  if (fd < 0) return bytes;
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size > 0 && size <= kMaxFontBytes && lseek(fd, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) bytes.clear();
  }
  close(fd);
  return bytes;
}

// The file's font, or the library's own when it does not load.
void loadFont(const std::string& path, float size) {
  ImGuiIO& io = ImGui::GetIO();
  std::vector<unsigned char> bytes = readFontFile(path);
  if (!bytes.empty()) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes stay ours until the atlas is built
    if (io.Fonts->AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), size, &config, kGlyphRanges) &&
        io.Fonts->Build())
      return;
    io.Fonts->Clear();
  }
  io.Fonts->AddFontDefault();
  io.Fonts->Build();
}

}  // namespace

GuiLayer::~GuiLayer() { stop(); }

bool GuiLayer::start(const std::string& fontPath, float fontSize) {
  if (running) return true;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the layout is the program's, not a file's
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  for (const KeyMapping& m : kKeyMap) io.KeyMap[m.key] = m.code;
  loadFont(fontPath, fontSize);
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.FrameRounding = 3.0f;
  style.GrabRounding = 3.0f;
  if (!ImGui_ImplOpenGL2_Init()) {
    ImGui::DestroyContext();
    return false;
  }
  running = true;
  return true;
}

void GuiLayer::stop() {
  if (!running) return;
  ImGui_ImplOpenGL2_Shutdown();
  ImGui::DestroyContext();
  running = false;
}

void GuiLayer::queue(int input, bool down, float x, float y) {
  if (changes.size() >= kMaxQueued) changes.pop_front();
  changes.push_back({input, down, x, y});
}

// Hands the queued changes to the library in order, stopping before a second change of
// the same button or key (it waits for the next frame).
void GuiLayer::applyQueued() {
  ImGuiIO& io = ImGui::GetIO();
  bool changed[kButtons + kKeys] = {};
  while (!changes.empty()) {
    const Change c = changes.front();
    if (changed[c.input]) break;
    changed[c.input] = true;
    changes.pop_front();
    if (c.input < kButtons) {
      io.MousePos = ImVec2(c.x, c.y);
      io.MouseDown[kLibraryButton[c.input]] = c.down;
    } else {
      io.KeysDown[c.input - kButtons] = c.down;
    }
  }
  // Once every change is handed over, the pointer is where it is now.
  if (changes.empty()) io.MousePos = ImVec2(pointerX, pointerY);
}

void GuiLayer::keyDown(int key) {
  if (!running || key < 0 || key >= kKeys) return;
  ImGuiIO& io = ImGui::GetIO();
  if (key == KEY_SHIFT_LEFT || key == KEY_SHIFT_RIGHT) io.KeyShift = true;
  if (key == KEY_CONTROL_LEFT || key == KEY_CONTROL_RIGHT) io.KeyCtrl = true;
  if (key == KEY_ALT_LEFT || key == KEY_ALT_RIGHT) io.KeyAlt = true;
  queue(kButtons + key, true, pointerX, pointerY);
  if (key >= kFirstPrintable && key < KEY_DELETE) io.AddInputCharacter(static_cast<unsigned>(key));
}

void GuiLayer::keyUp(int key) {
  if (!running || key < 0 || key >= kKeys) return;
  ImGuiIO& io = ImGui::GetIO();
  if (key == KEY_SHIFT_LEFT || key == KEY_SHIFT_RIGHT) io.KeyShift = false;
  if (key == KEY_CONTROL_LEFT || key == KEY_CONTROL_RIGHT) io.KeyCtrl = false;
  if (key == KEY_ALT_LEFT || key == KEY_ALT_RIGHT) io.KeyAlt = false;
  queue(kButtons + key, false, pointerX, pointerY);
}

void GuiLayer::pointerMoved(int x, int y) {
  pointerX = static_cast<float>(x);
  pointerY = static_cast<float>(y);
}

void GuiLayer::pointerPressed(int x, int y, int button) {
  if (!running) return;
  pointerMoved(x, y);
  if (button >= 0 && button < kButtons) queue(button, true, pointerX, pointerY);
}

void GuiLayer::wheelTurned(int x, int y, int direction, int which) {
  if (!running) return;
  pointerMoved(x, y);
  if (which == WHEEL_VERTICAL) wheel += static_cast<float>(direction);
  if (which == WHEEL_HORIZONTAL) wheelSideways += static_cast<float>(direction);
}

void GuiLayer::pointerReleased(int x, int y, int button) {
  if (!running) return;
  pointerMoved(x, y);
  if (button >= 0 && button < kButtons) queue(button, false, pointerX, pointerY);
}

void GuiLayer::beginFrame(int width, int height, float seconds) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DeltaTime = seconds > 0.0f ? seconds : 1.0f / 60.0f;
  applyQueued();
  io.MouseWheel = wheel;
  io.MouseWheelH = wheelSideways;
  wheel = 0.0f;
  wheelSideways = 0.0f;
  ImGui_ImplOpenGL2_NewFrame();
  ImGui::NewFrame();
}

void GuiLayer::endFrame() {
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

bool GuiLayer::typing() const { return running && ImGui::GetIO().WantTextInput; }

}  // namespace tester
