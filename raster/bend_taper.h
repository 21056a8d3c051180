// Bend and taper distortion of a level's picture by its transform parameters, in place and
// keeping the picture's size. A bend compresses the picture towards one end of every row (or
// column) and stretches it towards the other, both ends fixed; a taper resamples every column
// (or row) into a length that changes linearly across the picture, the freed part becoming the
// transparent pixel. Every pass works on whole lines with nearest-pixel sampling; lines are
// independent, so they run in bands of lines.
#pragma once
#include <cstdint>

// The level's transform parameters; the identity is {0, 0, 0, 1}. c and d give the bend amount
// (1023 c / |(c, d)|) and the taper split; a and b divide the bend between rows and columns and
// set the tapers: the far side of the vertical taper is about H / (1 + |a|) high, that of the
// horizontal taper about W / (1 + |b|) wide.
struct TransformParams {
  double a, b, c, d;
};

// Distorts W x H raw pixels in place; nothing for W < 2 or H < 2, or for parameters that are
// not finite numbers.
void bend_and_taper(uint32_t* pixels, int32_t width, int32_t height, const TransformParams* params);
// The same on a run-coded picture: expanded in place, distorted and run-coded again.
void runs_bend_and_taper(uint32_t* picture, int32_t width, int32_t height, const TransformParams* params);
