// Screenshots: the window's current content saved as an image file, by name or under a
// running number. Call on the thread that owns the OpenGL context, after drawing.
#pragma once

#include <string>

// Saves the whole window (ofWindowWidth() x ofWindowHeight(), RGB, top row first) under
// the name, resolved against the data folder; the format follows the name's extension.
// Save errors are reported by the image itself.
void ofWriteScreenshot(std::string fileName);

// Saves the window as "<n>.png" in the data folder, n counting 0, 1, 2 ... per program run.
void ofWriteNumberedScreenshot();
