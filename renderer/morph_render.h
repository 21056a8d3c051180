// The morph step of picture-level rendering: a picture already resampled into the morph's grid
// is rebuilt along the morph's code map. The code map's alpha (its top byte) first goes through
// the morph's 8-bit alpha chain; then each pixel moves toward its target by the weight map or by
// one weight. Also the sizing of the work maps, which refuses a grid too large to render.
#pragma once
#include <cstdint>

#include "foundation/band_loop.h"
#include "foundation/status.h"
#include "renderer/pixel16.h"

// The most pixels a work map of the renderer may hold (16384 x 16384).
constexpr int64_t kRenderPixelsMost = int64_t{1} << 28;

// The words a map of width x height pixels at `words_per_pixel` needs, computed in 64 bits:
// 0 with *words set, or 1000 when a size is not positive or the grid exceeds kRenderPixelsMost.
Status render_map_words(int64_t width, int64_t height, int64_t words_per_pixel, int64_t* words);

// The 8-bit alpha values of a code map and their neutral ("off") values.
struct MorphAlpha {
  uint32_t invert;     // 0 off
  uint32_t curve;      // 0 off
  uint32_t levels;     // high byte the low level, low byte the high level; 0xFFFF off
  uint32_t threshold;  // 256 off
  uint32_t gain;       // 0 off
  uint32_t opacity;    // 255 off
};
constexpr MorphAlpha kMorphAlphaOff{0, 0, 0xFFFF, 256, 0, 255};

// The code map's alpha chain on a run-coded code map (width x height words) and its expansion:
// inversion, gain, curve, levels, threshold, opacity, each only off its neutral value. Large maps
// run in bands that begin at stored rows, each band chained and expanded by itself.
void morph_codes_prepare(uint32_t* codes, int32_t width, int32_t height, const MorphAlpha& alpha);

// Job of the banded alpha chain: bands[k].start is the first word of band k's first row.
struct RunsChainJob {
  const int32_t* band_count;
  const BandRecord* bands;
  MorphAlpha alpha;
  int32_t width, height;
};
// Body of the OpenMP region: thread t chains and expands band t (the last band to the bottom),
// and t + T, t + 2T ... in a team of T smaller than the band count.
void runs_alpha_chain_part(const RunsChainJob* job);

// One morph of a picture in the morph's grid.
struct MorphJob {
  const Pixel16* picture;  // the picture resampled into the grid, width x height
  Pixel16* result;         // width x height; receives the morphed picture
  const uint32_t* codes;   // expanded code map, width x height
  uint16_t* weights;       // the weight map, or null when none was written (scaled in place)
  int64_t width, height;
  uint32_t layout;  // kMorphContinuous ... kMorphNoCodes
  uint32_t weight;  // the morph's own weight (its Unfocus value)
  bool map_layers;  // unfocus map layers were found for the morph (none wrote a map: weight 0)
};
// Runs the morph: with a weight map, weights are first scaled by the morph weight (unless it is
// 65535); without one the morph weight applies to every pixel (0 when map layers were found).
// Layout 3 fills the result with opaque red. Band-parallel for row-restart layouts of width 64
// and more; the continuous layout runs on one thread.
void morph_apply(const MorphJob* job);
