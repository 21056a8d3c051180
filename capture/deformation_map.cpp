// The morph tool's deformation maps: reset, warp, drag adjustment, load, inverse and smoothing.
#include "capture/deformation_map.h"

#include "capture/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/deformation_store.h"
#include "foundation/band_loop.h"
#include "foundation/byte_order.h"
#include "foundation/loop_threads.h"
#include "foundation/number_text.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/morph_map.h"

namespace {

// Both limits cap r times the larger of m and v in the warp, which shifts r down until the product
// fits. The pivot form scales r by 16, so its cap is about a quarter of the free one.
constexpr int64_t kFreeLimit = 2147483647;
constexpr int64_t kPivotLimit = 536870911;

// The entry with (ex, ey) added to its halves, each held in its biased range so that x never
// carries into y.
uint32_t entry_moved(uint32_t entry, int64_t ex, int64_t ey) {
  const int64_t x = std::clamp<int64_t>(int64_t(entry & 0xFFFF) + ex, 0, 0xFFFF);
  const int64_t y = std::clamp<int64_t>(int64_t(entry >> 16) + ey, 0, 0xFFFF);
  return uint32_t(y) << 16 | uint32_t(x);
}

// The displaced entry of pixel (x, y): the source entry there when inside the map, else the
// entry at (x, y) moved by the displacement.
uint32_t displaced(const uint32_t* source, int32_t width, int32_t height, int32_t x, int32_t y, int64_t ex,
                   int64_t ey) {
  const int64_t sx = x + ex, sy = y + ey;
  // The two maps are chained by one nearest lookup, without blending. A point off the map has no
  // entry to read, so the pixel's own entry is carried on by the same offset. The caller must pass
  // an (x, y) that lies inside the map.
  if (sx >= 0 && sx < width && sy >= 0 && sy < height) return source[sy * width + sx];
  return entry_moved(source[int64_t(y) * width + x], ex, ey);
}

// The shift that brings r down to at most limit.
int32_t guard_shift(int64_t r, int64_t limit) {
  // Counts up until the shifted value fits: r = 1000 with limit 300 goes 1000, 500, 250 and
  // returns 2. A limit of 0 still ends for a positive r, once it is shifted out completely.
  int32_t k = 0;
  while ((r >> k) > limit) ++k;
  return k;
}

// Copies rows first up to but not including end, to the same place in destination, so a band with
// nothing to move still fills its share. The buffers must not overlap, because memcpy is used.
void copy_rows(const uint32_t* source, uint32_t* destination, int32_t width, int32_t first, int32_t end) {
  std::memcpy(destination + int64_t(first) * width, source + int64_t(first) * width,
              size_t(int64_t(end - first) * width) * 4);
}

// Every hook is optional: a null member is skipped, so the map code runs without a window attached
// to it.
void hook(PictureWindowState* s, void (*DeformationHooks::*member)(PictureWindowState*)) {
  if (deformation_hooks()->*member) (deformation_hooks()->*member)(s);
}

}  // namespace

// One table serves the whole program. It starts with all members null, and callers install a hook
// by writing through the returned pointer.
DeformationHooks* deformation_hooks() {
  static DeformationHooks hooks{};
  return &hooks;
}

// Makes each entry name its own pixel, the map that moves nothing.
void deformation_map_reset(uint32_t* map, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = map + int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) row[x] = deformation_entry(x, y);
  }
}

// Writes rows first_row up to end_row of destination by looking up source at a displaced point.
// The displacement is the whole drag at (x0, y0), so that pixel takes the entry at (x1, y1), and
// it fades with the squared distance. Lookups can land in rows outside the band, so source must be
// a separate buffer that stays unchanged while bands run. A negative pivot_x selects the free
// form.
void deformation_warp_rows(const uint32_t* source, uint32_t* destination, const DragSegment& g, int32_t width,
                           int32_t height, int32_t pivot_x, int32_t pivot_y, int32_t first_row, int32_t end_row,
                           int32_t strength, int32_t mode) {
  if (width <= 0 || height <= 0 || first_row >= end_row) return;
  const int64_t dx = int64_t(g.x1) - g.x0, dy = int64_t(g.y1) - g.y0;
  if (dx == 0 && dy == 0) return copy_rows(source, destination, width, first_row, end_row);
  const int64_t e = std::clamp(strength, 0, 255);
  const int64_t l2 = dx * dx + dy * dy, d2 = int64_t(width) * width + int64_t(height) * height;
  // Runs from 1 to 256. Strength 255 gives 256; lower strengths start at strength + 1 and rise
  // with the drag's length against the canvas diagonal. A drag longer than the diagonal gets 256
  // at any strength.
  const int64_t effective = l2 > d2 ? 256 : e + 1 + ((255 - e) * l2) / d2;
  // r is the squared distance at which the free form halves the displacement. A drag of (30, 40)
  // at strength 255 has l2 = 2500 and r = 2500, so a pixel 50 away has q = 5000 and moves by (15,
  // 20). A smaller effective value gives a larger r and a wider reach. The floor of 1 keeps it
  // positive.
  const int64_t r = std::max<int64_t>(1, (l2 * 256) / effective);
  // Since effective is at most 256, v is at least the drag's larger component. Once q exceeds v
  // times the scaled r, both displacement quotients truncate to 0, so the early copy in the loops
  // gives the same entry as the full calculation.
  const int64_t v = std::max<int64_t>(1, (std::max(std::llabs(dx), std::llabs(dy)) * 256) / effective);
  const int64_t m = std::llabs(dx) + std::llabs(dy);
  const int64_t biggest = std::max(m, v);

  if (pivot_x < 0) {
    // biggest cannot be 0 here because a zero drag has already returned. r and each q are shifted
    // by the same k, which keeps their ratio apart from the lost low bits.
    const int32_t k = r > kFreeLimit / biggest ? guard_shift(r, kFreeLimit / biggest) : 0;
    const int64_t rs = r >> k;
    for (int32_t y = first_row; y < end_row; ++y) {
      const int64_t oy = int64_t(y) - g.y0;
      const int64_t base = r + oy * oy;
      uint32_t* out = destination + int64_t(y) * width;
      const uint32_t* in = source + int64_t(y) * width;
      for (int32_t x = 0; x < width; ++x) {
        const int64_t ox = int64_t(x) - g.x0;
        const int64_t q = (base + ox * ox) >> k;
        // The shift can bring q down to 0, so the test also guards the divisions below.
        if (v * rs < q || q == 0) {
          out[x] = in[x];
          continue;
        }
        out[x] = displaced(source, width, height, x, y, (dx * rs) / q, (dy * rs) / q);
      }
    }
    return;
  }

  const int64_t cx = pivot_x, cy = pivot_y;
  const int64_t px = g.x0 - cx, py = g.y0 - cy;
  // gg is the squared distance from pivot to drag start, and b is the dot product of the pivot's
  // vectors to the drag's start and end. They are the divisors of mode 0 and of the other modes.
  const int64_t gg = px * px + py * py;
  const int64_t b = px * (g.x1 - cx) + py * (g.y1 - cy);
  // A start on the pivot or one pixel beside it gives no usable turn or scale, and b is 0 when
  // start and end lie at right angles seen from the pivot. Such drags copy the rows unchanged.
  if ((mode == 0 && gg < 2) || (mode != 0 && b == 0)) return copy_rows(source, destination, width, first_row, end_row);
  const int32_t k = r > kPivotLimit / biggest ? guard_shift(r, kPivotLimit / biggest) : 0;
  // With 16r over 8r + distance², the quotient at the drag start is twice the drag; the divisors 2
  // * gg and 2 * b take that factor out again. The displacement halves at a squared distance of
  // 8r, farther out than in the free form.
  const int64_t s = (16 * r) >> k;
  for (int32_t y = first_row; y < end_row; ++y) {
    const int64_t oy = int64_t(y) - g.y0;
    const int64_t base = 8 * r + oy * oy;
    uint32_t* out = destination + int64_t(y) * width;
    const uint32_t* in = source + int64_t(y) * width;
    const int64_t ry = int64_t(y) - cy;
    for (int32_t x = 0; x < width; ++x) {
      const int64_t ox = int64_t(x) - g.x0;
      const int64_t q = (base + ox * ox) >> k;
      if (v * s < q || q == 0) {
        out[x] = in[x];
        continue;
      }
      const int64_t ux = (dx * s) / q, uy = (dy * s) / q;
      const int64_t rx = int64_t(x) - cx;
      int64_t ex, ey;
      if (k == 0) {
        if (mode == 0) {
          // i and j are the dot and cross products of the faded drag with the pivot-to-start
          // vector. Applied to (rx, ry) they turn and scale about the pivot: the start pixel gets
          // the full drag and the pivot itself gets 0.
          const int64_t i = px * ux + py * uy, j = ux * py - uy * px;
          ex = (i * rx + j * ry) / (2 * gg);
          ey = (i * ry - j * rx) / (2 * gg);
        } else {
          // The displacement keeps the drag's direction and grows with the pixel's projection on
          // the line from pivot to drag end. It is 0 on the line through the pivot at right angles
          // to that, and changes sign beyond it.
          const int64_t p = rx * (g.x1 - cx) + ry * (g.y1 - cy);
          ex = (ux * p) / (2 * b);
          ey = (uy * p) / (2 * b);
        }
      } else if (mode == 0) {
        // A nonzero k means large drags, so these products are formed in double instead of 64-bit
        // integers. The clamp to ±1e9 keeps the conversion back and the later addition to x and y
        // in range.
        const double i = double(px) * ux + double(py) * uy, j = double(ux) * py - double(uy) * px;
        ex = int64_t(std::clamp((i * rx + j * ry) / (2.0 * gg), -1e9, 1e9));
        ey = int64_t(std::clamp((i * ry - j * rx) / (2.0 * gg), -1e9, 1e9));
      } else {
        const double p = double(rx) * (g.x1 - cx) + double(ry) * (g.y1 - cy);
        ex = int64_t(std::clamp(double(ux) * p / (2.0 * b), -1e9, 1e9));
        ey = int64_t(std::clamp(double(uy) * p / (2.0 * b), -1e9, 1e9));
      }
      out[x] = displaced(source, width, height, x, y, ex, ey);
    }
  }
}

void deformation_warp(const uint32_t* source, uint32_t* destination, const DragSegment& segment, int32_t width,
                      int32_t height, int32_t pivot_x, int32_t pivot_y, int32_t strength, int32_t mode) {
  if (width <= 0 || height <= 0) return;
  // Maps narrower than 64 pixels pass 0 threads; others ask for height / 64, so 640 rows ask for
  // 10. Each band writes its own rows but may read all of source.
  const int32_t threads = width >= 64 ? loop_thread_count(height / 64) : 0;
  row_bands_run(threads, height, [&](int32_t first, int32_t end) {
    deformation_warp_rows(source, destination, segment, width, height, pivot_x, pivot_y, first, end, strength, mode);
  });
}

// Carries the drag v through the map's local slope around the anchor, so it matches how far
// entries change per pixel there. v is left as it is without a map or when the result rounds to
// nothing.
void morph_drag_scale(const PictureWindowState* s, int32_t v[2]) {
  const uint32_t* map = s->deformation_map;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (!map || w <= 0 || h <= 0) return;
  // The anchor is taken relative to the picture offset, then clamped so that an anchor outside the
  // picture uses the nearest edge pixel.
  const int32_t px = std::clamp(s->anchor_x - s->picture_offset_x, 0, w - 1);
  const int32_t py = std::clamp(s->anchor_y - s->picture_offset_y, 0, h - 1);
  // Averages of the halves' differences between neighbours along a window of the map.
  auto slope = [&](int64_t first, int64_t step, int32_t count, double* ax, double* ay, double fx, double fy) {
    double sx = 0, sy = 0;
    for (int32_t i = 1; i < count; ++i) {
      const uint32_t a = map[first + (i - 1) * step], b = map[first + i * step];
      sx += double(int32_t(b & 0xFFFF) - int32_t(a & 0xFFFF));
      sy += double(int32_t(b >> 16) - int32_t(a >> 16));
    }
    if (count > 1) {
      sx /= count - 1;
      sy /= count - 1;
    }
    // A one-pixel window or a flat stretch of map has no slope, so the identity slope passed in
    // takes over.
    if (count <= 1 || (sx == 0 && sy == 0)) sx = fx, sy = fy;
    *ax = sx;
    *ay = sy;
  };
  // The window reaches 32 pixels back and 31 forward, less at the edges.
  const int32_t x0 = std::max(px - 32, 0), x1 = std::min(px + 32, w);
  const int32_t y0 = std::max(py - 32, 0), y1 = std::min(py + 32, h);
  double a, c, b, d;
  slope(int64_t(py) * w + x0, 1, x1 - x0, &a, &c, 1, 0);
  slope(int64_t(y0) * w + px, w, y1 - y0, &b, &d, 0, 1);
  // Where the x half rises by 2 per pixel along the row, a drag of (10, 0) becomes (20, 0).
  const int32_t nx = int32_t(a * v[0] + b * v[1]), ny = int32_t(c * v[0] + d * v[1]);
  if (nx == 0 && ny == 0) return;
  v[0] = nx;
  v[1] = ny;
}

// Snaps the drag v to an allowed direction: the stronger axis, a path set by the pivot, or a
// multiple of 15 degrees. The comparison is made in units corrected for the picture's aspect, and
// v is changed in place.
void drag_constrain(const PictureWindowState* s, int32_t v[2]) {
  const int64_t w = s->canvas_width, h = s->canvas_height, a = s->picture_aspect;
  if (w <= 0 || h <= 0) return;
  // The aspect value at which pixels are square, as a 16-bit fraction w / (w + h): 640 by 480
  // gives 37449.
  const int64_t square = (65537 * w + h - 1) / (w + h) - 1;
  int64_t k = 4096;
  // k is the weight of a y step, where 4096 equals an x step. A 640 by 480 canvas with aspect
  // 32768 gives 5461, so y counts a third more. The floor of 1 matters because the result is
  // divided by k at the end.
  if (a != square && a > 0) k = std::max<int64_t>(1, (w * (((65536 - a) * 4096) / a)) / h);
  const double x = double(v[0]) * 4096, y = double(v[1]) * double(k);
  // With neither bit set the weaker axis is zeroed; on a tie the y part stays.
  if (!(s->morph_constraint & 2) && !(s->pointer_modifiers & 4)) {
    if (std::fabs(y) < std::fabs(x))
      v[1] = 0;
    else
      v[0] = 0;
    return;
  }
  double rx = x, ry = y;
  if (s->tool != 4 && s->morph_pivot_switch && s->pivot_x[view_pivot_pair(s)] >= 0) {
    const double ax = double(s->pivot_x[view_pivot_pair(s)] - (s->anchor_x - s->picture_offset_x)) * 4096;
    const double ay = double(s->pivot_y[view_pivot_pair(s)] - (s->anchor_y - s->picture_offset_y)) * double(k);
    if (s->warp_mode == 0) {
      // Puts the drag's end back on the circle around the pivot that passes through the anchor,
      // leaving a pure turn. With the pivot 100 to the right and a drag of (0, 100), the end moves
      // to about (29, 71). A zero radius has no direction, so v stays unconstrained.
      const double r0 = std::hypot(ax, ay), r1 = std::hypot(ax - x, ay - y);
      if (r0 == 0 || r1 == 0) return;
      rx = std::nearbyint(ax - (ax - x) * r0 / r1);
      ry = std::nearbyint(ay - (ay - y) * r0 / r1);
    } else {
      const double a2 = ax * ax + ay * ay;
      if (a2 == 0) return;
      // Splits the drag into parts along and across the line from anchor to pivot and keeps the
      // larger. With the pivot at (100, 0), a drag of (30, 10) gives 0.3 and 0.1 and becomes (30,
      // 0).
      const double along = (ax * x + ay * y) / a2, across = (ax * y - ay * x) / a2;
      if (std::fabs(along) >= std::fabs(across)) {
        rx = along * ax;
        ry = along * ay;
      } else {
        rx = -across * ay;
        ry = across * ax;
      }
    }
  } else {
    const double length = std::hypot(x, y);
    // 12 steps to a half turn: a drag of (100, 20) lies at 11.3 degrees and snaps to 15, keeping
    // its length.
    const double angle = std::nearbyint(std::atan2(y, x) * 12 / M_PI) * M_PI / 12;
    rx = length * std::cos(angle);
    ry = length * std::sin(angle);
  }
  v[0] = int32_t(std::llround(rx) >> 12);
  v[1] = int32_t(std::llround(ry) / k);
}

// Replaces the deformation map with a stored one, repeated like tiles over the canvas. It works
// for paint variant 2 with an 'X' head and takes the first 'H' record for the size and the first
// 'F' record for the data.
void deformation_map_load(PictureWindowState* s, const AttributeRecord* head) {
  if (!head || s->paint_variant != 2 || head->tag != 'X') return;
  AttributeRecord *hr = nullptr, *fr = nullptr;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'H' && !hr) hr = r;
    if (r->tag == 'F' && !fr) fr = r;
  }
  if (!hr || !fr || hr->size < 4) return;
  const int32_t iw = be16_read(attribute_data(hr)), ih = be16_read(attribute_data(hr) + 2);
  if (iw == 0 || ih == 0) return;
  if (s->tool_page == 2) {
    // On page 2 both flags and the fill pattern must be present; otherwise the no_pattern hook is
    // called and nothing is loaded.
    const uint32_t pattern_flags = kPictureFlagProvisionalEdit | kPictureFlagPatternTaken;
    if ((s->flags & pattern_flags) != pattern_flags || !s->fill_pattern_on) return hook(s, &DeformationHooks::no_pattern);
  } else if (s->tool_page != 1) {
    return;
  }
  if (!s->morph_map_switch) {
    s->morph_map_switch = 1;
    hook(s, &DeformationHooks::map_switch_on);
  }
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return;
  bool fresh = false;
  uint32_t* map = pixel_map_hold(&s->deformation_pixels, int64_t(w) * h, &fresh);
  if (!map) return;
  s->deformation_map = map;
  // Invert and relax refuse to work while this flag is clear.
  if (s->tool_page == 1 && fresh) s->flags &= ~kPictureFlagProvisionalEdit;
  const int form = fr->subtag & 3;
  if (form == 3) return;
  const int64_t n = int64_t(iw) * ih;
  auto* item = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
  if (!item) return;
  fill_words(item, 0xFFFF, n);
  if (picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(fr)), item, fr->size / 4, iw, ih,
                            nullptr) != STATUS_OK) {
    std::free(item);
    return;
  }
  // Decodes in place, with item as both input and output.
  if (position_map_decode(item, n, iw, ih, form, item) != STATUS_OK) {
    std::free(item);
    return;
  }
  const uint32_t limit = form == 2 ? kMorphIndex2 : kMorphIndex1;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t ty = y % ih, row_offset = y - ty;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t tx = x % iw, column_offset = x - tx;
      const uint32_t o = item[int64_t(ty) * iw + tx];
      uint32_t entry = deformation_entry(x, y);
      // A value above the index mask marks a moved pixel, whose low bits index the item row by
      // row; others keep the identity entry. With a 100 by 50 item on a 300 by 200 canvas, pixel
      // (250, 60) lies in the tile at (200, 50). Index 1203 is item pixel (3, 12), so the entry is
      // (203, 62). The remainders by w and h wrap sources that a cut-off edge tile would place
      // outside the canvas.
      if (o > limit) {
        const uint32_t index = o & limit;
        const int32_t sx = int32_t((int64_t(column_offset) + index % uint32_t(iw)) % w);
        const int32_t sy = int32_t((int64_t(index / uint32_t(iw)) + row_offset) % h);
        entry = deformation_entry(sx, sy);
      }
      map[int64_t(y) * w + x] = entry;
    }
  }
  std::free(item);
  s->morph_state = 0;
  hook(s, &DeformationHooks::redraw);
}

// Builds the reverse map: if pixel 5 of a row reads from 8, cell 8 will read from 5. Targets hit
// by no entry are holes, filled inwards from their edges. The map itself is written at the very
// end, so a failed allocation leaves it unchanged.
Status deformation_map_invert(PictureWindowState* s) {
  uint32_t* map = s->deformation_map;
  if (!map || !(s->flags & kPictureFlagProvisionalEdit)) return STATUS_DENIED;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  if (n <= 0) return STATUS_OK;
  // Cells {distance, value}, a fill generation per cell (0: a hole) and the pass's frontier.
  auto* cells = static_cast<uint32_t*>(std::malloc(size_t(n) * 8));
  auto* generation = static_cast<uint32_t*>(std::calloc(size_t(n), 4));
  auto* frontier = static_cast<int64_t*>(std::malloc(size_t(n) * 8));
  auto* values = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
  if (!cells || !generation || !frontier || !values) {
    std::free(cells), std::free(generation), std::free(frontier), std::free(values);
    return STATUS_NO_MEMORY;
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // The largest distance lets the first arrival win. The cell's own position stays as its
      // value if every entry points off the canvas, which then yields the identity map.
      cells[2 * (int64_t(y) * w + x)] = 0xFFFFFFFFu;
      cells[2 * (int64_t(y) * w + x) + 1] = uint32_t(y) << 16 | uint32_t(x);
    }
  for (int32_t k = 0; k < h; ++k)
    for (int32_t l = 0; l < w; ++l) {
      const uint32_t e = map[int64_t(k) * w + l];
      const int32_t tx = deformation_x(e), ty = deformation_y(e);
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      const int64_t c = int64_t(ty) * w + tx;
      const uint32_t d = uint32_t((int64_t(tx) - l) * (tx - l) + (int64_t(ty) - k) * (ty - k));
      // When several pixels point at one cell, the shortest move wins; equal moves keep the first
      // in row order.
      if (d < cells[2 * c]) {
        cells[2 * c] = d;
        cells[2 * c + 1] = uint32_t(k) << 16 | uint32_t(l);
        generation[c] = 1;
      }
    }
  // Holes next to filled cells take their neighbours' average, one ring a pass.
  int64_t count = 0;
  // Queues the empty neighbours of c. Marking them at once means a hole enters the frontier a
  // single time, so the frontier's n places are enough.
  auto add_neighbours = [&](int64_t c) {
    const int32_t x = int32_t(c % w), y = int32_t(c / w);
    const int64_t around[4] = {x > 0 ? c - 1 : -1, x + 1 < w ? c + 1 : -1, y > 0 ? c - w : -1, y + 1 < h ? c + w : -1};
    for (int64_t a : around)
      if (a >= 0 && generation[a] == 0) {
        generation[a] = 0xFFFFFFFFu;  // queued
        frontier[count++] = a;
      }
  };
  for (int64_t c = 0; c < n; ++c)
    if (generation[c] == 1) add_neighbours(c);
  for (uint32_t pass = 2; count > 0; ++pass) {
    for (int64_t i = 0; i < count; ++i) {
      const int64_t c = frontier[i];
      const int32_t x = int32_t(c % w), y = int32_t(c / w);
      const int64_t around[4] = {x > 0 ? c - 1 : -1, x + 1 < w ? c + 1 : -1, y > 0 ? c - w : -1,
                                 y + 1 < h ? c + w : -1};
      uint32_t sum_x = 0, sum_y = 0, got = 0;
      for (int64_t a : around)
        if (a >= 0 && generation[a] != 0 && generation[a] < pass) {
          sum_x += cells[2 * a + 1] & 0xFFFF;
          sum_y += cells[2 * a + 1] >> 16;
          ++got;
        }
      values[i] = (sum_y / got) << 16 | (sum_x / got);
    }
    const int64_t filled = count;
    for (int64_t i = 0; i < filled; ++i) {
      // Values are stored once the whole ring is averaged, so cells of one ring do not feed each
      // other.
      cells[2 * frontier[i] + 1] = values[i];
      generation[frontier[i]] = pass;
    }
    // The next ring: the holes around the cells just filled (frontier reused from its front).
    int64_t* ring = static_cast<int64_t*>(std::malloc(size_t(filled) * 8));
    if (!ring) {
      std::free(cells), std::free(generation), std::free(frontier), std::free(values);
      return STATUS_NO_MEMORY;
    }
    // add_neighbours overwrites the frontier from its start, so the ring just filled must be
    // copied before it is walked.
    std::memcpy(ring, frontier, size_t(filled) * 8);
    count = 0;
    for (int64_t i = 0; i < filled; ++i) add_neighbours(ring[i]);
    std::free(ring);
  }
  // Cells hold plain coordinates; the sum adds the map's 0x4000 bias to both halves, so (3, 2)
  // becomes 0x40024003.
  for (int64_t c = 0; c < n; ++c) map[c] = cells[2 * c + 1] + 0x40004000u;
  std::free(cells), std::free(generation), std::free(frontier), std::free(values);
  hook(s, &DeformationHooks::redraw);
  return STATUS_OK;
}

namespace {

// One smoothing pass over count values at stride step of both halves of the entries.
void relax_line(uint32_t* line, int64_t step, int32_t count, uint32_t* f) {
  // Averages neighbours forwards into f, then averages pairs of f back into the line, which
  // weights inner values about 1-2-1. Values 0, 0, 8, 8 give f = 0, 0, 4, 8 and end as 0, 2, 6, 8.
  // The first step rounds up and the second down, so rounding does not steadily push the map one
  // way. f needs count places.
  if (count < 2) return;
  for (int half = 0; half < 2; ++half) {
    const int shift = half * 16;
    auto o = [&](int32_t i) { return (line[i * step] >> shift) & 0xFFFF; };
    f[0] = o(0);
    for (int32_t i = 1; i < count; ++i) f[i] = (o(i - 1) + o(i) + 1) >> 1;
    const uint32_t last = o(count - 1);
    auto put = [&](int32_t i, uint32_t value) {
      line[i * step] = (line[i * step] & ~(0xFFFFu << shift)) | (value << shift);
    };
    put(count - 1, f[count - 1]);
    put(count - 2, (f[count - 2] + last) >> 1);
    for (int32_t i = count - 3; i >= 0; --i) put(i, (f[i] + f[i + 1]) >> 1);
  }
}

}  // namespace

// Smooths the rows, then the columns of the result, in place; calling it again smooths further.
// One scratch line sized for the longer side serves both directions.
Status deformation_map_relax(PictureWindowState* s) {
  uint32_t* map = s->deformation_map;
  if (!map || !(s->flags & kPictureFlagProvisionalEdit)) return STATUS_DENIED;
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (w <= 0 || h <= 0) return STATUS_OK;
  auto* f = static_cast<uint32_t*>(std::malloc(size_t(std::max(w, h)) * 4));
  if (!f) return STATUS_NO_MEMORY;
  for (int32_t y = 0; y < h; ++y) relax_line(map + int64_t(y) * w, 1, w, f);
  for (int32_t x = 0; x < w; ++x) relax_line(map + x, w, h, f);
  std::free(f);
  hook(s, &DeformationHooks::redraw);
  return STATUS_OK;
}

// Picks the format for the drag read-out. The skew and scale formats come with item filled from
// buffer; with the plain format, item and buffer are left untouched, so buffer must outlive any
// use of item.
const char* deformation_status_text(const PictureWindowState* s, FormatItem* item, char* buffer) {
  static const char kDelta[] = "dX:%d dY:%d";                   // paint_delta_pos
  static const char kSkew[] = "dX:%d dY:%d (skew: %s)";         // paint_delta_skew_pos
  static const char kScale[] = "dX:%d dY:%d (scale: %s)";       // paint_delta_scale_pos
  if (!s->morph_pivot_switch || s->pivot_x[view_pivot_pair(s)] < 0) return kDelta;
  const int64_t ax = int64_t(s->anchor_x) - s->pivot_x[view_pivot_pair(s)], ay = int64_t(s->anchor_y) - s->pivot_y[view_pivot_pair(s)];
  const int64_t bx = ax - s->picture_offset_x, by = ay - s->picture_offset_y;
  const int64_t b2 = bx * bx + by * by;
  if (b2 == 0) return kDelta;
  if (s->warp_mode == 1) {
    // 2048 stands for 1.0 with 11 fraction bits. The lower clamp stops one above the minimum, so
    // the value can be negated without overflow.
    const int64_t value = (ay * bx - ax * by) * 2048 / b2;
    fixed_to_text_signed(int32_t(std::clamp<int64_t>(value, INT32_MIN + 1, INT32_MAX)), 11, buffer);
    *item = format_text(buffer, true);
    return kSkew;
  }
  // The ratio of the two lengths in the same 11-bit form: lengths 100 and 50 give 4096, a scale of
  // 2. The cap keeps the conversion to 32 bits valid when b is very short.
  const double value = std::sqrt(double(ax * ax + ay * ay)) * 2048 / std::sqrt(double(b2));
  fixed_to_text(uint32_t(std::min(value, 4294967295.0)), 11, buffer);
  *item = format_text(buffer, true);
  return kScale;
}
