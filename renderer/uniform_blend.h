// Blending a rendered Pixel16 picture onto one opaque colour: the layer blend kinds with the
// colour as the destination, so every result pixel is opaque. Colour 0 stands for no
// background: kinds that need a destination clear the run, the others leave it.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Colour 0x00RRGGBB; each byte becomes the channel value byte x 257. n below 1 does nothing.
void uniform_blend_apply(Pixel16* run, uint32_t colour, int64_t n, uint32_t kind);
// The kernel on one run with channel values 0 .. 65535.
void uniform_blend(Pixel16* run, uint32_t red, uint32_t green, uint32_t blue, int64_t n, uint32_t kind);

struct UniformBlendJob {
  Pixel16* run;
  uint32_t red, green, blue;
  int64_t n;
  uint32_t kind;
};
void uniform_blend_part(const UniformBlendJob* job, int32_t thread, int32_t threads);
