// A rectangle in pixels: x1, y1 inclusive, x2, y2 exclusive.
#pragma once
#include <cstdint>

struct Rect {
  int32_t x1, y1, x2, y2;
};
