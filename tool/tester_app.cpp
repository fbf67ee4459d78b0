// The board tester: connection stages, the pins' controls, the console lines and the
// drawing with Dear ImGui.
//
// Sections: constants - helpers - set-up and input - stages - pins - drawing.
#include "tool/tester_app.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "graphics/screen.h"
#include "runtime/app_runner.h"
#include "runtime/keys.h"
#include "support/clock.h"
#include "support/paths.h"
#include "tool/port_memory.h"
#include "tool/tester_layout.h"

namespace {

// ---- constants ---------------------------------------------------------------------------

using tester::Rect;
namespace layout = tester::layout;

constexpr ImU32 kHighColour = IM_COL32(200, 40, 40, 255);
constexpr ImU32 kLowColour = IM_COL32(40, 150, 60, 255);
constexpr ImU32 kUnknownColour = IM_COL32(90, 90, 90, 255);
const ImVec4 kGoodText = {0.55f, 0.9f, 0.55f, 1.0f};
const ImVec4 kWarningText = {1.0f, 0.75f, 0.3f, 1.0f};
const ImVec4 kPlainText = {0.9f, 0.9f, 0.9f, 1.0f};
constexpr int kNoPrintedMode = -2;
constexpr const char* kInoSuffix = ".ino";
// The pin modes a tester offers, in menu order, when the pin supports them.
constexpr int kOfferedModes[] = {ARD_INPUT, ARD_INPUT_PULLUP, ARD_OUTPUT, ARD_ANALOG, ARD_PWM, ARD_SERVO};
// The window's clear is the background: the main window draws none of its own (a whole
// window of fill a frame saved).
constexpr ImGuiWindowFlags kMainWindowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoBringToFrontOnFocus;

// ---- helpers -----------------------------------------------------------------------------

// StandardFirmata names itself after its sketch file: "StandardFirmata.ino" reads
// "StandardFirmata".
std::string displayName(const std::string& firmware) {
  const size_t n = std::char_traits<char>::length(kInoSuffix);
  if (firmware.size() > n && firmware.compare(firmware.size() - n, n, kInoSuffix) == 0)
    return firmware.substr(0, firmware.size() - n);
  return firmware;
}

std::string describe(const serial_platform::PresentDevice& d) {
  std::string text = "COM" + std::to_string(d.comNumber) + "   " + serial_platform::printable(d.path);
  const std::string what = !d.product.empty() ? d.product : d.description;
  if (!what.empty()) text += "   " + serial_platform::printable(what);
  if (!d.byIdPath.empty()) text += "   (" + serial_platform::printable(d.byIdPath) + ")";
  return text;
}

std::string signatureOf(const std::vector<serial_platform::PresentDevice>& devices) {
  std::string s;
  for (const serial_platform::PresentDevice& d : devices) s += d.path + "\n";
  return s;
}

void placeAt(const Rect& r) { ImGui::SetCursorScreenPos(ImVec2(float(r.x), float(r.y))); }
ImVec2 sizeOf(const Rect& r) { return ImVec2(float(r.w), float(r.h)); }

bool isAnalogPinLabel(const ofArduino& board, int pin) { return board.analogChannelOfPin(pin) >= 0; }

int maxOfResolution(int bits) { return bits > 0 && bits < 31 ? (1 << bits) - 1 : 255; }

}  // namespace

// ---- set-up and input --------------------------------------------------------------------

testerApp::testerApp(tester::TesterOptions opts) : options(std::move(opts)) {
  for (int& v : shownAnalog) v = -1;
}

testerApp::~testerApp() {
  if (listening) {
    board.protocolVersionArrived -= ofListener(this, &testerApp::onProtocolVersion);
    board.digitalInputChanged -= ofListener(this, &testerApp::onDigitalChanged);
    board.pinStateArrived -= ofListener(this, &testerApp::onPinState);
  }
}

void testerApp::prepare() {
  ofSetTargetFrameRate(tester::kActiveFrameRate);
  frameRate = tester::kActiveFrameRate;
  ofSetTitle("pinpanel tester");
  ofSetBackgroundColor(15, 15, 15);  // the widgets' own window colour
  gui.start(ofDataPath(tester::kFontFile, true), tester::kFontSize);
  board.setDeviceListing(false);  // the console is for the tester's own lines
  board.setStartupDelay(false);   // the board counts as there once it answers
  board.setAnalogHistoryDepth(tester::kAnalogGraphDepth);
  board.protocolVersionArrived += ofListener(this, &testerApp::onProtocolVersion);
  board.digitalInputChanged += ofListener(this, &testerApp::onDigitalChanged);
  board.pinStateArrived += ofListener(this, &testerApp::onPinState);
  listening = true;
  const float now = ofElapsedSeconds();
  lastChangeSeconds = now;
  lastFrameSeconds = now;
  if (!options.port.empty()) {
    autoPick = false;
    // As for the pin panel: a COM name opens through its binding, a bare name is in /dev.
    int com = 0;
    const bool comName = serial_platform::parseComName(options.port, com);
    openPort(comName ? options.port : serial_platform::devicePathOf(options.port, serial_platform::DeviceRoots()));
  } else {
    scanPorts(true);
  }
}

void testerApp::beforeExit() { gui.stop(); }

void testerApp::keyDown(int key) {
  noteChange();
  if (stage == Stage::choosing && !gui.typing()) {
    if (key == KEY_UP && selected > 0) --selected;
    if (key == KEY_DOWN && selected + 1 < int(devices.size())) ++selected;
    if (key == KEY_RETURN) choose(selected);
    return;  // the chooser's keys are its own
  }
  gui.keyDown(key);
}

void testerApp::keyUp(int key) {
  noteChange();
  gui.keyUp(key);
}

void testerApp::pointerMoved(int x, int y) {
  noteChange();
  gui.pointerMoved(x, y);
}

void testerApp::pointerDragged(int x, int y, int) {
  noteChange();
  gui.pointerMoved(x, y);
}

void testerApp::pointerPressed(int x, int y, int button) {
  noteChange();
  gui.pointerPressed(x, y, button);
}

void testerApp::pointerReleased(int x, int y, int button) {
  noteChange();
  gui.pointerReleased(x, y, button);
}

// Something changed: the active rate from the next pass on (an input hook's change starts
// the next frame within the active frame's budget, not the idle one's).
void testerApp::wheelTurned(int x, int y, int direction, int wheel) {
  noteChange();
  gui.wheelTurned(x, y, direction, wheel);
}

void testerApp::noteChange() {
  lastChangeSeconds = ofElapsedSeconds();
  paceFrames(lastChangeSeconds);
}

// 60 frames a second while anything changes, the idle rate once nothing has for a while.
void testerApp::paceFrames(float now) {
  const int wanted = now - lastChangeSeconds < tester::kActiveHoldSeconds ? tester::kActiveFrameRate
                                                                          : tester::kIdleFrameRate;
  if (wanted == frameRate) return;
  frameRate = wanted;
  ofSetTargetFrameRate(wanted);
}

// ---- board events ------------------------------------------------------------------------

void testerApp::onProtocolVersion(const void*, const int&) { protocolSeen = true; }

// A level that changed; the first level of a pin, which fires nothing, is printed by
// updateIdentified, and here when the change comes in the same update.
void testerApp::onDigitalChanged(const void*, const int& pin) {
  if (pin < 0 || pin >= int(printedLevels.size())) return;
  const ofHistory<int>& history = board.digitalHistory(pin);
  if (printedLevels[pin] < 0 && history.size() >= 2) console.digital(pin, history[1]);
  printedLevels[pin] = board.digitalValue(pin);
  console.digital(pin, printedLevels[pin]);
  noteChange();
}

// The board's word on a pin: its mode is printed when new; at identification an input
// starts reporting its port and an analog pin its channel.
void testerApp::onPinState(const void*, const int& pin) {
  if (pin < 0 || pin >= int(printedModes.size())) return;
  const int mode = board.recordedPinMode(pin);
  if (mode != printedModes[pin]) {
    console.mode(pin, ofPinModeName(mode));
    printedModes[pin] = mode;
  }
  if (stateAsked[pin]) {
    stateAsked[pin] = false;
    if (ofIsInputMode(mode)) board.setPinReporting(pin, ARD_ON);
    if (mode == ARD_ANALOG) board.setAnalogReporting(board.analogChannelOfPin(pin), ARD_ON);
  }
  noteChange();
}

// ---- stages ------------------------------------------------------------------------------

void testerApp::enter(Stage next) {
  stage = next;
  stageSeconds = ofElapsedSeconds();
  noteChange();
}

void testerApp::update() {
  const float now = ofElapsedSeconds();
  switch (stage) {
    case Stage::choosing:
      scanPorts(false);
      break;
    case Stage::waiting:
      updateWaiting(now);
      break;
    case Stage::identified:
      updateIdentified(now);
      break;
    case Stage::lost:
      updateLost(now);
      break;
  }
  paceFrames(now);
}

// The listing, at most once per interval; the remembered port, or a lone board, is taken
// at once while the chooser may pick by itself.
void testerApp::scanPorts(bool force) {
  const float now = ofElapsedSeconds();
  if (!force && now - lastScanSeconds < tester::kScanIntervalSeconds) return;
  lastScanSeconds = now;
  std::vector<serial_platform::PresentDevice> found =
      serial_platform::scanPresentDevices(serial_platform::DeviceRoots(), serial_platform::comBindingsFromEnvironment());
  const std::string signature = signatureOf(found);
  if (signature == devicesSignature && !force) return;
  // Keep the selection on the same device when the list changes around it.
  const std::string selectedPath = selected < int(devices.size()) ? devices[selected].path : "";
  devices.swap(found);
  devicesSignature = signature;
  selected = 0;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].path == selectedPath) selected = int(i);
  noteChange();
  if (!autoPick) return;
  const int pick = tester::automaticChoice(devices, tester::loadLastPort());
  if (pick >= 0) choose(pick);
}

void testerApp::choose(int index) {
  if (index < 0 || index >= int(devices.size())) return;
  selected = index;
  autoPick = false;  // from here on the user chooses
  openPort(devices[index].path);
}

void testerApp::openPort(const std::string& name) {
  device = name;
  failure.clear();
  protocolSeen = false;
  noFirmataShown = false;
  console.reset();
  if (!board.connect(name, options.baud)) {
    failure = "Could not open " + serial_platform::printable(name) + ".";
    backToChooser();
    return;
  }
  enter(Stage::waiting);
  askBoard();
}

// The questions that identify the board; asked again while answers are missing (a board
// that restarts when its port opens drops what comes during its boot).
void testerApp::askBoard() {
  lastAskSeconds = ofElapsedSeconds();
  if (!protocolSeen) board.requestProtocolVersion();
  if (!board.firmwareReported()) board.requestFirmwareReport();
  if (!board.capabilitiesReported()) board.requestCapabilities();
  if (!board.analogMappingReported()) board.requestAnalogMapping();
}

void testerApp::updateWaiting(float now) {
  board.update();
  if (board.connectionLost()) {
    console.lost(device);
    enter(Stage::lost);
    return;
  }
  if (protocolSeen && board.firmwareReported() && board.capabilitiesReported() && board.analogMappingReported()) {
    identify();
    return;
  }
  if (now - lastAskSeconds >= tester::kAskAgainSeconds) askBoard();
  const bool anyAnswer = protocolSeen || board.firmwareReported() || board.capabilitiesReported();
  if (!anyAnswer && !noFirmataShown && now - stageSeconds >= tester::kNoFirmataSeconds) {
    noFirmataShown = true;
    console.noFirmata(device, options.baud);
    noteChange();
  }
}

// Every answer is in: the board line, then each pin with a mode is asked for its state.
void testerApp::identify() {
  enter(Stage::identified);
  const int pins = board.pinCount();
  console.identified(displayName(board.firmwareName()), board.firmwareMajor(), board.firmwareMinor(),
                     board.protocolMajor(), board.protocolMinor(), pins, device);
  printedModes.assign(pins, kNoPrintedMode);
  printedLevels.assign(pins, -1);
  stateAsked.assign(pins, false);
  for (int& v : shownAnalog) v = -1;
  for (int pin = 0; pin < pins; ++pin) {
    bool any = false;
    for (int mode = 0; mode < ARD_MODE_COUNT; ++mode) any = any || board.pinSupportsMode(pin, mode);
    if (!any) continue;
    stateAsked[pin] = true;
    board.requestPinState(pin);
  }
  // The interval the field shows becomes the board's, also when this board (or one that
  // restarted on opening) starts at its own.
  if (samplingMs != tester::kDefaultSamplingMs) {
    board.setSamplingInterval(samplingMs);
    console.sampling(samplingMs);
  }
  if (options.port.empty()) tester::saveLastPort(selected < int(devices.size()) && devices[selected].path == device
                                                     ? tester::stableName(devices[selected])
                                                     : device);
}

// Reads the board; first levels and analog values reach the console here.
void testerApp::updateIdentified(float now) {
  board.update();
  if (board.connectionLost()) {
    console.lost(device);
    enter(Stage::lost);
    return;
  }
  for (int pin = 0; pin < int(printedLevels.size()); ++pin) {
    if (!ofIsInputMode(board.recordedPinMode(pin))) continue;
    const int level = board.digitalValue(pin);
    if (level >= 0 && level != printedLevels[pin]) {
      printedLevels[pin] = level;
      console.digital(pin, level);
      noteChange();
    }
  }
  for (int channel = 0; channel < ofArduino::kMaxAnalogChannels; ++channel) {
    if (board.analogReportingState(channel) != ARD_ON) continue;
    const int value = board.analogValue(channel);
    if (value < 0 || value == shownAnalog[channel]) continue;
    shownAnalog[channel] = value;
    console.analog(channel, value, now);
    noteChange();
  }
  console.flushAnalog(now);
}

// The device went away: opened again once a second; a board that is back is identified
// from the start.
void testerApp::updateLost(float now) {
  if (now - lastReopenSeconds < tester::kReopenIntervalSeconds) return;
  lastReopenSeconds = now;
  if (!board.reconnect()) return;
  protocolSeen = false;
  noFirmataShown = false;
  console.reset();
  enter(Stage::waiting);
  askBoard();
}

void testerApp::backToChooser() {
  if (board.isConnected()) board.closeConnection();
  enter(Stage::choosing);
  scanPorts(true);
}

// ---- pins --------------------------------------------------------------------------------

// A new mode for a pin: an analog pin's channel reports exactly while it is in ANALOG mode;
// a servo is attached with SERVO_CONFIG. The board is asked for the pin's state after.
void testerApp::setMode(int pin, int mode) {
  if (mode == board.recordedPinMode(pin)) return;
  const int channel = board.analogChannelOfPin(pin);
  if (board.recordedPinMode(pin) == ARD_ANALOG && channel >= 0) board.setAnalogReporting(channel, ARD_OFF);
  if (mode == ARD_SERVO) {
    board.configureServo(pin, tester::kServoMinPulse, tester::kServoMaxPulse);
  } else {
    board.sendPinMode(pin, mode);
  }
  if (mode == ARD_ANALOG && channel >= 0) {
    board.setAnalogReporting(channel, ARD_ON);
    shownAnalog[channel] = -1;
  }
  if (pin < int(printedLevels.size())) printedLevels[pin] = -1;
  console.mode(pin, ofPinModeName(mode));
  if (pin < int(printedModes.size())) printedModes[pin] = mode;
  board.requestPinState(pin);
  noteChange();
}

void testerApp::toggleOutput(int pin) {
  const int level = board.digitalValue(pin) == 1 ? 0 : 1;
  board.sendDigital(pin, level, true);
  console.write(pin, level);
  noteChange();
}

void testerApp::sendPwm(int pin, int value) {
  if (value == board.pwmValue(pin)) return;
  board.sendPwmLevel(pin, value, false);
  console.write(pin, value);
  noteChange();
}

void testerApp::sendAngle(int pin, int angle) {
  if (angle == board.servoValue(pin)) return;
  board.sendServoAngle(pin, angle, false);
  console.write(pin, angle);
  noteChange();
}

// Every output low in one message per port, and every PWM pin at 0.
void testerApp::allOutputsLow() {
  const int pins = board.pinCount();
  for (int port = 0; port < board.portCount(); ++port) {
    bool any = false;
    for (int pin = port * 8; pin < port * 8 + 8 && pin < pins; ++pin) any = any || board.recordedPinMode(pin) == ARD_OUTPUT;
    if (!any) continue;
    board.sendDigitalPort(port, 0);
    for (int pin = port * 8; pin < port * 8 + 8 && pin < pins; ++pin)
      if (board.recordedPinMode(pin) == ARD_OUTPUT) console.write(pin, 0);
  }
  for (int pin = 0; pin < pins; ++pin)
    if (board.recordedPinMode(pin) == ARD_PWM) sendPwm(pin, 0);
  noteChange();
}

void testerApp::setSampling(int milliseconds) {
  if (milliseconds == samplingMs || milliseconds < ofArduino::kMinSamplingInterval) return;
  samplingMs = milliseconds;
  board.setSamplingInterval(milliseconds);
  console.sampling(milliseconds);
  noteChange();
}

// ---- drawing -----------------------------------------------------------------------------

void testerApp::render() {
  if (!gui.started()) return;
  const float now = ofElapsedSeconds();
  const int width = ofWindowWidth(), height = ofWindowHeight();
  gui.beginFrame(width, height, now - lastFrameSeconds);
  lastFrameSeconds = now;
  ImGuiIO& io = ImGui::GetIO();
  // The chooser's arrows and Enter are its own; elsewhere the keyboard moves between widgets.
  if (stage == Stage::choosing)
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
  else
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(width), float(height)));
  ImGui::Begin("tester", nullptr, kMainWindowFlags);
  drawStatus();
  drawToolbar();
  if (stage == Stage::choosing) drawChooser();
  if (stage == Stage::identified) drawPins();
  ImGui::End();
  gui.endFrame();
}

// The honest status: what the tester knows of the port and the board, and the mend.
void testerApp::drawStatus() {
  const float now = ofElapsedSeconds();
  ImGui::SetCursorScreenPos(ImVec2(float(layout::kMargin), float(layout::kStatusY)));
  const std::string where = serial_platform::printable(device);
  switch (stage) {
    case Stage::choosing:
      ImGui::TextColored(kPlainText, "Choose the board's serial port (arrows and Enter, or a click).");
      break;
    case Stage::waiting:
      if (now - stageSeconds >= tester::kNoFirmataSeconds && (protocolSeen || board.firmwareReported()) &&
          !(board.capabilitiesReported() && board.analogMappingReported()))
        ImGui::TextColored(kWarningText,
                           "The board on %s speaks Firmata but does not describe its pins: flash StandardFirmata "
                           "2.5 (or newer) onto it.",
                           where.c_str());
      else if (noFirmataShown)
        ImGui::TextColored(kWarningText,
                           "Nothing on %s speaks Firmata at %d baud. Flash StandardFirmata onto the board, or "
                           "check the baud rate (--baud N).",
                           where.c_str(), options.baud);
      else
        ImGui::TextColored(kPlainText, "Asking the board on %s (%d baud) what it is...", where.c_str(), options.baud);
      break;
    case Stage::identified:
      // The name is the board's: its control characters as escapes, so that it stays one line.
      ImGui::TextColored(kGoodText, "%s %d.%d on %s \xE2\x80\x94 %d pins",
                         serial_platform::printable(displayName(board.firmwareName())).c_str(), board.firmwareMajor(),
                         board.firmwareMinor(), where.c_str(), board.pinCount());
      break;
    case Stage::lost:
      ImGui::TextColored(kWarningText, "The board on %s went away: plug it in again, or choose another port.",
                         where.c_str());
      break;
  }
}

void testerApp::drawToolbar() {
  if (stage != Stage::choosing) {
    placeAt(layout::kChooseButton);
    if (ImGui::Button("Choose port", sizeOf(layout::kChooseButton))) backToChooser();
  }
  if (stage != Stage::identified) return;
  placeAt(layout::kAllLowButton);
  if (ImGui::Button("All outputs low", sizeOf(layout::kAllLowButton))) allOutputsLow();
  ImGui::SetCursorScreenPos(ImVec2(float(layout::kSamplingLabelX), float(layout::kToolbarY + 3)));
  ImGui::TextUnformatted("Sampling (ms):");
  placeAt(layout::kSamplingField);
  ImGui::SetNextItemWidth(float(layout::kSamplingField.w));
  ImGui::InputInt("##sampling", &samplingField, 1, 10);
  if (samplingField < ofArduino::kMinSamplingInterval) samplingField = ofArduino::kMinSamplingInterval;
  if (samplingField > tester::kMaxSamplingMs) samplingField = tester::kMaxSamplingMs;
  // Sent once the field is left or a step button used, not on every digit typed.
  if (!ImGui::IsItemActive() || ImGui::IsItemDeactivatedAfterEdit()) setSampling(samplingField);
}

void testerApp::drawChooser() {
  const int count = int(devices.size());
  if (!failure.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(float(layout::kMargin), float(layout::kToolbarY + 3)));
    ImGui::TextColored(kWarningText, "%s", failure.c_str());
  }
  if (count == 0) {
    placeAt(tester::chooserRow(0));
    ImGui::TextUnformatted("No serial devices found. Plug the board in: the list follows.");
    return;
  }
  for (int i = 0; i < count; ++i) {
    const Rect row = tester::chooserRow(i);
    placeAt(row);
    ImGui::PushID(i);
    if (ImGui::Selectable(describe(devices[i]).c_str(), i == selected, ImGuiSelectableFlags_AllowDoubleClick,
                          sizeOf(row))) {
      selected = i;
      if (ImGui::IsMouseDoubleClicked(0)) choose(i);
    }
    ImGui::PopID();
    if (stage != Stage::choosing) return;  // a double click opened it
  }
  const Rect connect = tester::connectButton(count);
  placeAt(connect);
  if (ImGui::Button("Connect", sizeOf(connect))) choose(selected);
}

void testerApp::drawPins() {
  const int height = ofWindowHeight();
  const int pins = board.pinCount();
  const tester::PinGrid grid = tester::pinGrid(pins, ofWindowWidth(), height);
  for (int pin = 0; pin < pins; ++pin) drawPin(pin, tester::pinCell(grid, pin), height);
}

void testerApp::drawPin(int pin, const Rect& cell, int windowHeight) {
  ImGui::PushID(pin);
  ImGui::SetCursorScreenPos(ImVec2(float(cell.x), float(cell.y + 3)));
  const int channel = board.analogChannelOfPin(pin);
  if (isAnalogPinLabel(board, pin))
    ImGui::Text("D%d A%d", pin, channel);
  else
    ImGui::Text("D%d", pin);
  const Rect button = tester::modeButton(cell);
  placeAt(button);
  const int mode = board.recordedPinMode(pin);
  bool any = false;
  for (int m : kOfferedModes) any = any || board.pinSupportsMode(pin, m);
  if (!any) {
    ImGui::SetCursorScreenPos(ImVec2(float(button.x), float(cell.y + 3)));
    ImGui::TextDisabled("no modes (serial line)");
    ImGui::PopID();
    return;
  }
  const std::string label = mode >= 0 ? ofPinModeName(mode) : "?";
  if (ImGui::Button(label.c_str(), sizeOf(button))) ImGui::OpenPopup("modes");
  drawModeMenu(pin, button, windowHeight);
  drawControl(pin, tester::controlArea(cell));
  ImGui::PopID();
}

// The modes the pin supports, as a menu below (or above) its mode button.
void testerApp::drawModeMenu(int pin, const Rect& button, int windowHeight) {
  if (!ImGui::IsPopupOpen("modes")) return;
  int items = 0;
  for (int m : kOfferedModes) items += board.pinSupportsMode(pin, m) ? 1 : 0;
  const Rect menu = tester::modeMenu(button, items, windowHeight);
  ImGui::SetNextWindowPos(ImVec2(float(menu.x), float(menu.y)));
  ImGui::SetNextWindowSize(sizeOf(menu));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(float(layout::kMenuPadding), float(layout::kMenuPadding)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  if (ImGui::BeginPopup("modes", ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar)) {
    int i = 0;
    for (int m : kOfferedModes) {
      if (!board.pinSupportsMode(pin, m)) continue;
      const Rect item = tester::modeMenuItem(menu, i++);
      placeAt(item);
      if (ImGui::Selectable(ofPinModeName(m), m == board.recordedPinMode(pin), 0, sizeOf(item))) setMode(pin, m);
    }
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
}

// The pin's control or reading, by its mode.
void testerApp::drawControl(int pin, const Rect& area) {
  placeAt(area);
  const int mode = board.recordedPinMode(pin);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  switch (mode) {
    case ARD_OUTPUT: {
      const int level = board.digitalValue(pin);
      ImGui::PushStyleColor(ImGuiCol_Button, level == 1 ? kHighColour : kLowColour);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, level == 1 ? IM_COL32(225, 70, 70, 255) : IM_COL32(60, 180, 80, 255));
      if (ImGui::Button(level == 1 ? "HIGH" : "LOW", ImVec2(float(area.w), float(area.h)))) toggleOutput(pin);
      ImGui::PopStyleColor(2);
      break;
    }
    case ARD_INPUT:
    case ARD_INPUT_PULLUP: {
      const int level = board.digitalValue(pin);
      const ImU32 colour = level == 1 ? kHighColour : level == 0 ? kLowColour : kUnknownColour;
      draw->AddRectFilled(ImVec2(float(area.x), float(area.y)), ImVec2(float(area.x + area.w), float(area.y + area.h)),
                          colour, 3.0f);
      const char* text = level == 1 ? "HIGH" : level == 0 ? "LOW" : "?";
      const ImVec2 size = ImGui::CalcTextSize(text);
      draw->AddText(ImVec2(area.x + (area.w - size.x) / 2, area.y + (area.h - size.y) / 2), IM_COL32_WHITE, text);
      break;
    }
    case ARD_ANALOG: {
      const int channel = board.analogChannelOfPin(pin);
      const int value = board.analogValue(channel);
      ImGui::SetCursorScreenPos(ImVec2(float(area.x), float(area.y + 3)));
      if (value >= 0)
        ImGui::Text("%4d", value);
      else
        ImGui::TextUnformatted("   ?");
      const ofHistory<int>& history = board.analogHistory(channel);
      float values[tester::kAnalogGraphDepth];
      const int n = int(history.size()) < tester::kAnalogGraphDepth ? int(history.size()) : tester::kAnalogGraphDepth;
      for (int i = 0; i < n; ++i) values[i] = float(history[n - 1 - i]);  // oldest first
      const int graphX = area.x + 40;
      ImGui::SetCursorScreenPos(ImVec2(float(graphX), float(area.y)));
      const float top = float(maxOfResolution(board.pinResolution(pin, ARD_ANALOG)));
      ImGui::PlotLines("##graph", values, n, 0, nullptr, 0.0f, top, ImVec2(float(area.x + area.w - graphX), float(area.h)));
      break;
    }
    case ARD_PWM: {
      int value = board.pwmValue(pin) < 0 ? 0 : board.pwmValue(pin);
      ImGui::SetNextItemWidth(float(area.w));
      if (ImGui::SliderInt("##pwm", &value, 0, maxOfResolution(board.pinResolution(pin, ARD_PWM))))
        sendPwm(pin, value);
      break;
    }
    case ARD_SERVO: {
      int angle = board.servoValue(pin) < 0 ? tester::kServoMaxAngle / 2 : board.servoValue(pin);
      ImGui::SetNextItemWidth(float(area.w));
      if (ImGui::SliderInt("##servo", &angle, 0, tester::kServoMaxAngle, "%d\xC2\xB0")) sendAngle(pin, angle);
      break;
    }
    default:
      ImGui::SetCursorScreenPos(ImVec2(float(area.x), float(area.y + 3)));
      ImGui::TextDisabled(mode < 0 ? "asking..." : "no control in this mode");
      break;
  }
}
