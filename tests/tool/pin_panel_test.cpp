// The panel's click handling in-process: console lines, hit zones and toggling, without a
// window or board (clicks on pins 8-13 then log the closed port's error lines, which are
// left out of the comparisons).
#include "tool/pin_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>

namespace {

// The console lines of a click, without log lines.
std::string clickLines(testApp& app, int x, int y, int button = 0) {
  testing::internal::CaptureStdout();
  app.pointerPressed(x, y, button);
  std::istringstream all(testing::internal::GetCapturedStdout());
  std::string line, kept;
  while (std::getline(all, line)) {
    if (line.rfind("OF_", 0) != 0) kept += line + "\n";
  }
  return kept;
}

// The pin whose recorded level a click changed, 0 for none.
int toggledPin(testApp& app, int x, int y) {
  int32_t before[panel::kPinTableSize];
  std::copy(std::begin(app.pinLevels), std::end(app.pinLevels), before);
  clickLines(app, x, y);
  int toggled = 0;
  for (int pin = 0; pin < panel::kPinTableSize; ++pin) {
    if (app.pinLevels[pin] != before[pin]) {
      EXPECT_EQ(toggled, 0) << "a click toggled two pins";
      toggled = pin;
    }
  }
  return toggled;
}

// Hit zones along the row, first to last x of each pin (overlaps go to the lower pin).
struct Zone {
  int pin, from, to;
};
constexpr Zone kZones[] = {{2, 525, 550},  {3, 505, 524},  {4, 485, 504},  {5, 465, 484},
                           {6, 445, 464},  {7, 425, 444},  {8, 385, 410},  {9, 365, 384},
                           {10, 345, 364}, {11, 325, 344}, {12, 305, 324}, {13, 291, 304}};

int expectedPin(int x) {
  for (const Zone& z : kZones) {
    if (x >= z.from && x <= z.to) return z.pin;
  }
  return 0;
}

TEST(PinPanelClicks, EveryColumnOfTheRowHitsItsZone) {
  testApp app;
  for (int x = 280; x <= 570; ++x) {
    EXPECT_EQ(toggledPin(app, x, 97), expectedPin(x)) << "x = " << x;
  }
}

TEST(PinPanelClicks, TheHitBandIsRows91To104) {
  testApp app;
  for (int y = 80; y <= 115; ++y) {
    int expected = (y > 90 && y < 105) ? 2 : 0;
    EXPECT_EQ(toggledPin(app, 537, y), expected) << "y = " << y;
  }
}

TEST(PinPanelClicks, ConsoleLinesPerClick) {
  struct Case {
    int x, y;
    const char* lines;
  };
  const Case cases[] = {
      {537, 97, "[click] x: 537 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n"},
      {527, 97, "[click] x: 527 y: 97\n[i] Y ok!\n[i] X ok! pin: 2\n"},
      {418, 97, "[click] x: 418 y: 97\n[i] Y ok!\n"},
      {300, 90, "[click] x: 300 y: 90\n"},
      {560, 97, "[click] x: 560 y: 97\n[i] Y ok!\n"},
      {290, 97, "[click] x: 290 y: 97\n[i] Y ok!\n"},
      {291, 104, "[click] x: 291 y: 104\n[i] Y ok!\n[i] X ok! pin: 13\n"},
      {-3, 700, "[click] x: -3 y: 700\n"},
  };
  for (const Case& c : cases) {
    testApp app;
    EXPECT_EQ(clickLines(app, c.x, c.y), c.lines);
    EXPECT_EQ(app.lastClickX, c.x);
    EXPECT_EQ(app.lastClickY, c.y);
  }
}

TEST(PinPanelClicks, EveryButtonTogglesAndASecondClickUndoes) {
  testApp app;
  for (int button : {0, 1, 2}) {
    EXPECT_EQ(toggledPin(app, 537, 97), 2) << "button " << button;
  }
  EXPECT_EQ(app.pinLevels[2], 1);
  clickLines(app, 537, 97, 1);
  EXPECT_EQ(app.pinLevels[2], 0);
}

}  // namespace
