// Band-parallel loops: a launcher asks for a thread count from its amount of work (all threads
// or none), splits the rows (or pixel words) into bands by fixed formulas, and runs the same
// leaf loop on each band that the serial path runs on the whole job. A pass has several bands
// per thread, handed out one at a time by the band pool, so that a thread the system holds back
// costs one band of waiting rather than a whole share. Bands write disjoint rows and take no
// locks, so results never depend on the thread count or on which thread ran which band.
#pragma once
#include <cstdint>

#include "foundation/band_pool.h"

// One band of a launcher that needs a record per band (run-coded output, rows that depend on
// earlier rows). The records live in one process-wide array that only grows.
struct BandRecord {
  uint32_t* start;    // first word of the band's first row; null until the band body ran
  uint32_t* tail;     // run-coding: first word of the band's last stored row
  int32_t carried;    // a value carried into the band's first row from the rows above
  int32_t first_row;  // index of the band's first row
  int32_t row_count;  // rows planned; the counted run-coding body stores its stored rows here
};

// The shared array holding at least n records, or null when it cannot be allocated.
BandRecord* band_records_get(int32_t n);
// Frees the shared array (at the end of the framebuffer module).
void band_records_free();
// Fills records 0 ... count-1 for a job of height rows: start null, first row h*k/count.
void band_records_plan(BandRecord* records, int32_t count, int32_t height);

// Rows [first, end) of band t of n over height rows.
inline void row_band(int32_t height, int32_t t, int32_t n, int32_t* first, int32_t* end) {
  *first = int32_t(int64_t(height) * t / n);
  *end = int32_t(int64_t(height) * (t + 1) / n);
}

// Items [first, end) of band t of n over count items.
inline void flat_band(int64_t count, int32_t t, int32_t n, int64_t* first, int64_t* end) {
  *first = count * t / n;
  *end = count * (t + 1) / n;
}

// Bands of a pass on `threads` threads over `items` rows or words: four per thread, fewer where
// a band would get less than `least` items (one band at the least). A small pass thus wakes
// only as many threads as it has bands.
constexpr int32_t kBandsPerThread = 4;
inline int32_t band_count(int32_t threads, int64_t items, int64_t least = 1) {
  int64_t bands = int64_t(threads) * kBandsPerThread;
  int64_t most = items / (least > 0 ? least : 1);
  if (most < 1) most = 1;
  return int32_t(most < bands ? most : bands);
}

// Rows a band of a row operation gets at the least.
constexpr int32_t kBandRowsLeast = 16;

// Runs leaf(first_row, end_row) over height rows, in bands on threads threads (serially below 2).
template <typename Leaf>
void row_bands_run(int32_t threads, int32_t height, Leaf&& leaf) {
  if (height <= 0) return;
  if (threads < 2) {
    leaf(0, height);
    return;
  }
  const int32_t bands = band_count(threads, height, kBandRowsLeast);
  band_pool_run(threads, bands, [&](int32_t k) {
    int32_t first, end;
    row_band(height, k, bands, &first, &end);
    if (end > first) leaf(first, end);
  });
}

// Runs leaf(first, end) over count items, in flat bands of at least `least` items on threads
// threads (serially below 2).
template <typename Leaf>
void flat_bands_run(int32_t threads, int64_t count, Leaf&& leaf, int64_t least = 1) {
  if (count <= 0) return;
  if (threads < 2) {
    leaf(int64_t(0), count);
    return;
  }
  const int32_t bands = band_count(threads, count, least);
  band_pool_run(threads, bands, [&](int32_t k) {
    int64_t first, end;
    flat_band(count, k, bands, &first, &end);
    if (end > first) leaf(first, end);
  });
}
