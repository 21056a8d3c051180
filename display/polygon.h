// The polygon module: small integer geometry routines shared by the GUI engine (offset outlines
// of arrow parts, hit tests of polygonal gadgets), the peg recognition (clipping and area of a
// placed picture outline) and the frame compositor (corner values of a triangle warp). Its code
// calls the foundation alone and its records are the display's rectangle and the resampler's
// triangle, so it lives below the GUI, which pulls in no painting code with it; the module
// registers its class 'POLY' so that the GUI engine starts and stops it with its own init.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

struct ResampleRequest;

struct PolygonPoint {
  int32_t x, y;
};
// The point form of clipping and area.
struct PolygonPoint64 {
  int64_t x, y;
};
// Two lines: the first through (x0, y0) and (x1, y1), the second through (x2, y2) and (x3, y3).
struct LinePair {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
};

Status init_poly();
void exit_poly();

// The crossing of the two lines, rounded half away from zero; 14 (result untouched) when they
// are parallel.
Status line_intersect(const LinePair* lines, PolygonPoint* result);
// Moves every edge along its normal by x_distance and y_distance (each at least 1; inward for
// a polygon running clockwise on the screen) and writes the closed polygon of the crossings of
// neighbouring moved edges into result (room for count + 1 points). Repeated consecutive
// points of the input count once; the input itself is left as it is. Answers the number of
// points written, the last repeating the first; 0 for fewer than two distinct points.
int32_t polygon_offset(const PolygonPoint* points, PolygonPoint* result, int32_t count, int32_t x_distance,
                       int32_t y_distance);
// 0 when (x, y) lies inside the closed list by the even-odd rule, 8 outside. An edge's starting
// row counts, its ending row does not, whichever way it runs; an open list is closed by its
// last-to-first edge.
Status point_in_polygon(const PolygonPoint* points, int32_t count, int32_t x, int32_t y);
// 0 inside, 8 outside; a rectangle with left >= right (top >= bottom) takes right < x <= left.
Status point_in_box(const Rect* rect, int32_t x, int32_t y);
// Writes {min x, min y, max x + 1, max y + 1} and answers min y; count at least 1.
int32_t polygon_bounds(const PolygonPoint* points, int32_t count, Rect* result);
// Clips a closed list in place to x >= 0; the array needs room for one more point per edge.
// Answers the new count, 0 when nothing remains.
int32_t polygon_clip_edge(PolygonPoint64* points, int32_t count);
// Clips a closed list in place to the rectangle's pixels; answers the new count, or 0.
int32_t polygon_clip_rect(PolygonPoint64* points, int32_t count, const Rect* rect);
// The area of the polygon (closing edge included); 0 for fewer than three points.
int64_t polygon_area(const PolygonPoint64* points, int32_t count);
// Writes into result the points' corners in the frame where the frame's corner 0 lies at (0, 0),
// corner 1 at (W, 0) and corner 2 at (0, H) (W, H the frame's source size); result may be
// either input.
void triangle_affine_map(const ResampleRequest* frame, const ResampleRequest* points, ResampleRequest* result);
