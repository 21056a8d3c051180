// Deleting the selection of the working set, with the kept edge of a path stretched over the
// removed run of points and edges by a fitted cubic.
#pragma once
#include <cstdint>

#include "vector/vx_commands.h"

struct VxEdge;
struct VxPoint;

// P0 start, P3 end, C1 and C2 the control points.
struct VxCurve {
  VxVec p0, p3, c1, c2;
};

// Extends the curve over one more edge, entered at its start (direction 0) or its end (1).
void vx_curve_merge(VxCurve* curve, const VxEdge* edge, int32_t direction);
// Writes the 25-byte restore record after the flag byte at record (0xFE: the start point is
// replaced, 0xFD: the end point) and gives the edge the curve and the point.
void vx_edge_refit(const VxCurve* curve, VxEdge* edge, uint8_t* record, VxPoint* point);
