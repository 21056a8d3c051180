// The six light-correct blends as rules of the run walk.
#include "raster/runs_light_blends.h"

#include "raster/pixel_rules.h"
#include "raster/run_walk.h"
#include "raster/square_root_table.h"

using namespace tamlo::rules;
using tamlo::walk::runs_walk;

namespace {
// Runs every light-correct blend as one run walk over two run-coded pictures, with the first
// picture as the writable side. The four channel blends share this template, which hands the
// square-root table to a channel rule inside ColourBlend; the two over rules take the table
// directly.
template <class Channel>
void blend(uint32_t* first, const uint32_t* second, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  runs_walk(first, second, width, height, ColourBlend<Channel>{Channel{sqrt_table()}});
}
}  // namespace

void runs_over_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) {
  // An empty picture returns before sqrt_table() is called, so it does not cause the table to be
  // built.
  if (w <= 0 || h <= 0) return;
  runs_walk(a, b, w, h, Over{sqrt_table()});
}
void runs_over_flatten_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  runs_walk(a, b, w, h, OverFlatten{sqrt_table()});
}
void runs_add_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<AddGammaChannel>(a, b, w, h); }
void runs_subtract_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<SubtractGammaChannel>(a, b, w, h); }
void runs_difference_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<DifferenceGammaChannel>(a, b, w, h); }
void runs_recolor_gamma(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<RecolorGammaChannel>(a, b, w, h); }
