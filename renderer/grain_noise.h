// The last pass of a rendered frame: film grain added to the colour words of every pixel from
// a small linear congruential sequence seeded by the frame number, then the Pixel16 frame packed
// into 32-bit pixel words at the start of its own buffer. The grain of a frame never depends on
// the thread count: each share jumps ahead in the sequence to where a serial pass would be.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "renderer/pixel16.h"

// Grain pairing: halves of a stereo frame that share their grain.
constexpr int32_t kGrainUnpaired = 0;
constexpr int32_t kGrainSideBySide = 1;
constexpr int32_t kGrainOverUnder = 2;

// One step of the grain sequence, and k steps at once.
inline uint32_t grain_step(uint32_t d) { return (1493u * d + 1789597u) & 0x1FFFFF; }
uint32_t grain_jump(uint32_t d, uint64_t steps);

// Grain of amplitude `amplitude` seeded by `seed` (low 21 bits used), without packing.
void grain_add(Pixel16* frame, int32_t width, int32_t height, int32_t amplitude, uint32_t seed, int32_t pairing);
// Packs width x height Pixel16 pixels into 32-bit words 0xAARRGGBB at the start of the buffer;
// a pixel whose alpha high byte is 0 becomes the transparent word 0x0000FFFF.
void pixel16_pack(Pixel16* frame, int64_t n);
// Grain with the context's amplitude and the low 21 bits of its frame number, then packing.
void render_grain_noise(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height, int32_t pairing);
