// The core events: one per application hook, notified right after the hook.
#pragma once

#include "support/event.h"

struct ofEventArgs {};

struct ofResizeEventArgs {
  int width = 0;
  int height = 0;
};

struct ofKeyEventArgs {
  int key = 0;
};

struct ofMouseEventArgs {
  int x = 0;
  int y = 0;
  int button = 0;
};

// A wheel turn: direction +1 (up, or right) or -1 (down, left); wheel 0 vertical,
// 1 horizontal (runtime/keys.h names them).
struct ofWheelEventArgs {
  int x = 0;
  int y = 0;
  int direction = 0;
  int wheel = 0;
};

// Never notified in this system; shaped after the audio hooks' arguments.
struct ofAudioEventArgs {
  float* buffer = nullptr;
  int bufferSize = 0;
  int channels = 0;
};

struct ofLoopEvents {
  ofEvent<ofEventArgs> prepare;
  ofEvent<ofEventArgs> update;
  ofEvent<ofEventArgs> render;
  ofEvent<ofEventArgs> beforeExit;
  ofEvent<ofResizeEventArgs> resized;
  ofEvent<ofKeyEventArgs> keyDown;
  ofEvent<ofKeyEventArgs> keyUp;
  ofEvent<ofMouseEventArgs> pointerMoved;
  ofEvent<ofMouseEventArgs> pointerDragged;
  ofEvent<ofMouseEventArgs> pointerPressed;
  ofEvent<ofMouseEventArgs> pointerReleased;
  ofEvent<ofAudioEventArgs> audioIn;
  ofEvent<ofAudioEventArgs> audioOut;
  ofEvent<ofWheelEventArgs> wheelTurned;
};

extern ofLoopEvents ofLoopEventSet;
