// The inputs of the frame processing: the paper reference, the frame average with its blend
// weight, and the mask shape's bitmask.
#include <algorithm>
#include <cstring>
#include <vector>

#include "capture/capture_frame.h"
#include "capture/capture_page.h"
#include "capture/capture_services.h"
#include "capture/capture_state.h"
#include "paint/picture_window_state.h"
#include "raster/bitmask_drawing.h"
#include "raster/blend_copy.h"

namespace {

// Copies the live frame into a width x height buffer; what the frame does not cover is white.
void copy_live_frame(const CaptureState* cs, uint32_t* out, int32_t width, int32_t height) {
  const int32_t rows = cs->live_frame ? std::min(height, cs->live_height) : 0;
  const int32_t columns = cs->live_frame ? std::min(width, cs->live_width) : 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = out + int64_t(y) * width;
    int32_t x = 0;
    if (y < rows && columns > 0) {
      std::memcpy(row, cs->live_frame + int64_t(y) * cs->live_width, size_t(columns) * 4);
      x = columns;
    }
    std::fill(row + x, row + width, 0xFFFFFFFFu);
  }
}

uint32_t* reserve(PixelMap* map, int32_t width, int32_t height) {
  map->requested = int64_t(width) * height;
  return pixmap_reserve(map);
}

Rect ordered(const Rect& r) {
  return Rect{std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

const int32_t* shape_point(const MaskShape& shape, int32_t i) {
  const MaskShapeBlock* block = shape.points;
  for (int32_t k = i / 512; k > 0 && block; --k) block = block->next;
  return block ? block->points[i % 512] : nullptr;
}

// The polygon filled by the even-odd rule: each non-horizontal edge inverts, on each row it
// crosses, the bits from the edge to the row's end. A vertex row where the path runs on in the
// same vertical direction is inverted once (the second edge leaves out its first row); at a
// local top or bottom both edges cover it.
void fill_polygon(Bitmask* mask, const MaskShape& shape, const Rect& clip) {
  struct Edge {
    Rect line;
    int32_t dir;
  };
  std::vector<Edge> edges;
  const int32_t n = shape.point_count;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t* a = shape_point(shape, i);
    const int32_t* b = shape_point(shape, (i + 1) % n);
    if (!a || !b) return;
    if (a[1] == b[1]) continue;
    edges.push_back({Rect{a[0], a[1], b[0], b[1]}, b[1] > a[1] ? 1 : -1});
  }
  if (edges.empty()) return;
  for (size_t k = 0; k < edges.size(); ++k) {
    const int32_t flag = k > 0 && edges[k].dir == edges[k - 1].dir ? 1 : 0;
    bitmask_xor_edge(mask, &edges[k].line, &clip, flag);
  }
  // The first edge kept its first row: where the closing edge arrives in the same direction,
  // that row was inverted twice at the same point and needs one more.
  if (edges.front().dir == edges.back().dir) {
    const Rect& first = edges.front().line;
    const Rect point{first.x1, first.y1, first.x1 + 1, first.y1};
    bitmask_xor_edge(mask, &point, &clip, 0);
  }
}

}  // namespace

Status capture_paper_get(PictureWindowState* state) {
  CaptureState* cs = state->capture;
  const int32_t width = cs->live_frame ? cs->live_width : state->picture_width;
  const int32_t height = cs->live_frame ? cs->live_height : state->picture_height;
  if (width <= 0 || height <= 0) return STATUS_OK;
  uint32_t* paper = reserve(&cs->paper, width, height);
  if (!paper) {
    cs->paper_width = cs->paper_height = 0;
    return STATUS_NO_MEMORY;
  }
  cs->paper_width = width;
  cs->paper_height = height;
  copy_live_frame(cs, paper, width, height);
  if (state->flags & kPictureFlagRawPreview) {
    if (cs->rotation != kRotationTestRecognition && cs->clip_mask.buffer && cs->clip_mask.row_stride > 0) {
      const Rect r{0, 0, std::min(width, cs->clip_mask.row_stride * 8),
                   std::min<int32_t>(height, int32_t(cs->clip_mask.size / cs->clip_mask.row_stride))};
      bitmask_apply_alpha(&cs->clip_mask, paper, &r, 0xFFFFFFFF, 255, width);
    }
  } else {
    const uint32_t flags = capture_client_flags(state);
    if (cs->parameters.values[kCapFilter] != 0 && !(flags & kVdigiTwoLevel)) {
      capture_filter_frame(paper, width, height, width, (flags & kVdigiColour) ? 0x7 : 0x4, cs->tables.filter);
    }
  }
  capture_gadgets_enable(state, 0);
  return STATUS_OK;
}

Status capture_average_add(PictureWindowState* state) {
  CaptureState* cs = state->capture;
  const int32_t width = state->picture_width, height = state->picture_height;
  if (width <= 0 || height <= 0) return STATUS_OK;
  const Rect region{0, 0, width, height};
  const bool same = cs->average_width == width && cs->average_height == height;
  if (same && cs->average.buffer && cs->average_count != 0) {
    uint32_t* work = reserve(&cs->average_work, width, height);
    if (!work) return STATUS_NO_MEMORY;
    copy_live_frame(cs, work, width, height);
    capture_frame_process(state, work, &region, 0, kCaptureFrame);
    blend_copy(cs->average.buffer, work, cs->blend_weight, int64_t(width) * height);
    return STATUS_OK;
  }
  if (!same) cs->average_count = 0;
  uint32_t* accumulator = reserve(&cs->average, width, height);
  if (!accumulator) {
    cs->average_width = cs->average_height = 0;
    return STATUS_NO_MEMORY;
  }
  cs->average_width = width;
  cs->average_height = height;
  copy_live_frame(cs, accumulator, width, height);
  capture_frame_process(state, accumulator, &region, 0, kCaptureFrame);
  return STATUS_OK;
}

void blend_weight_update(PictureWindowState* state) {
  CaptureState* cs = state->capture;
  const int32_t n = cs->average_count;
  const int32_t weight = n >= 2 ? 256 / (n + 1) : 128;
  const int32_t enable = n == 0 ? 0 : n == 1 ? 1 : -1;
  const bool changed = weight != cs->blend_weight;
  cs->blend_weight = weight;
  if (enable >= 0 || changed) capture_services()->average_gadgets_update(state, enable, changed ? weight : -1);
}

int32_t blend_weight_value(PictureWindowState* state, int32_t message, int32_t value) {
  return message == 0 || message == 3 ? state->capture->blend_weight : value;
}

void capture_mask_shape_build(PictureWindowState* state, Bitmask* mask) {
  const int32_t width = state->picture_width, height = state->picture_height;
  if (width <= 0 || height <= 0 || bitmask_alloc(mask, width, height) != STATUS_OK) return;
  const MaskShape& shape = state->capture->mask_shape;
  const Rect picture{0, 0, width, height};
  const Rect bounds = ordered(shape.bounds);
  const Rect clipped{std::max(bounds.x1, 0), std::max(bounds.y1, 0), std::min(bounds.x2, width),
                     std::min(bounds.y2, height)};
  if (shape.kind == kMaskShapePolygon) {
    if (shape.point_count > 0 && shape.points && bounds.x1 < width && bounds.y1 < height && bounds.x2 >= 0 &&
        bounds.y2 >= 0) {
      fill_polygon(mask, shape, picture);
    }
    return;
  }
  if (clipped.x2 <= clipped.x1 || clipped.y2 <= clipped.y1) return;
  if (shape.kind == kMaskShapeEllipse) bitmask_fill_ellipse(mask, &bounds, &picture);
  else bitmask_fill_rect(mask, &clipped);
}
