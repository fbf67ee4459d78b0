// Lifetime of the image library: started by the first image, shut down at exit.
#pragma once

void ofStartImageLibrary();
void ofShutdownImageLibrary();
bool ofImageLibraryStarted();
