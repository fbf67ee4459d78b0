// Links the audio module alone: a missing sound plays nothing.
#include "audio/sound_player.h"

int main() {
  ofSoundPlayer player;
  player.loadFile("/nonexistent/sound.wav");
  return player.isSounding() ? 1 : 0;
}
