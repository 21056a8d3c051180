// The six alpha-mask rules as rules of the run walk.
#include "raster/runs_alpha_masks.h"

#include "raster/pixel_rules.h"
#include "raster/run_walk.h"

using namespace tamlo::rules;
using tamlo::walk::runs_walk;

// Each function hands its two pictures and their size unchanged to the shared run walk, with a
// newly made rule object that selects the pixel arithmetic. The walk's row count goes straight
// back to the caller. Nothing is kept here between calls, and the second picture is read-only.
int32_t runs_over_accumulate(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, OverAccumulate{}); }
int32_t runs_alpha_cut_out(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, AlphaCutOut{}); }
int32_t runs_alpha_difference(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, AlphaDifference{}); }
int32_t runs_alpha_mask(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, AlphaMask{}); }
int32_t runs_alpha_mask_alt(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, AlphaMaskAlt{}); }
int32_t runs_alpha_remove(uint32_t* a, const uint32_t* b, int32_t w, int32_t h) { return runs_walk(a, b, w, h, AlphaRemove{}); }
