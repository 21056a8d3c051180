// Splatting a picture along the curves of a spline set: every sampled pixel's colour is drawn
// along the cubic curve the spline set gives at that pixel into an accumulator of weights and
// weighted colours, which then resolves into a picture.
#pragma once
#include <cstdint>

struct SplineList;

// Accumulator cells: four 32-bit sums for each pixel (weight, red, green, blue).
// Clears the accumulator (width x height cells) and splats every 2^e-th pixel of the raw
// picture (every pixel for a negative e) whose alpha is not 0.
void curve_splat_accumulate(const uint32_t* picture, uint32_t* accumulator, const SplineList* splines, int32_t width,
                            int32_t height, int32_t exponent);
// Turns count cells into raw pixels: alpha from the weight scaled by 4^e / 256, each colour the
// sum over the weight, both held to 255; a zero weight gives the transparent word.
void accumulator_resolve(const uint32_t* accumulator, uint32_t* pixels, int64_t count, int32_t exponent);
