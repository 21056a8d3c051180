// Runs a parallel-loop body of the renderer: part(record, t, T) for each share t of T, each
// share on some thread of the band pool. Bodies take the slice of their share by fixed
// formulas, so which thread runs a share never changes the result.
#pragma once
#include <cstdint>

#include "foundation/band_pool.h"
#include "foundation/loop_threads.h"

// Threads for a loop of the given work units (loop_thread_count with the units clamped).
inline int32_t renderer_threads(int64_t units) {
  if (units < 0) units = 0;
  return loop_thread_count(units > INT32_MAX ? INT32_MAX : static_cast<int32_t>(units));
}

template <typename Record>
void parts_run(int32_t shares, void (*part)(const Record*, int32_t, int32_t), const Record* record) {
  band_pool_run(shares, shares, [&](int32_t t) { part(record, t, shares); });
}

// Runs a slice body over a loop of the given work units: on this thread as share 0 of 1 when
// fewer than two threads are granted, else as parts_run does.
template <typename Record>
void parts_run_or_inline(int64_t units, void (*part)(const Record*, int32_t, int32_t), const Record* record) {
  const int32_t threads = renderer_threads(units);
  if (threads < 2) {
    part(record, 0, 1);
    return;
  }
  parts_run(threads, part, record);
}
