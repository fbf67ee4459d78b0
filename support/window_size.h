// The current window's size for the layers beneath the runtime (math, drawing, screenshots),
// which do not link it. The runtime installs the query; until it does, and while no window
// is current, the size is 0 x 0.
#pragma once

#include "support/types.h"

// Returns the client size of the current window (z = 0), or (0, 0, 0) when none is current.
using ofWindowSizeQuery = ofPoint (*)();

// Replaces the query; null removes it.
void ofInstallWindowSizeQuery(ofWindowSizeQuery query);

// The query's width and height, truncated toward zero as ofWindowWidth() and
// ofWindowHeight() do; 0 without a query.
int ofQueryWindowWidth();
int ofQueryWindowHeight();
