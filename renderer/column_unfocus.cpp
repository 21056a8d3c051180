// The mask-column passes on the target: matte, the unfocus map with its three methods and their
// rates, kernel keys and shared work buffers, and the unfocus of one picture.
#include "renderer/column_unfocus.h"

#include <omp.h>

#include <algorithm>

#include "foundation/log.h"
#include "renderer/feather_spread.h"
#include "renderer/gaussian_blur.h"
#include "renderer/parallel_parts.h"
#include "renderer/pixel16_convert.h"
#include "renderer/placement.h"
#include "renderer/render_slot.h"
#include "renderer/unfocus_kernels.h"

namespace {

using I = int64_t;

struct MatteJob {
  Pixel16* target;
  const uint16_t* matte;
  int64_t n;
};

// Scales alpha by the matte word. The ends are handled apart: 0 clears alpha, and 0xFFFF must
// leave it alone, because the product below would lower 65535 to 65533. A matte of 0x8000 halves
// alpha.
void matte_part(const MatteJob* job, int32_t thread, int32_t threads) {
  const Slice s = slice_of(job->n, thread, threads);
  for (I i = s.first; i < s.first + s.count; ++i) {
    const uint64_t m = job->matte[i];
    uint16_t& a = job->target[i].a;
    if (m == 0)
      a = 0;
    else if (m != 0xFFFF)
      a = static_cast<uint16_t>(((m >> 1) * a) >> 15);
  }
}

// The aspect fraction made safe to divide by.
I safe_aspect(I a) { return std::clamp<I>(a, kLeastAspectFraction, 65535); }

// Runs the smear or peel method in place, rows first, so that the column pass works on the rows'
// result. The shorter side sets the thread count because the threaded job covers both passes.
void rate_method(Pixel16* target, const uint16_t* map, I w, I h, const UnfocusRates& r, bool smear) {
  const int32_t threads = renderer_threads(std::min(w, h) >> 6);
  if (threads < 2) {
    if (smear) {
      unfocus_smear_rows(target, map, w, h, r.row_rate, r.row_shift);
      unfocus_smear_columns(target, map, w, h, w, r.column_rate, r.column_shift);
    } else {
      unfocus_peel_rows(target, map, w, h, r.row_rate, r.row_shift);
      unfocus_peel_columns(target, map, w, h, w, r.column_rate, r.column_shift);
    }
    return;
  }
  // The job carries no thread number; every thread of the region calls the part with the same
  // record.
  const UnfocusRateJob job{target,     map,        r.row_rate,           r.column_rate,
                           int32_t(w), int32_t(h), int32_t(r.row_shift), int32_t(r.column_shift)};
#pragma omp parallel num_threads(threads)
  {
    if (smear)
      unfocus_smear_part(&job);
    else
      unfocus_peel_part(&job);
  }
}

// A table for the key: rebuilt for the map's levels when the key changed; false when a kernel
// cannot be allocated.
bool table_for(UnfocusKernelTable* table, const uint16_t* map, I n, I key) {
  return unfocus_kernels_prepare(map, table, n, table->key, key) == STATUS_OK;
}

// Blurs by per-level kernels. The tables and the work buffer live in the renderer's shared state,
// and all of them are obtained before the target is touched, so a no-memory return leaves the
// picture as it was.
Status scatter_method(Pixel16* target, const uint16_t* map, I w, I h, I aspect, uint32_t mode) {
  RendererShared* shared = renderer_shared();
  const UnfocusKeys keys = unfocus_map_keys(mode, aspect, w, h);
  const I n = w * h;
  UnfocusKernelTable* columns = &shared->unfocus_vertical;
  if (!table_for(columns, map, n, keys.vertical)) return STATUS_NO_MEMORY;
  // Rows borrow the vertical table when both directions have the same key; a second table is
  // prepared for differing keys alone.
  UnfocusKernelTable* rows = columns;
  if (!keys.square && keys.horizontal != keys.vertical) {
    rows = &shared->unfocus_horizontal;
    if (!table_for(rows, map, n, keys.horizontal)) return STATUS_NO_MEMORY;
  }
  const I line = std::max(w, h);
  const int32_t threads = renderer_threads(std::min(w, h) >> 6);
  // Reserves one line of the longer side per thread, so the same strip serves rows and columns:
  // 1920 x 1080 on 4 threads takes 7680 entries. The thread count can be below 1, hence the max.
  if (!blur_work_reserve(shared, line * std::max(threads, 1))) return STATUS_NO_MEMORY;
  if (threads < 2) {
    unfocus_scatter_rows(target, map, rows, shared->blur_work, w, h);
    unfocus_scatter_columns(target, map, columns, shared->blur_work, w, h, w);
    return STATUS_OK;
  }
  const UnfocusScatterJob job{target, map, rows, columns, shared->blur_work, line, int32_t(w), int32_t(h), threads};
#pragma omp parallel num_threads(threads)
  unfocus_scatter_part(&job);
  return STATUS_OK;
}

}  // namespace

void matte_alpha_apply(Pixel16* target, const uint16_t* matte, int64_t n) {
  if (n < 1) return;
  const MatteJob job{target, matte, n};
  parts_run_or_inline(n >> 12, matte_part, &job);
}

// Expresses each pass's rate as an integer over a power of two: about k / (2 width) for rows and s
// / (2 height) for columns, where k is s times the aspect ratio. For grade 0, aspect 32768 and
// 1000 x 1000 pixels, rows get 262 with shift 10 and columns 16 with shift 6, both close to 0.256.
UnfocusRates unfocus_map_rates(uint32_t mode, int64_t aspect, int64_t width, int64_t height) {
  UnfocusRates r{};
  if (width < 1 || height < 1) return r;
  const uint64_t s = uint64_t{512} << (mode & kFocusGradeMask);
  const uint64_t a = static_cast<uint64_t>(safe_aspect(aspect));
  uint64_t k = static_cast<uint32_t>((a * s) / (65536 - a));
  // With k = 0 the loop below could not reach its bound.
  if (k == 0) k = 1;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  // Raises the shift until the row rate is at least 256, so that wide pictures keep precision
  // after the division.
  I e = 4;
  while ((k << e) < (w << 8)) ++e;
  r.row_rate = static_cast<I>((k << e) / w);
  r.row_shift = e + 1;
  // The same for columns with a looser bound, which keeps the rate at 2 or more.
  I c = 6;
  while (((s >> 2) << c) < h) ++c;
  r.column_rate = static_cast<I>((s << (c - 1)) / h);
  r.column_shift = c;
  return r;
}

UnfocusKeys unfocus_map_keys(uint32_t mode, int64_t aspect, int64_t width, int64_t height) {
  UnfocusKeys keys{};
  if (width < 1 || height < 1) return keys;
  const I g = mode & kFocusGradeMask, a = safe_aspect(aspect);
  keys.vertical = height << (16 - g);
  // Compares the aspect as passed in, not the clamped one. The shortcut matters because the
  // rounded ratio seldom gives equal keys: 200 x 100 at grade 0 with aspect 43690 yields 6559744
  // across and 6553600 down, which would call for two tables.
  keys.square = aspect == aspect_fraction(width, height);
  if (keys.square) {
    keys.horizontal = keys.vertical;
    return keys;
  }
  // The aspect ratio in 1/512, kept at 1 or more because it divides the width below.
  const I ratio = std::max<I>((a << 9) / (65536 - a), 1);
  keys.horizontal = ((width << (16 - g)) / ratio) << 9;
  return keys;
}

Status unfocus_map_blur(Pixel16* target, const uint16_t* map, int64_t width, int64_t height, int64_t aspect,
                        uint32_t mode, bool quick) {
  if (width < 1 || height < 1) return STATUS_OK;
  // Peel is settled before the conversion to squared light, so it works on stored values and
  // ignores both the squared flag and `quick`.
  if (mode & kFocusPeel) {
    if (width > 1 && height > 1)
      rate_method(target, map, width, height, unfocus_map_rates(mode, aspect, width, height), false);
    return STATUS_OK;
  }
  const I n = width * height;
  const bool squared = (mode & kFocusSquared) != 0;
  if (squared) pixel16_to_squared(target, n);
  Status status = STATUS_OK;
  if (quick) {
    if (width > 1 && height > 1)
      rate_method(target, map, width, height, unfocus_map_rates(mode, aspect, width, height), true);
  } else {
    // The status is kept rather than returned at once, because a target in squared form must be
    // converted back even after a failure.
    status = scatter_method(target, map, width, height, aspect, mode);
    if (status != STATUS_OK) log_error("Renderer: no memory for the unfocus map; the frame stays sharp there");
  }
  if (squared) pixel16_from_squared(target, n);
  return status;
}

void picture_unfocus(Pixel16* picture, int64_t width, int64_t height, int64_t aspect, uint32_t u, uint32_t mode,
                     bool quick) {
  // A u of 65535 or more means no unfocus at all, and the picture is left as it is.
  if (u >= 0xFFFF || width < 1 || height < 1) return;
  const uint32_t g = mode & kFocusGradeMask;
  // Feather and spread take the strength already scaled by the grade, while the Gaussian gets
  // plain u and the grade as a shift. For u = 1000 and grade 3 that is 8000 against 1000 with
  // shift 13. Widening before the shift avoids 32-bit overflow.
  const int64_t strength = int64_t{u} << g;
  if (mode & kFocusPeel) {
    if (width >= 2 && height >= 2) pixel16_feather(picture, strength, width, height, aspect);
    return;
  }
  const I n = width * height;
  const bool squared = (mode & kFocusSquared) != 0;
  if (squared) pixel16_to_squared(picture, n);
  if (quick) {
    if (width >= 2 && height >= 2) pixel16_spread_blur(picture, strength, width, height, aspect);
  } else if (gaussian_blur(picture, u, width, height, aspect, int32_t(16 - g)) != STATUS_OK) {
    log_error("Renderer: no memory for an unfocus; the picture stays sharp");
  }
  if (squared) pixel16_from_squared(picture, n);
}

void directional_focus_blur(Pixel16* picture, const Pixel16* focus, int64_t width, int64_t height, int64_t aspect,
                            uint32_t grade, bool peel, bool squared) {
  if (width < 2 || height < 2) return;
  const int64_t s = int64_t{512} << (grade & kFocusGradeMask);
  // Peel returns before the conversion, so `squared` has no effect on it.
  if (peel) {
    pixel16_feather_masked(picture, focus, width, height, aspect, s);
    return;
  }
  const I n = width * height;
  if (squared) pixel16_to_squared(picture, n);
  pixel16_spread_blur_masked(picture, focus, width, height, aspect, s);
  if (squared) pixel16_from_squared(picture, n);
}

// Three steps in fixed order: unfocus the focus picture, run the layer's effects on it, then let
// the result steer the blur of `picture`. The focus picture is overwritten on the way. With
// opacity 0 neither picture changes.
void directional_focus_apply(Pixel16* picture, Pixel16* focus, int64_t width, int64_t height, int64_t aspect,
                             const FocusLayer& layer) {
  if (layer.opacity == 0 || width < 1 || height < 1) return;
  picture_unfocus(focus, width, height, aspect, layer.unfocus, layer.mode, layer.quick);
  // Works on a copy because the layer is const. Pixels, count and opacity are filled in before the
  // neutral test, which judges the finished chain.
  EffectsJob chain = layer.effects;
  chain.pixels = focus;
  chain.count = width * height;
  chain.opacity = layer.opacity;
  if (!effect_chain_is_neutral(&chain)) parts_run_or_inline(chain.count >> 12, picture_effects_part, &chain);
  // Two separate flags choose squared light: the one in the layer's mode governed the focus
  // picture above, `linear` governs `picture` here.
  directional_focus_blur(picture, focus, width, height, aspect, layer.mode & kFocusGradeMask,
                         (layer.mode & kFocusPeel) != 0, layer.linear);
}
