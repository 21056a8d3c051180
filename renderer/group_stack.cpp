// The frame renderer's frame-size work maps and its stack of "Compose levels together" groups.
#include "renderer/group_stack.h"

#include <cstring>

#include "compositor/pass_flags.h"
#include "renderer/layer_blend.h"
#include "renderer/parallel_parts.h"
#include "renderer/pixel16_compose.h"
#include "renderer/affine_resampler.h"
#include "renderer/uniform_blend.h"

Pixel16* work_map_reserve16(PixelMap* map, int64_t pixels) {
  // Each call lets go of a quarter of the recorded size, but never goes below the two units per
  // pixel this frame needs. With 8000 recorded and 1000 pixels asked for, successive calls give
  // 6000, 4500, 3375, 2532 and then 2000, where it settles.
  map->requested -= map->requested / 4;
  if (map->requested < 2 * pixels) map->requested = 2 * pixels;
  return reinterpret_cast<Pixel16*>(pixmap_reserve(map));
}

Pixel16* work_map_pixels(PixelMap* map) { return reinterpret_cast<Pixel16*>(map->buffer); }

void place_in_register(Pixel16* target, const Pixel16* picture, int64_t n, int32_t kind, uint32_t blend) {
  switch (kind) {
    case kResampleCopy:
    case kResampleCopySquared:
      // A copy mixes no colours, so the squared-light kind needs no path of its own.
      std::memcpy(target, picture, size_t(n) * sizeof(Pixel16));
      return;
    case kResampleOver:
    case kResampleOverSquared: {
      const ComposeRows job{target, picture, n};
      parts_run_or_inline(n >> 12, kind == kResampleOver ? compose_over_part : compose_rows_part, &job);
      return;
    }
    default:
      layer_blend(target, picture, n, blend);
      return;
  }
}

uint32_t group_open(CompositorContext* context, int64_t n, uint32_t blend, uint32_t pass_flags, bool* ok) {
  *ok = true;
  const int depth = context->blend_depth;
  if (depth >= kGroupLevels) return pass_flags;
  // The map is reserved before the depth moves, so a failure leaves the stack as it was. Its
  // pixels are not cleared here; kPassTopEmpty tells group_put to treat them as leftovers.
  if (!work_map_reserve16(&context->work_maps[kGroupFirstMap + depth], n)) {
    *ok = false;
    return pass_flags;
  }
  context->blend_saved_modes[depth] = blend;
  context->blend_depth = depth + 1;
  return pass_flags | kPassTopEmpty;
}

Pixel16* group_innermost(CompositorContext* context) {
  const int depth = context->blend_depth;
  return depth > 0 ? work_map_pixels(&context->work_maps[kGroupFirstMap + depth - 1]) : nullptr;
}

uint32_t group_put(CompositorContext* context, const Pixel16* picture, int64_t n, int32_t kind, uint32_t blend,
                   uint32_t background, uint32_t pass_flags) {
  if (Pixel16* top = group_innermost(context)) {
    // The first picture of a group ignores kind and blend, since nothing valid lies beneath it to
    // mix with.
    if (pass_flags & kPassTopEmpty) std::memcpy(top, picture, size_t(n) * sizeof(Pixel16));
    else place_in_register(top, picture, n, kind, blend);
    return pass_flags & ~kPassTopEmpty;
  }
  Pixel16* base = work_map_pixels(&context->work_maps[kGroupBaseMap]);
  if (pass_flags & kPassBaseFilled) {
    place_in_register(base, picture, n, kind, blend);
    return pass_flags;
  }
  std::memcpy(base, picture, size_t(n) * sizeof(Pixel16));
  uniform_blend_apply(base, background, n, blend);
  return pass_flags | kPassBaseFilled;
}

uint32_t group_close(CompositorContext* context, int64_t n, uint32_t background, uint32_t pass_flags, bool all) {
  PixelMap* maps = context->work_maps;
  // Works from the inside out: with three groups open and `all` set, map 16 goes into 15, 15 into
  // 14, and 14 into the base map 13.
  while (context->blend_depth > 0) {
    const int depth = context->blend_depth;
    const uint32_t blend = context->blend_saved_modes[depth - 1];
    PixelMap* inner = &maps[kGroupFirstMap + depth - 1];
    if (depth > 1) {
      layer_blend(work_map_pixels(inner - 1), work_map_pixels(inner), n, blend);
    } else if (pass_flags & kPassBaseFilled) {
      layer_blend(work_map_pixels(&maps[kGroupBaseMap]), work_map_pixels(inner), n, blend);
    } else {
      // Exchanging the maps saves copying a frame. The group's pixels become the base, and the old
      // base buffer stays behind in map 14 for a later group_open.
      pixmap_swap(&maps[kGroupBaseMap], inner);
      uniform_blend_apply(work_map_pixels(&maps[kGroupBaseMap]), background, n, blend);
      pass_flags |= kPassBaseFilled;
    }
    context->blend_depth = depth - 1;
    if (!all) break;
  }
  return pass_flags & ~(kPassCloseOne | kPassCloseAll | kPassTopEmpty);
}
