// Level transform composition: places one level for the current frame from its 3D position and
// transpose, every mover and parent layer of the x-sheet that moves its groups, and the camera.
// Mode 0 writes the full placement; modes 1, 3, 5 and 7 the partial placements of the special
// layer classes; 2, 4, 6, 8 and 10 the full placement by those classes' layers alone.
#pragma once
#include <cstdint>

#include "camera/column_layer.h"
#include "foundation/status.h"

// 0 when the mode's output was written; 8 (nothing written) when no placement applies and the
// layer has neither a camera nor the class-1 marker.
Status level_transform_compute(ColumnLayer* layer, ColumnLayer* layers, int mode,
                               int second_field, uint32_t field_aspect, uint32_t column_mask,
                               int group_bit, const uint32_t* group_set);

// The alignment that lays a picture's peg line q0-q1 onto the bar line p0-p1 (lines as
// x0, y0, x1, y1): peg point 0 on bar point 0, or with the flip the upright half of the
// picture's left-right mirror, whose peg points land on the bar reversed.
Similarity peg_alignment(const double* bar, const double* peg, bool flip);

// The pan-and-scan weight of a mover at a field aspect: 0 no influence, 1 full.
double pan_scan_weight(uint32_t aspect, uint32_t no_influence, uint32_t full_influence);
// A placement weighed by t: translation, angle and scale - 1 scaled by t.
Similarity pan_scan_apply(const Similarity& s, double t);
