// Writing a sequence of runs into entries opened at a cursor, span by span, adding each span's
// lengths to its block's and the column's totals.
#pragma once
#include <algorithm>
#include <cstdint>

#include "scene/run_blocks.h"

// next() yields the runs in order; answers the frames written.
template <class Next>
uint32_t span_write(ColumnCursor* cursor, uint32_t count, Next next) {
  uint32_t frames = 0;
  uint32_t written = 0;
  while (written < count) {
    uint32_t available = column_next_span(cursor);
    if (available == 0) break;
    uint32_t take = std::min(available, count - written);
    ExposureRun* runs = &cursor->span_block->runs[cursor->span_index];
    for (uint32_t i = 0; i < take; ++i) runs[i] = next();
    frames += column_span_commit(cursor, take);
    written += take;
  }
  return frames;
}
