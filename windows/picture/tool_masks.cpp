// Edge and colour-region masks, edge following, the track as the pen's vertex list and the mask
// tool's shapes.
#include "windows/picture/tool_masks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/sublayers.h"
#include "image/run_coded_image.h"
#include "paint/byte_mask.h"
#include "paint/pen_shape_draw.h"
#include "raster/bytemask_ops.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/shape_rects.h"

namespace {

// Fills the byte masks and the vertex list that the painting tools work from. Edge building and
// the colour region share one plane, state.edge_mask, so a run of one takes the place of the
// other's result; both decode the sublayer rows one at a time into a work map. Edge following
// reads that plane and carries its distance and side from call to call in the window's input.
// Drawing the mask shape first gets its feather and, for shapes made of points, the copied track,
// then draws into coverage_mask.
constexpr uint32_t kClear = 0x0000FFFF;

AttributeRecord* chunk_of(const SublayerEntry* row) {
  return row && row_is_sublayer(row) ? static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)) : nullptr;
}

int64_t plane_size(const PictureWindowState& s) { return int64_t(s.canvas_width) * s.canvas_height; }

uint8_t* edge_plane(PictureWindow* w) {
  // At least one byte is requested, so an empty canvas does not ask for zero. The pointer and
  // edge_capacity describe the same block and must change together.
  PictureWindowState& s = w->state;
  return byte_mask_hold(&s.edge_mask, &w->input.edge_capacity, std::max<int64_t>(plane_size(s), 1));
}

// The rows of the entry list in order, and the index of the current one (-1 none).
std::vector<SublayerEntry*> list_rows(const PictureWindowState& s, int32_t* current) {
  std::vector<SublayerEntry*> rows;
  *current = -1;
  int32_t i = 0;
  for (SublayerEntry* e = s.sublayers; e; e = e->next, ++i) {
    // current stays -1 when sublayer_index lies outside the list; callers have to test for that
    // before they index the rows.
    if (i == s.sublayer_index) *current = int32_t(rows.size());
    rows.push_back(e);
  }
  return rows;
}

// Half the coverage of a pixel word: alpha for a direct colour, strength for a palette one.
uint32_t half_coverage(uint32_t c) {
  // The upper seven bits of the coverage byte remain: 0xFF123456 gives 127 and 0x00800005 gives
  // 64. kClear is below both limits and gives 0.
  if (c >= 0x01000000) return c >> 25;
  if (c >= 0x00010000) return (c >> 17) & 0x7F;
  return 0;
}

}  // namespace

Status edge_mask_build(PictureWindow* w, const uint32_t* picture) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  // The follower's last distance belongs to the old edges, so it starts again from zero with the
  // new mask.
  in.snap_offset[0] = in.snap_offset[1] = 0;
  in.edge_distance = 0;
  const int64_t n = plane_size(s);
  int32_t current = -1;
  const std::vector<SublayerEntry*> rows = list_rows(s, &current);
  uint8_t* mask = edge_plane(w);
  if (!mask) return STATUS_NO_MEMORY;
  std::memset(mask, 0, size_t(std::max<int64_t>(n, 1)));
  // With a picture given, it stands for the current sublayer and the walk goes on after it, in
  // a map of its own so that the work map the caller may hold stays as it is.
  PixelMap own;
  pixmap_init(&own);
  uint32_t* work = nullptr;
  size_t first = size_t(std::max(current, 0));
  if (picture) {
    own.requested = std::max<int64_t>(n, 1);
    work = pixmap_reserve(&own);
    if (!work) return STATUS_NO_MEMORY;
    // Without a current row the mask stays all zero and the call still succeeds; the private map
    // has to be released on this way out too.
    if (current < 0) {
      pixmap_release(&own);
      return STATUS_OK;
    }
    // If the current row is not a sublayer, the picture is left unused and the walk starts at that
    // row, which chunk_of then skips.
    if (chunk_of(rows[size_t(current)])) {
      raw_edge_mask(picture, mask, s.canvas_width, s.canvas_height);
      first = size_t(current) + 1;
    }
  } else {
    work = pixel_map_hold(&s.work_map, n);
    if (!work) return STATUS_NO_MEMORY;
  }
  for (size_t i = first; current >= 0 && i < rows.size(); ++i) {
    AttributeRecord* chunk = chunk_of(rows[i]);
    if (!chunk) continue;
    canvas_chunk_decode(&s, chunk, nullptr, work, s.canvas_width, s.canvas_height);
    // The decoded map holds runs, which are spread to single pixels before neighbours are
    // compared. The mask is not cleared between rows, so the edges of all walked rows gather in
    // it.
    expand_runs(work, s.canvas_width, s.canvas_height);
    raw_edge_mask(work, mask, s.canvas_width, s.canvas_height);
  }
  if (picture) pixmap_release(&own);
  return STATUS_OK;
}

Status colour_region_mask(PictureWindow* w, int32_t x, int32_t y, uint32_t flags) {
  PictureWindowState& s = w->state;
  const int32_t W = s.canvas_width, H = s.canvas_height;
  const int64_t n = plane_size(s);
  uint32_t* work = pixel_map_hold(&s.work_map, n);
  if ((flags & kRegionReserveWork) && !work) return STATUS_NO_MEMORY;
  uint8_t* mask = edge_plane(w);
  if (!mask || !work) return STATUS_NO_MEMORY;
  if (x < 0 || y < 0 || x >= W || y >= H) {
    std::memset(mask, 0, size_t(std::max<int64_t>(n, 1)));
    return STATUS_OK;
  }
  bytemask_op(mask, 8, n);
  const uint32_t tolerance = s.fill_tolerance;
  int32_t current = -1;
  const std::vector<SublayerEntry*> rows = list_rows(s, &current);
  const SublayerEntry* row = current >= 0 ? rows[size_t(current)] : nullptr;
  const bool with_current =
      (row && row_is_sublayer(row) && (row->kind & kSublayerOn)) || (flags & kRegionCurrentAlways);
  // The entries after the current one bound the region by the colour under the seed.
  for (size_t i = size_t(current + 1); i < rows.size(); ++i) {
    AttributeRecord* chunk = chunk_of(rows[i]);
    if (!chunk) continue;
    canvas_chunk_decode(&s, chunk, nullptr, work, W, H);
    uint32_t c = runs_pixel_at(work, x, y, W);
    // Colour too faint for the tolerance counts as none: at tolerance 10, a word of alpha 20 has
    // half coverage 10 and is replaced by kClear.
    if (half_coverage(c) <= tolerance) c = kClear;
    runs_colour_mask(work, mask, c, tolerance, 0, W, H);
  }
  // The current entry and those before it: the first with colour under the seed decides.
  for (int32_t i = with_current ? current : -1; i >= 0; --i) {
    AttributeRecord* chunk = chunk_of(rows[size_t(i)]);
    if (!chunk) continue;
    canvas_chunk_decode(&s, chunk, nullptr, work, W, H);
    const uint32_t f = runs_pixel_at(work, x, y, W);
    if (f != kClear) {
      runs_colour_mask(work, mask, f, tolerance, 2, W, H);
      break;
    }
    runs_colour_mask(work, mask, kClear, tolerance, 0, W, H);
  }
  if ((flags & kRegionInFloating) && (s.flags & kPictureFlagSelectionActive) && s.selection_mask)
    bytemask_fill_where_zero(s.selection_mask, mask, 2, n);
  // The row offset is computed in 64 bits so that it cannot overflow on a large canvas. The seed
  // is then set by hand, whatever the colour tests left there.
  uint8_t* seed = mask + int64_t(y) * W + x;
  *seed = kMaskSet;
  RegionWalk walk{};
  walk.mask = mask;
  walk.width = W;
  walk.height = H;
  if (bytemask_region_walk(&walk, seed, x, y) != STATUS_OK) return STATUS_NO_MEMORY;
  Rect bounds = walk.bounds;
  bytemask_mark_rect(mask, W, H, &bounds, 0);
#pragma omp parallel for schedule(static)
  // Only the lowest bit decides: a byte of 3 becomes 0xFF and a byte of 2 becomes 0, which leaves
  // a plain two-valued mask.
  for (int64_t i = 0; i < n; ++i) mask[i] = (mask[i] & 1) ? 0xFF : 0;
  return STATUS_OK;
}

void edge_follow_step(PictureWindow* w, int32_t* seg, const int32_t previous[2]) {
  PictureWindowState& s = w->state;
  PaintingInput& in = w->input;
  // Short segments are doubled until |cx| + |cy| reaches 64, which gives the search rays a minimum
  // reach: (3, 4) grows to (48, 64). A segment without length has no direction and would never
  // leave the doubling loop, so it returns first.
  int64_t cx = int64_t(seg[2]) - seg[0], cy = int64_t(seg[3]) - seg[1];
  if ((cx == 0 && cy == 0) || !s.edge_mask) return;
  while (std::abs(cx) + std::abs(cy) < 64) cx *= 2, cy *= 2;
  const int64_t a = s.picture_aspect;
  if (a > 0 && a < 65536) {
    // Scales one component so that the right angle holds on pixels that are not square. With a =
    // 32768 on 640 x 480, m is 640 and a cy of 48 becomes 64.
    const int64_t m = (65536 - a) * s.canvas_width / a;
    if (s.canvas_height < m && s.canvas_height > 0) cy = cy * m / s.canvas_height;
    else if (m != 0) cx = cx * s.canvas_height / m;
  }
  // Turns the direction by 90 degrees and takes a quarter of it: (48, 64) gives the ray (-16, 12).
  // edge_other_side flips it so that ray1 lies on the side followed last.
  int64_t r = -cy, t = cx;
  if (in.edge_other_side) r = -r, t = -t;
  r >>= 2;
  t >>= 2;
  const int32_t ex = seg[2], ey = seg[3];
  Rect ray1{ex, ey, int32_t(ex + r), int32_t(ey + t)};
  Rect ray2{ex, ey, int32_t(ex - r), int32_t(ey - t)};
  const int32_t u = bytemask_line_search(s.edge_mask, &ray1, s.canvas_width, s.canvas_height);
  const int32_t b2 = bytemask_line_search(s.edge_mask, &ray2, s.canvas_width, s.canvas_height);
  const int32_t B = in.edge_distance;
  // Changes sides only if the followed edge jumped away and the other one is near. With B = 2, u =
  // 12, b2 = 3, 10 > 5 and 3 <= 6 hold, so the side flips. With b2 = 10 it does not, and as 12 > 6
  // the end moves by the previous offset and B is kept.
  if (std::abs(B - u) > b2 + B && b2 <= B + 4) {
    in.edge_distance = b2;
    seg[2] = ray2.x2;
    seg[3] = ray2.y2;
    in.edge_other_side = !in.edge_other_side;
  } else if (u > B + 4) {
    seg[2] += previous[0];
    seg[3] += previous[1];
  } else {
    in.edge_distance = u;
    seg[2] = ray1.x2;
    seg[3] = ray1.y2;
  }
}

bool track_to_outline(PictureWindow* w) {
  PictureWindowState& s = w->state;
  const PaintingInput& in = w->input;
  OutlineBlock** link = &s.outline;
  OutlineBlock* block = nullptr;
  int64_t i = 0;
  for (const PointBlock* b = in.point_blocks; b && i < in.point_count; b = b->next) {
    for (int32_t k = 0; k < kPointBlockPoints && i < in.point_count; ++k, ++i) {
      // A new block begins at points 0, 512, 1024 and so on. Blocks from an earlier track are
      // reused through link and only missing ones are allocated; if that fails, outline_count
      // keeps its old value.
      if (i % 512 == 0) {
        if (!*link) *link = static_cast<OutlineBlock*>(std::calloc(1, sizeof(OutlineBlock)));
        if (!*link) return false;
        block = *link;
        block->count = 0;
        link = &block->next;
      }
      const CanvasPoint& p = b->points[k];
      block->vertices[block->count++] = {p.x, p.y, p.fx, p.fy};
    }
  }
  s.outline_count = int32_t(std::min<int64_t>(i, INT32_MAX));
  return true;
}

int32_t mask_feather(const PictureWindowState& s, int32_t unfocus, int32_t* across) {
  const int64_t u = std::max(unfocus, 0);
  // The width is about 1.75 times the value, with each part rounded down: 10 gives 10 + 5 + 2 =
  // 17.
  int64_t a = u + (u >> 1) + (u >> 2), b = 0;
  const int64_t fa = s.picture_aspect > 0 && s.picture_aspect < 65536 ? s.picture_aspect : 0;
  if (a != 0) {
    const int64_t f = fa ? int64_t(s.canvas_width) * (65536 - fa) / fa : 0;
    b = f <= 0 ? int64_t(s.canvas_height) * a : (int64_t(s.canvas_height) * a + f / 2) / f;
    // The row width may be at most twice the column width; beyond that it is cut and a is derived
    // back from it. On 100 x 400 with aspect 32768, a = 17 gives b = 68, which is cut to 34, and a
    // becomes 9.
    if (b > 2 * a) {
      b = 2 * a;
      const int64_t g = fa ? std::max<int64_t>(fa * s.canvas_height / (65536 - fa), 1) : 1;
      a = (int64_t(s.canvas_width) * b + g / 2) / g;
    }
    if (a == 0) b = 0;
  }
  *across = int32_t(std::min<int64_t>(b, INT32_MAX));
  return int32_t(std::min<int64_t>(a, INT32_MAX));
}

void mask_shape_draw(PictureWindow* w) {
  PictureWindowState& s = w->state;
  if (!s.coverage_mask) return;
  const int32_t shape = w->panel.shape;
  int32_t b = 0;
  const int32_t a = mask_feather(s, w->panel.unfocus.value.position, &b);
  if ((shape == kShapePolygon || shape == kShapeFreehand || shape == kShapeEdges) && !track_to_outline(w)) return;
  const Rect all{0, 0, s.canvas_width, s.canvas_height};
  const bool hard = w->panel.hard_edge.value.choice & 1;
  // Style 3 needs a feather of at least 8 in one direction: an unfocus of 4 gives a = 7, one of 5
  // gives a = 8. A hard edge or an unfeathered rectangle overrides this with style 1.
  int32_t style = a < 8 ? (b > 7 ? 3 : 2) : 3;
  if (hard || (shape == kShapeRectangle && a == 0)) style = 1;
  // r refers to the window's own fill_rect, so the drag rectangle stays there after drawing; the
  // other shapes pass on what it already holds.
  Rect& r = w->input.fill_rect;
  if (shape == kShapeRectangle || shape == kShapeEllipse) r = shape_drag_rect(w);
  const StrokeElement e{r.x1, r.y1, r.x2, r.y2, 0, 0, 0, 0};
  pen_shape_draw(&s, shape, s.coverage_mask, all, e, a, b, a, 255, style);
}

void tool_masks_free(PictureWindow* w) {
  PictureWindowState& s = w->state;
  std::free(s.edge_mask);
  s.edge_mask = nullptr;
  // The capacity goes to zero with the pointer, or a later hold could take the freed plane for one
  // that is large enough.
  w->input.edge_capacity = 0;
  for (OutlineBlock* b = s.outline; b;) {
    OutlineBlock* next = b->next;
    std::free(b);
    b = next;
  }
  s.outline = nullptr;
  s.outline_count = 0;
  std::free(s.smudge_picture);
  s.smudge_picture = nullptr;
}
