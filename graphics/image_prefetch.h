// Reading a picture ahead on a worker thread (ofPrefetchImage, declared in image.h), and
// handing its pixels to the ofImage::load of the same, unchanged file.
//
// Internal to the graphics module. Safe to use from several threads: they take turns, and
// the read-ahead goes to the first load of its file; any other load reads the file itself.
#pragma once

#include <string>

#include "graphics/image.h"
#include "graphics/image_guards.h"

namespace imaging {

// What a load finds read ahead for its file.
enum class Prefetched {
  None,     // nothing usable: the load reads the file itself
  Taken,    // the pixels are in the store
  Refused,  // the same, unchanged file was read and refused: the load fails without reading it
};

// Uses up the read-ahead of `path` (a data path), if there is one.
Prefetched takePrefetched(const std::string& path, int textureLimit, ofPixelStore& store);

// Reads the picture at `path` into `store`, red first and top row first, and records what
// the file was in `identity` when given; `store` stays as it is on failure. textureLimit 0
// means no texture limit. Defined with the image (image.cpp).
bool readPicture(const std::string& path, int textureLimit, ofPixelStore& store,
                 FileIdentity* identity = nullptr);

}  // namespace imaging
