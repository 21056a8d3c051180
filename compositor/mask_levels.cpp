// Mask level composition.
#include "compositor/mask_levels.h"

#include <algorithm>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/focus_remap.h"
#include "compositor/layer_decode.h"
#include "compositor/layer_effects.h"
#include "compositor/layer_plan.h"
#include "compositor/level_values.h"
#include "image/run_coded_image.h"
#include "raster/level_colour.h"
#include "raster/runs_alpha_masks.h"
#include "raster/strength_filters.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

// Applies an entry's mask levels to one picture in two passes over its layer list. The first
// gathers the combined masks into the accumulator map and applies the result once; the second
// draws each single mask into that same map and applies it at once. mask_level_draw does the
// decoding, effects and placing for both passes and for mask_level_picture. The context remembers
// groups, size and last operation, so that a call with the same groups and size can replay the
// accumulator without decoding. These bits name the operation to replay; none of them set means
// the plain alpha mask.
constexpr uint32_t kLastOpNegative = 0x2000;
constexpr uint32_t kLastOpUnfocus = 0x20000;
constexpr uint32_t kLastOpSeparate = 0x200000;
constexpr uint32_t kLastOps = kLastOpNegative | kLastOpUnfocus | kLastOpSeparate;
// Set when an uncached call starts and cleared by its first cache_commit, which is how a second
// application is told from the first.
constexpr uint32_t kMaskCachePending = 0x4000;
constexpr uint32_t kContext2MaskHidesAll = 0x40000;

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

// What one call carries from layer to layer.
struct MaskCall {
  CompositorEntry* entry;
  CompositorContext* context;
  PixelMap* work_map;
  uint32_t* picture;
  // Null in mask_level_picture, which does not go through layer_selected.
  const uint32_t* groups;
  int32_t width, height;
  int32_t cross_group;
  uint32_t column_mask;
  const uint32_t* cross_set;
  uint64_t aspect;
  uint32_t focus_mode;  // the caller's
  bool strength_map;    // drawn as a strength map: sublayers only accumulate their alpha
  uint32_t radial_flags;  // the blur flags of a level's light-rays blur
};

bool layer_selected(const MaskCall& c, ColumnLayer* layer, int pass, bool combined_drawn) {
  if (layer->level->flags & c.column_mask) return false;
  if (!group_set_has(c.groups, level_own_group(layer->level))) return false;
  if (!layer->item) return false;
  const int32_t kind = layer->kind;
  // Kinds 13 and 14 only modify an accumulated mask, so they are passed over until one exists.
  if (pass == 1 && !combined_drawn && (kind == 13 || kind == 14)) return false;
  // Clearing bit 0x8 lets two tags through: 'P' is 0x50 and 'X' is 0x58, which becomes 0x50.
  if ((object_head(layer->item)->tag & ~0x8) != 'P') return false;
  // Kind 10 and the other kinds never mix in one call: cross group -2 takes kind 10 alone, and any
  // other value leaves it out.
  if (c.cross_group == -2) return kind == 10;
  if (kind == 10) return false;
  // A layer that meets the cross set is taken only for a cross group it belongs to; a negative
  // cross_group leaves it out.
  if (c.cross_set && sets_meet(layer->groups, c.cross_set))
    return c.cross_group >= 0 && group_set_has(layer->groups, uint32_t(c.cross_group));
  return true;
}

// The level's blur and its matte chain at the decode size, on the run-coded picture.
void mask_level_effects(const LevelValues& v, uint32_t* picture, int32_t width, int32_t height,
                        uint32_t aspect) {
  level_focus_blur(picture, v.blur, v.focus_mode, width, height, aspect);
  // The matte pass is skipped when these values are all neutral. Hue, saturation and gain are
  // handed on but do not start the pass by themselves.
  if (v.opacity != 255 || v.alpha_curve || v.alpha_gain || (v.channels & 8) || v.from ||
      v.alpha_levels != 0xFFFF || v.hard != 256)
    layer_matte_pass(picture, v.channels, v.saturation, v.from, v.alpha_curve, v.gain, v.alpha_gain,
                     v.opacity, 0, v.hue, v.alpha_levels, v.hard, v.colour, v.dark_colour, width,
                     height, 0);
}

// Draws one mask level at the output size into destination, with its level values. Answers 0
// with *drawn, or 1000.
Status mask_level_draw(const MaskCall& c, ColumnLayer* layer, PixelMap* destination, bool* drawn,
                       LevelValues* values) {
  *drawn = false;
  AttributeRecord* item = object_head(layer->item);
  const MemHandle chain = layer_picture_chain(c.context, c.entry, layer, item);
  LayerPlan plan;
  // A layer without a plan is reported as success with *drawn false, so the callers treat it as an
  // empty mask, not as a failure.
  if (layer_plan_make(c.context, c.entry, layer, item, c.width, c.height, c.column_mask, &plan) !=
      STATUS_OK)
    return STATUS_OK;
  *values = level_values_read(c.context, c.entry, layer, kValuesMask);
  // Leaves before any map is reserved; *drawn stays false, and the caller decides by level kind
  // what an empty mask means.
  if (values->opacity == 0) return STATUS_OK;
  if (item->tag == 'X') values->blur = 0;  // a remap table used as a mask is never blurred
  // Widened before multiplying, since 50000 x 50000 is 2500000000 and would overflow 32 bits.
  destination->requested = int64_t(c.width) * c.height;
  if (!pixmap_reserve(destination)) return STATUS_NO_MEMORY;
  // A mask level of a remap or directional focus group is carried into the frame by those
  // levels; a strength map (itself gathered for a remap) never is.
  const bool pathed = !c.strength_map && (c.entry->flags & kEntryPath) &&
                      sets_meet(layer->groups, c.entry->effects.path_groups);
  // A picture much larger than the frame is decoded already reduced, straight into the
  // destination when that gives the frame's size.
  ScaledDecodeRequest reduced;
  // Must come before plan.transfer and the picture size are read, because the reduction is handed
  // the plan itself.
  const ScaledDecodeRequest* scaled = layer_plan_reduce(&plan, c.width, c.height, &reduced) ? &reduced : nullptr;
  // With nothing to move or remap, the picture is decoded into the destination and the work map is
  // not reserved.
  const bool direct = plan.transfer == kTransferNone && !pathed;
  PixelMap* decode_map = c.work_map;
  if (!direct) {
    decode_map->requested = int64_t(plan.picture_width) * plan.picture_height;
    if (!pixmap_reserve(decode_map)) return STATUS_NO_MEMORY;
  }
  uint32_t* decoded = direct ? destination->buffer : decode_map->buffer;
  PixelMap scratch;
  pixmap_init(&scratch);
  // A mask takes its sublayers together by alpha alone, unless its alpha comes from a colour
  // channel; a strength map always does.
  const uint32_t decode_flags =
      c.strength_map ? kDecodeAccumulate : values->from ? kDecodeChannelAlpha : kDecodeAccumulate;
  const Status status = layer_picture_decode(c.context, c.entry, layer, item, chain, decoded,
                                             &scratch, reduced.full_width, reduced.full_height,
                                             scaled, decode_flags, drawn);
  pixmap_release(&scratch);
  // kPixelNotVisible becomes success because entry_masks_apply takes any other status for a lack
  // of memory and stops.
  if (status != STATUS_OK || !*drawn) return status == kPixelNotVisible ? STATUS_OK : status;
  // Runs at the decoded size, before placement, so the blur and matte work on the picture's own
  // pixels.
  mask_level_effects(*values, decoded, plan.picture_width, plan.picture_height, plan.picture_aspect);
  const uint32_t frame_aspect = uint32_t(c.context->output->aspect);
  if (pathed) {
    // The runs are expanded first, so that the bend and the remap get a value in every pixel.
    expand_runs(decoded, plan.picture_width, plan.picture_height);
    if (plan.affine) bend_and_taper(decoded, plan.picture_width, plan.picture_height, &plan.affine_params);
    ResampleRequest request = plan.request;
    request.source = decoded;
    request.dest = nullptr;
    request.source_width = plan.picture_width;
    request.source_height = plan.picture_height;
    request.dest_width = c.width;
    request.dest_height = c.height;
    uint32_t groups[4], radial_flags = c.radial_flags;
    // Only the groups that the layer shares with the entry's path groups take part in the remap.
    for (int i = 0; i < 4; ++i) groups[i] = layer->groups[i] & c.entry->effects.path_groups[i];
    return entry_focus_remap_apply(c.entry, c.context, destination, &c.context->work_maps[7],
                                   &c.context->work_maps[8], &request, groups, frame_aspect, c.cross_group,
                                   plan.radial ? &plan.radial_settings : nullptr, &radial_flags, 0,
                                   c.column_mask);
  }
  return layer_plan_carry(plan, decoded, destination, c.width, c.height, frame_aspect, c.radial_flags);
}

// Records the application of a mask for the cache: it holds only after exactly one.
void cache_commit(CompositorContext* context, const uint32_t* groups) {
  // The accumulator holds only the last mask, so a replay is complete only if one mask was
  // applied. The first commit stores the groups and clears the pending bit; a second finds them
  // stored and empties them; a third finds neither and leaves the cache empty.
  const bool empty = !(context->mask_cache_groups[0] | context->mask_cache_groups[1] |
                       context->mask_cache_groups[2] | context->mask_cache_groups[3]);
  if (empty && (context->flags & kMaskCachePending)) {
    std::copy(groups, groups + 4, context->mask_cache_groups);
    context->flags &= ~kMaskCachePending;
  } else if (!empty) {
    std::fill(context->mask_cache_groups, context->mask_cache_groups + 4, 0u);
  }
}

// Blurs the picture by the raw strength map, by the focus mode: feathered, in linear light or plain.
void picture_unfocus(uint32_t* picture, const uint32_t* map, int32_t width, int32_t height,
                     uint64_t aspect, uint32_t focus_mode) {
  // The low two bits are the grade and the higher bits choose the filter, with 0x4 tested before
  // 0x8: mode 6 is a feathered blur of grade 2.
  const int32_t grade = int32_t(focus_mode & 3);
  if (focus_mode & 0x4) {
    runs_feather_mapped(picture, map, width, height, int64_t(aspect), 0, grade);
  } else if (focus_mode & 0x8) {
    runs_blur_mapped_gamma(picture, map, width, height, int64_t(aspect), 0, grade);
  } else {
    runs_blur_mapped(picture, map, width, height, int64_t(aspect), 0, grade);
  }
}

void picture_hidden(const MaskCall& c) {
  runs_put_uniform(c.picture, kTransparentWord, c.width, c.height);
  c.context->flags2 |= kContext2MaskHidesAll;
  // Stored directly instead of through cache_commit: a fully transparent picture is the final
  // result however many masks came before, and the replay does not need the accumulator.
  std::copy(c.groups, c.groups + 4, c.context->mask_cache_groups);
}

}  // namespace

Status mask_level_picture(CompositorEntry* entry, CompositorContext* context, ColumnLayer* layer,
                          PixelMap* work_map, PixelMap* destination, int32_t width, int32_t height,
                          uint32_t column_mask, bool* drawn) {
  // Picture, groups, cross set and aspect stay empty because mask_level_draw does not read them.
  // The strength map flag also keeps the level out of the path remap, the one place there that
  // uses cross_group.
  const MaskCall c{entry, context, work_map, nullptr, nullptr, width, height, 0, column_mask, nullptr, 0, 0, true, 0};
  LevelValues values;
  return mask_level_draw(c, layer, destination, drawn, &values);
}

void entry_masks_apply(CompositorEntry* entry, CompositorContext* context, PixelMap* work_map,
                       uint32_t* picture, const uint32_t* groups, int32_t width, int32_t height,
                       uint64_t aspect, int32_t cross_group, uint32_t radial_flags, uint32_t column_mask,
                       uint32_t focus_mode) {
  if (!entry->layers) return;
  PixelMap* accumulator = &context->work_maps[kMaskAccumulatorMap];
  PixelMap* second = &context->work_maps[kMaskSecondMap];
  // An emptied cache is all zeros, so the test for a nonzero group keeps an empty group set from
  // matching it.
  const bool cached = std::equal(groups, groups + 4, context->mask_cache_groups) &&
                      (groups[0] | groups[1] | groups[2] | groups[3]) &&
                      context->mask_cache_width == width && context->mask_cache_height == height;
  if (cached) {
    // Tested first, because a hidden picture leaves no usable mask in the accumulator.
    if (context->flags2 & kContext2MaskHidesAll) {
      runs_put_uniform(picture, kTransparentWord, width, height);
    } else if (context->flags & kLastOpNegative) {
      runs_alpha_mask_alt(picture, accumulator->buffer, width, height);
    } else if (context->flags & kLastOpSeparate) {
      runs_alpha_remove(picture, accumulator->buffer, width, height);
    } else if (context->flags & kLastOpUnfocus) {
      picture_unfocus(picture, accumulator->buffer, width, height, context->mask_cache_aspect,
                      focus_modes_combine(context->mask_cache_focus, focus_mode));
    } else {
      runs_alpha_mask(picture, accumulator->buffer, width, height);
    }
    return;
  }
  // Emptied before anything is drawn, since the accumulator is about to be overwritten; a return
  // on abort or lack of memory then leaves no stale entry behind.
  std::fill(context->mask_cache_groups, context->mask_cache_groups + 4, 0u);
  context->flags |= kMaskCachePending;
  context->mask_cache_width = width;
  context->mask_cache_height = height;
  // Without kEntryCross the cross set is null, which switches off the cross test in
  // layer_selected.
  const MaskCall c{entry, context, work_map, picture, groups, width, height, cross_group,
                   column_mask,
                   (entry->flags & kEntryCross) ? entry->effects.cross_groups : nullptr, aspect,
                   focus_mode, false, radial_flags};

  // Pass 1: the combined masks gathered into the accumulator.
  bool combined_drawn = false, abandoned = false;
  for (ColumnLayer* layer = entry->layers; layer && !abandoned; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) !=
        (kLayerMaskKind | kLayerCombinedMask))
      continue;
    if (!layer_selected(c, layer, 1, combined_drawn)) continue;
    bool drawn = false;
    LevelValues values;
    // The first mask goes straight into the accumulator; later ones go into the second map and are
    // merged from there.
    if (mask_level_draw(c, layer, combined_drawn ? second : accumulator, &drawn, &values) != STATUS_OK) {
      context->flags |= kContextOutOfMemory;
      return;
    }
    if (context->flags & kContextAbort) return;
    if (!drawn) {
      // An empty kind 12 gives up the whole combined mask, though the single masks of pass 2 still
      // run. An empty kind 13 discards what was gathered, and the next drawn kind other than 13 or
      // 14 starts the accumulator afresh.
      if (layer->kind == 12) abandoned = true;
      if (layer->kind == 13) combined_drawn = false;
      continue;
    }
    if (!combined_drawn) {
      // With nothing gathered yet to cut from, a leading kind 12 starts the accumulator as its own
      // inverse.
      if (layer->kind == 12) runs_invert_alpha(accumulator->buffer, width, height, 1);
      combined_drawn = true;
      continue;
    }
    uint32_t* a = accumulator->buffer;
    const uint32_t* b = second->buffer;
    // The result stays in a. For kinds 5, 5, 14 in list order, the first fills the accumulator,
    // the second is laid over it and the third is applied through runs_alpha_mask_alt.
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
    // With the operation bits cleared, a replay takes the plain alpha mask, which is what was just
    // applied.
    context->flags &= ~kLastOps;
    context->flags2 &= ~kContext2MaskHidesAll;
    cache_commit(context, groups);
  }

  // Pass 2: the single masks, each applied in column order.
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) != kLayerMaskKind) continue;
    if (!layer_selected(c, layer, 2, combined_drawn)) continue;
    const int32_t kind = layer->kind;
    bool drawn = false;
    LevelValues values;
    // Single masks reuse the accumulator; the combined mask in it has already been applied to the
    // picture.
    if (mask_level_draw(c, layer, accumulator, &drawn, &values) != STATUS_OK) {
      context->flags |= kContextOutOfMemory;
      return;
    }
    if (context->flags & kContextAbort) return;
    if (!drawn) {
      // Empty masks of kinds 2, 3 and 25 leave the picture unchanged. For the other kinds an empty
      // mask keeps nothing, so the picture is hidden and later masks no longer matter.
      if (kind == 2 || kind == 3 || kind == 25) continue;
      picture_hidden(c);
      return;
    }
    context->flags2 &= ~kContext2MaskHidesAll;
    uint32_t* mask = accumulator->buffer;
    context->flags &= ~kLastOps;
    if (kind == 2) {
      runs_alpha_mask_alt(picture, mask, width, height);
      context->flags |= kLastOpNegative;
    } else if (kind == 1 || kind == 10) {
      runs_alpha_mask(picture, mask, width, height);
    } else if (kind == 25) {
      runs_alpha_remove(picture, mask, width, height);
      context->flags |= kLastOpSeparate;
    } else {
      // An unfocus map: the picture is blurred most where the map is most opaque.
      context->flags |= kLastOpUnfocus;
      // The map stays expanded in the accumulator, so a replay passes it to picture_unfocus
      // without expanding it again.
      expand_runs(mask, width, height);
      picture_unfocus(picture, mask, width, height, aspect, focus_modes_combine(values.focus_mode, focus_mode));
      context->mask_cache_aspect = uint32_t(aspect);
      // The level's own mode is stored without the caller's, because a replay combines it with the
      // mode of the call then being served.
      context->mask_cache_focus = values.focus_mode;
    }
    cache_commit(context, groups);
  }
}
