// The shader scripts' own random generator: one 21-bit state shared by SKETCHMAP, STROKE and
// BLOW, 0 when the program starts and kept from run to run, apart from the pen kernels' state.
#pragma once
#include <cstdint>

// Advances the state to (1493 x state + 1789597) mod 2^21 and answers it.
uint32_t shader_random_next();
uint32_t shader_random_state();
// Sets the state (tests start from a known state; STROKE restores a saved one).
void shader_random_set(uint32_t state);
