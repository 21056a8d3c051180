// The process-wide band-record array.
#include "foundation/band_loop.h"

#include <cstdlib>

namespace {
BandRecord* g_records = nullptr;
int32_t g_capacity = 0;
}  // namespace

BandRecord* band_records_get(int32_t n) {
  if (g_records && n <= g_capacity) return g_records;
  std::free(g_records);
  g_records = static_cast<BandRecord*>(std::malloc(sizeof(BandRecord) * size_t(n > 0 ? n : 1)));
  g_capacity = n;  // recorded even on failure: the null array makes the next call try again
  return g_records;
}

void band_records_free() {
  std::free(g_records);
  g_records = nullptr;
  g_capacity = 0;
}

void band_records_plan(BandRecord* records, int32_t count, int32_t height) {
  int64_t numerator = 0;
  int32_t first = 0;
  for (int32_t k = 0; k < count; ++k) {
    numerator += height;
    int32_t end = int32_t(numerator / count);
    records[k] = BandRecord{nullptr, nullptr, 0, first, end - first};
    first = end;
  }
}
