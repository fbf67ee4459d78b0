// Screenshots: the window's current content saved as an image file, by name or under a
// running number. Call on the thread that owns the OpenGL context, after drawing.
//
// The utilities do not draw: the pixels are read and saved by a writer that the drawing
// module provides and the runtime installs. Without one (no runtime linked in) a screenshot
// writes nothing.
#pragma once

#include <string>

// Reads width x height pixels from the window's top-left corner and saves them under the
// file name, resolved against the data folder; the format follows the name's extension.
using ofScreenImageWriter = void (*)(const std::string& fileName, int width, int height);

// Replaces the writer; null removes it.
void ofInstallScreenImageWriter(ofScreenImageWriter writer);

// Saves the whole window (ofWindowWidth() x ofWindowHeight(), RGB, top row first) under
// the name, resolved against the data folder; the format follows the name's extension.
// Save errors are reported by the image itself.
void ofWriteScreenshot(std::string fileName);

// Saves the window as "<n>.png" in the data folder, n counting 0, 1, 2 ... per program run.
void ofWriteNumberedScreenshot();
