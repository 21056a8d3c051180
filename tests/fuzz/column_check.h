// What the fuzz targets that build exposure columns check: every block's total is the sum of
// its runs and the column's the sum of its blocks.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "scene/exposure_column.h"

inline void column_check(const ExposureColumn* column) {
  uint64_t total = 0;
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    uint64_t frames = 0;
    for (uint32_t i = 0; i < block->count; ++i) frames += block->runs[i].length;
    if (frames != block->frames) std::abort();
    total += frames;
  }
  if (total != column->total_length) std::abort();
}
