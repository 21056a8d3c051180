// The Gaussian blur of Pixel16 pictures: a row pass and a column pass, each with an integer
// kernel built from a strength relative to the picture's size, colour weighted by alpha so that
// transparent pixels do not darken their neighbours. The horizontal kernel is corrected for the
// picture's aspect fraction. Kernels are cached by strength in the two shared slots and the
// accumulators live in the shared work buffer (render_slot.h); two blurs never run at once.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "foundation/status.h"
#include "renderer/pixel16.h"
#include "renderer/render_slot.h"

// The total the blur's kernels add up to (centre once, every other weight twice).
constexpr uint64_t kGaussianTotal = 65536;
// The largest kernel strength.
constexpr uint64_t kGaussianStrongest = 0x7FFFF;

// Builds the kernel of strength s into *table, reallocating it to floor(s / 200) + 2 entries
// when it is missing or shorter (the size goes to *allocated). Answers the used length (at
// least 1), 0 when memory runs out.
int64_t gaussian_kernel_build(uint64_t s, GaussianEntry** table, int64_t* allocated, uint64_t total);

// The kernel strengths of a blur of strength a with shift k: vertical, and horizontal (equal to
// the vertical one when the pixels are square for the picture's aspect fraction d). Sizes and
// sums in 64 bits; d must be a checked fraction (aspect_fraction_checked).
struct GaussianStrengths {
  uint64_t vertical, horizontal;
};
GaussianStrengths gaussian_strengths(int64_t width, int64_t height, uint64_t a, int64_t d, int32_t k);

// Grows the shared accumulator buffer to at least `count` accumulators (it never shrinks); false,
// with the buffer gone, when memory runs out.
bool blur_work_reserve(RendererShared* shared, int64_t count);

// Blurs the w x h picture in place. d is the picture's aspect fraction as stored (checked
// here); callers pass k from 13 to 16. 0, or 1000 with the picture untouched when memory runs
// out.
Status gaussian_blur(Pixel16* picture, uint64_t a, int64_t width, int64_t height, int64_t d, int32_t k);

// One pass over each of `rows` rows (row stride = width), and over each of `columns` columns
// starting at `top` (stride in pixels); `work` holds at least a line of accumulators.
void gaussian_rows(Pixel16* picture, const GaussianEntry* kernel, BlurAccumulator* work, int64_t width, int64_t rows,
                   int64_t length);
void gaussian_columns(Pixel16* top, const GaussianEntry* kernel, BlurAccumulator* work, int64_t columns,
                      int64_t height, int64_t stride, int64_t length);

// The body of the blur's OpenMP region: this thread's rows with its accumulator slice, a
// barrier, then its columns. Every thread of the region calls it.
struct GaussianJob {
  Pixel16* picture;
  int64_t width, height;
  const GaussianEntry* row_kernel;
  int64_t row_length;
  const GaussianEntry* column_kernel;
  int64_t column_length;
  BlurAccumulator* work;
  int64_t slice;  // accumulators per thread
  int32_t threads;
};
void gaussian_part(const GaussianJob* job);

// The frame blur: the blur with the context's frame-blur level and shift 14; nothing at level
// 65535; the frame stays unchanged when memory runs out.
void frame_blur(CompositorContext* context, Pixel16* frame, int64_t width, int64_t height, int64_t aspect);
