// The shared sound system: opened on first use, closed once by the exit sequence.
#pragma once

#include "audio/sound_backend.h"

// Creates the back-end, initialises it with 32 channels and normal options and fetches
// its master channel group; does nothing when the system is already open.
void ofOpenSoundSystem();
// Closes the back-end when the system is open; otherwise does nothing.
void ofCloseSoundSystem();
bool ofSoundSystemIsOpen();

// The open back-end and its master group (nullptr and 0 while closed).
ofSoundBackend* ofSoundSystemBackend();
ofChannelGroupId ofSoundSystemMasterGroup();
// Counts the openings, so a handle kept from an earlier opening can be told apart.
unsigned ofSoundSystemSession();
