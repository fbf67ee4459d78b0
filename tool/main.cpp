// Entry point of the pin panel tool (the panel itself is not built yet).
#include <cstdio>

int main() {
  std::puts("pin panel: not built yet");
  return 0;
}
