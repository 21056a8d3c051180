// Installing the 16-bit renderer on a compositor context: the render slot, the context flag
// that makes the compositor hand whole entries to it, and the tables taken from the movie's
// render settings (frame-blur level, grain amplitude, response curve). Also the renderer's
// shared static state (kernel caches and the blur work buffer), which all contexts share and
// which only a removal with release frees.
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/pass_flags.h"

// The frame-blur level that means no frame blur.
constexpr int64_t kNoFrameBlur = 0xFFFF;

// One entry of a Gaussian kernel: its integer weight and the value it was made from. Entry 0 is
// the centre, entry i the weight at distance i on either side.
struct GaussianEntry {
  uint64_t weight;
  double value;
};

// One kernel cache slot: a kernel of `capacity` entries, `length` of them in use.
struct KernelSlot {
  GaussianEntry* kernel;
  int64_t capacity;
  int64_t length;
};

// The unfocus kernels, one slot for each high byte of an unfocus-map value, built for the blur
// scale `key` (0: not built).
struct UnfocusKernelTable {
  KernelSlot slots[256];
  int64_t key;
};

// A Gaussian blur kernel built for the blur strength `key` (0: none).
struct GaussianKernelSlot {
  KernelSlot slot;
  int64_t key;
};

// One accumulator of the blurs: the sums of weight, alpha, red, green and blue.
struct BlurAccumulator {
  uint64_t sums[5];
};

struct RendererShared {
  UnfocusKernelTable unfocus_vertical, unfocus_horizontal;
  GaussianKernelSlot gaussian_vertical, gaussian_horizontal;
  BlurAccumulator* blur_work;
  int64_t blur_work_capacity;
};

// The one shared state record of the program.
RendererShared* renderer_shared();

// Puts the renderer into the context's slot and fills the context's renderer tables from the
// render settings word of the first entry's movie. Installing again recomputes the tables.
void render_callback_install(CompositorContext* context);
// Takes the renderer off the context; a non-zero release also frees the shared state.
void render_callback_remove(CompositorContext* context, int release);
// Whether the context's frames go through the renderer: its flag set and its slot filled.
inline bool renderer16(const CompositorContext* c) { return (c->flags & kContextRenderer16) && c->renderer; }

// The render settings word of a movie: curve strength, a flag byte, frame-blur byte and grain
// byte, lowest first; 0x80000000 for a context without a movie.
uint32_t movie_render_settings(const MovieRecord* movie);
// The response curve for a curve strength 0 ... 255 (0: the identity ramp).
void response_curve_build(int64_t* curve, uint32_t strength);
// The frame-blur level of a frame-blur byte and the grain amplitude of a grain byte.
int64_t frame_blur_level_of(uint32_t blur_byte);
int32_t grain_amplitude_of(uint32_t grain_byte);
