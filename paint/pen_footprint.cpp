// Builds pen footprints by kind into one cached buffer (or the scratch buffer when memory is
// short) and makes the sub-pixel shifted copy behind the footprint in the same buffer.
#include "paint/pen_footprint.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/handle_memory.h"
#include "raster/square_root_table.h"
#include "raster/square_table.h"

const uint8_t pen_shape_flags[kPenShapeCount] = {
    0,    1, 0x13, 0x12, 0x14, 0x15, 2, 0x12, 1, 2, 0x12, 2, 0x13, 1, 3,
    2,    2, 0,    1,    1,    0,    2, 2,    1, 2, 2,    3, 0,    2, 6};

namespace {

constexpr int32_t kMinCapacity = 221;     // covers the finer grid of every pen that uses it
constexpr int32_t kScratchCells = 4096;   // half of the 8 KB scratch buffer
constexpr int32_t kFineGridLimit = 39;    // soft kinds up to this size use the finer grid

struct FootprintCache {
  uint8_t* buffer = nullptr;  // 2 * capacity bytes
  int64_t capacity = 0;
  bool valid = false;
  int32_t a = 0, b = 0, kind = 0, strength = 0;
  bool fail_allocations = false;
  // The footprint last built, in the cache buffer or in the scratch buffer.
  uint8_t* last = nullptr;
  int32_t cols = 0, rows = 0;
  int64_t bytes = 0;  // size of the buffer holding it
};

FootprintCache cache;

// The root of s by the rough start and two Newton steps; s > 0.
int64_t ellipse_root(int64_t s) {
  int32_t digits = 0;
  for (int64_t t = s; t != 0; t >>= 2) ++digits;
  int64_t x = s >> digits;
  x = x + (x >> 1) + 1;
  x = (x + s / x) >> 1;
  x = (x + s / x) >> 1;
  return x;
}

void build_ellipse(uint8_t* grid, int32_t cols, int32_t rows, uint8_t strength) {
  const int64_t cols2 = int64_t(cols) * cols;
  int64_t c2 = cols2, r2 = int64_t(rows) * rows;
  while (r2 > 1 && c2 > 0x7FFFFFFF / r2) {
    c2 >>= 1;
    r2 >>= 1;
  }
  const int64_t den = std::max<int64_t>(1, r2 / 4);
  for (int32_t r = rows >> 1; r < rows; ++r) {
    const int64_t l = r - (rows >> 1);
    const int64_t s = cols2 - c2 * l * l / den;
    const int32_t span = s <= 0 ? 0 : int32_t(std::min<int64_t>(ellipse_root(s), cols));
    const int32_t margin = (cols - span) >> 1;
    uint8_t* row = grid + int64_t(r) * cols;
    std::fill(row, row + cols, uint8_t(0));
    std::fill(row + margin, row + cols - margin, strength);
  }
}

// Kinds 2 to 6 on a grid gc by gr with the formula sizes fa and fb.
void build_soft(uint8_t* grid, int32_t gc, int32_t gr, int64_t fa, int64_t fb, int32_t kind,
                uint8_t strength) {
  const uint8_t* root = sqrt_table();
  const bool cone = kind == 6;
  auto step = [cone](int64_t j) { return cone ? j * 4194304 : 16384 * j + 20480; };
  const int64_t da = cone || kind == 3 || kind == 5 ? std::max<int64_t>(1, fa * fa) : fa * fa + 10;
  const int64_t db = cone || kind == 3 || kind == 5 ? std::max<int64_t>(1, fb * fb) : fb * fb + 10;
  const int32_t cc = gc >> 1, rc = gr >> 1;
  int64_t row_term = 0, rj = gr & 1 ? 0 : 1;
  for (int32_t r = rc; r < gr; ++r) {
    uint8_t* row = grid + int64_t(r) * gc;
    int64_t col_term = 0, cj = gc & 1 ? 0 : 1;
    for (int32_t c = cc; c < gc; ++c) {
      int32_t value;
      if (cone) {
        const int64_t d = row_term / db + col_term / da;
        value = d > 65535 ? 0 : 255 - root[d];
      } else if (kind == 3 || kind == 5) {
        const int64_t d = col_term / da + row_term / db;
        value = d <= 223 ? 255 : d <= 255 ? uint8_t((255 - d) * 8) : 0;
      } else {
        const int64_t d = col_term / da + row_term / db;
        value = d > 255 ? 0 : int32_t(255 - d);
      }
      row[c] = row[gc - 1 - c] = uint8_t(value);
      col_term += step(cj);
      cj += 2;
    }
    row_term += step(rj);
    rj += 2;
  }
  if (strength != 255) {
    const uint8_t* t = square_table();
    for (int64_t i = int64_t(rc) * gc, n = int64_t(gc) * gr; i < n; ++i)
      grid[i] = uint8_t(square_product(t, strength, grid[i]));
  }
}

// Cell i below n / 2 takes cell n - 1 - i.
void reflect(uint8_t* grid, int64_t n) {
  for (int64_t i = 0; i < n / 2; ++i) grid[i] = grid[n - 1 - i];
}

uint8_t squared_strength(uint8_t s) { return uint8_t((s * s + 255) >> 8); }

void build(uint8_t* out, int32_t a, int32_t b, int32_t kind, uint8_t s) {
  const int32_t cols = (a >> 2) + 1, rows = (b >> 2) + 1;
  const int64_t count = int64_t(cols) * rows;
  const uint8_t strength = kind == 4 || kind == 5 ? squared_strength(s) : s;
  if (kind == 0 || kind > 6) {
    std::fill(out, out + count, s);
    return;
  }
  if (a < 4 && b < 4) {
    out[0] = kind == 2 || kind == 4 ? uint8_t((((a + 1) * strength * (b + 1)) >> 6) + 50) : strength;
    return;
  }
  if (kind == 1) {
    build_ellipse(out, cols, rows, s);
    reflect(out, count);
    return;
  }
  if (kind <= 5 && a <= kFineGridLimit && b <= kFineGridLimit) {
    const int32_t gc = 2 * cols + 1, gr = 2 * rows + 1;
    build_soft(out, gc, gr, 2 * a + 4, 2 * b + 4, kind, strength);
    reflect(out, int64_t(gc) * gr);
    // Average 2 x 2 fine cells into each footprint cell; the output never overtakes the input.
    for (int32_t j = 0; j < rows; ++j)
      for (int32_t i = 0; i < cols; ++i) {
        const uint8_t* f = out + int64_t(2 * j) * gc + 2 * i;
        out[int64_t(j) * cols + i] = uint8_t((f[0] + f[1] + f[gc] + f[gc + 1]) >> 2);
      }
    return;
  }
  build_soft(out, cols, rows, a, b, kind, strength);
  reflect(out, count);
}

}  // namespace

const uint8_t* pen_footprint_build(int32_t a, int32_t b, uint8_t strength, int32_t shape) {
  if (a < 0 || b < 0) return nullptr;
  const int32_t index = shape & 31;
  const uint8_t flags = index < kPenShapeCount ? pen_shape_flags[index] : 0;
  const int32_t kind = flags & 15;
  const int32_t cols = (a >> 2) + 1, rows = (b >> 2) + 1;
  const int64_t count = int64_t(cols) * rows;
  int64_t need = count;
  if ((flags & kPenShapeSmooth) && a <= 255 && b <= 255) need += int64_t(cols + 1) * (rows + 1);

  if (cache.buffer && cache.valid && cache.a == a && cache.b == b && cache.kind == kind &&
      cache.strength == strength && cache.capacity >= need) {
    cache.last = cache.buffer;
    cache.cols = cols;
    cache.rows = rows;
    cache.bytes = 2 * cache.capacity;
    return cache.buffer;
  }
  uint8_t* out;
  int64_t bytes;
  if (!cache.buffer || cache.capacity < need) {
    std::free(cache.buffer);
    cache.buffer = nullptr;
    cache.capacity = 0;
    cache.valid = false;
    const int64_t capacity = std::max<int64_t>(kMinCapacity, need);
    if (!cache.fail_allocations) cache.buffer = static_cast<uint8_t*>(std::malloc(size_t(2 * capacity)));
    if (cache.buffer) cache.capacity = capacity;
  }
  if (cache.buffer) {
    out = cache.buffer;
    bytes = 2 * cache.capacity;
    cache.valid = true;
    cache.a = a;
    cache.b = b;
    cache.kind = kind;
    cache.strength = strength;
  } else if (need <= kScratchCells && scratch_buffer()) {
    out = static_cast<uint8_t*>(scratch_buffer());
    bytes = 2 * kScratchCells;
  } else {
    cache.last = nullptr;
    return nullptr;
  }
  build(out, a, b, kind, strength);
  cache.last = out;
  cache.cols = cols;
  cache.rows = rows;
  cache.bytes = bytes;
  return out;
}

const uint8_t* pen_footprint_shift(const uint8_t* footprint, uint8_t fx, uint8_t fy) {
  if (!footprint || footprint != cache.last) return nullptr;
  const int32_t cols = cache.cols, rows = cache.rows;
  const int64_t count = int64_t(cols) * rows;
  const int32_t wide = cols + 1;
  if (2 * count + int64_t(wide) * (rows + 1) > cache.bytes) return nullptr;
  const uint8_t* t = square_table();
  uint8_t* copy = cache.last + 2 * count;
  // Horizontal pass: each row moves right by fx / 255 into the wider copy.
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* f = footprint + int64_t(r) * cols;
    uint8_t* g = copy + int64_t(r) * wide;
    if (fx == 0) {
      std::copy(f, f + cols, g);
      g[cols] = 0;
      continue;
    }
    g[0] = uint8_t(f[0] - square_product(t, fx, f[0]));
    for (int32_t k = 1; k < cols; ++k) g[k] = uint8_t(f[k] + t[fx + f[k - 1] - f[k]] - t[fx + f[k] - f[k - 1]]);
    g[cols] = uint8_t(square_product(t, fx, f[cols - 1]));
  }
  // Vertical pass in place, bottom up so every row still reads the values above it unchanged.
  uint8_t* last_row = copy + int64_t(rows) * wide;
  for (int32_t c = 0; c < wide; ++c) {
    if (fy == 0) {
      last_row[c] = 0;
      continue;
    }
    last_row[c] = uint8_t(square_product(t, fy, copy[int64_t(rows - 1) * wide + c]));
    for (int32_t r = rows - 1; r >= 1; --r) {
      uint8_t* g = copy + int64_t(r) * wide + c;
      const int32_t above = g[-wide];
      *g = uint8_t(*g + t[fy + above - *g] - t[fy + *g - above]);
    }
    copy[c] = uint8_t(copy[c] - square_product(t, fy, copy[c]));
  }
  return copy;
}

void pen_footprint_reset(bool fail_allocations) {
  std::free(cache.buffer);
  cache = FootprintCache{};
  cache.fail_allocations = fail_allocations;
}
