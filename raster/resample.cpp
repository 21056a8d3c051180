// Nearest-sample resampling under a parallelogram map: the set-up, the row spans, the stepping
// walk, the raw and run-coded row engines and their band-parallel launchers. Two maps feed the
// same walk: corners given as the source's corner pixels, and corners on the source's edges.
#include "raster/resample.h"

#include <omp.h>

#include <algorithm>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/run_coded_image.h"
#include "image/run_compress_bands.h"
#include "raster/flat_band_launch.h"
#include "raster/run_walk.h"

namespace {

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The per-call set-up: over t destination pixels along a row the source advances by nu columns
// and nv rows; each advance is split into a quotient and a remainder per destination pixel.
struct Stepping {
  bool degenerate = true;
  int64_t t = 0;
  int64_t col_q = 0, col_r = 0, col_dir = 1;
  int64_t row_q = 0, row_r = 0, row_dir = 1;
};

Stepping stepping_of(const ResampleRequest& r) {
  Stepping s;
  const int64_t w = r.source_width, h = r.source_height;
  const int64_t dy01 = r.y1 - r.y0, dy02 = r.y2 - r.y0;
  int64_t t, nu, nv;
  if (abs64(dy02) < abs64(dy01)) {
    t = r.x2 + ((r.x0 - r.x1) * dy02) / dy01 - r.x0;
    nu = -(dy02 * w) / dy01;
    nv = h;
  } else {
    if (dy02 == 0) return s;
    t = r.x1 + ((r.x0 - r.x2) * dy01) / dy02 - r.x0;
    nu = w;
    nv = -(h * dy01) / dy02;
  }
  if (t < 0) {
    t = -t;
    nu = -nu;
    nv = -nv;
  }
  if (t == 0) return s;
  s.degenerate = false;
  s.t = t;
  s.col_dir = nu < 0 ? -1 : 1;
  s.row_dir = nv < 0 ? -1 : 1;
  s.col_q = abs64(nu) / t;
  s.col_r = abs64(nu) % t;
  s.row_q = abs64(nv) / t;
  s.row_r = abs64(nv) % t;
  return s;
}

// Where a destination row crosses the parallelogram: the drawn pixels [begin, end), the source
// word at begin and the walk's two error terms there.
struct Span {
  bool empty = true;
  int64_t begin = 0, end = 0;
  int64_t offset = 0;
  int64_t col_term = 0, row_term = 0;
};

struct Crossing {
  int64_t x, col, row;
};

bool strictly_between(int64_t y, int64_t a, int64_t b) { return std::min(a, b) < y && y < std::max(a, b); }

// x of the crossing of row y with the edge (ax, ay)-(bx, by), rounded down, measured from the
// end with the smaller x.
int64_t edge_x(int64_t y, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  int64_t lx = ax, ly = ay;
  if (bx < ax) {
    lx = bx;
    ly = by;
  }
  return lx + (abs64(bx - ax) * abs64(y - ly)) / abs64(by - ay);
}

// One direction of the walk: the source position and its error term.
struct Axis {
  int64_t q, r, t, step;  // step: words per unit in this direction (signed)
  int64_t term;

  // Extra units gained over n steps from the starting term t + 1 (the term stays in [0, t]).
  void skip(int64_t n, int64_t* offset) {
    if (n <= 0) return;
    __int128 nr = static_cast<__int128>(n) * r;
    int64_t extras = nr >= 2 ? static_cast<int64_t>((nr - 2) / t) : 0;
    term = static_cast<int64_t>(t + 1 - nr + static_cast<__int128>(t) * extras);
    *offset += (n * q + extras) * step;
  }
};

// The span of row y for corners given as the source's corner pixels: the walk starts at the
// left crossing with both terms at t + 1.
Span corner_span(const ResampleRequest& r, const Stepping& s, int64_t y) {
  const int64_t w = r.source_width, h = r.source_height;
  const int64_t x3 = r.x1 + r.x2 - r.x0, y3 = r.y1 + r.y2 - r.y0;
  const int64_t dy01 = abs64(r.y1 - r.y0), dy02 = abs64(r.y2 - r.y0);
  // Missing crossings are counted rather than marked by a position, so no coordinate can be
  // mistaken for one.
  Crossing found[2];
  int n = 0;
  auto add = [&](int64_t x, int64_t col, int64_t row) {
    if (n < 2) found[n++] = Crossing{x, col, row};
  };
  if (y == r.y0) add(r.x0, 0, 0);
  if (y == r.y1) add(r.x1, w - 1, 0);
  if (y == r.y2) add(r.x2, 0, h - 1);
  if (y == y3) add(x3, w - 1, h - 1);
  if (n < 2 && strictly_between(y, r.y0, r.y1))
    add(edge_x(y, r.x0, r.y0, r.x1, r.y1), (w * abs64(y - r.y0)) / dy01, 0);
  if (n < 2 && strictly_between(y, r.y2, y3))
    add(edge_x(y, r.x2, r.y2, x3, y3), (w * abs64(y - r.y2)) / dy01, h - 1);
  if (n < 2 && strictly_between(y, r.y0, r.y2))
    add(edge_x(y, r.x0, r.y0, r.x2, r.y2), 0, (h * abs64(y - r.y0)) / dy02);
  if (n < 2 && strictly_between(y, r.y1, y3))
    add(edge_x(y, r.x1, r.y1, x3, y3), w - 1, (h * abs64(y - r.y1)) / dy02);
  Span span;
  if (n < 2 || found[0].x == found[1].x) return span;
  const Crossing& k = found[0].x < found[1].x ? found[0] : found[1];
  const Crossing& e = found[0].x < found[1].x ? found[1] : found[0];
  span.begin = std::max<int64_t>(k.x, 0);
  span.end = std::min<int64_t>(r.dest_width, e.x - 1);
  if (span.begin >= span.end) return span;
  span.empty = false;
  span.offset = k.row * w + k.col;
  Axis col{s.col_q, s.col_r, s.t, s.col_dir, s.t + 1};
  Axis row{s.row_q, s.row_r, s.t, s.row_dir * w, s.t + 1};
  // A span that starts left of the destination takes the steps up to x = 0 without drawing.
  const int64_t skip = k.x < 0 ? -k.x : 0;
  col.skip(skip, &span.offset);
  row.skip(skip, &span.offset);
  span.col_term = col.term;
  span.row_term = row.term;
  return span;
}

// The map of a request whose corners are the positions of the source's corner pixels.
struct CornerPixels {
  const ResampleRequest& r;
  Stepping s;
  explicit CornerPixels(const ResampleRequest& request) : r(request), s(stepping_of(request)) {}
  Span span(int64_t y) const { return s.degenerate ? Span{} : corner_span(r, s, y); }
};

using Wide = __int128;

template <class Int>
Int floor_div(Int a, Int b) {  // b > 0
  const Int q = a / b;
  return a % b != 0 && a < 0 ? q - 1 : q;
}

template <class Int>
Int ceil_div(Int a, Int b) {
  return -floor_div(-a, b);
}

// Narrows [lo, hi] to the x where 0 <= a * x + n < end; false when no x is left.
template <class Int>
bool narrow(Int a, Int n, Int end, Int* lo, Int* hi) {
  if (a == 0) return n >= 0 && n < end && *lo <= *hi;
  if (a > 0) {
    *lo = std::max(*lo, ceil_div(-n, a));
    *hi = std::min(*hi, floor_div(end - 1 - n, a));
  } else {
    *lo = std::max(*lo, ceil_div(n - end + 1, -a));
    *hi = std::min(*hi, floor_div(n, -a));
  }
  return *lo <= *hi;
}

// Corner positions farther out than this are not drawn: within it every product of the map fits
// its integer (t below 2^53, a step's numerator below 2^58).
constexpr int64_t kEdgesReach = int64_t(1) << 24;

// The map of a request whose corners lie on the source's edges (its right edge one past its last
// column, its bottom edge one past its last row). Each destination pixel takes the source pixel
// under its centre, found exactly: along a row the source position is a fraction over one
// denominator t, so the walk's quotient, remainder and terms carry it without drift, and each
// row's span and start come from the same fractions. A picture scaled by a whole factor or turned
// by a quarter thus shows every source column and row where it belongs.
struct CornerEdges {
  const ResampleRequest& r;
  Stepping s;
  // The source position of the centre of destination pixel (x, y), in 1/t source pixels:
  // a_u * x + b_u * y + c_u columns and a_v * x + b_v * y + c_v rows.
  Wide a_u = 0, b_u = 0, c_u = 0, a_v = 0, b_v = 0, c_v = 0;
  Wide u_end = 0, v_end = 0;  // the source's width and height in 1/t source pixels
  bool in_words = false;      // whether every value of a row's span fits 64 bits

  explicit CornerEdges(const ResampleRequest& request) : r(request) {
    const int64_t ax = r.x1 - r.x0, ay = r.y1 - r.y0, bx = r.x2 - r.x0, by = r.y2 - r.y0;
    for (const int64_t v : {r.x0, r.y0, r.x1, r.y1, r.x2, r.y2})
      if (v < -kEdgesReach || v > kEdgesReach) return;
    const Wide det = Wide(ax) * by - Wide(ay) * bx;
    if (det == 0) return;
    // Centres lie at half pixels, so positions are counted in 1/(2 det): t = 2 |det|.
    const Wide sign = det < 0 ? -1 : 1;
    const Wide t = 2 * det * sign, w = r.source_width, h = r.source_height;
    const Wide cx = 1 - 2 * Wide(r.x0), cy = 1 - 2 * Wide(r.y0);
    a_u = sign * 2 * w * by;
    b_u = -sign * 2 * w * bx;
    c_u = sign * w * (by * cx - bx * cy);
    a_v = -sign * 2 * h * ay;
    b_v = sign * 2 * h * ax;
    c_v = sign * h * (ax * cy - ay * cx);
    u_end = w * t;
    v_end = h * t;
    s.degenerate = false;
    s.t = static_cast<int64_t>(t);
    s.col_dir = a_u < 0 ? -1 : 1;
    s.row_dir = a_v < 0 ? -1 : 1;
    // A step of a whole source width or height or more leaves the source, so the span it ends
    // has one pixel: the quotient is held there and the offsets stay in range.
    const Wide col_n = a_u < 0 ? -a_u : a_u, row_n = a_v < 0 ? -a_v : a_v;
    s.col_q = static_cast<int64_t>(std::min(col_n / t, w));
    s.col_r = static_cast<int64_t>(col_n % t);
    s.row_q = static_cast<int64_t>(std::min(row_n / t, h));
    s.row_r = static_cast<int64_t>(row_n % t);
    // Rows and their spans lie in the destination, so no value of a span passes this.
    const Wide dw = r.dest_width, dh = r.dest_height;
    auto reach = [&](Wide a, Wide b, Wide c, Wide end) {
      return (a < 0 ? -a : a) * dw + (b < 0 ? -b : b) * dh + (c < 0 ? -c : c) + end;
    };
    in_words = std::max(reach(a_u, b_u, c_u, u_end), reach(a_v, b_v, c_v, v_end)) < (Wide(1) << 62);
  }

  // The source pixel (along one direction) under position `at` of [0, end), and the walk's term
  // there. A falling direction is walked as the rising one of the mirrored position.
  template <class Int>
  static int64_t start(Int a, Int at, Int end, Int t, Int extent, int64_t* term) {
    const Int along = a < 0 ? end - 1 - at : at;
    const Int pos = along / t;
    *term = static_cast<int64_t>(t - 1 - (along - pos * t));
    return static_cast<int64_t>(a < 0 ? extent - 1 - pos : pos);
  }

  // The span of row y, worked out in Int.
  template <class Int>
  Span span_in(int64_t y) const {
    const Int au = static_cast<Int>(a_u), av = static_cast<Int>(a_v);
    const Int ue = static_cast<Int>(u_end), ve = static_cast<Int>(v_end), t = s.t;
    const Int n_u = static_cast<Int>(b_u) * y + static_cast<Int>(c_u);
    const Int n_v = static_cast<Int>(b_v) * y + static_cast<Int>(c_v);
    Int lo = 0, hi = r.dest_width - 1;
    if (!narrow(au, n_u, ue, &lo, &hi) || !narrow(av, n_v, ve, &lo, &hi)) return Span{};
    Span span;
    span.empty = false;
    span.begin = static_cast<int64_t>(lo);
    span.end = static_cast<int64_t>(hi) + 1;
    const int64_t col = start<Int>(au, au * lo + n_u, ue, t, r.source_width, &span.col_term);
    const int64_t row = start<Int>(av, av * lo + n_v, ve, t, r.source_height, &span.row_term);
    span.offset = row * r.source_width + col;
    return span;
  }

  Span span(int64_t y) const {
    if (s.degenerate) return Span{};
    return in_words ? span_in<int64_t>(y) : span_in<Wide>(y);
  }
};

// Calls emit(source word) for every drawn pixel of the span.
template <class Emit>
inline void walk_span(const ResampleRequest& r, const Stepping& s, const Span& span, Emit emit) {
  const int64_t col_step = s.col_dir, row_step = s.row_dir * r.source_width;
  const int64_t base = s.col_q * col_step + s.row_q * row_step;
  int64_t ct = span.col_term, rt = span.row_term;
  const int64_t cr = s.col_r, rr = s.row_r, t = s.t;
  // Each step is taken before the pixel it reaches, so the walk never points past the span.
  const uint32_t* at = r.source + span.offset;
  emit(*at);
  for (int64_t n = span.end - span.begin - 1; n > 0; --n) {
    int64_t step = base;
    if (ct < cr) {
      step += col_step;
      ct += t - cr;
    } else {
      ct -= cr;
    }
    if (rt < rr) {
      step += row_step;
      rt += t - rr;
    } else {
      rt -= rr;
    }
    at += step;
    emit(*at);
  }
}

uint32_t* dest_row(const ResampleRequest& r, int64_t y) { return r.dest + y * r.dest_width; }

// Builds one run-coded row from a stream of pixel words.
struct RunRowWriter {
  uint32_t* row;
  int32_t pos = 0;
  uint32_t value = 0;
  int32_t count = 0;
  void add(uint32_t v, int32_t n) {
    if (count > 0 && v == value) {
      count += n;
      return;
    }
    flush();
    value = v;
    count = n;
  }
  void flush() {
    if (count > 0) {
      tamlo::walk::put_item(row + pos, count, value);
      pos += count;
      count = 0;
    }
  }
};

bool stored_rows_same(const uint32_t* a, const uint32_t* b, int32_t width) {
  int32_t x = 0;
  while (x < width) {
    uint32_t w = a[x];
    if (w != b[x]) return false;
    if (word_is_count(w)) {
      if (a[x + 1] != b[x + 1]) return false;
      x += static_cast<int32_t>(w) + 1;
    } else {
      x += 1;
    }
  }
  return true;
}

// Writes run-coded rows one after another, turning rows equal to the last stored row into
// row repeats.
struct RunRowsOutput {
  int32_t width;
  uint32_t* last = nullptr;   // last stored row
  uint32_t* group = nullptr;  // first row of the pending repeat
  int32_t pending = 0;
  int32_t stored = 0;

  void finish_group() {
    if (pending > 0) *group = static_cast<uint32_t>(0x7FFF + pending);
    pending = 0;
  }
  void repeat(uint32_t* row, int32_t rows) {
    if (rows <= 0) return;
    if (pending == 0) group = row;
    pending += rows;
  }
  void commit(uint32_t* row) {
    if (last && stored_rows_same(row, last, width)) {
      repeat(row, 1);
    } else {
      finish_group();
      last = row;
      ++stored;
    }
  }
  bool last_is_transparent() const {
    if (!last) return false;
    return width == 1 ? last[0] == kPixelTransparent
                      : last[0] == static_cast<uint32_t>(width - 1) && last[1] == kPixelTransparent;
  }
  void transparent_rows(uint32_t* first, int32_t rows) {
    if (rows <= 0) return;
    if (last_is_transparent()) {
      repeat(first, rows);
      return;
    }
    tamlo::walk::put_item(first, width, kPixelTransparent);
    commit(first);
    repeat(first + width, rows - 1);
  }
};

template <class Map>
uint32_t* run_rows_engine(const Map& map, int32_t first_row, int32_t end_row, int32_t rows_above,
                          int32_t rows_below, int32_t* count) {
  const ResampleRequest& r = map.r;
  const int32_t width = r.dest_width;
  RunRowsOutput out{width};
  out.transparent_rows(dest_row(r, first_row - rows_above), rows_above);
  for (int32_t y = first_row; y < end_row; ++y) {
    uint32_t* row = dest_row(r, y);
    const Span span = map.span(y);
    if (span.empty) {
      if (out.last_is_transparent()) {
        out.repeat(row, 1);
      } else {
        tamlo::walk::put_item(row, width, kPixelTransparent);
        out.commit(row);
      }
      continue;
    }
    RunRowWriter writer{row};
    if (span.begin > 0) writer.add(kPixelTransparent, static_cast<int32_t>(span.begin));
    walk_span(r, map.s, span, [&](uint32_t v) { writer.add(v, 1); });
    if (span.end < width) writer.add(kPixelTransparent, static_cast<int32_t>(width - span.end));
    writer.flush();
    out.commit(row);
  }
  out.transparent_rows(dest_row(r, end_row), rows_below);
  out.finish_group();
  if (count) *count = out.stored;
  return out.last;
}

template <class Map>
void raw_rows_engine(const Map& map, uint32_t fill, int32_t first_row, int32_t end_row, int32_t rows_above,
                     int32_t rows_below) {
  const ResampleRequest& r = map.r;
  const int32_t width = r.dest_width;
  fill_words(dest_row(r, first_row - rows_above), fill, static_cast<int64_t>(rows_above) * width);
  for (int32_t y = first_row; y < end_row; ++y) {
    uint32_t* row = dest_row(r, y);
    const Span span = map.span(y);
    if (span.empty) {
      fill_words(row, fill, width);
      continue;
    }
    fill_words(row, fill, span.begin);
    uint32_t* out = row + span.begin;
    walk_span(r, map.s, span, [&](uint32_t v) { *out++ = v; });
    fill_words(row + span.end, fill, width - span.end);
  }
  fill_words(dest_row(r, end_row), fill, static_cast<int64_t>(rows_below) * width);
}

bool misses_destination(const ResampleRequest& r, int64_t* top, int64_t* bottom) {
  const int64_t x3 = r.x1 + r.x2 - r.x0, y3 = r.y1 + r.y2 - r.y0;
  const int64_t min_x = std::min({r.x0, r.x1, r.x2, x3}), max_x = std::max({r.x0, r.x1, r.x2, x3});
  const int64_t min_y = std::min({r.y0, r.y1, r.y2, y3}), max_y = std::max({r.y0, r.y1, r.y2, y3});
  if (max_x <= 0 || min_x >= r.dest_width || min_y >= r.dest_height || max_y < 0) return true;
  *top = std::max<int64_t>(min_y, 0);
  *bottom = std::min<int64_t>(max_y + 1, r.dest_height);
  return false;
}

int32_t covered_rows_threads(const ResampleRequest& r, int32_t rows) {
  return r.dest_width > 63 ? loop_thread_count(rows >> 6) : 0;
}

// The whole raw destination: the covered rows in bands, the fill above and below them.
template <class Map>
void raw_launch(const ResampleRequest& r, uint32_t fill) {
  if (r.dest_width < 1 || r.dest_height < 1) return;
  int64_t top = 0, bottom = 0;
  if (r.source_width < 1 || r.source_height < 1 || misses_destination(r, &top, &bottom)) {
    fill_words(r.dest, fill, static_cast<int64_t>(r.dest_width) * r.dest_height);
    return;
  }
  const Map map(r);
  const int32_t t = static_cast<int32_t>(top), b = static_cast<int32_t>(bottom);
  const int32_t rows = b - t, below = r.dest_height - b;
  int32_t threads = covered_rows_threads(r, rows);
  row_bands_run(threads < 2 ? 0 : threads, rows, [&](int32_t first, int32_t end) {
    raw_rows_engine(map, fill, t + first, t + end, first == 0 ? t : 0, end == rows ? below : 0);
  });
}

// The whole run-coded destination: the covered rows in bands whose seams are joined afterwards.
// Answers the stored rows.
template <class Map>
int32_t runs_launch(const ResampleRequest& r) {
  if (r.dest_width < 1 || r.dest_height < 1) return 0;
  int64_t top = 0, bottom = 0;
  if (r.source_width < 1 || r.source_height < 1 || misses_destination(r, &top, &bottom)) {
    runs_put_uniform(r.dest, kPixelTransparent, r.dest_width, r.dest_height);
    return 1;
  }
  const Map map(r);
  const int32_t t = static_cast<int32_t>(top), b = static_cast<int32_t>(bottom);
  const int32_t rows = b - t, below = r.dest_height - b;
  int32_t threads = covered_rows_threads(r, rows);
  int32_t count = threads >= 2 ? band_count(threads, rows, kBandRowsLeast) : 0;
  BandRecord* records = count >= 2 ? band_records_get(count) : nullptr;
  if (!records) {
    int32_t stored = 0;
    run_rows_engine(map, t, b, t, below, &stored);
    return stored;
  }
  band_records_plan(records, count, rows);
  band_pool_run(threads, count, [&](int32_t k) {
    BandRecord& record = records[k];
    const bool first_band = k == 0, last_band = k == count - 1;
    const int32_t first = t + record.first_row;
    const int32_t end = first + record.row_count;
    const int32_t above = first_band ? t : 0;
    record.start = dest_row(r, first - above);
    record.tail = run_rows_engine(map, first, end, above, last_band ? below : 0, &record.row_count);
  });
  CompressRunsBandData seams{r.dest, r.dest_width, r.dest_height, records, count};
  int32_t joined = compress_runs_seams_join(&seams);
  int32_t total = 0;
  for (int32_t k = 0; k < count; ++k)
    if (records[k].start) total += records[k].row_count;
  return total - joined;
}

bool only_moved(const ResampleRequest& r) {
  return r.x1 - r.x0 == r.source_width && r.y1 == r.y0 && r.x2 == r.x0 && r.y2 - r.y0 == r.source_height;
}

// The source copied to its place in the raw destination, the fill around it, in bands of rows.
void moved_copy(const ResampleRequest& r, uint32_t fill) {
  const int64_t dw = r.dest_width, sw = r.source_width;
  const int64_t left = std::clamp<int64_t>(r.x0, 0, dw), right = std::clamp<int64_t>(r.x0 + sw, 0, dw);
  const int32_t threads = pixel_words_threads(dw * r.dest_height);
  row_bands_run(threads, r.dest_height, [&](int32_t first, int32_t end) {
    for (int64_t y = first; y < end; ++y) {
      uint32_t* row = r.dest + y * dw;
      const int64_t sy = y - r.y0;
      if (sy < 0 || sy >= r.source_height || left >= right) {
        fill_words(row, fill, dw);
        continue;
      }
      fill_words(row, fill, left);
      std::copy_n(r.source + sy * sw + (left - r.x0), right - left, row + left);
      fill_words(row + right, fill, dw - right);
    }
  });
}

}  // namespace

ResampleRequest resample_whole_request(const uint32_t* source, uint32_t* dest, int32_t source_width,
                                       int32_t source_height, int32_t dest_width, int32_t dest_height) {
  return ResampleRequest{source, dest, source_width, source_height, dest_width, dest_height,
                         0, 0, int64_t(dest_width) + 1, 0, 0, int64_t(dest_height) + 1};
}

void resample_placed_raw(const ResampleRequest& placed, uint32_t fill) {
  if (placed.dest_width < 1 || placed.dest_height < 1) return;
  if (placed.source_width >= 1 && placed.source_height >= 1 && only_moved(placed)) {
    moved_copy(placed, fill);
    return;
  }
  raw_launch<CornerEdges>(placed, fill);
}

void resample_placed_runs(const ResampleRequest& placed) {
  if (placed.dest_width < 1 || placed.dest_height < 1) return;
  if (placed.source_width >= 1 && placed.source_height >= 1 && only_moved(placed)) {
    moved_copy(placed, kPixelTransparent);
    compress_runs(placed.dest, placed.dest_width, placed.dest_height);
    return;
  }
  runs_launch<CornerEdges>(placed);
}

void resample_rows(const ResampleRequest* request, uint32_t fill, int32_t first_row, int32_t end_row,
                   int32_t rows_above, int32_t rows_below) {
  raw_rows_engine(CornerPixels(*request), fill, first_row, end_row, rows_above, rows_below);
}

uint32_t* resample_rows_runs(const ResampleRequest* request, int32_t first_row, int32_t end_row,
                             int32_t rows_above, int32_t rows_below) {
  return run_rows_engine(CornerPixels(*request), first_row, end_row, rows_above, rows_below, nullptr);
}

uint32_t* resample_rows_runs_counted(const ResampleRequest* request, int32_t first_row, int32_t end_row,
                                     int32_t rows_above, int32_t rows_below, int32_t* count) {
  return run_rows_engine(CornerPixels(*request), first_row, end_row, rows_above, rows_below, count);
}

void resample_raw(const ResampleRequest* request, uint32_t fill) { raw_launch<CornerPixels>(*request, fill); }

void resample_runs(const ResampleRequest* request) { runs_launch<CornerPixels>(*request); }

int32_t resample_runs_counted(const ResampleRequest* request) { return runs_launch<CornerPixels>(*request); }
