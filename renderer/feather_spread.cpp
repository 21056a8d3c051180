// Feather and spreading blur: one line walker per filter, run forward and then backward over a
// row or a column, with the rate of each updated pixel given by a rule (fixed, or from the mask
// channel of the sweep's direction). Every floor is an arithmetic shift or a truncating division
// of signed 64-bit values.
#include "renderer/feather_spread.h"

#include <omp.h>

#include <algorithm>

#include "renderer/parallel_parts.h"
#include "renderer/placement.h"
#include "renderer/soften_sweep.h"

namespace {

using I = int64_t;
using namespace sweeps;

// Forward from the first pixel, then back from the last. A forward sweep that never leaves its
// first skip has no sweep back.
template <bool Spread, class Forward, class Backward>
void line_filter(Pixel16* line, I n, I stride, Forward forward, Backward backward) {
  // Without this guard an empty line would still read line[0] and line[n - 1].
  if (n < 1) return;
  // The run is loaded from the first pixel itself, so the forward sweep starts at index 1. On a
  // one-pixel line both sweeps get a start equal to their end, 1 and 1, then -1 and -1.
  Running run{};
  const Pixel16& first = line[0];
  run.skipping = first.a == 0;
  run.seen = !run.skipping;
  run.alpha = first.a;
  colour_take(first, run);
  const Sweep ahead{line, stride, 1, n, 1};
  if constexpr (Spread) {
    spread_sweep(ahead, run, forward);
  } else {
    feather_sweep(ahead, run, forward);
  }
  if (!run.seen) return;
  const Pixel16& last = line[(n - 1) * stride];
  // run.alpha is not reloaded here: the way back continues from the alpha the forward sweep ended
  // with, and only the colour is taken again from the last pixel. A run that ended at zero alpha
  // goes back to skipping.
  if (run.alpha == 0) run.skipping = true;
  colour_take(last, run);
  const Sweep back{line, stride, n - 2, -1, -1};
  if constexpr (Spread) {
    spread_sweep(back, run, backward);
  } else {
    feather_sweep(back, run, backward);
  }
}

// Ignores the pixel index, but has the same call shape as MaskRate so that line_filter can take
// either.
struct Fixed {
  I r;
  I operator()(I) const { return r; }
};

// The mask-driven rate of one direction: channel 0 alpha, 1 red, 2 green, 3 blue (times alpha).
struct MaskRate {
  // Points at the mask pixel beside the line's first picture pixel, so the same index and stride
  // address both.
  const Pixel16* mask;
  I stride, factor, shift;
  int channel;
  I operator()(I i) const {
    const Pixel16& m = mask[i * stride];
    I v = m.a;
    if (channel != 0) {
      const I c = channel == 1 ? m.r : channel == 2 ? m.g : m.b;
      // The + 1 lets full colour at full alpha keep its value: 65536 * 65535 >> 16 is 65535. A
      // transparent mask pixel gives 0 whatever its colour.
      v = ((c + 1) * m.a) >> 16;
    }
    // The rate falls as the mask rises. With factor 262 and shift 9, a mask value of 32768 gives
    // 32767 * 262 >> 9 = 16767; a value of 0 gives 33535, cut to 32768, and 65535 gives 0, raised
    // to 256 so that the running value still moves.
    return std::clamp<I>(((65535 - v) * factor) >> shift, 256, 32768);
  }
};

template <bool Spread>
void rows_fixed(Pixel16* first, I width, I rows, I r) {
  for (I y = 0; y < rows; ++y) line_filter<Spread>(first + y * width, width, 1, Fixed{r}, Fixed{r});
}

template <bool Spread>
void columns_fixed(Pixel16* first, I columns, I height, I stride, I r) {
  for (I x = 0; x < columns; ++x) line_filter<Spread>(first + x, height, stride, Fixed{r}, Fixed{r});
}

template <bool Spread>
void rows_masked(Pixel16* picture, const Pixel16* mask, I width, I rows, I factor, I shift) {
  for (I y = 0; y < rows; ++y)
    line_filter<Spread>(picture + y * width, width, 1, MaskRate{mask + y * width, 1, factor, shift, 0},
                        MaskRate{mask + y * width, 1, factor, shift, 1});
}

template <bool Spread>
void columns_masked(Pixel16* picture, const Pixel16* mask, I columns, I height, I stride, I factor, I shift) {
  for (I x = 0; x < columns; ++x)
    line_filter<Spread>(picture + x, height, stride, MaskRate{mask + x, stride, factor, shift, 2},
                        MaskRate{mask + x, stride, factor, shift, 3});
}

// Handles rows first to end - 1. Picture and mask advance by the same offset, and row_rate is read
// as a factor when Masked.
template <bool Spread, bool Masked>
void job_rows(const SoftenJob* job, I first, I end) {
  Pixel16* p = job->picture + first * job->width;
  if constexpr (Masked) {
    rows_masked<Spread>(p, job->mask + first * job->width, job->width, end - first, job->row_rate, job->row_shift);
  } else {
    rows_fixed<Spread>(p, job->width, end - first, job->row_rate);
  }
}

// Columns start one pixel apart, so the offset is first alone, and the picture width becomes the
// stride.
template <bool Spread, bool Masked>
void job_columns(const SoftenJob* job, I first, I end) {
  if constexpr (Masked) {
    columns_masked<Spread>(job->picture + first, job->mask + first, end - first, job->height, job->width,
                           job->column_rate, job->column_shift);
  } else {
    columns_fixed<Spread>(job->picture + first, end - first, job->height, job->width, job->column_rate);
  }
}

template <bool Spread, bool Masked>
void part(const SoftenJob* job) {
  const uint32_t t = static_cast<uint32_t>(omp_get_thread_num()), n = static_cast<uint32_t>(omp_get_num_threads());
  const uint32_t h = static_cast<uint32_t>(job->height), w = static_cast<uint32_t>(job->width);
  // Neighbouring threads compute the same border, so the ranges neither overlap nor leave gaps: 10
  // rows on 4 threads split at 0, 2, 5, 7 and 10. The 64-bit product cannot wrap.
  job_rows<Spread, Masked>(job, uint64_t{t} * h / n, uint64_t{t + 1} * h / n);
#pragma omp barrier
  // A column crosses rows filtered by other threads, so no column may start before all rows are
  // done.
  job_columns<Spread, Masked>(job, uint64_t{t} * w / n, uint64_t{t + 1} * w / n);
}

template <bool Spread, bool Masked>
void soften(const SoftenJob& job) {
  if (job.width < 1 || job.height < 1) return;
  // The shorter side sets the request because rows and columns are both shared out: 1920 x 1080
  // asks with 1080 >> 6 = 16.
  const int32_t threads = renderer_threads(std::min(job.width, job.height) >> 6);
  if (threads < 2) {
    job_rows<Spread, Masked>(&job, 0, job.height);
    job_columns<Spread, Masked>(&job, 0, job.width);
    return;
  }
#pragma omp parallel num_threads(threads)
  // The region ends only when all its threads have finished, so the job may be a temporary of the
  // caller.
  part<Spread, Masked>(&job);
}

// Clamps before narrowing, so a very large strength ends at 32767 instead of wrapping.
I clamp_rate(__int128 r) { return static_cast<I>(std::clamp<__int128>(r, 1, 0x7FFF)); }

// The horizontal pair: the smallest shift of 5 or more with x 2^(shift - 1) >= 256 w.
void horizontal_pair(uint64_t x, uint64_t w, I* factor, I* shift) {
  // x must not be 0, or the loop would never end. For x = 1024 and w = 1000 the shift stops at 9,
  // with factor 262144 / 1000 = 262. The shift cancels out in MaskRate, leaving about (65535 - v)
  // * x / (2 * w); a larger one only keeps more digits of the quotient.
  I s = 5;
  while ((x << (s - 1)) < 256 * w) ++s;
  *factor = static_cast<I>((x << (s - 1)) / w);
  *shift = s;
}

SoftenJob fixed_job(Pixel16* picture, I a, I width, I height, I d) {
  const SoftenRates r = soften_rates(a, width, height, d);
  return {picture, nullptr, width, height, r.horizontal, r.vertical, 0, 0};
}

SoftenJob masked_job(Pixel16* picture, const Pixel16* mask, I width, I height, I d, I s, bool spread) {
  const MaskedRates r = masked_rates(s, width, height, d, spread);
  return {picture, mask, width, height, r.horizontal_factor, r.vertical_factor, r.horizontal_shift, r.vertical_shift};
}

}  // namespace

SoftenRates soften_rates(int64_t a, int64_t width, int64_t height, int64_t d) {
  if (width < 1 || height < 1) return {1, 1};
  d = aspect_fraction_checked(width, height, d);
  // k is the ratio d : (65536 - d) in 1/512 steps. At d = 32768 it is 512 and both rates follow
  // one formula, 256 * a / side: a = 1280 on 1920 x 1080 gives 170 and 303.
  const uint32_t k = static_cast<uint32_t>(d * 512 / (65536 - d));
  const __int128 horizontal = ((static_cast<__int128>(a) * k) >> 1) / width;
  const __int128 vertical = (static_cast<__int128>(a) * 256) / height;
  return {clamp_rate(horizontal), clamp_rate(vertical)};
}

MaskedRates masked_rates(int64_t s, int64_t width, int64_t height, int64_t d, bool spread) {
  MaskedRates out{};
  if (width < 1 || height < 1) return out;
  d = aspect_fraction_checked(width, height, d);
  // The lower bound of 1 also keeps the vertical shift search below finite.
  const uint64_t strength = static_cast<uint64_t>(std::clamp<int64_t>(s, 1, 1 << 20));
  uint64_t x = static_cast<uint32_t>(strength * static_cast<uint64_t>(d) / static_cast<uint64_t>(65536 - d));
  // A small d can truncate x to 0, on which horizontal_pair would loop forever.
  if (x == 0) x = 1;
  horizontal_pair(x, static_cast<uint64_t>(width), &out.horizontal_factor, &out.horizontal_shift);
  // The feather searches with a quarter of the strength, so tall pictures get a larger shift and a
  // finer factor. For strength 512 and height 10000 it reaches shift 7 and factor 3, the spreading
  // blur shift 6 and factor 1.
  const uint64_t base = std::max<uint64_t>(spread ? strength : strength / 4, 1);
  I t = 6;
  while ((base << t) < static_cast<uint64_t>(height)) ++t;
  out.vertical_factor = static_cast<uint32_t>((strength << (t - 1)) / static_cast<uint64_t>(height));
  out.vertical_shift = t;
  return out;
}

void feather_rows(Pixel16* first, int64_t width, int64_t rows, int64_t r) { rows_fixed<false>(first, width, rows, r); }
void feather_columns(Pixel16* first, int64_t columns, int64_t height, int64_t stride, int64_t r) {
  columns_fixed<false>(first, columns, height, stride, r);
}
void spread_rows(Pixel16* first, int64_t width, int64_t rows, int64_t r) { rows_fixed<true>(first, width, rows, r); }
void spread_columns(Pixel16* first, int64_t columns, int64_t height, int64_t stride, int64_t r) {
  columns_fixed<true>(first, columns, height, stride, r);
}
void feather_rows_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t rows, int64_t factor,
                         int64_t shift) {
  rows_masked<false>(picture, mask, width, rows, factor, shift);
}
void feather_columns_masked(Pixel16* picture, const Pixel16* mask, int64_t columns, int64_t height, int64_t stride,
                            int64_t factor, int64_t shift) {
  columns_masked<false>(picture, mask, columns, height, stride, factor, shift);
}
void spread_rows_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t rows, int64_t factor,
                        int64_t shift) {
  rows_masked<true>(picture, mask, width, rows, factor, shift);
}
void spread_columns_masked(Pixel16* picture, const Pixel16* mask, int64_t columns, int64_t height, int64_t stride,
                           int64_t factor, int64_t shift) {
  columns_masked<true>(picture, mask, columns, height, stride, factor, shift);
}

void feather_part(const SoftenJob* job) { part<false, false>(job); }
void spread_part(const SoftenJob* job) { part<true, false>(job); }
// The masked bodies read job->mask and both shifts, so they need a job filled as masked_job does.
void feather_masked_part(const SoftenJob* job) { part<false, true>(job); }
void spread_masked_part(const SoftenJob* job) { part<true, true>(job); }

void pixel16_feather(Pixel16* picture, int64_t a, int64_t width, int64_t height, int64_t d) {
  soften<false, false>(fixed_job(picture, a, width, height, d));
}
void pixel16_spread_blur(Pixel16* picture, int64_t a, int64_t width, int64_t height, int64_t d) {
  soften<true, false>(fixed_job(picture, a, width, height, d));
}
void pixel16_feather_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t height, int64_t d,
                            int64_t s) {
  soften<false, true>(masked_job(picture, mask, width, height, d, s, false));
}
void pixel16_spread_blur_masked(Pixel16* picture, const Pixel16* mask, int64_t width, int64_t height, int64_t d,
                                int64_t s) {
  // The last argument picks the vertical rule and has to agree with the first template argument.
  soften<true, true>(masked_job(picture, mask, width, height, d, s, true));
}
