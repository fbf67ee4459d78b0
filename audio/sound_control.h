// Global sound controls over every player: stop all, master volume, periodic servicing,
// and an averaged spectrum of what is playing.
#pragma once

constexpr int kSpectrumMaxBands = 8192;

void ofStopAllSounds();
// Master volume 0..1 over every channel.
void ofSetMasterVolume(float volume);
// Lets the sound system do its periodic work; nothing while it is closed.
void ofServiceSoundSystem();
// The spectrum of the output in `bands` bands (1..8192) on a level scale, averaged from
// the nearest power-of-two number of values (at least 64). The returned array holds 8192
// values, is shared and is overwritten by the next call.
float* ofSoundGetSpectrum(int bands);
