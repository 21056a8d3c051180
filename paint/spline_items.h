// Spline items: cubic Bezier segments drawn over a picture item and edited in the picture
// window's spline page. They are stored with the item as attribute 's' (36-byte big-endian
// records in field units, 17 fraction bits) and loaded into a list of segments in pixels with
// their forward-difference coefficients (sixteen steps trace a segment).
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct AttributeRecord;

constexpr uint32_t kSplineRecordSize = 36;

struct SplineSegment {
  int64_t start_x, start_y, end_x, end_y, control1_x, control1_y, control2_x, control2_y;
  int64_t k1x, k2x, k3x, k1y, k2y, k3y;
  int32_t mid_x, mid_y;
  uint8_t attributes[4];  // the weight first
};

struct SplineList {
  SplineSegment* segments;
  int32_t capacity, count;
  int64_t area;  // picture width x height
};

// {x offset, y offset, x factor, y factor} in field units.
struct SplineTransform {
  double x_offset, y_offset, x_factor, y_factor;
};

void spline_list_init(SplineList* list);
void spline_list_free(SplineList* list);
// item is the handle of the item's head record. 0; 8 without item or attribute (count 0);
// 1000 without memory.
Status spline_list_load(SplineList* list, MemHandle item, int32_t width, int32_t height, int32_t aspect);
Status spline_add(void* ignored, SplineList* list, MemHandle item, int32_t x, int32_t y, int32_t width,
                  int32_t height, int32_t aspect, uint8_t weight);
// A negative index removes every segment.
Status spline_delete(void* context, SplineList* list, MemHandle item, int32_t width, int32_t height,
                     int32_t aspect, int32_t index);
// code = segment x 5 + part (0 start, 1 whole, 2 end, 3 control 1, 4 control 2); type 0, 1, 2
// or 4 as the spline page's tools. 41487 when nothing changed.
Status spline_edit(SplineList* list, MemHandle item, int32_t code, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t aspect, int32_t type);
Status spline_set_weight(SplineList* list, MemHandle item, int32_t index, uint8_t weight);
void bezier_step(SplineSegment* segment);
void spline_blend(SplineSegment* result, const SplineList* list, int32_t x, int32_t y);
void spline_transform(AttributeRecord* record, const SplineTransform* transform);
