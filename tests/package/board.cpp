// Links the board module alone and runs: a device that does not exist fails to connect.
#include "board/arduino.h"

int main() {
  ofArduino board;
  return board.connect("/nonexistent/ttyACM9", 57600) ? 1 : 0;
}
