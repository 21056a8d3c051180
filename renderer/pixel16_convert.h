// Conversions of Pixel16 runs: expansion from 32-bit pixels, the premultiplied linear forms,
// and the parallel bodies that square, unsquare and scale alpha.
#pragma once
#include <cstdint>

#include "renderer/pixel16.h"

// Expands n 32-bit pixels (memory order B, G, R, A) into Pixel16, last pixel first, so the
// 32-bit run may sit at the start of the Pixel16 run's own memory.
void pixel32_to_pixel16(const uint32_t* in, Pixel16* out, int64_t n);
void pixel16_to_linear_premultiplied(Pixel16* run, int64_t n);
void pixel16_to_linear_inverted_premultiplied(Pixel16* run, int64_t n);

struct PixelRun {
  Pixel16* pixels;
  int64_t n;
};
struct AlphaScale {
  Pixel16* pixels;
  uint64_t factor;
  int64_t n;
};
void to_linear_part(const PixelRun* record, int32_t thread, int32_t threads);
void to_linear_premultiplied_part(const PixelRun* record, int32_t thread, int32_t threads);
void to_linear_inverted_part(const PixelRun* record, int32_t thread, int32_t threads);
void from_linear_part(const PixelRun* record, int32_t thread, int32_t threads);
void alpha_scale_part(const AlphaScale* record, int32_t thread, int32_t threads);

// Whole-run conversions, split over threads when the run asks for two or more (one unit per
// 4,096 pixels): colour words of visible pixels to their rounded squares and back through the
// square-root table; and the two premultiplied linear forms.
void pixel16_to_squared(Pixel16* run, int64_t n);
void pixel16_from_squared(Pixel16* run, int64_t n);
void pixel16_to_linear_premultiplied_run(Pixel16* run, int64_t n);
void pixel16_to_linear_inverted_run(Pixel16* run, int64_t n);
