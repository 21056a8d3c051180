// Pen shape drawing: outlines through the segment walkers, interiors row by row through the span
// fill, polygons by a parity scan over edge crossings, and the shadow plane of Rays.
#include "paint/pen_shape_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "paint/pen_kernels.h"
#include "paint/span_fill.h"
#include "raster/bytemask_ops.h"
#include "raster/square_table.h"

namespace {

// Draws one shape into the coverage mask. pen_shape_draw cuts the clip to the canvas, sends a flat
// box to a single segment, and otherwise gathers what the kind needs: a vertex list, the flood
// region or a computed shadow. It then traces, outlines, or outlines and fills. Outlines end in
// the segment walkers or, for regions, in pen_span_fill, which also takes every interior row. The
// seed and direction in pen_kernel_state carry over from one call to the next, so the order of
// segments, rows and reseeds affects the result.
enum Shape : int32_t { kSquare = 0, kRound = 1, kShade = 7, kDrybrush = 9, kFur = 11 };

// These shapes are treated apart twice: their polygons are scanned in a separate plane, and their
// outline is left out when W and H are both 0.
bool is_grid_shape(int32_t shape) {
  switch (shape) {
    case 10: case 12: case 20: case 28: case 14: case 15: case 16: case 17: case 25: case 26: case 27: case 19:
    case 21: case 22: case 24:
      return true;
    default:
      return false;
  }
}

// The constant is a bit set indexed by shape number, with bits 8, 18, 26 and 27 set.
bool direction_aware(int32_t shape) { return shape < 28 && ((0x0C040100u >> shape) & 1); }

// DRYBRUSH and FUR draw their area texture from a second stream, restarted between rows.
void reseed(int32_t shape) {
  if (shape != kDrybrush && shape != kFur) return;
  PenKernelState& st = pen_kernel_state();
  st.seed = pen_random_step(pen_random_step(st.seed));
  st.saved_seed = st.seed;
}

// A pixel position with its fraction; outline_ellipse fills fx and fy in 256ths of a pixel.
struct Vertex {
  int32_t x, y, fx, fy;
};

std::vector<Vertex> outline_vertices(const PictureWindowState* state) {
  std::vector<Vertex> out;
  int32_t left = state->outline_count;
  for (const OutlineBlock* b = state->outline; b && left > 0; b = b->next) {
    // The total in outline_count limits the walk as well as each block's own count. A total of 700
    // over full blocks takes 512 vertices, then 188.
    const int32_t n = std::min({left, b->count, 512});
    for (int32_t i = 0; i < n; ++i) out.push_back({b->vertices[i].x, b->vertices[i].y, b->vertices[i].fx, b->vertices[i].fy});
    left -= n;
  }
  return out;
}

StrokeElement segment_of(const Vertex& a, const Vertex& b) {
  return StrokeElement{a.x, a.y, b.x, b.y, int16_t(a.fx), int16_t(a.fy), int16_t(b.fx), int16_t(b.fy)};
}

// What the helpers share for one call. The clip is already inside the canvas and stride is the
// canvas width, so rows and columns within the clip can index the mask directly.
struct Ctx {
  PictureWindowState* state;
  uint8_t* mask;
  Rect clip;
  int32_t stride, W, H;
  uint8_t value;
  int32_t flags, shape;
};

// Half the ellipse's width k rows from its middle, where u is the full height and ratio is width
// over 2u. Height 10, width 20 and k 3 give sqrt(100 - 36) * 1 = 8 pixels, or 2048 at scale 256.
// The cap keeps the result within int32_t.
int32_t ellipse_half(int64_t u, int64_t k, double ratio, double scale) {
  const int64_t q = u * u - 4 * k * k;
  if (q <= 0) return 0;
  const double h = std::floor(std::sqrt(double(q)) * ratio * scale + 0.5);
  return h > 1e9 ? 1000000000 : int32_t(h);
}

void outline_rectangle(const Ctx& c, const StrokeElement& r, int32_t flags) {
  const int32_t xs[5] = {r.x0, r.x1, r.x1, r.x0, r.x0}, ys[5] = {r.y0, r.y0, r.y1, r.y1, r.y0};
  for (int i = 0; i < 4; ++i) {
    // Reset for each side, so no side starts from a direction left in the state by earlier
    // drawing.
    pen_kernel_state().dir_x = kPenNoDirection;
    const StrokeElement s{xs[i], ys[i], xs[i + 1], ys[i + 1], 0, 0, 0, 0};
    pen_segment_draw(c.mask, c.clip, s, c.stride, c.W, c.H, c.W, c.H, c.value, c.value, flags);
  }
}

void draw_chain(const Ctx& c, const std::vector<Vertex>& v, int32_t flags, bool seed_each) {
  if (v.size() < 2) return;
  for (size_t i = 0; i < v.size(); ++i) {
    // The modulo joins the last vertex back to the first, so the chain is closed without a
    // repeated vertex.
    const StrokeElement s = segment_of(v[i], v[(i + 1) % v.size()]);
    if (seed_each) pen_direction_seed(&s, flags);
    pen_segment_draw_smooth(c.mask, c.clip, s, c.stride, c.W, c.H, c.W, c.H, c.value, c.value, flags);
  }
}

void outline_ellipse(const Ctx& c, const StrokeElement& r, int32_t flags) {
  const int64_t u = std::abs(int64_t(r.y1) - r.y0);
  // A height of 0 would divide by zero in the ratio below.
  if (u == 0) return;
  const double ratio = double(std::abs(int64_t(r.x1) - r.x0)) / double(2 * u);
  const int64_t cy = (int64_t(r.y0) + r.y1 + 1) >> 1;
  const int64_t centre = ((int64_t(r.x0) + r.x1) >> 1) * 256 + 255;
  // Positions here are in 256ths of a pixel, and the right side is the left one subtracted from
  // mirror. For x0 10, x1 30 and a half width of 10 pixels, the left is 5375 - 2560 = 2815, pixel
  // 10 with fraction 255, and the right is 10496 - 2815 = 7681, pixel 30 with fraction 1.
  const int64_t mirror = (int64_t(r.x0) + r.x1) * 256 + 256;
  if (direction_aware(c.shape)) {
    PenKernelState& st = pen_kernel_state();
    st.prev_cy = r.y0;
    st.dir_x = 0;
    st.dir_y = -32;
    st.prev_cx = (r.x0 + r.x1) >> 1;
  }
  std::vector<int32_t> half;
  // The limit keeps 2k below u, so the root in ellipse_half is taken of a positive number. For u
  // 10, k runs from 0 to 4. Row 0 is included for any u above 0, so kmax is at least 0.
  for (int64_t k = 0; 1 + 4 * k <= 2 * u; ++k) half.push_back(ellipse_half(u, k, ratio, 256.0));
  const int32_t kmax = int32_t(half.size()) - 1;
  auto vertex = [&](bool right, int32_t k, int64_t row) {
    int64_t x = centre - half[size_t(k)];
    if (right) x = mirror - x;
    return Vertex{int32_t(x >> 8), int32_t(row), int32_t(x & 255), 128};
  };
  std::vector<Vertex> chain;
  // The four loops go once round the ellipse: left side from the middle row to the top, right side
  // down to the middle, right side on to the bottom, and left side back up. The lower half starts
  // at k 1 because the upper half already holds the middle row. draw_chain needs this order, as it
  // joins neighbours in the list.
  for (int32_t k = 0; k <= kmax; ++k) chain.push_back(vertex(false, k, cy - k));
  for (int32_t k = kmax; k >= 0; --k) chain.push_back(vertex(true, k, cy - k));
  for (int32_t k = 1; k <= kmax; ++k) chain.push_back(vertex(true, k, cy + k));
  for (int32_t k = kmax; k >= 1; --k) chain.push_back(vertex(false, k, cy + k));
  draw_chain(c, chain, flags, false);
}

// Every set pixel of the region plane on its first or last row, or beside an unset pixel, gets
// a stamp scaled by the region byte under it.
void outline_region(const Ctx& c, const uint8_t* plane, int32_t flags) {
  const int32_t w = c.state->canvas_width, h = c.state->canvas_height;
  reseed(c.shape);
  for (int32_t y = std::max(c.clip.y1, 0); y < std::min(c.clip.y2, h); ++y) {
    const uint8_t* row = plane + int64_t(y) * w;
    auto edge = [&](int32_t x) {
      if (row[x] == 0) return false;
      // Settling the first and last rows here also keeps the reads of row[x - w] and row[x + w]
      // inside the plane.
      if (y == 0 || y == h - 1) return true;
      return (x > 0 && row[x - 1] == 0) || (x < w - 1 && row[x + 1] == 0) || row[x - w] == 0 || row[x + w] == 0;
    };
    const int32_t x_end = std::min(c.clip.x2, w);
    for (int32_t x = std::max(c.clip.x1, 0); x < x_end;) {
      if (!edge(x)) {
        ++x;
        continue;
      }
      int32_t run = 1;
      while (x + run < x_end && edge(x + run)) ++run;
      // Neighbouring edge pixels go in one call, with the region plane as the factor.
      pen_span_fill(c.mask, plane, c.clip, x, y, run, c.stride, c.W, c.H, c.value, flags);
      x += run;
    }
    reseed(c.shape);
  }
}

void fill_rectangle(const Ctx& c, const StrokeElement& r, const uint8_t* factor, uint8_t value) {
  const int32_t top = std::max(std::min(r.y0, r.y1), c.clip.y1), bottom = std::min(std::max(r.y0, r.y1), c.clip.y2 - 1);
  const int32_t left = std::max(std::min(r.x0, r.x1), c.clip.x1);
  // Both corner columns belong to the fill, so x0 5 and x1 9 cover five pixels. The sum is made in
  // 64 bits because adding 1 to the largest int32_t would overflow.
  const int32_t right = int32_t(std::min<int64_t>(int64_t(std::max(r.x0, r.x1)) + 1, c.clip.x2));
  for (int32_t y = top; y <= bottom; ++y) {
    if (right > left) pen_span_fill(c.mask, factor, c.clip, left, y, right - left, c.stride, c.W, c.H, value, c.flags);
    // Only a fill with a factor plane restarts the texture stream after each row.
    if (factor) reseed(c.shape);
  }
}

void fill_ellipse(const Ctx& c, const StrokeElement& r, const uint8_t* factor, uint8_t value) {
  const int64_t u = std::abs(int64_t(r.y1) - r.y0);
  const double ratio = u == 0 ? 0.0 : double(std::abs(int64_t(r.x1) - r.x0)) / double(2 * u);
  const int64_t cx = (int64_t(r.x0) + r.x1) >> 1, cx2 = (int64_t(r.x0) + r.x1 + 1) >> 1;
  const int64_t cy = (int64_t(r.y0) + r.y1 + 1) >> 1, cy0 = (int64_t(r.y0) + r.y1) >> 1;
  auto span = [&](int64_t y, int64_t a) {
    if (y < c.clip.y1 || y >= c.clip.y2) return;
    // The right bound is exclusive, and the span stays inside the box columns: x0 10, x1 20 and a
    // half width of 5 fill 11 to 19. For an odd sum, cx and cx2 differ by one, so x1 21 fills 11
    // to 20.
    const int64_t left = std::max<int64_t>(cx - a + 1, c.clip.x1), right = std::min<int64_t>(cx2 + a, c.clip.x2);
    if (right > left)
      pen_span_fill(c.mask, factor, c.clip, int32_t(left), int32_t(y), int32_t(right - left), c.stride, c.W, c.H,
                    value, c.flags);
  };
  const int64_t full = std::abs(int64_t(r.x1) - r.x0) >> 1;
  int64_t k = 1;
  if ((int64_t(r.y0) + r.y1) & 1) {
    span(cy, full);
  } else {
    span(cy - 0, full);
    span(cy0 + 0, full);
    if (factor) reseed(c.shape);
  }
  for (; 1 + 4 * k <= 2 * u; ++k) {
    // The same curve as the outline, but rounded to whole pixels.
    const int64_t a = ellipse_half(u, k, ratio, 1.0);
    span(cy - k, a);
    span(cy0 + k, a);
    if (factor) reseed(c.shape);
  }
}

void fill_region(const Ctx& c, const uint8_t* plane, const uint8_t* factor, uint8_t value) {
  const uint8_t* t = square_table();
  const int32_t w = c.state->canvas_width;
  for (int32_t y = std::max(c.clip.y1, 0); y < std::min(c.clip.y2, c.state->canvas_height); ++y) {
    const uint8_t* row = plane + int64_t(y) * w;
    const int32_t x_end = std::min(c.clip.x2, w);
    for (int32_t x = std::max(c.clip.x1, 0); x < x_end;) {
      int32_t run = 1;
      while (x + run < x_end && row[x + run] == row[x]) ++run;
      // One strength serves a whole run of equal region bytes. Bytes 0, 0, 200, 200, 200 make two
      // runs: the first comes to 0 and is skipped, the second is one span of three pixels.
      const int32_t v = square_product(t, value, row[x]);
      if (v != 0) pen_span_fill(c.mask, factor, c.clip, x, y, run, c.stride, c.W, c.H, uint8_t(v), c.flags);
      x += run;
    }
    if (factor) reseed(c.shape);
  }
}

void fill_polygon(const Ctx& c, const std::vector<Vertex>& v, const uint8_t* factor, uint8_t value) {
  if (v.empty()) return;
  const int64_t plane_size = int64_t(c.state->canvas_width) * c.state->canvas_height;
  uint8_t* cross = c.mask;
  uint8_t* own = nullptr;
  // Crossings are marked in bit 0 of a plane. A factor fill or a grid shape gets a zeroed plane of
  // its own; other shapes, and a failed allocation, use the pen mask itself.
  if (factor || is_grid_shape(c.shape)) {
    own = static_cast<uint8_t*>(std::calloc(size_t(plane_size), 1));
    if (own) cross = own;
  }
  if (!own) bytemask_op(cross, 5, plane_size);

  int first_dir = 0, prev_dir = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const Vertex& a = v[i];
    const Vertex& b = v[(i + 1) % v.size()];
    if (a.y == b.y) continue;
    const int dir = b.y > a.y ? 1 : -1;
    // An edge that keeps the vertical direction of the one before skips its first row, since that
    // vertex is already marked; after a turn the row is kept. The first edge skips its row too,
    // because its predecessor is not known yet. Horizontal edges were passed over above and do not
    // change the direction.
    const bool skip = first_dir == 0 || dir == prev_dir;
    if (first_dir == 0) first_dir = dir;
    pen_edge_walk(cross, c.clip, StrokeElement{a.x, a.y, b.x, b.y, 0, 0, 0, 0}, c.stride, skip ? kEdgeSkipFirstRow : 0);
    prev_dir = dir;
  }
  // If the outline turns where it closes, the first edge should not have skipped its row, so a
  // zero-length edge marks that vertex now. For (0,0), (10,10), (0,10) the last edge goes up and
  // the first goes down, so this runs.
  if (first_dir != 0 && prev_dir != first_dir)
    pen_edge_walk(cross, c.clip, StrokeElement{v[0].x, v[0].y, v[0].x, v[0].y, 0, 0, 0, 0}, c.stride, 0);

  int32_t top = v[0].y, bottom = v[0].y, left = v[0].x, right = v[0].x;
  for (const Vertex& p : v) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
  const int32_t y_end = int32_t(std::min<int64_t>(int64_t(bottom) + 1, c.clip.y2));
  const int32_t x_start = std::max(left, c.clip.x1);
  const int32_t x_end = int32_t(std::min<int64_t>(int64_t(right) + 1, c.clip.x2));
  for (int32_t y = std::max(top, c.clip.y1); y < y_end; ++y) {
    uint8_t* row = cross + int64_t(y) * c.stride;
    int32_t x = x_start;
    for (;;) {
      while (x < x_end && !(row[x] & 1)) ++x;
      if (x >= x_end) break;
      // Both marks of a pair are found and cleared before the span is drawn, because cross can be
      // the mask that pen_span_fill writes to.
      row[x] &= 0xFE;
      int32_t xb = x + 1;
      while (xb < x_end && !(row[xb] & 1)) ++xb;
      // Marks at 3 and 8 fill the six pixels from 3 to 8, and the scan goes on at 9. A mark with
      // no partner fills to the last scanned column.
      if (xb < x_end) row[xb] &= 0xFE;
      else xb = std::min(x_end, c.clip.x2) - 1;
      pen_span_fill(c.mask, factor, c.clip, x, y, xb - x + 1, c.stride, c.W, c.H, value, c.flags);
      x = xb + 1;
    }
    if (factor) reseed(c.shape);
  }
  if ((value & 1) && (c.shape == kSquare || c.shape == kRound)) bytemask_op(c.mask, 9, plane_size);
  std::free(own);
}

// The shadow the flood region casts from the light point, along rays to every point of the
// clip's border: each ray's running sum of the region's opacity.
uint8_t* shadow_plane(const PictureWindowState* state, const Rect& clip, int32_t lx, int32_t ly) {
  const int32_t w = state->canvas_width, h = state->canvas_height;
  const int64_t size = int64_t(w) * h;
  // The caller owns the plane and must free it. At least one byte is requested, so a null answer
  // means the allocation failed.
  auto* plane = static_cast<uint8_t*>(std::malloc(size_t(std::max<int64_t>(size, 1))));
  if (!plane) return nullptr;
  bytemask_op(plane, 4, size);
  const uint8_t* region = state->edge_mask;
  if (!region) return plane;
  auto ray = [&](int32_t tx, int32_t ty) {
    PenLineSteps line;
    line.start(int64_t(tx) - lx, int64_t(ty) - ly);
    int64_t x = lx, y = ly;
    int32_t sum = 0;
    bool inside_seen = false;
    for (int64_t i = 0; i <= line.n; ++i) {
      const bool inside = x >= clip.x1 && x < clip.x2 && y >= clip.y1 && y < clip.y2;
      if (inside) {
        inside_seen = true;
        const int64_t at = y * w + x;
        // Each step adds the region's share of what is still open, so the shadow deepens along the
        // ray and levels off below 256. Region bytes of 128 give 128, 192, 224.
        if (sum < 255) sum += (region[at] * (256 - sum)) >> 8;
        plane[at] = uint8_t(std::min(sum, 255));
      } else if (inside_seen) {
        // The clip is a rectangle, so a straight ray that has left it does not come back in.
        break;
      }
      line.step(x, y);
    }
  };
  // A light beyond one side of the clip needs no rays aimed at that side, as rays to the other
  // sides enter through it. A light inside the clip sends rays to all four.
  const bool above = ly < clip.y1, below = ly >= clip.y2, leftward = lx < clip.x1, rightward = lx >= clip.x2;
  if (!above)
    for (int32_t x = clip.x1; x < clip.x2; ++x) ray(x, clip.y1);
  if (!rightward)
    for (int32_t y = clip.y1; y < clip.y2; ++y) ray(clip.x2 - 1, y);
  if (!below)
    for (int32_t x = clip.x2 - 1; x > clip.x1; --x) ray(x, clip.y2 - 1);
  if (!leftward)
    for (int32_t y = clip.y2 - 1; y > clip.y1; --y) ray(clip.x1, y);
  return plane;
}

}  // namespace

void pen_shape_draw(PictureWindowState* state, int32_t kind, uint8_t* mask, const Rect& clip_in,
                    const StrokeElement& r, int32_t W, int32_t H, int32_t e, uint8_t value, int32_t flags) {
  const int32_t base = kind & 0x3F;
  // Trace wins when both flags are set.
  const bool trace = kind & kShapeTrace, outline_only = (kind & kShapeOutlineOnly) && !trace;
  const Rect clip{std::max(clip_in.x1, 0), std::max(clip_in.y1, 0), std::min(clip_in.x2, state->canvas_width),
                  std::min(clip_in.y2, state->canvas_height)};
  if (clip.x2 <= clip.x1 || clip.y2 <= clip.y1) return;
  Ctx c{state, mask, clip, state->canvas_width, W, H, value, flags, flags & 31};
  // A box without width or height is drawn as one segment from corner to corner, or not at all
  // when tracing. Rays and Flood are exempt because they do not use r as a box; Rays takes its
  // second point as the light position.
  if ((r.x0 == r.x1 || r.y0 == r.y1) && base != kShapeRays && base != kShapeFlood) {
    if (!trace) pen_segment_draw(mask, clip, r, c.stride, W, H, W, H, value, value, flags);
    return;
  }
  if (base > kShapeFlood) return;

  uint8_t* shadow = nullptr;
  const uint8_t* region = nullptr;
  if (base == kShapeRays) {
    shadow = shadow_plane(state, clip, r.x1, r.y1);
    if (!shadow) return;
    region = shadow;
  } else if (base == kShapeFlood) {
    region = state->edge_mask;
    if (!region) return;
  }
  // Only the kinds from polygon to edges read the stored outline; the others get an empty list.
  const std::vector<Vertex> vertices =
      base >= kShapePolygon && base <= kShapeEdges ? outline_vertices(state) : std::vector<Vertex>{};

  auto outline = [&](int32_t f) {
    switch (base) {
      case kShapeRectangle: outline_rectangle(c, r, f); break;
      case kShapeEllipse: outline_ellipse(c, r, f); break;
      case kShapeRays: case kShapeFlood: outline_region(c, region, f); break;
      default: draw_chain(c, vertices, f, base == kShapePolygon); break;
    }
  };
  auto fill = [&](const uint8_t* factor, uint8_t v) {
    switch (base) {
      case kShapeRectangle: fill_rectangle(c, r, factor, v); break;
      case kShapeEllipse: fill_ellipse(c, r, factor, v); break;
      case kShapeRays: case kShapeFlood: fill_region(c, region, factor, v); break;
      default: fill_polygon(c, vertices, factor, v); break;
    }
  };

  if (trace) {
    const uint8_t* factor = state->edge_mask;
    // With no edge mask the factor is null, and the fill runs without it and without reseeding
    // between rows.
    if (factor) reseed(c.shape);
    fill(factor, value);
  } else if (outline_only) {
    outline(flags | kStrokeSkipFirst);
  } else {
    if (!(is_grid_shape(c.shape) && W == 0 && H == 0)) outline(flags | kStrokeSkipFirst);
    uint8_t v = value;
    // Shade fills its interior with a strength derived from the pen size, while the outline above
    // has used the full value. Value 255, W 50 and e 12 give 15810 / 1550 = 10, plus 14, which is
    // 24.
    if (c.shape == kShade) v = uint8_t(int64_t(value) * (int64_t(W) + e) / 1550 + 14);
    fill(nullptr, v);
  }
  // Null for every kind but Rays, which free accepts.
  std::free(shadow);
}
