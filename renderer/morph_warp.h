// The morph warp: a picture rebuilt through a morph code map. Each flagged code of the map
// advances a running index that names a pixel of the source grid; the destination pixel takes
// that pixel, the pixel at its own place, or the pixel part of the way between them, by a
// weight. Unflagged codes give a transparent pixel (alpha 0, other words kept). Layout 0 is one
// chain over the whole map; layouts 1 and 2 restart at every row from a row-start index that only
// the first code of each row advances, so the rows can be cut into bands.
#pragma once
#include <cstdint>

#include "foundation/band_loop.h"
#include "renderer/pixel16.h"

// Morph layouts (the block mode stored with the code map).
constexpr uint32_t kMorphContinuous = 0;  // one chain, 24-bit codes
constexpr uint32_t kMorphRows = 1;        // row-restart chain, 24-bit codes
constexpr uint32_t kMorphRowsWide = 2;    // row-restart chain, 31-bit codes
constexpr uint32_t kMorphNoCodes = 3;     // no codes: the result is a solid fill

// The solid fill of a map without codes: opaque red.
constexpr Pixel16 kMorphNoCodesFill{0xFFFF, 0xFFFF, 0, 0};

// Flag test and delta of a code: codes of at least 0x1000000 with 24-bit deltas, or bit 31 with
// 31-bit deltas (`wide`).
inline bool morph_code_flagged(uint32_t code, bool wide) { return wide ? (code >> 31) != 0 : code >= 0x1000000; }
inline uint32_t morph_index_mask(bool wide) { return wide ? 0x7FFFFFFFu : 0xFFFFFFu; }

// The kernels rebuild `rows` rows from `first_row` on. source, destination and weights address
// the whole width x height grid; codes address the band's first row; row_start is the band's
// row-start index. A target index at or beyond width x height gives a transparent pixel.
// Per-pixel weights: 0 copies the pixel in place, 65535 takes the target pixel, any other weight
// takes the pixel that far along the way (floored).
void warp_weight_map(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                     uint32_t row_start, int64_t first_row, int64_t width, int64_t height, int64_t rows);
void warp_weight_map_wide(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                          uint32_t row_start, int64_t first_row, int64_t width, int64_t height, int64_t rows);
// One weight for all: 0 copies every flagged pixel in place; every other weight, 65535 too, takes
// the pixel that far along the way.
void warp_uniform(const Pixel16* source, Pixel16* destination, const uint32_t* codes, uint32_t row_start,
                  int64_t first_row, int64_t width, int64_t height, int64_t rows, uint32_t weight);
void warp_uniform_wide(const Pixel16* source, Pixel16* destination, const uint32_t* codes, uint32_t row_start,
                       int64_t first_row, int64_t width, int64_t height, int64_t rows, uint32_t weight);
// Layout 0 over the whole map on one thread, with a weight map (weights not null) or one weight
// (65535 takes every target pixel).
void warp_continuous(const Pixel16* source, Pixel16* destination, const uint16_t* weights, const uint32_t* codes,
                     int64_t width, int64_t height, uint32_t weight);

// Job of the band bodies: bands[k] holds the band's first code (start), its row-start index
// (carried), first row and row count; the last band runs to the last row.
struct WarpJob {
  const Pixel16* source;
  Pixel16* destination;
  const uint16_t* weights;  // per-pixel bodies
  uint32_t weight;          // uniform bodies
  const BandRecord* bands;
  int64_t width, height;
  int32_t band_count;
};
// Bodies of the OpenMP regions: thread t runs band t (and t + T, t + 2T ... in a team of T
// smaller than the band count); threads at or beyond the band count, and jobs without width or
// rows, do nothing.
void warp_weight_map_part(const WarpJob* job);
void warp_weight_map_wide_part(const WarpJob* job);
void warp_uniform_part(const WarpJob* job);
void warp_uniform_wide_part(const WarpJob* job);
void warp_full_part(const WarpJob* job);
void warp_full_wide_part(const WarpJob* job);

// Cuts the rows into `count` bands (band k from row height k / count) and gives each its first
// code and its row-start index: the sum of the deltas of the flagged first-column codes above it.
void warp_bands_prepare(BandRecord* bands, int32_t count, const uint32_t* codes, int64_t width, int64_t height,
                        bool wide);

// Scales the weights of this thread's slice: each weight w that is not 0 becomes (w x factor) >> 16.
struct WeightScaleJob {
  uint16_t* weights;
  uint32_t factor;
  int64_t count;
};
void weight_map_scale_part(const WeightScaleJob* job, int32_t thread, int32_t threads);
