// Band-parallel loops: a launcher asks for a thread count from its amount of work (all threads
// or none), splits the rows (or pixel words) into one band per thread by fixed formulas, and runs
// the same leaf loop on each band that the serial path runs on the whole job. Bands write
// disjoint rows and take no locks, so results never depend on the thread count.
#pragma once
#include <omp.h>

#include <cstdint>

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

// Runs leaf(first_row, end_row) over height rows in threads bands (serially below 2).
template <typename Leaf>
void row_bands_run(int32_t threads, int32_t height, Leaf&& leaf) {
  if (threads < 2) {
    if (height > 0) leaf(0, height);
    return;
  }
#pragma omp parallel num_threads(threads)
  {
    int32_t first, end;
    row_band(height, omp_get_thread_num(), omp_get_num_threads(), &first, &end);
    if (end > first) leaf(first, end);
  }
}

// Runs leaf(first, end) over count items in threads flat bands (serially below 2).
template <typename Leaf>
void flat_bands_run(int32_t threads, int64_t count, Leaf&& leaf) {
  if (threads < 2) {
    if (count > 0) leaf(int64_t(0), count);
    return;
  }
#pragma omp parallel num_threads(threads)
  {
    int64_t first, end;
    flat_band(count, omp_get_thread_num(), omp_get_num_threads(), &first, &end);
    if (end > first) leaf(first, end);
  }
}
