// Alpha feathering: its entry forms, the core and the passes, on the shared line filters.
#include "raster/alpha_feather.h"

#include <omp.h>

#include "raster/filter_entries.h"
#include "raster/line_filters.h"

using namespace tamlo::filters;

// Feathers a picture in place by running one rule through the shared line filters, with one fixed
// weight for rows and another for columns. The raw and runs forms test the amount and hand the
// work to feather_alpha, which derives both weights from amount, size, aspect and level. The row,
// column and band forms take their k values ready-made and add the same 1 to them.
void feather_alpha(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, int32_t level) {
  if (width < 1 || height < 1) return;
  const Coefficients k = coefficients(amount, width, height, aspect, level);
  filter_picture(p, nullptr, width, height, FeatherRule{}, FixedWeights{k.row + 1}, FixedWeights{k.column + 1});
}

void raw_feather(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                 int32_t level) {
  // Only the low byte of the amount decides: 0x100 counts as zero and leaves the picture alone.
  // Pictures one pixel wide or high also stop here, although feather_alpha itself accepts them.
  if ((amount & 0xFF) == 0 || width <= 1 || height <= 1 || !raw_has_visible(p, width, height, hint)) return;
  feather_alpha(p, amount, width, height, aspect, level);
}

void runs_feather(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                  int32_t level) {
  if ((amount & 0xFF) == 0) return;
  runs_filter(p, width, height, hint, true, [&](uint32_t) { feather_alpha(p, amount, width, height, aspect, level); });
}

void runs_feather_raw(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                      int32_t level) {
  if ((amount & 0xFF) == 0) return;
  // Differs from runs_feather only in the false passed to runs_filter.
  runs_filter(p, width, height, hint, false, [&](uint32_t) { feather_alpha(p, amount, width, height, aspect, level); });
}

int32_t runs_feather_counted(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                             uint32_t hint, int32_t level) {
  // A zero amount is passed on as a condition instead of returning early, so the answer still
  // comes from runs_filter_counted.
  return runs_filter_counted(p, width, height, (amount & 0xFF) != 0, [&] {
    if (raw_has_visible(p, width, height, hint)) feather_alpha(p, amount, width, height, aspect, level);
  });
}

void feather_rows(uint32_t* first, int32_t width, int32_t rows, int32_t k) {
  filter_rows(first, nullptr, width, rows, FeatherRule{}, FixedWeights{k + 1});
}
void feather_columns(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k) {
  filter_columns(first, nullptr, columns, length, stride, FeatherRule{}, FixedWeights{k + 1});
}

void feather_band(const FeatherBand* b) {
  // The thread's number and the team's size are read here, so this belongs inside a parallel
  // region; outside one they are 0 and 1.
  filter_band(b->picture, nullptr, b->width, b->height, FeatherRule{}, FixedWeights{b->row_k + 1},
              FixedWeights{b->column_k + 1}, omp_get_thread_num(), omp_get_num_threads());
}
