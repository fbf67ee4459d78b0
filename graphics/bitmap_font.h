// Text drawn with the built-in 8 x 14 bitmap font: no font file, pixel-exact, unscaled.
#pragma once

#include <string>

// Draws the text with its first baseline starting at (x, y) in the current coordinate
// system, in the current draw color. Newline starts the next line at x; other control
// bytes and bytes 128-255 are skipped without moving.
void ofPlotBitmapText(std::string text, float x, float y);
