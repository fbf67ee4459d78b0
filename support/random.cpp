// The process-wide 15-bit generator: a 32-bit linear congruential generator whose
// high bits are returned (the low bits of such a generator are poorly distributed).
#include "support/random.h"

#include <cstdint>

#include "support/clock.h"

namespace {
constexpr uint32_t kMultiplier = 1103515245u;
constexpr uint32_t kIncrement = 12345u;
constexpr uint32_t kDefaultSeed = 1u;

struct RandomState {
  uint32_t state = kDefaultSeed;
};
RandomState randomState;
}  // namespace

void ofSeedRandomFromTicks() { randomState.state = ofSystemMillis(); }

void ofSeedRandomWithValue(int seed) { randomState.state = static_cast<uint32_t>(seed); }

int ofRandomRaw() {
  randomState.state = randomState.state * kMultiplier + kIncrement;
  return static_cast<int>((randomState.state >> 16) & 0x7FFF);
}
