// Morph step: the code map's alpha chain with the run-coded level operations, then the warp
// kernels, cut into bands where the layout allows it.
#include "renderer/morph_render.h"

#include <omp.h>

#include <algorithm>

#include "compositor/row_bands.h"
#include "foundation/band_loop.h"
#include "image/run_coded_image.h"
#include "raster/level_colour.h"
#include "renderer/morph_warp.h"
#include "renderer/parallel_parts.h"

namespace {

// Work is counted in units of 4096 weights. The weights are overwritten: factor 0x8000 turns 65535
// into 32767, and 0 stays 0.
void scale_weights(uint16_t* weights, int64_t n, uint32_t factor) {
  const WeightScaleJob job{weights, factor, n};
  parts_run_or_inline(n >> 12, weight_map_scale_part, &job);
}

using WarpPart = void (*)(const WarpJob*);

// A row-restart warp in bands, or on one thread over all rows.
void warp_rows(const MorphJob* m, WarpPart part, const uint16_t* weights, uint32_t weight, bool wide) {
  // Each 64 rows count as one unit, so 640 rows ask for 10; a grid narrower than 64 does not ask.
  // A null from band_records_get also ends in the one-band path below.
  const int32_t threads = m->width >= 64 ? renderer_threads(m->height >> 6) : 1;
  BandRecord* bands = threads >= 2 ? band_records_get(threads) : nullptr;
  if (bands == nullptr) {
    BandRecord one{};
    warp_bands_prepare(&one, 1, m->codes, m->width, m->height, wide);
    const WarpJob job{m->picture, m->result, weights, weight, &one, m->width, m->height, 1};
    part(&job);  // outside a parallel region this thread is thread 0 of 1
    return;
  }
  warp_bands_prepare(bands, threads, m->codes, m->width, m->height, wide);
  const WarpJob job{m->picture, m->result, weights, weight, bands, m->width, m->height, threads};
#pragma omp parallel num_threads(threads)
  part(&job);
}

void fill(Pixel16* p, int64_t n, Pixel16 v) { std::fill(p, p + n, v); }

// The chain's steps on rows of a run-coded map, each only off its neutral value, then their
// expansion.
void codes_chain(uint32_t* codes, int32_t width, int32_t height, const MorphAlpha& a) {
  // The order is part of the result, since each step works on the alpha the step before it left.
  // The expansion comes last because these steps need run-coded rows.
  if (a.invert != 0) runs_invert_alpha(codes, width, height, 0);
  if (a.gain != 0) runs_alpha_gain(codes, a.gain, width, height);
  if (a.curve != 0) runs_alpha_curve(codes, a.curve, width, height);
  // Levels 0x20E0 pass 0x20 as the low level and 0xE0 as the high one.
  if ((a.levels & 0xFFFF) != 0xFFFF) runs_alpha_levels(codes, (a.levels >> 8) & 0xFF, a.levels & 0xFF, width, height);
  if (a.threshold != 256) runs_alpha_threshold(codes, a.threshold, width, height);
  if (a.opacity != 255) runs_opacity(codes, 0, a.opacity, width, height);
  expand_runs(codes, width, height);
}

}  // namespace

Status render_map_words(int64_t width, int64_t height, int64_t words_per_pixel, int64_t* words) {
  if (width < 1 || height < 1 || words_per_pixel < 1) return STATUS_NO_MEMORY;
  // Dividing keeps the test itself from overflowing: a width of 16384 allows heights up to 16384.
  // On refusal *words is left untouched.
  if (width > kRenderPixelsMost || height > kRenderPixelsMost / width) return STATUS_NO_MEMORY;
  *words = width * height * words_per_pixel;
  return STATUS_OK;
}

void morph_codes_prepare(uint32_t* codes, int32_t width, int32_t height, const MorphAlpha& a) {
  if (width < 1 || height < 1) return;
  const bool chain = a.invert != 0 || a.gain != 0 || a.curve != 0 || (a.levels & 0xFFFF) != 0xFFFF ||
                     a.threshold != 256 || a.opacity != 255;
  int32_t count = 0;
  // With every value neutral no split is tried; the null sends the map through codes_chain, which
  // still has to expand it.
  const BandRecord* bands = chain ? row_bands_split(codes, width, height, &count, 0) : nullptr;
  if (bands == nullptr) {
    codes_chain(codes, width, height, a);
    return;
  }
  const RunsChainJob job{&count, bands, a, width, height};
#pragma omp parallel num_threads(count)
  runs_alpha_chain_part(&job);
}

void runs_alpha_chain_part(const RunsChainJob* job) {
  const int32_t team = omp_get_num_threads(), count = *job->band_count;
  if (job->width < 1) return;
  // Stepping by the team size covers every band when the team is smaller than the band count: with
  // 8 bands and a team of 3, thread 1 takes bands 1, 4 and 7.
  for (int32_t k = omp_get_thread_num(); k < count; k += team) {
    const BandRecord& band = job->bands[k];
    const int32_t rows = k == count - 1 ? job->height - band.first_row : band.row_count;
    if (rows > 0) codes_chain(band.start, job->width, rows, job->alpha);
  }
}

void morph_apply(const MorphJob* m) {
  const int64_t n = m->width * m->height;
  if (m->width < 1 || m->height < 1) return;
  if (m->layout == kMorphNoCodes || m->layout > kMorphNoCodes) {
    fill(m->result, n, kMorphNoCodesFill);
    return;
  }
  const bool wide = m->layout == kMorphRowsWide;
  if (m->weights != nullptr) {
    // Factor 65535 is skipped because scaling by it would lower each non-zero weight by one, and
    // 65535 would no longer select the target pixel itself. Running the same job twice scales its
    // weights twice.
    if (m->weight != 0xFFFF) scale_weights(m->weights, n, m->weight);
    if (m->layout == kMorphContinuous)
      warp_continuous(m->picture, m->result, m->weights, m->codes, m->width, m->height, 0);
    else
      warp_rows(m, wide ? warp_weight_map_wide_part : warp_weight_map_part, m->weights, 0, wide);
    return;
  }
  const uint32_t weight = m->map_layers ? 0 : m->weight & 0xFFFF;
  if (m->layout == kMorphContinuous) {
    warp_continuous(m->picture, m->result, nullptr, m->codes, m->width, m->height, weight);
  } else if (weight == 0xFFFF) {
    // Weight 65535 needs the full kernel because the uniform one floors: a move of 10 columns to
    // the right would give (65535 x 10) >> 16 = 9, one short of the target.
    warp_rows(m, wide ? warp_full_wide_part : warp_full_part, nullptr, weight, wide);
  } else {
    warp_rows(m, wide ? warp_uniform_wide_part : warp_uniform_part, nullptr, weight, wide);
  }
}
