// The seven colour blends as rules of the run walk.
#include "raster/runs_colour_blends.h"

#include "raster/pixel_rules.h"
#include "raster/run_walk.h"

using namespace tamlo::rules;

namespace {
// Each public blend names a channel rule as a template argument, and the helper wraps it in
// ColourBlend and starts the run walk. The rule is a type, so it is fixed at compile time.
template <class Channel>
void blend(uint32_t* first, const uint32_t* second, int32_t width, int32_t height) {
  // Whatever the walk returns is dropped, because runs_blend_for_kind hands these blends out as
  // RunsBlendOperation pointers, which return void.
  tamlo::walk::runs_walk(first, second, width, height, ColourBlend<Channel>{});
}
}  // namespace

void runs_add(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<AddChannel>(a, b, w, h); }
void runs_subtract(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<SubtractChannel>(a, b, w, h); }
void runs_multiply(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<MultiplyChannel>(a, b, w, h); }
void runs_difference(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<DifferenceChannel>(a, b, w, h); }
void runs_screen(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<ScreenChannel>(a, b, w, h); }
void runs_overlay(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<OverlayChannel>(a, b, w, h); }
void runs_recolor(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { blend<RecolorChannel>(a, b, w, h); }
