// The random shake: pseudo-random offsets added to the position, scale and angle of every key
// of a path mover or every frame of a direct mover, from a seed, so that the same seed and
// settings always shake a mover the same way.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/attribute_chain.h"

// The 21-bit generator: next(X) = (1493 X + 1789597) mod 2^21.
inline uint32_t shake_next(uint32_t x) { return (1493u * x + 1789597u) & 0x1FFFFF; }

enum ShakePositionMode : uint8_t {
  kShakeSquare = 0,  // uniform in a square
  kShakeDisc = 1,    // uniform in a disc
  kShakePolar = 2,   // a disc point by random angle and radius
  kShakeWalk = 3,    // a random walk scaled to the amplitude
};
constexpr uint8_t kShakeCentreWeighted = 1;

struct ShakeSettings {
  uint32_t seed;  // the low 21 bits count
  // Amplitudes as the integers a Fixed17 stores (1/131072; the angle in radians).
  int32_t x_amplitude, y_amplitude, scale_amplitude, angle_amplitude;
  uint8_t position_mode, x_bias, y_bias;
  uint8_t scale_mode, scale_bias;
  uint8_t angle_mode, angle_bias;
};

// 0 done (all amplitudes 0 changes nothing); 41487 for a 3D mover or a direct mover without
// frames; 14 for a path mover without a usable path; 1000 when memory is short (a path is then
// unchanged; of a direct mover's records those before the failing one are shaken).
Status mover_random_shake(AttributeRecord* item, const ShakeSettings& settings);
