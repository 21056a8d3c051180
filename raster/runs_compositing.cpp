// Over and over-onto-opaque on run-coded pictures, and the choice of operation by blend kind.
#include "raster/runs_compositing.h"

#include "raster/pixel_rules.h"
#include "raster/run_walk.h"
#include "raster/runs_colour_blends.h"
#include "raster/runs_light_blends.h"

// Runs the two over rules through the shared run walk, with or without a caller-owned ItemStarts,
// and maps a blend kind to the function that performs it. The kept lookup builds on the plain
// lookup, so both follow one table.
void runs_over(uint32_t* first, const uint32_t* second, int32_t width, int32_t height) {
  tamlo::walk::runs_walk(first, second, width, height, tamlo::rules::Over{});
}

void runs_over_flatten(uint32_t* first, const uint32_t* second, int32_t width, int32_t height) {
  tamlo::walk::runs_walk(first, second, width, height, tamlo::rules::OverFlatten{});
}

void runs_over_kept(uint32_t* first, const uint32_t* second, int32_t width, int32_t height,
                    ItemStarts* starts) {
  tamlo::walk::runs_walk(first, second, width, height, tamlo::rules::Over{}, starts);
}

void runs_over_flatten_kept(uint32_t* first, const uint32_t* second, int32_t width, int32_t height,
                            ItemStarts* starts) {
  tamlo::walk::runs_walk(first, second, width, height, tamlo::rules::OverFlatten{}, starts);
}

RunsBlendOperation runs_blend_for_kind(uint32_t kind, bool flatten) {
  bool light = (kind & 0x80u) != 0;
  // Bits 0x20 and 0x40 are ignored. For example, 0x87 gives kind 7 with light set, so
  // runs_add_gamma.
  switch (kind & 0x1Fu) {
    case 7: return light ? runs_add_gamma : runs_add;
    case 8: return light ? runs_subtract_gamma : runs_subtract;
    // Multiply, screen and overlay have one form here, so 0x90 gives runs_multiply too.
    case 16: return runs_multiply;
    case 20: return light ? runs_difference_gamma : runs_difference;
    case 21: return runs_screen;
    case 22: return runs_overlay;
    case 24: return light ? runs_recolor_gamma : runs_recolor;
    default: break;
  }
  // Light is tested first, so flatten has no effect when it is set.
  if (light) return runs_over_gamma;
  return flatten ? runs_over_flatten : runs_over;
}

RunsKeptOperation runs_kept_for_kind(uint32_t kind, bool flatten) {
  // Comparing function pointers means a kind such as 0x80, which resolves to runs_over_gamma,
  // falls through to null.
  if (runs_blend_for_kind(kind, flatten) == runs_over) return runs_over_kept;
  if (runs_blend_for_kind(kind, flatten) == runs_over_flatten) return runs_over_flatten_kept;
  return nullptr;
}
