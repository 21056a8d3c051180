// Span fills, masked row strokes and edge walks.
#include "paint/span_fill.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "paint/byte_mask.h"
#include "paint/pen_kernels.h"
#include "raster/square_table.h"

namespace {

// Paints row spans of a pen shape into a coverage mask. Without a factor plane, pen_span_fill
// writes a texture, a stamp grid or a solid row directly. With one, factor_row finds the pixels,
// builds the footprints and calls back with each clipped stamp; pen_row_stroke_masked shares that
// walk but trims the stamp to a connected region first. Random seeds and the dab countdown live in
// the shared kernel state, which RowStreams swaps or saves around a factor walk. pen_edge_walk
// stands apart and only marks crossings.
enum Shape : int32_t {
  kAirbrush = 6, kShade = 7, kDrybrush = 9, kSoftChalk = 10, kFur = 11, kChalk = 12, kSpots = 14,
  kBlobs = 15, kSmoke = 16, kGrass = 17, kLeaves = 19, kKnotty = 20, kFractured = 21, kTrunk = 22,
  kLitter = 24, kSplash = 25, kSponge = 26, kPlaster = 27, kHardChalk = 28
};

// The stamp grid of a textured shape: rows one in Z >> 1 (a, c), spaced or at every pixel.
struct Grid {
  // Z is ((H >> 2) + a) >> c. With H >> 2 = 40 and {8, 3} it is 6, so rows with y % 6 equal to 0
  // or 3 carry stamps. Each pair in grid_of keeps Z at 1 or more for a pen height of 0 upwards, so
  // the remainder never divides by 0.
  int32_t a, c;
  bool spaced;
};

bool grid_of(int32_t shape, Grid& g) {
  switch (shape) {
    case kSoftChalk: case kChalk: case kKnotty: case kHardChalk: g = {8, 3, true}; return true;
    case kSpots: case kBlobs: case kSmoke: case kGrass: case kSplash: g = {32, 5, true}; return true;
    case kSponge: case kPlaster: g = {2, 1, true}; return true;
    case kLeaves: case kFractured: g = {2, 1, false}; return true;
    case kTrunk: case kLitter: g = {1, 0, false}; return true;
    default: return false;
  }
}

// The clipped window of a stamp sw by sh with top-left (left, top).
struct Window {
  int32_t c0, c1, r0, r1;
  bool empty() const { return c1 <= c0 || r1 <= r0; }
};
// Bounds are half-open and counted in stamp pixels, not mask pixels: with clip.x1 = 10 and left =
// 7 the first visible column is c0 = 3.
Window window_of(const Rect& clip, int32_t left, int32_t top, int32_t sw, int32_t sh) {
  return Window{std::max(0, clip.x1 - left), std::min(sw, clip.x2 - left), std::max(0, clip.y1 - top),
                std::min(sh, clip.y2 - top)};
}

// Writes k empty pixels, then one random value whose low bits become the next gap, so a gap_mask
// of 7 leaves 0 to 7 zeros between dots. Old coverage in the row is overwritten. The seed is
// stored only if a number was drawn; a span lying wholly in the first gap leaves it unchanged.
void speckle(uint8_t* row, int32_t count, uint8_t value, uint32_t k, uint32_t gap_mask) {
  PenKernelState& st = pen_kernel_state();
  const uint8_t* t = square_table();
  uint32_t r = st.seed;
  bool drawn = false;
  for (int32_t i = 0; i < count; ++i) {
    if (k > 0) {
      row[i] = 0;
      --k;
      continue;
    }
    r = pen_random_step(r);
    drawn = true;
    const int32_t v = int32_t(r >> 13);
    row[i] = uint8_t(value == 255 ? v : square_product(t, value, v));
    k = uint32_t(v) & gap_mask;
  }
  if (drawn) st.seed = r;
}

// n counts down to the end of a dash: by 4 for each pixel while above 3, then by 1. From n = 10
// the pixels are 0, half, value, half, then a 0 on which the next n is drawn.
void dashes(uint8_t* row, int32_t count, uint8_t value) {
  PenKernelState& st = pen_kernel_state();
  uint32_t r = pen_random_step(st.seed);
  st.seed = r;
  uint32_t n = r >> 18;
  const uint8_t half = value >> 1;
  bool drawn = false;
  for (int32_t i = 0; i < count; ++i) {
    if (n == 0) {
      r = pen_random_step(r);
      drawn = true;
      row[i] = 0;
      n = r >> 17;
    } else if (n <= 3) {
      --n;
      row[i] = n == 0 ? half : value;
    } else {
      n -= 4;
      row[i] = n < 4 ? half : 0;
    }
  }
  if (drawn) st.seed = r;
}

void stamp_grid(uint8_t* mask, const Rect& clip, int32_t x, int32_t y, int32_t count, int32_t stride, int32_t W,
                int32_t H, uint8_t value, int32_t shape, const Grid& g) {
  const int32_t sh = (H >> 2) + 1, sw = (W >> 2) + 1;
  const int32_t Z = ((H >> 2) + g.a) >> g.c;
  const int32_t P = y % Z;
  if (P != 0 && P != (Z >> 1)) return;
  const uint8_t* stamp = pen_footprint_build(W, H, value, shape);
  if (!stamp) return;
  const int32_t top = y - (sh >> 1);
  const int32_t r0 = std::max(0, clip.y1 - top), r1 = std::min(sh, clip.y2 - top);
  if (r1 <= r0) return;
  const int32_t spacing = ((W >> 2) + 8) >> 3;
  const int32_t U = g.spaced ? spacing : 1;
  // Stamps are anchored to multiples of spacing in the mask, not to the span start, so separate
  // spans of a row line up. With x = 13 and spacing 4, V is 3 and the first centre is 16.
  int32_t V = x % spacing == 0 ? 0 : spacing - x % spacing;
  // The rows in between are shifted by about half a spacing, which staggers the grid; the wrap
  // keeps the first stamp within one spacing of the span start.
  if (P != 0) {
    V += ((W >> 2) + 8) >> 4;
    if (V > spacing) V -= spacing;
  }
  if (V >= count) return;
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  if (shape == kSponge || shape == kPlaster) {
    PenKernelState& st = pen_kernel_state();
    st.dab_countdown = 0;
    st.dir_x = kPenNoDirection;
    st.prev_cx = x + V - (sw >> 1);
    st.prev_cy = top;
  }
  for (int32_t i = V; i < count; i += U) {
    const int32_t left = x + i - (sw >> 1);
    const int32_t c0 = std::max(0, clip.x1 - left), c1 = std::min(sw, clip.x2 - left);
    if (c1 <= c0) continue;
    kernel(stamp + int64_t(r0) * sw + c0, mask + int64_t(top + r0) * stride + left + c0, c1 - c0, r1 - r0, sw,
           stride, value, left, top);
  }
}

// Keeps the kernels' second random stream or dab countdown apart for one row of stamps.
class RowStreams {
 public:
  // The swap puts the second random stream in place for these two shapes. The destructor swaps
  // again, so the main seed returns untouched and the second one is parked where it stopped, also
  // when the walk ends early.
  RowStreams(int32_t shape, bool countdown) : shape_(shape), countdown_(countdown) {
    PenKernelState& st = pen_kernel_state();
    if (shape == kDrybrush || shape == kFur) std::swap(st.seed, st.saved_seed);
    if (countdown_ && (shape == kSponge || shape == kPlaster)) {
      saved_countdown_ = st.dab_countdown;
      st.dab_countdown = 0;
    }
  }
  ~RowStreams() {
    PenKernelState& st = pen_kernel_state();
    if (shape_ == kDrybrush || shape_ == kFur) std::swap(st.seed, st.saved_seed);
    if (countdown_ && (shape_ == kSponge || shape_ == kPlaster)) st.dab_countdown = saved_countdown_;
  }
  RowStreams(const RowStreams&) = delete;
  RowStreams& operator=(const RowStreams&) = delete;

 private:
  int32_t shape_;
  bool countdown_;
  uint32_t saved_countdown_ = 0;
};

// The stamps of a factor-plane row: place(stamp, sw, sh, left, top, window, value) for every pixel
// whose factor is not 0, the footprint rebuilt when the factor changes. Stops when no footprint
// can be built.
template <typename Place>
void factor_row(const uint8_t* factor, const Rect& clip, int32_t x, int32_t y, int32_t count, int32_t stride,
                int32_t W, int32_t H, uint8_t value, int32_t flags, Place&& place) {
  const int32_t shape = flags & 31;
  const uint8_t* t = square_table();
  const uint8_t* frow = factor + int64_t(y) * stride;
  const uint8_t* stamp = nullptr;
  int32_t last = -1, sw = 0, sh = 0;
  uint8_t v = value;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t px = x + i, s = frow[px];
    if (s == 0) continue;
    // Runs of equal factors share one footprint. The starting value -1 matches no byte, so the
    // first pixel with a factor builds one.
    if (s != last) {
      int32_t w = W, h = H;
      v = value;
      if (flags & kSpanScaleValue) v = uint8_t(square_product(t, value, s));
      else w = int32_t((int64_t(W) * s) >> 8), h = int32_t((int64_t(H) * s) >> 8);
      stamp = pen_footprint_build(w, h, v, shape);
      if (!stamp) return;
      last = s;
      sw = (w >> 2) + 1;
      sh = (h >> 2) + 1;
    }
    const int32_t left = px - (sw >> 1), top = y - (sh >> 1);
    const Window win = window_of(clip, left, top, sw, sh);
    if (win.empty()) {
      last = -1;
      continue;
    }
    place(stamp, sw, sh, left, top, win, v);
  }
}

}  // namespace

void pen_span_fill(uint8_t* mask, const uint8_t* factor, const Rect& clip, int32_t x, int32_t y, int32_t count,
                   int32_t stride, int32_t W, int32_t H, uint8_t value, int32_t flags) {
  if (count <= 0) return;
  const int32_t shape = flags & 31;
  if (factor) {
    RowStreams streams(shape, true);
    const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
    factor_row(factor, clip, x, y, count, stride, W, H, value, flags,
               [&](const uint8_t* stamp, int32_t sw, int32_t, int32_t left, int32_t top, const Window& w, uint8_t v) {
                 kernel(stamp + int64_t(w.r0) * sw + w.c0, mask + int64_t(top + w.r0) * stride + left + w.c0,
                        w.c1 - w.c0, w.r1 - w.r0, sw, stride, v, left, top);
               });
    return;
  }
  uint8_t* row = mask + int64_t(y) * stride + x;
  PenKernelState& st = pen_kernel_state();
  Grid grid;
  if (shape == kAirbrush) {
    speckle(row, count, value, st.seed >> 18, 7);
  } else if (shape == kFur) {
    speckle(row, count, value, st.seed >> 19, 3);
  } else if (shape == kShade) {
    // The larger value wins here, so coverage already in the row is never lowered.
    for (int32_t i = 0; i < count; ++i) row[i] = std::max(row[i], value);
  } else if (shape == kDrybrush) {
    dashes(row, count, value);
  } else if (grid_of(shape, grid)) {
    stamp_grid(mask, clip, x, y, count, stride, W, H, value, shape, grid);
  } else {
    std::fill(row, row + count, value);
  }
}

void pen_row_stroke_masked(uint8_t* mask, const uint8_t* factor, const uint8_t* region, const Rect& clip, int32_t x,
                           int32_t y, int32_t count, int32_t stride, int32_t W, int32_t H, uint8_t value,
                           int32_t flags) {
  if (count <= 0) return;
  const int32_t shape = flags & 31;
  RowStreams streams(shape, false);
  const pen_stamp_kernel kernel = pen_stamp_kernel_for(shape);
  std::vector<uint8_t> copy;
  factor_row(factor, clip, x, y, count, stride, W, H, value, flags,
             [&](const uint8_t* stamp, int32_t sw, int32_t sh, int32_t left, int32_t top, const Window& w, uint8_t v) {
               const int32_t cx = sw >> 1, cy = sh >> 1;
               // The region walk starts at the stamp's centre, so a stamp whose centre is clipped
               // away is dropped whole.
               if (cx < w.c0 || cx >= w.c1 || cy < w.r0 || cy >= w.r1) return;
               const int32_t cw = w.c1 - w.c0, ch = w.r1 - w.r0;
               copy.assign(size_t(cw) * size_t(ch), 0);
               for (int32_t r = 0; r < ch; ++r) {
                 const uint8_t* s = stamp + int64_t(w.r0 + r) * sw + w.c0;
                 const uint8_t* g = region + int64_t(top + w.r0 + r) * stride + left + w.c0;
                 // Region bytes survive only under the stamp's own pixels, so the walk cannot
                 // connect through places the stamp leaves empty.
                 for (int32_t c = 0; c < cw; ++c) copy[size_t(r) * cw + c] = s[c] ? g[c] : 0;
               }
               RegionWalk walk{};
               walk.mask = copy.data();
               walk.width = cw;
               walk.height = ch;
               const int32_t sx = cx - w.c0, sy = cy - w.r0;
               bytemask_region_walk(&walk, copy.data() + int64_t(sy) * cw + sx, sx, sy);
               if (walk.count == 0) return;
               for (int32_t r = 0; r < ch; ++r) {
                 const uint8_t* s = stamp + int64_t(w.r0 + r) * sw + w.c0;
                 for (int32_t c = 0; c < cw; ++c) {
                   uint8_t& b = copy[size_t(r) * cw + c];
                   // Pixels reached by the walk now read 0xC0 and get their stamp byte back;
                   // region pixels not connected to the centre become 0.
                   b = b == 0xC0 ? s[c] : 0;
                 }
               }
               kernel(copy.data(), mask + int64_t(top + w.r0) * stride + left + w.c0, cw, ch, cw, stride, v, left,
                      top);
             });
}

void pen_edge_walk(uint8_t* plane, const Rect& clip, const StrokeElement& seg, int32_t stride, int32_t flags) {
  auto mark = [&](int32_t px, int32_t py) {
    if (py < clip.y1 || py >= clip.y2) return;
    // A crossing beside the clip is moved to its border column rather than dropped, because losing
    // it would change the row's crossing count and with it what a scan takes for inside. This
    // needs a clip at least one column wide.
    const int32_t col = px < clip.x1 ? clip.x1 : px >= clip.x2 ? clip.x2 - 1 : px;
    const int64_t cell = int64_t(py) * stride + col;
    // Two crossings in one cell count as 2 here, while the toggled bit of the byte form cancels
    // them out.
    if (flags & kEdgeWordCells) plane[cell * 2] = uint8_t(plane[cell * 2] + 1);
    else plane[cell] ^= 1;
  };
  const int32_t dy = seg.y1 - seg.y0;
  if (dy == 0) {
    mark((flags & kEdgeSkipFirstRow) ? seg.x1 : seg.x0, seg.y0);
    return;
  }
  const int32_t n = std::abs(dy), sy = dy > 0 ? 1 : -1;
  PenInterpolation xs;
  xs.start(seg.x0, seg.x1, n);
  int32_t py = seg.y0;
  for (int32_t i = 0; i <= n; ++i) {
    // Both end rows are marked: y from 2 to 5 gives rows 2, 3, 4 and 5. With kEdgeSkipFirstRow row
    // 2 is left out, so an edge that continues another does not mark the shared corner twice.
    if (i > 0 || !(flags & kEdgeSkipFirstRow)) mark(xs.value, py);
    if (i == n) break;
    xs.advance();
    py += sy;
  }
}

void pen_edge_walk_clipped(uint8_t* plane, const Rect& clip, const StrokeElement& seg, int32_t stride,
                           int32_t flags) {
  // With no columns the clamp in pen_edge_walk would pick a cell outside the clip.
  if (clip.x1 >= clip.x2) return;
  pen_edge_walk(plane, clip, seg, stride, flags);
}
