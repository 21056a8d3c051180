// The shader random generator's state.
#include "vector/shader_random.h"

namespace {
uint32_t g_state = 0;
}  // namespace

uint32_t shader_random_next() {
  // The state is below 2^21, so the product fits 32 bits. State 0 is followed by 1789597.
  g_state = (1493 * g_state + 1789597) & 0x1FFFFF;
  return g_state;
}

uint32_t shader_random_state() { return g_state; }

void shader_random_set(uint32_t state) { g_state = state & 0x1FFFFF; }
