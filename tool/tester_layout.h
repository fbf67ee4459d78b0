// Where the board tester puts things, in window pixels from the top-left corner: the status
// line, the tool bar, the port chooser's rows, and the grid of pin cells (each a label, a
// mode button with its menu of modes, and the pin's control). The pins run down the
// columns; there are as many columns as keep every pin of the board in the window (a
// Mega's 70 in three) and cells no wider than kMaxCellWidth.
#pragma once

namespace tester {

constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 700;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int centreX() const { return x + w / 2; }
  int centreY() const { return y + h / 2; }
  bool inside(int width, int height) const { return x >= 0 && y >= 0 && x + w <= width && y + h <= height; }
};

namespace layout {
constexpr int kMargin = 10;
constexpr int kStatusY = 8;
constexpr int kToolbarY = 32;
constexpr int kButtonHeight = 22;
constexpr Rect kChooseButton{kMargin, kToolbarY, 120, kButtonHeight};
constexpr Rect kAllLowButton{140, kToolbarY, 130, kButtonHeight};
constexpr int kSamplingLabelX = 290;
constexpr Rect kSamplingField{430, kToolbarY, 110, kButtonHeight};
// Port chooser.
constexpr int kChooserTop = 64;
constexpr int kChooserRowHeight = 24;
constexpr int kChooserRowWidth = kWindowWidth - 2 * kMargin;
constexpr int kConnectButtonWidth = 120;
// Pin grid.
constexpr int kGridTop = 66;
constexpr int kGridBottomMargin = 10;
constexpr int kCellHeight = 24;
constexpr int kColumnGap = 12;
constexpr int kMaxCellWidth = 480;
constexpr int kLabelWidth = 62;
constexpr int kModeWidth = 112;
constexpr int kInnerGap = 6;
constexpr int kControlHeight = 20;
// The menu of modes, below the mode button.
constexpr int kMenuPadding = 4;
constexpr int kMenuItemHeight = 20;
}  // namespace layout

// The sampling field's step buttons (the library draws them square, at the field's height,
// after the text, 4 pixels apart).
inline Rect samplingStepButton(bool up) {
  const Rect& f = layout::kSamplingField;
  const int plusX = f.x + f.w - f.h;
  return {up ? plusX : plusX - 4 - f.h, f.y, f.h, f.h};
}

// Row i of the port chooser, and the Connect button under n rows.
inline Rect chooserRow(int i) {
  return {layout::kMargin, layout::kChooserTop + i * layout::kChooserRowHeight, layout::kChooserRowWidth,
          layout::kChooserRowHeight - 2};
}
inline Rect connectButton(int rows) {
  const int shown = rows > 0 ? rows : 1;
  return {layout::kMargin, layout::kChooserTop + shown * layout::kChooserRowHeight + 12, layout::kConnectButtonWidth,
          layout::kButtonHeight};
}

struct PinGrid {
  int columns = 1;
  int rows = 1;
  int cellWidth = 0;
};

inline PinGrid pinGrid(int pins, int width, int height) {
  PinGrid g;
  const int usableHeight = height - layout::kGridTop - layout::kGridBottomMargin;
  const int fitRows = usableHeight / layout::kCellHeight > 0 ? usableHeight / layout::kCellHeight : 1;
  const int usableWidth = width - 2 * layout::kMargin;
  const int byHeight = pins > 0 ? (pins + fitRows - 1) / fitRows : 1;
  const int byWidth = (usableWidth + layout::kMaxCellWidth - 1) / layout::kMaxCellWidth;
  g.columns = byHeight > byWidth ? byHeight : byWidth;
  if (g.columns < 1) g.columns = 1;
  g.rows = pins > 0 ? (pins + g.columns - 1) / g.columns : 1;
  g.cellWidth = (usableWidth - (g.columns - 1) * layout::kColumnGap) / g.columns;
  return g;
}

inline Rect pinCell(const PinGrid& g, int pin) {
  const int column = pin / g.rows, row = pin % g.rows;
  return {layout::kMargin + column * (g.cellWidth + layout::kColumnGap), layout::kGridTop + row * layout::kCellHeight,
          g.cellWidth, layout::kCellHeight - 2};
}

inline Rect modeButton(const Rect& cell) {
  return {cell.x + layout::kLabelWidth, cell.y, layout::kModeWidth, layout::kControlHeight};
}

inline Rect controlArea(const Rect& cell) {
  const int x = cell.x + layout::kLabelWidth + layout::kModeWidth + layout::kInnerGap;
  return {x, cell.y, cell.x + cell.w - x, layout::kControlHeight};
}

// The mode menu of `items` entries opened from a mode button: below it, or above it when
// it would leave the window there.
inline Rect modeMenu(const Rect& button, int items, int windowHeight) {
  const int h = items * layout::kMenuItemHeight + 2 * layout::kMenuPadding;
  const int below = button.y + button.h;
  return {button.x, below + h <= windowHeight ? below : button.y - h, button.w, h};
}

inline Rect modeMenuItem(const Rect& menu, int i) {
  return {menu.x + layout::kMenuPadding, menu.y + layout::kMenuPadding + i * layout::kMenuItemHeight,
          menu.w - 2 * layout::kMenuPadding, layout::kMenuItemHeight};
}

}  // namespace tester
