// Notice of a window that went away behind the toolkit's back, one implementation per
// windowing system. The GLUT toolkit reports close requests itself but says nothing when its
// window is destroyed from outside; this watch lets the loop find out and end the process.
#pragma once

// Starts watching the window of the current OpenGL context. Call once, after the window
// exists and its context is current. Does nothing when no context is current.
void ofPlatformWatchCurrentWindow();

// Completes the watch where noticing the destruction needs more set-up (on X11 a connection
// of its own, which costs round trips to the server): the loop calls it once its first frame
// is on screen, so that start-up does not wait for it. Until then the watch notices a lost
// window only when drawing into it fails. Later calls do nothing.
void ofPlatformWatchForDestruction();

// True once the watched window has been destroyed or has become unusable. Cheap enough to
// call on every pass of the loop; never blocks.
bool ofPlatformWindowLost();
