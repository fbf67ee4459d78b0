// The installed window-size query and its two readers.
#include "support/window_size.h"

namespace {

struct WindowSizeState {
  ofWindowSizeQuery query = nullptr;  // constant-initialised: safe to install during static init
};
WindowSizeState windowSizeState;

ofPoint queriedSize() { return windowSizeState.query ? windowSizeState.query() : ofPoint(); }

}  // namespace

void ofInstallWindowSizeQuery(ofWindowSizeQuery query) { windowSizeState.query = query; }

int ofQueryWindowWidth() { return int(queriedSize().x); }

int ofQueryWindowHeight() { return int(queriedSize().y); }
