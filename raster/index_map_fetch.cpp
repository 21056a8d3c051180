// Index-map fetches (whole-picture and row chains; exact, uniform and per-pixel strength) and the
// conversions to absolute positions.
#include "raster/index_map_fetch.h"

#include <climits>
#include <memory>
#include <new>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"
#include "image/index_map_positions.h"
#include "image/pixel_word.h"

namespace {

// Rows and columns of positions: a shift and a mask for the table-size widths, else division.
struct Grid {
  // A shift of 0 means "divide", so a nonzero shift must be the exact log2 of width.
  int64_t width;
  int32_t shift;

  int64_t row(int64_t r) const { return shift ? r >> shift : r / width; }
  // The mask equals the remainder only because a nonzero shift implies a power of two. Position
  // 1000 is row 3, column 232 at width 256, and row 10, column 0 at width 100.
  int64_t column(int64_t r) const { return shift ? r & (width - 1) : r % width; }
};

// How a marked word's position turns into a source pixel.
struct Fetch {
  // The source must not overlap the map: the map is overwritten with pixels during the walk, and
  // later fetches would read those instead of the source.
  const uint32_t* source;
  int64_t source_words;
  Grid grid;

  // Positions come from map data and may point anywhere, so one outside the source yields a
  // transparent pixel instead of a read past the buffer.
  uint32_t at(int64_t position) const {
    return position >= 0 && position < source_words ? source[position] : kPixelTransparent;
  }
  // The pixel at position r pulled toward (x, y) by s: 0 the own place, 256 exact.
  uint32_t pulled(int64_t r, int64_t x, int64_t y, int32_t s) const {
    // Own place and target are both laid out with the map's width, so the source is taken to have
    // rows of that same width.
    if (s == 0) return at(y * grid.width + x);
    const int64_t ty = grid.row(r), tx = grid.column(r);
    // Row and column are moved separately, since scaling the linear position would slide across
    // rows. From (10, 4) toward (20, 2) with s = 128 the pixel comes from column 15, row 3. The
    // shift rounds down, so a small negative distance still moves one step.
    const int64_t row = y + (((ty - y) * s) >> 8), column = x + (((tx - x) * s) >> 8);
    return at(row * grid.width + column);
  }
};

// The three strength forms: exact, one strength, a strength picture's alpha.
struct Exact {
  uint32_t operator()(const Fetch& f, int64_t r, int64_t, int64_t, int64_t) const { return f.at(r); }
};
struct Uniform {
  int32_t s;
  uint32_t operator()(const Fetch& f, int64_t r, int64_t x, int64_t y, int64_t) const {
    return f.pulled(r, x, y, s);
  }
};
// The strength picture is indexed like the map and needs a plain word for each map pixel; only its
// alpha byte is read.
struct PerPixel {
  const uint32_t* strengths;
  uint32_t operator()(const Fetch& f, int64_t r, int64_t x, int64_t y, int64_t at) const {
    const int32_t s = int32_t(strengths[at] >> 24);
    // Alpha 255 has to mean exact, but pulled() divides by 256 and would stop short: a target 100
    // columns to the right would be reached only to (100 * 255) >> 8 = 99.
    return s == 255 ? f.at(r) : f.pulled(r, x, y, s);
  }
};

constexpr uint32_t kMask24 = 0x00FFFFFF, kMask31 = 0x7FFFFFFF;

// In the 24-bit form any nonzero top byte marks a word; in the 31-bit form only the top bit does,
// since the bits below it belong to the step. So 0x01000005 is marked in the first form and not in
// the second.
bool marked(uint32_t w, uint32_t mask) { return mask == kMask31 ? (w & 0x80000000u) != 0 : w > kMask24; }

// Each marked word is a step from the previous marked position, and the sum wraps at 24 bits,
// which allows steps backward: 0xFF000005 leads to position 5, and 0xFFFFFFFF after it to 4.
// Unmarked words stay as they are and do not advance the chain. The last position is returned, or
// 0 if nothing was marked.
template <class Strength>
uint32_t whole_chain(const Fetch& f, uint32_t* map, int64_t count, const Strength& strength) {
  uint32_t r = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (!marked(map[i], kMask24)) continue;
    // The step must be read before the next line replaces it with the fetched pixel.
    r = (r + map[i]) & kMask24;
    map[i] = strength(f, r, f.grid.column(i), f.grid.row(i), i);
  }
  return r;
}

// Rows [first, end) of a row-chain map, the column chain standing at chain before the first.
template <class Strength>
void chain_rows(const Fetch& f, uint32_t* map, int32_t width, int32_t first, int32_t end, uint32_t chain,
                uint32_t mask, const Strength& strength) {
  for (int32_t y = first; y < end; ++y) {
    uint32_t* row = map + int64_t(y) * width;
    // A row's first word is a step from the first word of the rows above, not from the end of the
    // previous row. It has to be added before the inner loop overwrites it with a pixel.
    if (marked(row[0], mask)) chain = (chain + row[0]) & mask;
    uint32_t r = chain;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t w = row[x];
      if (!marked(w, mask)) continue;
      // The step of column 0 is already in chain, so adding it here would count it twice.
      if (x > 0) r = (r + w) & mask;
      row[x] = strength(f, r, x, y, int64_t(y) * width + x);
    }
  }
}

template <class Strength>
void row_chains(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width, int32_t height,
                uint32_t mask, const Strength& strength) {
  if (width < 1 || height < 1) return;
  const Fetch f{source, source_words, Grid{width, log2_of_table_size(width)}};
  // Maps narrower than 64 pixels stay on the calling thread, and the height is offered in units of
  // 64 rows.
  const int32_t threads = width > 63 ? loop_thread_count(height / 64) : 0;
  std::unique_ptr<uint32_t[]> chains;
  if (threads >= 2) chains.reset(new (std::nothrow) uint32_t[size_t(height)]);
  // Covers both too few threads and a failed allocation; the single pass over all rows gives the
  // same pixels without the array.
  if (!chains) {
    chain_rows(f, map, width, 0, height, 0, mask, strength);
    return;
  }
  // The column chain where each row starts, walked once down the first words; then every band
  // runs its rows from there.
  uint32_t chain = 0;
  // This walk must finish before the bands start, because they replace the first words with
  // pixels. The chain is saved before the row's own step is added, since chain_rows adds that step
  // itself.
  for (int32_t y = 0; y < height; ++y) {
    chains[y] = chain;
    const uint32_t w = map[int64_t(y) * width];
    if (marked(w, mask)) chain = (chain + w) & mask;
  }
  // Bands write only their own rows and share just the source and the saved chains, so they do not
  // depend on each other's order.
  row_bands_run(threads, height, [&](int32_t first, int32_t end) {
    chain_rows(f, map, width, first, end, chains[first], mask, strength);
  });
}

Fetch whole_fetch(const uint32_t* source, int64_t source_words, int32_t width) {
  return Fetch{source, source_words, Grid{width, log2_of_table_size(width)}};
}

}  // namespace

// Returns 0 for sizes outside the list, which Grid takes as the sign to divide. Other powers of
// two, such as 128, also take that path and get the same rows and columns.
int32_t log2_of_table_size(int64_t size) {
  switch (size) {
    case 256: return 8;
    case 512: return 9;
    case 1024: return 10;
    case 2048: return 11;
    case 4096: return 12;
    default: return 0;
  }
}

uint32_t indexmap_fetch(const uint32_t* source, int64_t source_words, uint32_t* map, int64_t count) {
  if (count < 1) return 0;
  // Exact ignores the pixel's own place, so a width of 1 is enough here; it merely keeps the
  // division in Grid valid.
  return whole_chain(Fetch{source, source_words, Grid{1, 0}}, map, count, Exact{});
}

void indexmap_fetch_rows(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                         int32_t height) {
  row_chains(source, source_words, map, width, height, kMask24, Exact{});
}

// The 24-bit forms reach position 16777215, the last pixel of a 4096 x 4096 source; this form
// carries positions up to 2147483647.
void indexmap_fetch_rows31(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                           int32_t height) {
  row_chains(source, source_words, map, width, height, kMask31, Exact{});
}

void indexmap_fetch_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                             int32_t height, int32_t strength) {
  if (width < 1 || height < 1) return;
  // The product is formed in 64 bits, as width * height can exceed an int32_t.
  whole_chain(whole_fetch(source, source_words, width), map, int64_t(width) * height, Uniform{strength & 0xFF});
}

void indexmap_fetch_rows_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                                  int32_t height, int32_t strength) {
  row_chains(source, source_words, map, width, height, kMask24, Uniform{strength & 0xFF});
}

void indexmap_fetch_rows31_strength(const uint32_t* source, int64_t source_words, uint32_t* map, int32_t width,
                                    int32_t height, int32_t strength) {
  row_chains(source, source_words, map, width, height, kMask31, Uniform{strength & 0xFF});
}

void indexmap_fetch_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                   const uint32_t* strengths, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  whole_chain(whole_fetch(source, source_words, width), map, int64_t(width) * height, PerPixel{strengths});
}

void indexmap_fetch_rows_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                        const uint32_t* strengths, int32_t width, int32_t height) {
  row_chains(source, source_words, map, width, height, kMask24, PerPixel{strengths});
}

void indexmap_fetch_rows31_pixel_strength(const uint32_t* source, int64_t source_words, uint32_t* map,
                                          const uint32_t* strengths, int32_t width, int32_t height) {
  row_chains(source, source_words, map, width, height, kMask31, PerPixel{strengths});
}

void indexmap_absolute(uint32_t* map, int64_t count) {
  // One row of count words holds the whole chain.
  if (count < 1 || count > INT32_MAX) return;
  // The last argument selects the chain: 0 for one chain through the whole map, 1 for row chains
  // and 2 for row chains with 31-bit positions. The count is limited above because it is passed as
  // a 32-bit width.
  indexmap_positions_absolute(map, int32_t(count), 1, 0);
}

void indexmap_absolute_rows(uint32_t* map, int32_t width, int32_t height) {
  indexmap_positions_absolute(map, width, height, 1);
}

void indexmap_absolute_rows31(uint32_t* map, int32_t width, int32_t height) {
  indexmap_positions_absolute(map, width, height, 2);
}
