// Polygon helpers of the painting engine that the GUI needs: the even-odd point test of gadget
// hit polygons, the inward offset of a closed polygon (the inner part of the toolkit's styled
// triangles), and the polygon module's reference-counted start and end.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PolyPoint {
  int32_t x, y;
};

// 0 when (x, y) lies inside the closed polygon by the even-odd rule, 8 outside (also for fewer
// than three points).
Status point_in_polygon(const PolyPoint* points, int32_t count, int32_t x, int32_t y);

// Writes the polygon with every edge moved inward along its normal by dx horizontally and dy
// vertically, the new corners at the crossings of neighbouring moved edges; repeated points
// are dropped first. Answers the number of points written (out needs room for count points).
int32_t polygon_offset(const PolyPoint* points, PolyPoint* out, int32_t count, int32_t dx,
                       int32_t dy);

Status init_poly();
void exit_poly();
