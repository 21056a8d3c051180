// The recursive blur: its entry forms, the core and the passes, all on the shared line filters.
#include "raster/recursive_blur.h"

#include <omp.h>

#include "raster/filter_entries.h"
#include "raster/line_filters.h"
#include "raster/square_root_table.h"

using namespace tamlo::filters;

namespace {

// Blurs a raw picture in place, first settling the hint, then turning amount, size, aspect and
// level into one coefficient for rows and one for columns. The raw and run-coded entry forms below
// reach this core through blur_recursive or blur_recursive_gamma, which differ only in the light
// they pass. The band bodies and single passes bypass it, so their callers must bring coefficients
// that are already worked out.
template <class Light>
void blur_core(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
               int32_t level, Light light) {
  if (width < 1 || height < 1) return;
  hint = raw_hint(p, width, height, hint);
  // Tested after raw_hint, so a picture passed in as unknown (0) and found to have no visible
  // pixel also stops here, before any coefficient is computed.
  if (hint == 1) return;
  const Coefficients k = coefficients(amount, width, height, aspect, level);
  blur_picture(p, nullptr, width, height, hint, light, FixedWeights{k.row + 1}, FixedWeights{k.column + 1});
}

// Takes the hint and both coefficients from the record as they are; unlike blur_core it neither
// settles a hint of 0 nor checks the size. The thread number and team size pick the band, so the
// whole team must call it with the same record. Outside a parallel region OpenMP reports thread 0
// of 1.
template <class Light>
void blur_band_core(const BlurBand* b, Light light) {
  blur_band_of(b->picture, nullptr, b->width, b->height, b->hint, light, FixedWeights{b->row_k + 1},
               FixedWeights{b->column_k + 1}, omp_get_thread_num(), omp_get_num_threads());
}

SquaredLight squared() { return SquaredLight{sqrt_table()}; }

}  // namespace

// Does not test the amount itself: the raw and run-coded forms filter out a low byte of 0 before
// they get here, and a direct caller must do the same.
void blur_recursive(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                    int32_t level) {
  blur_core(p, amount, width, height, aspect, hint, level, PlainLight{});
}

void blur_recursive_gamma(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                          uint32_t hint, int32_t level) {
  blur_core(p, amount, width, height, aspect, hint, level, squared());
}

void raw_blur(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
              int32_t level) {
  // Only the low byte counts, so an amount of 0x100 does nothing. The size test is stricter than
  // the core's, which would still filter a picture one pixel wide.
  if ((amount & 0xFF) == 0 || width <= 1 || height <= 1) return;
  blur_recursive(p, amount, width, height, aspect, hint, level);
}

void raw_blur_gamma(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                    int32_t level) {
  if ((amount & 0xFF) == 0 || width <= 1 || height <= 1) return;
  blur_recursive_gamma(p, amount, width, height, aspect, hint, level);
}

namespace {

using BlurCore = void (*)(uint32_t*, uint32_t, int32_t, int32_t, int64_t, uint32_t, int32_t);

// A run-coded form of a core: coded again when `recode` is set, else left raw.
void runs_form(BlurCore core, uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
               uint32_t hint, int32_t level, bool recode) {
  // Returns before anything is expanded, so the picture stays run-coded even when the caller asked
  // for raw output.
  if ((amount & 0xFF) == 0) return;
  // The core receives the hint h handed over by runs_filter, not the caller's own hint.
  runs_filter(p, width, height, hint, recode, [&](uint32_t h) { core(p, amount, width, height, aspect, h, level); });
}

// Has no early return for a low byte of 0, because the caller still needs a row count; the amount
// test goes to runs_filter_counted as a flag instead. The core gets the caller's hint unchanged,
// so an unknown one is settled in blur_core.
int32_t counted_form(BlurCore core, uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                     uint32_t hint, int32_t level) {
  return runs_filter_counted(p, width, height, (amount & 0xFF) != 0,
                             [&] { core(p, amount, width, height, aspect, hint, level); });
}

}  // namespace

void runs_blur(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
               int32_t level) {
  runs_form(blur_recursive, p, amount, width, height, aspect, hint, level, true);
}
void runs_blur_raw(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                   int32_t level) {
  runs_form(blur_recursive, p, amount, width, height, aspect, hint, level, false);
}
int32_t runs_blur_counted(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                          uint32_t hint, int32_t level) {
  return counted_form(blur_recursive, p, amount, width, height, aspect, hint, level);
}
void runs_blur_gamma(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect, uint32_t hint,
                     int32_t level) {
  runs_form(blur_recursive_gamma, p, amount, width, height, aspect, hint, level, true);
}
void runs_blur_gamma_raw(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                         uint32_t hint, int32_t level) {
  runs_form(blur_recursive_gamma, p, amount, width, height, aspect, hint, level, false);
}
int32_t runs_blur_gamma_counted(uint32_t* p, uint32_t amount, int32_t width, int32_t height, int64_t aspect,
                                uint32_t hint, int32_t level) {
  return counted_form(blur_recursive_gamma, p, amount, width, height, aspect, hint, level);
}

// The single passes apply one direction each with the given k; a full blur needs the rows pass and
// then the columns pass, each with its own coefficient.
void blur_rows(uint32_t* first, int32_t width, int32_t rows, int32_t k) {
  filter_rows(first, nullptr, width, rows, BlurRule<PlainLight>{}, FixedWeights{k + 1});
}
void blur_columns(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k) {
  filter_columns(first, nullptr, columns, length, stride, BlurRule<PlainLight>{}, FixedWeights{k + 1});
}
// Takes the colour on trust: nothing here checks that the visible pixels share it, so the caller
// must have established that, as the hint does for whole pictures.
void blur_rows_alpha(uint32_t* first, int32_t width, int32_t rows, int32_t k, uint32_t colour) {
  filter_rows(first, nullptr, width, rows, BlurAlphaRule{colour}, FixedWeights{k + 1});
}
void blur_columns_alpha(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k,
                        uint32_t colour) {
  filter_columns(first, nullptr, columns, length, stride, BlurAlphaRule{colour}, FixedWeights{k + 1});
}
void blur_rows_gamma(uint32_t* first, int32_t width, int32_t rows, int32_t k) {
  filter_rows(first, nullptr, width, rows, BlurRule<SquaredLight>{squared()}, FixedWeights{k + 1});
}
void blur_columns_gamma(uint32_t* first, int32_t columns, int32_t length, int64_t stride, int32_t k) {
  filter_columns(first, nullptr, columns, length, stride, BlurRule<SquaredLight>{squared()}, FixedWeights{k + 1});
}

void blur_band(const BlurBand* band) { blur_band_core(band, PlainLight{}); }
void blur_gamma_band(const BlurBand* band) { blur_band_core(band, squared()); }
