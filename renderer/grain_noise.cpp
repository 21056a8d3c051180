// Grain and packing of a rendered frame.
#include "renderer/grain_noise.h"

#include "renderer/parallel_parts.h"

namespace {

// One noise value from the next state of the sequence.
inline int32_t grain_value(uint32_t* d, int64_t amplitude) {
  *d = grain_step(*d);
  return static_cast<int32_t>(((amplitude * (*d >> 5)) >> 15) - amplitude);
}

inline uint16_t grained(uint16_t v, int32_t noise) {
  const int32_t r = v + noise;
  return static_cast<uint16_t>(r < 0 ? 0 : r > 65535 ? 65535 : r);
}

// Three values of the sequence onto the colour words of one pixel, or of two that share them.
inline void grain_pixels(Pixel16* p, Pixel16* twin, uint32_t* d, int64_t amplitude) {
  const int32_t nr = grain_value(d, amplitude), ng = grain_value(d, amplitude), nb = grain_value(d, amplitude);
  p->r = grained(p->r, nr), p->g = grained(p->g, ng), p->b = grained(p->b, nb);
  if (twin) twin->r = grained(twin->r, nr), twin->g = grained(twin->g, ng), twin->b = grained(twin->b, nb);
}

struct GrainJob {
  Pixel16* frame;
  int64_t width, height;
  int64_t amplitude;
  uint32_t seed;
  int32_t pairing;
};

// Share t of T: a slice of the pixels (unpaired), of the rows (side by side) or of the top half's
// pixels (over-under), starting from the sequence's state at that place.
void grain_part(const GrainJob* job, int32_t thread, int32_t threads) {
  const int64_t w = job->width, h = job->height;
  Pixel16* f = job->frame;
  if (job->pairing == kGrainSideBySide) {
    const int64_t half = w >> 1, right = w - half;
    const Slice s = slice_of(h, thread, threads);
    uint32_t d = grain_jump(job->seed, uint64_t(3) * uint64_t(half + (w & 1)) * uint64_t(s.first));
    for (int64_t y = s.first; y < s.first + s.count; ++y) {
      Pixel16* row = f + y * w;
      for (int64_t i = 0; i < half; ++i) grain_pixels(row + i, row + i + right, &d, job->amplitude);
      if (w & 1) grain_pixels(row + half, nullptr, &d, job->amplitude);
    }
    return;
  }
  if (job->pairing == kGrainOverUnder) {
    const int64_t top = (h >> 1) * w, last = (h & 1) ? w : 0;
    const Slice s = slice_of(top + last, thread, threads);
    uint32_t d = grain_jump(job->seed, uint64_t(3) * uint64_t(s.first));
    for (int64_t k = s.first; k < s.first + s.count; ++k) {
      if (k < top) grain_pixels(f + k, f + k + top, &d, job->amplitude);
      else grain_pixels(f + 2 * top + (k - top), nullptr, &d, job->amplitude);
    }
    return;
  }
  const Slice s = slice_of(w * h, thread, threads);
  uint32_t d = grain_jump(job->seed, uint64_t(3) * uint64_t(s.first));
  for (int64_t k = s.first; k < s.first + s.count; ++k) grain_pixels(f + k, nullptr, &d, job->amplitude);
}

}  // namespace

uint32_t grain_jump(uint32_t d, uint64_t steps) {
  // The affine map x -> a x + c composed with itself by squaring, all modulo 2^21.
  uint64_t a = 1493, c = 1789597, total_a = 1, total_c = 0;
  while (steps) {
    if (steps & 1) {
      total_a = (total_a * a) & 0x1FFFFF;
      total_c = (total_c * a + c) & 0x1FFFFF;
    }
    c = (c * a + c) & 0x1FFFFF;
    a = (a * a) & 0x1FFFFF;
    steps >>= 1;
  }
  return static_cast<uint32_t>((total_a * d + total_c) & 0x1FFFFF);
}

void grain_add(Pixel16* frame, int32_t width, int32_t height, int32_t amplitude, uint32_t seed, int32_t pairing) {
  if (amplitude == 0 || width <= 0 || height <= 0) return;
  const GrainJob job{frame, width, height, amplitude, seed & 0x1FFFFF, pairing};
  parts_run_or_inline(int64_t(width) * height >> 12, grain_part, &job);
}

void pixel16_pack(Pixel16* frame, int64_t n) {
  auto* words = reinterpret_cast<uint32_t*>(frame);
  // Word k lies in the bytes of pixel k / 2, which was read before: forward order is safe.
  for (int64_t k = 0; k < n; ++k) {
    const Pixel16 p = frame[k];
    const uint32_t a = p.a >> 8;
    words[k] = a == 0 ? 0x0000FFFFu : a << 24 | uint32_t(p.r >> 8) << 16 | uint32_t(p.g >> 8) << 8 | (p.b >> 8);
  }
}

void render_grain_noise(CompositorContext* context, Pixel16* frame, int32_t width, int32_t height, int32_t pairing) {
  if (width <= 0 || height <= 0) return;
  grain_add(frame, width, height, context->grain_amplitude, context->frame & 0x1FFFFF, pairing);
  pixel16_pack(frame, int64_t(width) * height);
}
