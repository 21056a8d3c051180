// The warp walkers: one chain walk shared by every kernel, with the fetch rule of the kernel
// (per-pixel weight, one weight, full weight) as a small functor.
#include "renderer/morph_warp.h"

#include <omp.h>

#include <algorithm>

namespace {

using I = int64_t;

// Where a pixel reads from: the source grid and the way from a place to a target index.
struct Grid {
  const Pixel16* source;
  I width, count;

  // The pixel w / 65536 of the way from (x, y) to target t (floored, so it stays between them).
  const Pixel16& moved(I x, I y, I t, I w) const {
    const I ty = t / width, tx = t % width;
    const I sy = y + ((w * (ty - y)) >> 16), sx = x + ((w * (tx - x)) >> 16);
    return source[sy * width + sx];
  }
};

struct PerPixel {
  const uint16_t* weights;
  const Pixel16& operator()(const Grid& g, I x, I y, I t) const {
    const I w = weights[y * g.width + x];
    if (w == 0) return g.source[y * g.width + x];
    if (w == 0xFFFF) return g.source[t];
    return g.moved(x, y, t, w);
  }
};

struct Uniform {
  I weight;
  const Pixel16& operator()(const Grid& g, I x, I y, I t) const {
    if (weight == 0) return g.source[y * g.width + x];
    return g.moved(x, y, t, weight);
  }
};

struct Full {
  const Pixel16& operator()(const Grid& g, I, I, I t) const { return g.source[t]; }
};

// Destination pixel (x, y) from target t, or transparent when t lies outside the grid.
template <class Fetch>
inline void put(const Grid& g, Pixel16* destination, I x, I y, uint64_t t, const Fetch& fetch) {
  Pixel16& d = destination[y * g.width + x];
  if (t >= static_cast<uint64_t>(g.count)) {
    d.a = 0;
    return;
  }
  d = fetch(g, x, y, static_cast<I>(t));
}

// Walks rows [first, first + rows). With `restart` every row starts its running index from the
// row-start index, which only the first code of a row advances; without it the running index
// carries on from row to row.
template <bool Wide, bool Restart, class Fetch>
void walk(const Pixel16* source, Pixel16* destination, const uint32_t* codes, uint32_t row_start, I first, I width,
          I height, I rows, const Fetch& fetch) {
  if (width < 1 || rows < 1 || first < 0 || first + rows > height) return;
  const Grid g{source, width, width * height};
  const uint32_t mask = morph_index_mask(Wide);
  uint32_t r = row_start & mask;
  for (I y = first; y < first + rows; ++y) {
    const uint32_t* line = codes + (y - first) * width;
    uint32_t t = r;
    for (I x = 0; x < width; ++x) {
      const uint32_t c = line[x];
      if (!morph_code_flagged(c, Wide)) {
        destination[y * width + x].a = 0;
        continue;
      }
      t = (t + c) & mask;
      if (x == 0) r = t;
      put(g, destination, x, y, t, fetch);
    }
    if (!Restart) r = t;
  }
}

// Thread t runs band t, and bands t + T, t + 2T ... when the team came out smaller than the
// band count, so every band runs whatever the team size.
template <bool Wide, class Fetch>
void band_part(const WarpJob* job, const Fetch& fetch) {
  const int32_t team = omp_get_num_threads();
  for (int32_t k = omp_get_thread_num(); k < job->band_count; k += team) {
    const BandRecord& b = job->bands[k];
    const I rows = k == job->band_count - 1 ? job->height - b.first_row : b.row_count;
    walk<Wide, true>(job->source, job->destination, b.start, static_cast<uint32_t>(b.carried), b.first_row, job->width,
                     job->height, rows, fetch);
  }
}

}  // namespace

void warp_weight_map(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                     uint32_t row_start, int64_t first_row, int64_t width, int64_t height, int64_t rows) {
  walk<false, true>(source, destination, codes, row_start, first_row, width, height, rows, PerPixel{weights});
}

void warp_weight_map_wide(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                          uint32_t row_start, int64_t first_row, int64_t width, int64_t height, int64_t rows) {
  walk<true, true>(source, destination, codes, row_start, first_row, width, height, rows, PerPixel{weights});
}

void warp_uniform(const Pixel16* source, Pixel16* destination, const uint32_t* codes, uint32_t row_start,
                  int64_t first_row, int64_t width, int64_t height, int64_t rows, uint32_t weight) {
  walk<false, true>(source, destination, codes, row_start, first_row, width, height, rows, Uniform{weight});
}

void warp_uniform_wide(const Pixel16* source, Pixel16* destination, const uint32_t* codes, uint32_t row_start,
                       int64_t first_row, int64_t width, int64_t height, int64_t rows, uint32_t weight) {
  walk<true, true>(source, destination, codes, row_start, first_row, width, height, rows, Uniform{weight});
}

void warp_continuous(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                     int64_t width, int64_t height, uint32_t weight) {
  if (weights != nullptr)
    walk<false, false>(source, destination, codes, 0, 0, width, height, height, PerPixel{weights});
  else if (weight == 0xFFFF)
    walk<false, false>(source, destination, codes, 0, 0, width, height, height, Full{});
  else
    walk<false, false>(source, destination, codes, 0, 0, width, height, height, Uniform{weight});
}

void warp_weight_map_part(const WarpJob* job) { band_part<false>(job, PerPixel{job->weights}); }
void warp_weight_map_wide_part(const WarpJob* job) { band_part<true>(job, PerPixel{job->weights}); }
void warp_uniform_part(const WarpJob* job) { band_part<false>(job, Uniform{job->weight}); }
void warp_uniform_wide_part(const WarpJob* job) { band_part<true>(job, Uniform{job->weight}); }
void warp_full_part(const WarpJob* job) { band_part<false>(job, Full{}); }
void warp_full_wide_part(const WarpJob* job) { band_part<true>(job, Full{}); }

void warp_bands_prepare(BandRecord* bands, int32_t count, const uint32_t* codes, int64_t width, int64_t height,
                        bool wide) {
  if (count < 1 || width < 1 || height < 0) return;
  band_records_plan(bands, count, static_cast<int32_t>(height));
  const uint32_t mask = morph_index_mask(wide);
  uint32_t r = 0;
  int64_t y = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int64_t first = bands[k].first_row;
    for (; y < first; ++y) {
      const uint32_t c = codes[y * width];
      if (morph_code_flagged(c, wide)) r = (r + c) & mask;
    }
    bands[k].start = const_cast<uint32_t*>(codes + first * width);
    bands[k].carried = static_cast<int32_t>(r);
  }
}

void weight_map_scale_part(const WeightScaleJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->count, thread, threads);
  for (int64_t i = s.first; i < s.first + s.count; ++i) {
    const uint64_t w = job->weights[i];
    if (w != 0) job->weights[i] = static_cast<uint16_t>((w * job->factor) >> 16);
  }
}
