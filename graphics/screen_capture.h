// Saving the window's pixels as an image file: the writer behind the screenshots of the
// utilities (support/screenshot.h), which the runtime installs.
#pragma once

#include <string>

// Reads width x height pixels from the window's top-left corner and saves them as an RGB
// image of that size would save them, under the file name (resolved against the data folder;
// the format that of a file already there, else the one the name names).
void ofSaveScreenImage(const std::string& fileName, int width, int height);
