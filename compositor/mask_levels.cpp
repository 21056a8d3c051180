// Mask level composition.
#include "compositor/mask_levels.h"

#include <algorithm>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/layer_decode.h"
#include "compositor/layer_plan.h"
#include "foundation/log.h"
#include "image/run_coded_image.h"
#include "raster/level_colour.h"
#include "raster/runs_alpha_masks.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

constexpr uint32_t kLastOpNegative = 0x2000;
constexpr uint32_t kMaskCachePending = 0x4000;
constexpr uint32_t kContext2MaskHidesAll = 0x40000;

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

void remark_once(bool* told, const char* text) {
  if (!*told) log_remark(text);
  *told = true;
}

// What one call carries from layer to layer.
struct MaskCall {
  CompositorEntry* entry;
  CompositorContext* context;
  PixelMap* work_map;
  uint32_t* picture;
  const uint32_t* groups;
  int32_t width, height;
  int32_t cross_group;
  uint32_t column_mask;
  const uint32_t* cross_set;
};

bool layer_selected(const MaskCall& c, ColumnLayer* layer, int pass, bool combined_drawn) {
  if (layer->level->flags & c.column_mask) return false;
  if (!group_set_has(c.groups, level_own_group(layer->level))) return false;
  if (!layer->item) return false;
  const int32_t kind = layer->kind;
  if (pass == 1 && !combined_drawn && (kind == 13 || kind == 14)) return false;
  if ((object_head(layer->item)->tag & ~0x8) != 'P') return false;
  if (c.cross_group == -2) return kind == 10;
  if (kind == 10) return false;
  if (c.cross_set && sets_meet(layer->groups, c.cross_set))
    return c.cross_group >= 0 && group_set_has(layer->groups, uint32_t(c.cross_group));
  return true;
}

uint8_t mask_opacity(const MaskCall& c, ColumnLayer* layer) {
  if (c.context->flags & kContextNoOpacity) return 255;
  if (!(c.entry->flags & kEntryFade)) return layer->opacity;
  uint32_t groups[4];
  std::memcpy(groups, layer->groups, sizeof groups);
  groups[0] &= ~1u;
  return group_values_product(c.entry->effects.fade_values, groups, layer->opacity, 255);
}

// Draws one mask level at the output size into destination. Answers 0 with *drawn, or 1000.
Status mask_level_draw(const MaskCall& c, ColumnLayer* layer, PixelMap* destination, bool* drawn) {
  *drawn = false;
  AttributeRecord* item = object_head(layer->item);
  const MemHandle chain = picture_proxy_chain(c.entry->xsheet->scene, item);
  LayerPlan plan;
  if (layer_plan_make(c.context, c.entry, layer, item, c.width, c.height, c.column_mask, &plan) !=
      STATUS_OK)
    return STATUS_OK;
  const uint8_t opacity = mask_opacity(c, layer);
  if (opacity == 0) return STATUS_OK;
  destination->requested = int64_t(c.width) * c.height;
  if (!pixmap_reserve(destination)) return STATUS_NO_MEMORY;
  const bool direct = plan.transfer == kTransferNone;
  PixelMap* decode_map = c.work_map;
  if (!direct) {
    decode_map->requested = int64_t(plan.picture_width) * plan.picture_height;
    if (!pixmap_reserve(decode_map)) return STATUS_NO_MEMORY;
  }
  uint32_t* decoded = direct ? destination->buffer : decode_map->buffer;
  PixelMap scratch;
  pixmap_init(&scratch);
  const Status status = layer_picture_decode(c.context, c.entry, layer, item, chain, decoded,
                                             &scratch, plan.picture_width, plan.picture_height,
                                             nullptr, drawn);
  pixmap_release(&scratch);
  if (status != STATUS_OK || !*drawn) return status == kPixelNotVisible ? STATUS_OK : status;
  if (opacity != 255) runs_opacity(decoded, 0, opacity, plan.picture_width, plan.picture_height);
  if (!direct) layer_plan_transfer(plan, decoded, destination->buffer, c.width, c.height);
  return STATUS_OK;
}

// Records the application of a mask for the cache: it holds only after exactly one.
void cache_commit(CompositorContext* context, const uint32_t* groups) {
  const bool empty = !(context->mask_cache_groups[0] | context->mask_cache_groups[1] |
                       context->mask_cache_groups[2] | context->mask_cache_groups[3]);
  if (empty && (context->flags & kMaskCachePending)) {
    std::copy(groups, groups + 4, context->mask_cache_groups);
    context->flags &= ~kMaskCachePending;
  } else if (!empty) {
    std::fill(context->mask_cache_groups, context->mask_cache_groups + 4, 0u);
  }
}

void picture_hidden(const MaskCall& c) {
  runs_put_uniform(c.picture, kTransparentWord, c.width, c.height);
  c.context->flags2 |= kContext2MaskHidesAll;
  std::copy(c.groups, c.groups + 4, c.context->mask_cache_groups);
}

}  // namespace

void entry_masks_apply(CompositorEntry* entry, CompositorContext* context, PixelMap* work_map,
                       uint32_t* picture, const uint32_t* groups, int32_t width, int32_t height,
                       uint64_t, int32_t cross_group, uint32_t, uint32_t column_mask, uint32_t) {
  static bool unfocus_told = false, separation_told = false;
  if (!entry->layers) return;
  PixelMap* accumulator = &context->work_maps[kMaskAccumulatorMap];
  PixelMap* second = &context->work_maps[kMaskSecondMap];
  const bool cached = std::equal(groups, groups + 4, context->mask_cache_groups) &&
                      (groups[0] | groups[1] | groups[2] | groups[3]) &&
                      context->mask_cache_width == width && context->mask_cache_height == height;
  if (cached) {
    if (context->flags2 & kContext2MaskHidesAll) {
      runs_put_uniform(picture, kTransparentWord, width, height);
    } else if (context->flags & kLastOpNegative) {
      runs_alpha_mask_alt(picture, accumulator->buffer, width, height);
    } else {
      runs_alpha_mask(picture, accumulator->buffer, width, height);
    }
    return;
  }
  std::fill(context->mask_cache_groups, context->mask_cache_groups + 4, 0u);
  context->flags |= kMaskCachePending;
  context->mask_cache_width = width;
  context->mask_cache_height = height;
  const MaskCall c{entry, context, work_map, picture, groups, width, height, cross_group,
                   column_mask,
                   (entry->flags & kEntryCross) ? entry->effects.cross_groups : nullptr};

  // Pass 1: the combined masks gathered into the accumulator.
  bool combined_drawn = false, abandoned = false;
  for (ColumnLayer* layer = entry->layers; layer && !abandoned; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) !=
        (kLayerMaskKind | kLayerCombinedMask))
      continue;
    if (!layer_selected(c, layer, 1, combined_drawn)) continue;
    bool drawn = false;
    if (mask_level_draw(c, layer, combined_drawn ? second : accumulator, &drawn) != STATUS_OK) {
      context->flags |= kContextOutOfMemory;
      return;
    }
    if (context->flags & kContextAbort) return;
    if (!drawn) {
      if (layer->kind == 12) abandoned = true;
      if (layer->kind == 13) combined_drawn = false;
      continue;
    }
    if (!combined_drawn) {
      if (layer->kind == 12) runs_invert_alpha(accumulator->buffer, width, height, 1);
      combined_drawn = true;
      continue;
    }
    uint32_t* a = accumulator->buffer;
    const uint32_t* b = second->buffer;
    switch (layer->kind) {
      case 12: runs_alpha_cut_out(a, b, width, height); break;
      case 13: runs_alpha_mask(a, b, width, height); break;
      case 14: runs_alpha_mask_alt(a, b, width, height); break;
      case 5: runs_over_accumulate(a, b, width, height); break;
      default: runs_alpha_difference(a, b, width, height); break;
    }
  }
  if (combined_drawn && !abandoned) {
    runs_alpha_mask(picture, accumulator->buffer, width, height);
    context->flags &= ~kLastOpNegative;
    context->flags2 &= ~kContext2MaskHidesAll;
    cache_commit(context, groups);
  }

  // Pass 2: the single masks, each applied in column order.
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) != kLayerMaskKind) continue;
    if (!layer_selected(c, layer, 2, combined_drawn)) continue;
    const int32_t kind = layer->kind;
    if (kind == 3) {
      remark_once(&unfocus_told, "Compositor: unfocus maps not available, level left out");
      continue;
    }
    if (kind == 25) {
      remark_once(&separation_told, "Compositor: separation masks not available, level left out");
      continue;
    }
    bool drawn = false;
    if (mask_level_draw(c, layer, accumulator, &drawn) != STATUS_OK) {
      context->flags |= kContextOutOfMemory;
      return;
    }
    if (context->flags & kContextAbort) return;
    if (!drawn) {
      if (kind == 2) continue;
      picture_hidden(c);
      return;
    }
    context->flags2 &= ~kContext2MaskHidesAll;
    if (kind == 2) {
      runs_alpha_mask_alt(picture, accumulator->buffer, width, height);
      context->flags |= kLastOpNegative;
    } else {
      runs_alpha_mask(picture, accumulator->buffer, width, height);
      context->flags &= ~kLastOpNegative;
    }
    cache_commit(context, groups);
  }
}
