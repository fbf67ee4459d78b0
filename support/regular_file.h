// Opening data files (images, fonts, sounds) for reading only when they are regular files.
//
// A FIFO opened for reading blocks until a writer appears, and a device may act on being
// opened; the loaders refuse both, and directories, before any decoder sees the name.
#pragma once

#include <string>

// A read-only descriptor (close-on-exec, blocking reads) for `path` when it names a regular
// file; -1 otherwise: missing, unreadable, or not a regular file. Never blocks.
int ofOpenRegularFile(const std::string& path);

// Whether `path` names a regular file (symbolic links followed).
bool ofIsRegularFile(const std::string& path);
