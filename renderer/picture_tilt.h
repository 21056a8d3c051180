// Tilting a picture in place where an affine map is not enough: a tilt that changes the scale
// linearly along rows or columns (the start of a line compressed, its end stretched), and
// keystone squeezes that shorten columns or rows by an amount growing across the picture.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// a and b: the column and row squeeze values, which also share the tilt out between rows and
// columns; c and d: the tilt amount.
struct TiltRecord {
  double a, b, c, d;
};

constexpr int32_t kTiltAlphaOnly = 0;
constexpr int32_t kTiltAllWords = 1;

// Distorts the width x height picture in place (same size). In alpha-only mode only the first
// word of each pixel is read and written.
void picture_tilt(Pixel16* pixels, int64_t width, int64_t height, const TiltRecord* tilt, int32_t mode);
