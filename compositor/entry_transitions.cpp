// Entry transitions over run-coded pictures.
#include "compositor/entry_transitions.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "compositor/layer_decode.h"
#include "compositor/mask_levels.h"
#include "raster/level_colour.h"
#include "raster/recursive_blur.h"
#include "raster/runs_compositing.h"
#include "raster/runs_light_blends.h"

// Mixes two run-coded pictures by a strength from 0 to 255, which this function can first bend
// into an S-curve: 64 becomes 32, 128 stays and 192 becomes 224. entry_transition_compose alters
// the pictures in place as the kind asks, tests the probe point, then lays the incoming picture
// over the frame, which holds the result.
uint32_t transition_ease(uint32_t g) {
  if (g <= 128) return g * g >> 7;
  return 255 - ((255 - g) * (255 - g) >> 7);
}

namespace {

void fade(uint32_t* incoming, uint32_t* frame, int32_t width, int32_t height, uint32_t g,
          uint32_t background) {
  if (g != 255) runs_opacity(incoming, 0, g, width, height);
  // Over a background the frame stays whole, since the faded incoming picture already lets it show
  // through.
  if (background == 0) runs_opacity(frame, 0, 255 - g, width, height);
}

void key_mask(CompositorContext* context, CompositorEntry* entry, uint32_t* incoming, int32_t width,
              int32_t height, uint32_t aspect, uint32_t eye_mask) {
  if (!entry || !(entry->flags & kEntryKind10Mask)) return;
  // Emptied for each entry so that groups noted during the other entry's call do not carry over.
  std::fill(context->mask_cache_groups, context->mask_cache_groups + 4, 0u);
  entry_masks_apply(entry, context, &context->work_maps[0], incoming, entry->effects.mask_groups,
                    width, height, aspect, -2, 0, eye_mask, 0);
}

}  // namespace

void entry_transition_compose(CompositorContext* context, uint32_t* incoming, uint32_t* frame,
                              CompositorEntry* incoming_entry, CompositorEntry* previous_entry,
                              int32_t width, int32_t height, uint32_t aspect, uint32_t strength,
                              uint32_t kind, uint32_t background, int32_t* pick,
                              uint32_t eye_mask) {
  // Clamped first, because 255 - g would wrap for larger strengths.
  uint32_t g = std::min<uint32_t>(strength, 255);
  if (kind & kTransitionEase) g = transition_ease(g);
  const bool linear = kind & kTransitionLinear;
  switch (kind & 0xF) {
    case kTransitionFocus: {
      auto blur = linear ? runs_blur_gamma : runs_blur;
      blur(incoming, 255 - g, width, height, aspect, 0, 0);
      blur(frame, g, width, height, aspect, 0, 0);
      const int32_t s = int32_t(g);
      // Opacity follows a cubic that is flatter in the middle: 64 gives 88, 128 gives 128 and 192
      // gives 168. It is computed signed because s - 384 is negative.
      fade(incoming, frame, width, height, uint32_t((s * 65536 + (s - 384) * s * s) >> 15),
           background);
      break;
    }
    case kTransitionKeyMask:
      key_mask(context, incoming_entry, incoming, width, height, aspect, eye_mask);
      key_mask(context, previous_entry, incoming, width, height, aspect, eye_mask);
      break;
    case kTransitionOverlap:
      break;
    case kTransitionUnderlap:
      // Swapping the contents puts the old frame on top while the result still lands in the frame
      // buffer.
      std::swap_ranges(incoming, incoming + int64_t(width) * height, frame);
      break;
    case kTransitionOver:
      if (g != 255) runs_opacity(incoming, 0, g, width, height);
      break;
    default:
      fade(incoming, frame, width, height, g, background);
      break;
  }
  // Must come before the final mix, which merges the incoming picture into the frame. Where the
  // frame shows nothing at the probe, a pick of 5 selects item 3; the pick is used up either way.
  if (pick && *pick > 1) {
    const int32_t x = context->probe_x_adjusted, y = context->probe_y_adjusted;
    if (runs_pixel_visible(frame, x, y, width, height) == 0) context->selected_item = *pick - 2;
    *pick = 0;
  }
  if (linear) {
    (background ? runs_over_flatten_gamma : runs_over_gamma)(frame, incoming, width, height);
  } else {
    (background ? runs_over_flatten : runs_over)(frame, incoming, width, height);
  }
}
