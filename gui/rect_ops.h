// Rectangle algebra for clipping and repainting. Right and bottom edges are exclusive; a rect
// is empty when x1 >= x2 or y1 >= y2. Operations answer 0 for a non-empty result and 41487 for
// an empty one.
#pragma once
#include <cstdint>

#include "foundation/rect.h"
#include "foundation/status.h"

inline bool rect_empty(const Rect& r) { return r.x1 >= r.x2 || r.y1 >= r.y2; }

// b becomes a ∩ b.
Status rect_intersect(const Rect* a, Rect* b);
// b grows to cover a.
Status rect_union(const Rect* a, Rect* b);
// Writes the parts of r outside hole into out (room for four) and answers their count:
// the band above the hole, the band below, then left and right of it over the overlap.
int32_t rect_subtract(const Rect* hole, const Rect* r, Rect* out);
// Fills the parts of r outside hole with the current colour.
void rect_fill_around(const Rect* r, const Rect* hole);
// Fills r ∩ clip (r alone without a clip) with the current colour when not empty.
void rect_fill_clipped(const Rect* clip, const Rect* r);
// Clips the segment {x0, y0, x1, y1} in place to r (right and bottom edges taken as the last
// pixel inside); 41487 when the segment lies outside.
Status line_clip(const Rect* r, int32_t* line);
