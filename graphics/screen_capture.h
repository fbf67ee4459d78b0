// Saving the window's pixels as an image file: the writer behind the screenshots of the
// utilities (support/screenshot.h), which the runtime installs.
#pragma once

#include <string>

// Reads width x height pixels from the window's top-left corner into a temporary RGB image
// and saves it under the file name (resolved against the data folder, format from the name).
void ofSaveScreenImage(const std::string& fileName, int width, int height);
