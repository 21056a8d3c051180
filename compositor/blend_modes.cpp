// Blend modes and the blend stack: each operation only chooses the run-coded raster operation.
#include "compositor/blend_modes.h"

#include "compositor/compositor_flags.h"
#include "image/run_coded_image.h"
#include "raster/flatten_blend_kinds.h"
#include "raster/runs_compositing.h"

// Combines run-coded layer pictures by blend mode and keeps a stack of nested levels in the
// context's work maps. blend_stack_compose puts a layer into the top level, or into the base when
// no level is open; blend_stack_open adds a level, and closing one blends it onto what lies below.
// The pass flags record whether the base holds a picture yet and whether the top level is still
// empty, so the caller must carry the answered flags into its next call.
void blend_mode_compose(uint32_t* lower, const uint32_t* upper, int32_t width, int32_t height,
                        uint32_t flatten_colour, uint32_t mode) {
  runs_blend_for_kind(mode, flatten_colour != 0)(lower, upper, width, height);
}

void blend_mode_compose_kept(uint32_t* lower, const uint32_t* upper, int32_t width, int32_t height,
                             uint32_t flatten_colour, uint32_t mode, ItemStarts* starts) {
  if (const RunsKeptOperation kept = runs_kept_for_kind(mode, flatten_colour != 0)) {
    kept(lower, upper, width, height, starts);
    return;
  }
  // The plain operation rewrites lower without updating starts, so positions kept from earlier
  // layers would no longer fit its runs.
  item_starts_forget(starts);
  blend_mode_compose(lower, upper, width, height, flatten_colour, mode);
}

void blend_mode_colour(uint32_t* picture, uint32_t colour, int32_t width, int32_t height,
                       uint32_t mode) {
  runs_flatten_kind(picture, colour, mode, width, height);
}

namespace {

// Depth counts from 1: depth 1 is map 14 and depth 4 is map 17. Depth 0 would land on the base
// map, so callers check for an open level first.
uint32_t* level_picture(CompositorContext* context, int depth) {
  return context->work_maps[kBlendLevelMaps + depth - 1].buffer;
}

// Closes the top level onto the one below (or onto the base) by the mode that opened it.
uint32_t close_level(CompositorContext* context, int32_t width, int32_t height, uint32_t pass_flags,
                     uint32_t background) {
  const int depth = context->blend_depth;
  const uint32_t mode = context->blend_saved_modes[depth - 1];
  // The opening mode becomes current again, so a following layer is blended by it unless the mode
  // is set anew.
  context->blend_mode = mode;
  if (depth > 1) {
    blend_mode_compose(level_picture(context, depth - 1), level_picture(context, depth), width,
                       height, 0, mode);
  } else if (!(pass_flags & kPassBaseFilled)) {
    // With no base picture yet there is nothing to blend onto, so the level's map becomes the base
    // by a swap instead of a copy. The buffer is looked up after the swap, since the background
    // must be applied to the new base.
    pixmap_swap(&context->work_maps[kBlendBaseMap], &context->work_maps[kBlendLevelMaps]);
    blend_mode_colour(context->work_maps[kBlendBaseMap].buffer, background, width, height, mode);
    pass_flags |= kPassBaseFilled;
  } else {
    blend_mode_compose(context->work_maps[kBlendBaseMap].buffer, level_picture(context, 1), width,
                       height, 0, mode);
  }
  context->blend_depth = depth - 1;
  // The picture now on top has just received this level, so the next layer must be blended onto
  // it, not copied over it.
  return pass_flags & ~kPassTopEmpty;
}

}  // namespace

uint32_t blend_stack_compose(CompositorContext* context, const uint32_t* layer, int32_t width,
                             int32_t height, uint32_t pass_flags, uint32_t background) {
  const uint32_t mode = context->blend_mode;
  if (context->blend_depth == 0) {
    uint32_t* base = context->work_maps[kBlendBaseMap].buffer;
    if (!(pass_flags & kPassBaseFilled)) {
      runs_copy(layer, base, width, height);
      // The first layer in the base meets the background here; later layers are blended onto the
      // result and do not use the background again.
      blend_mode_colour(base, background, width, height, mode);
      pass_flags |= kPassBaseFilled;
    } else {
      blend_mode_compose(base, layer, width, height, 0, mode);
    }
  } else {
    uint32_t* top = level_picture(context, context->blend_depth);
    // The first layer of a level replaces the transparent fill by a plain copy, without using its
    // mode.
    if (pass_flags & kPassTopEmpty) {
      runs_copy(layer, top, width, height);
      pass_flags &= ~kPassTopEmpty;
    } else {
      blend_mode_compose(top, layer, width, height, 0, mode);
    }
  }
  // Closing comes after the layer is stored, so the layer that carries the request is part of the
  // level being closed. If both bits are set, closing all wins.
  if (pass_flags & (kPassCloseOne | kPassCloseAll)) {
    pass_flags = blend_stack_close(context, width, height, pass_flags, background,
                                   pass_flags & kPassCloseAll);
  }
  return pass_flags;
}

uint32_t blend_stack_close(CompositorContext* context, int32_t width, int32_t height,
                           uint32_t pass_flags, uint32_t background, bool all) {
  // With no open level only the close requests are cleared, so they do not linger into the next
  // call.
  while (context->blend_depth > 0) {
    pass_flags = close_level(context, width, height, pass_flags, background);
    if (!all) break;
  }
  return pass_flags & ~(kPassCloseOne | kPassCloseAll);
}

uint32_t blend_stack_open(CompositorContext* context, uint32_t mode, int32_t width, int32_t height,
                          uint32_t pass_flags) {
  if (context->blend_depth >= kBlendStackLevels) return pass_flags;
  PixelMap* map = &context->work_maps[kBlendLevelMaps + context->blend_depth];
  // Widening before the multiplication keeps a large frame from overflowing 32 bits.
  map->requested = int64_t(width) * height;
  // The depth is raised only after the reservation succeeds, so a counted level has a buffer
  // behind it.
  if (!pixmap_reserve(map)) {
    context->flags |= kContextOutOfMemory;
    return pass_flags;
  }
  // The fill makes the level a valid picture even if it is closed without having received a layer.
  runs_put_uniform(map->buffer, kTransparentWord, width, height);
  context->blend_saved_modes[context->blend_depth] = mode;
  context->blend_depth += 1;
  return pass_flags | kPassTopEmpty;
}
