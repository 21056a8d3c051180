// The unfocus of an unfocus map column: the table of Gaussian kernels the Gaussian unfocus looks
// up by the high byte of each map value (kernels are built only for the levels the map holds,
// and kept while the key, the blur scale they were built for, stays the same), and the row and
// column passes of its three methods with their parallel bodies.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "renderer/pixel16.h"
#include "renderer/render_slot.h"

// The total each unfocus kernel adds up to.
constexpr uint64_t kUnfocusKernelTotal = 13920;

// Builds the kernel of every level of the n map values not built yet; a new key first forgets
// every kernel (their memory stays for reuse). 0, or 1000 when a kernel cannot be allocated
// (the table's kernels built so far stay valid).
Status unfocus_kernels_prepare(const uint16_t* map, UnfocusKernelTable* table, int64_t n, int64_t old_key,
                               int64_t new_key);

// The unfocus passes of an unfocus map column: the frame (W x H Pixel16) is blurred with a
// strength that follows the map (W x H words, same layout) pixel by pixel. Each method is a row
// pass and then a column pass; the column passes step by the row stride (W pixels). The band
// pointers address the first row or column of the band; frame and map advance together.

// Gaussian scatter: every pixel spreads its alpha-weighted colour over the kernel of its map
// level (entry v >> 8 of the table); `work` holds one accumulator per pixel of a line.
void unfocus_scatter_rows(Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table,
                          BlurAccumulator* work, int64_t width, int64_t rows);
void unfocus_scatter_columns(Pixel16* frame, const uint16_t* map, const UnfocusKernelTable* table,
                             BlurAccumulator* work, int64_t columns, int64_t height, int64_t stride);

// The exponential methods take a step weight t = clamp(((65535 - map) x rate) >> shift, 256,
// 32768) in 1/32768 at each pixel. The smear carries alpha and colour; the peel changes alpha
// only, rising from every edge toward each pixel's alpha.
void unfocus_smear_rows(Pixel16* frame, const uint16_t* map, int64_t width, int64_t rows, int64_t rate, int64_t shift);
void unfocus_smear_columns(Pixel16* frame, const uint16_t* map, int64_t columns, int64_t height, int64_t stride,
                           int64_t rate, int64_t shift);
void unfocus_peel_rows(Pixel16* frame, const uint16_t* map, int64_t width, int64_t rows, int64_t rate, int64_t shift);
void unfocus_peel_columns(Pixel16* frame, const uint16_t* map, int64_t columns, int64_t height, int64_t stride,
                          int64_t rate, int64_t shift);

// Job of the exponential bodies.
struct UnfocusRateJob {
  Pixel16* frame;
  const uint16_t* map;
  int64_t row_rate, column_rate;
  int32_t width, height;
  int32_t row_shift, column_shift;
};

// Job of the Gaussian body: accumulator row t (of `slice` accumulators) belongs to thread t.
struct UnfocusScatterJob {
  Pixel16* frame;
  const uint16_t* map;
  const UnfocusKernelTable* row_table;
  const UnfocusKernelTable* column_table;
  BlurAccumulator* work;
  int64_t slice;
  int32_t width, height;
  int32_t threads;  // planned thread count
};

// Bodies of the OpenMP regions: this thread's band of rows, a barrier, its band of columns.
// Every thread of the region calls its body; the Gaussian body uses min(planned, team) threads,
// the others only meet the barrier.
void unfocus_scatter_part(const UnfocusScatterJob* job);
void unfocus_smear_part(const UnfocusRateJob* job);
void unfocus_peel_part(const UnfocusRateJob* job);

// Alpha union of a second run over a first, colour words untouched: s = 0 keeps d, s = 65535 or
// d = 0 takes s, otherwise d + (((s >> 1) x (65535 - d)) >> 15).
struct AlphaUnionJob {
  Pixel16* first;
  const Pixel16* second;
  int64_t count;
};
void alpha_union_part(const AlphaUnionJob* job, int32_t thread, int32_t threads);
// The union over the whole run, split over threads by the count (one unit per 4,096 pixels).
void alpha_union_run(Pixel16* first, const Pixel16* second, int64_t count);
