// Column layer composition: each layer of an entry, first column at the bottom, decoded,
// placed, masked, given its effects and blended onto the entry's target.
#include <algorithm>
#include <cstring>

#include "compositor/blend_modes.h"
#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/focus_remap.h"
#include "compositor/layer_bands.h"
#include "compositor/frame_walk.h"
#include "compositor/layer_decode.h"
#include "compositor/layer_effects.h"
#include "compositor/layer_plan.h"
#include "compositor/level_values.h"
#include "compositor/mask_levels.h"
#include "compositor/picture_placement.h"
#include "foundation/band_loop.h"
#include "image/run_coded_image.h"
#include "raster/flat_band_launch.h"
#include "raster/level_colour.h"
#include "raster/resample.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "sound/sound_item.h"

namespace {

constexpr uint32_t kLayerDimmed = 0x800;
constexpr int32_t kHighlightDone = 19999;
constexpr int64_t kDirectPixelLimit = 1000000;

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

void sets_and(const uint32_t* a, const uint32_t* b, uint32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] & b[i];
}

Status out_of_memory(CompositorContext* c) {
  c->flags |= kContextOutOfMemory;
  return STATUS_NO_MEMORY;
}

// The layer's effect values; a dimmed layer takes the dim opacity.
LevelValues layer_values(const FrameWalk* w, const CompositorEntry* entry, const ColumnLayer* layer) {
  LevelValues v = level_values_read(w->context, entry, layer, kValuesLayer);
  if (layer->layer_flags & kLayerDimmed) v.opacity = w->context->dim_opacity;
  return v;
}

uint32_t blend_mode_of(const ColumnLayer* layer) {
  const uint32_t kind = layer->kind == 4 ? 0 : uint32_t(layer->kind) & 0x1F;
  return kind | ((layer->layer_flags & kLayerColumnFlag10) ? 0x80u : 0u);
}

// The item starts of the target, kept from one layer's blend to the next so that each layer
// costs what it holds rather than what the frame below it holds; one set a thread, forgotten
// whenever the target is written other than by a blend that keeps them.
struct KeptStarts {
  ItemStarts starts{};
  ~KeptStarts() { item_starts_release(&starts); }
};

ItemStarts* target_starts() {
  thread_local KeptStarts kept;
  return &kept.starts;
}

// Run-codes the rows of the target that layer blends wrote out raw (see item_starts.h), in bands
// of rows on the threads a picture of the frame's size takes.
void target_raw_rows_compress(FrameWalk* w) {
  ItemStarts* starts = target_starts();
  uint32_t* target = w->target->buffer;
  if (starts->picture != target) return;
  const int32_t height = starts->height;
  if (!std::memchr(starts->known, kStartsRawRow, size_t(height))) return;
  row_bands_run(pixel_words_threads(int64_t(starts->width) * height), height, [&](int32_t first, int32_t end) {
    ItemStarts view = item_starts_band(starts, first, end - first);
    item_starts_raw_rows_compress(&view, target + int64_t(first) * starts->width);
  });
}

// Blends a finished layer picture, held by a work map at the frame's size, onto the target (or
// into the blend stack). The first layer onto an empty target takes the target's place by
// exchanging buffers when its map is as large as the target must be: the layer's map is
// scratch, so its picture need not be copied.
void layer_blend(FrameWalk* w, PixelMap* layer_map, uint32_t mode) {
  CompositorContext* c = w->context;
  const uint32_t* picture = layer_map->buffer;
  if (w->pass_flags & kPassBlendStack) {
    item_starts_forget(target_starts());
    c->blend_mode = mode;
    w->pass_flags = blend_stack_compose(c, picture, w->width, w->height, w->pass_flags, w->background);
    return;
  }
  if (!(w->pass_flags & kPassTargetFilled)) {
    item_starts_forget(target_starts());
    if (layer_map->requested >= w->target->requested) {
      pixmap_swap(layer_map, w->target);
    } else {
      runs_copy(picture, w->target->buffer, w->width, w->height);
    }
    blend_mode_colour(w->target->buffer, w->background, w->width, w->height, mode);
    w->pass_flags |= kPassTargetFilled;
    return;
  }
  blend_mode_compose_kept(w->target->buffer, picture, w->width, w->height, w->background, mode,
                          target_starts());
}

// Effects on the layer picture at its own size: the shadow tint, the focus blur, the colour and
// alpha chain.
void layer_effects_apply(FrameWalk* w, const ColumnLayer* layer, const LevelValues& v,
                         uint32_t* picture, int32_t width, int32_t height, uint32_t aspect) {
  const bool shadow = layer->layer_flags & kLayerShadow;
  // A shadow is a black silhouette raised by the complement of its tint, as every level's
  // black is: black for the white tint a level starts with, as at final quality.
  const uint32_t tint = uint32_t(layer->tint[0]) << 16 | uint32_t(layer->tint[1]) << 8 | layer->tint[2];
  const uint32_t silhouette = 0xFFFFFF - tint;
  if (shadow && !v.from) runs_set_colour(picture, silhouette, width, height);
  level_focus_blur(picture, v.blur, v.focus_mode, width, height, aspect);
  if (!level_chain_neutral(v)) {
    // A shadow whose alpha comes from a channel takes its colour after the chain made the alpha.
    const uint32_t cut = shadow && v.from ? silhouette : v.colour;
    layer_colour_pass(picture, v.channels, v.saturation, v.from, v.alpha_curve, v.gain, v.alpha_gain,
                      v.opacity, shadow && v.from ? 1 : 0, v.hue, v.alpha_levels, v.hard, cut,
                      v.dark_colour, width, height);
  }
  if (w->context->poll_callback) w->context->poll_callback(w->context);
}

// The last steps of a layer composed in a work map at the frame's size: the entry's masks of
// its groups, the probe test, the blend. Answers 0 or 1000.
Status layer_finish(FrameWalk* w, CompositorEntry* entry, ColumnLayer* layer, PixelMap* frame_map,
                    uint32_t focus_mode, uint32_t mode) {
  CompositorContext* c = w->context;
  if ((entry->flags & kEntryMask) && sets_meet(layer->groups, entry->effects.mask_groups)) {
    uint32_t groups[4];
    sets_and(layer->groups, entry->effects.mask_groups, groups);
    entry_masks_apply(entry, c, &c->work_maps[kMaskWorkMap], frame_map->buffer, groups, w->width,
                      w->height, w->aspect, w->group, c->flags2 & (kContext2SuperWidth | kContext2SuperHeight),
                      w->eye_mask, focus_mode);
    if (c->flags & kContextOutOfMemory) return STATUS_NO_MEMORY;
  }
  if ((c->flags2 & kContext2Pick) && runs_pixel_visible(frame_map->buffer, c->probe_x_adjusted,
                                                        c->probe_y_adjusted, w->width, w->height) == 0)
    w->pick = w->probe_counter;
  layer_blend(w, frame_map, mode);
  return STATUS_OK;
}

// Plain layers waiting to be laid onto the target together, one batch a thread; the walk lays
// them on before anything else touches the target or a picture's holding, and at its end.
PlainLayers& plain_batch() {
  thread_local PlainLayers batch{};
  return batch;
}

// Lays the waiting plain layers onto the target. Answers 0 or 1000.
Status plain_layers_flush(FrameWalk* w) {
  PlainLayers& batch = plain_batch();
  if (batch.count == 0) return STATUS_OK;
  CompositorContext* c = w->context;
  PixelMap* map = &c->work_maps[1];
  map->requested = int64_t(w->width) * w->height;
  if (!pixmap_reserve(map)) {
    batch.count = 0;
    return out_of_memory(c);
  }
  layer_bands_compose(&batch, map->buffer, w->target->buffer, w->width, w->height, w->background,
                      target_starts());
  batch.count = 0;
  return STATUS_OK;
}

// A plain layer of one checked record, to be decoded and laid onto the target in bands together
// with the plain layers next to it (the first one of an empty target laid on the background);
// the poll callback is asked as often as on the way through the work maps. Answers 0, 1000 or
// 41487.
Status plain_layer_bands(FrameWalk* w, const AttributeRecord* record, RunsKeptOperation kept, uint32_t mode) {
  CompositorContext* c = w->context;
  for (int poll = 0; poll < 2; ++poll) {
    if (c->poll_callback) c->poll_callback(c);
    if (c->flags & kContextAbort) return kPixelNotVisible;
  }
  PlainLayers& batch = plain_batch();
  if (batch.count == kPlainLayersMost) {
    const Status status = plain_layers_flush(w);
    if (status != STATUS_OK) return status;
  }
  if (batch.count == 0) batch.onto_empty = !(w->pass_flags & kPassTargetFilled);
  batch.layers[batch.count++] = {record, kept, mode};
  w->pass_flags |= kPassTargetFilled;
  return STATUS_OK;
}

// Composes one picture layer. Answers 0, 1000 or 41487 (aborted).
Status picture_layer_compose(FrameWalk* w, CompositorEntry* entry, ColumnLayer* layer,
                             AttributeRecord* item, bool* plain) {
  CompositorContext* c = w->context;
  if (layer_picture_holding_changes(c, layer, item)) {
    const Status status = plain_layers_flush(w);
    if (status != STATUS_OK) return status;
  }
  const MemHandle chain = layer_picture_chain(c, entry, layer, item);
  LayerPlan plan;
  if (layer_plan_make(c, entry, layer, item, w->width, w->height, w->eye_mask, &plan) != STATUS_OK) {
    *plain = true;
    return STATUS_OK;
  }
  const LevelValues v = layer_values(w, entry, layer);
  const uint32_t mode = blend_mode_of(layer);
  const bool masked = (entry->flags & kEntryMask) && sets_meet(layer->groups, entry->effects.mask_groups);
  const bool pathed = (entry->flags & kEntryPath) && sets_meet(layer->groups, entry->effects.path_groups);
  const bool neutral = level_chain_neutral(v) && v.blur == 0 && !(layer->layer_flags & kLayerShadow);
  const bool picking = c->flags2 & kContext2Pick;
  const bool pending = plan.radial || plan.affine;
  const bool direct = plan.transfer == kTransferNone && !pending &&
                      int64_t(w->width) * w->height < kDirectPixelLimit &&
                      !(w->pass_flags & kPassBlendStack) && mode == 0 && *plain && neutral &&
                      !masked && !pathed && !picking;
  *plain = mode == 0 && neutral && !masked && !pending;
  // A picture at the frame's place and size, drawn as stored, goes onto the target in bands.
  if (plan.transfer == kTransferNone && !pending && neutral && !masked && !pathed && !picking &&
      !(w->pass_flags & kPassBlendStack) &&
      plan.picture_width == w->width && plan.picture_height == w->height) {
    const RunsKeptOperation kept = runs_kept_for_kind(mode, w->background != 0);
    AttributeRecord* record = kept ? layer_plain_record(layer, item, chain, v.from ? kDecodeChannelAlpha : 0) : nullptr;
    if (record) return plain_layer_bands(w, record, kept, mode);
  }
  // Anything else goes onto the target after the plain layers before it.
  Status status = plain_layers_flush(w);
  if (status != STATUS_OK) return status;
  PixelMap scratch;
  pixmap_init(&scratch);
  bool drawn = false;
  if (direct && !(w->pass_flags & kPassTargetFilled)) {
    // The first picture of the target is decoded straight into it, then laid on the background.
    item_starts_forget(target_starts());
    status = layer_picture_decode(c, entry, layer, item, chain, w->target->buffer, &scratch, w->width,
                                  w->height, nullptr, 0, &drawn);
    pixmap_release(&scratch);
    if (status == STATUS_OK && drawn) {
      blend_mode_colour(w->target->buffer, w->background, w->width, w->height, mode);
      w->pass_flags |= kPassTargetFilled;
    }
    return status;
  }
  if (direct) {
    // Decoded at the frame's size and put over the target at once: no effects, no transfer.
    PixelMap* map = &c->work_maps[kLayerMap];
    map->requested = int64_t(w->width) * w->height;
    if (!pixmap_reserve(map)) {
      c->flags |= kContextOutOfMemory;
      return STATUS_NO_MEMORY;
    }
    status = layer_picture_decode(c, entry, layer, item, chain, map->buffer, &scratch, w->width,
                                  w->height, nullptr, 0, &drawn);
    pixmap_release(&scratch);
    if (status == STATUS_OK && drawn) layer_blend(w, map, mode);
    return status;
  }
  // A picture fitted to the frame and much larger than it needs is decoded already reduced.
  ScaledDecodeRequest reduced;
  const ScaledDecodeRequest* scaled = layer_plan_reduce(&plan, w->width, w->height, &reduced) ? &reduced : nullptr;
  // Through the work maps: decoded at the picture's size, effects, carried into the frame. A
  // picture already at the frame's place and size stays where it was decoded, unless masks
  // follow (they work in the decode map).
  PixelMap* decode_map = &c->work_maps[1];
  const bool in_place = plan.transfer == kTransferNone && !pathed && !masked;
  PixelMap* frame_map = in_place ? decode_map : &c->work_maps[kLayerMap];
  decode_map->requested = int64_t(plan.picture_width) * plan.picture_height;
  frame_map->requested = int64_t(w->width) * w->height;
  if (!pixmap_reserve(decode_map) || !pixmap_reserve(frame_map)) {
    c->flags |= kContextOutOfMemory;
    return STATUS_NO_MEMORY;
  }
  status = layer_picture_decode(c, entry, layer, item, chain, decode_map->buffer, &scratch,
                                reduced.full_width, reduced.full_height, scaled,
                                v.from ? kDecodeChannelAlpha : 0, &drawn);
  pixmap_release(&scratch);
  if (status != STATUS_OK || !drawn) return status;
  layer_effects_apply(w, layer, v, decode_map->buffer, plan.picture_width, plan.picture_height,
                      plan.picture_aspect);
  if (c->flags & kContextAbort) return kPixelNotVisible;
  // The light-rays blur follows the supersampling of the frame (its blur variant).
  uint32_t radial_flags = c->flags2 & (kContext2SuperWidth | kContext2SuperHeight);
  if (pathed) {
    // The remap levels of the layer's groups carry the picture into the frame themselves, and
    // take the light-rays blur along.
    expand_runs(decode_map->buffer, plan.picture_width, plan.picture_height);
    if (plan.affine) bend_and_taper(decode_map->buffer, plan.picture_width, plan.picture_height, &plan.affine_params);
    ResampleRequest request = plan.request;
    request.source = decode_map->buffer;
    request.dest = frame_map->buffer;
    request.source_width = plan.picture_width;
    request.source_height = plan.picture_height;
    request.dest_width = w->width;
    request.dest_height = w->height;
    uint32_t groups[4];
    sets_and(layer->groups, entry->effects.path_groups, groups);
    if (entry_focus_remap_apply(entry, c, frame_map, &c->work_maps[7], &c->work_maps[8], &request,
                                groups, w->aspect, w->group, plan.radial ? &plan.radial_settings : nullptr,
                                &radial_flags, 0, w->eye_mask) != STATUS_OK)
      return out_of_memory(c);
  } else if (layer_plan_carry(plan, decode_map->buffer, frame_map, w->width, w->height, w->aspect,
                              radial_flags) != STATUS_OK) {
    return out_of_memory(c);
  }
  return layer_finish(w, entry, layer, frame_map, v.focus_mode, mode);
}

// A Repeat layer: a copy of the target composed so far is its picture. With view values the
// copy is first brought to the size its view placement samples and then placed by the view;
// the layer's effects, masks, probe and blend follow as for a picture layer. Over an empty
// target its picture is transparent and nothing is drawn.
Status repeat_layer_compose(FrameWalk* w, CompositorEntry* entry, ColumnLayer* layer) {
  CompositorContext* c = w->context;
  if (!(w->pass_flags & kPassTargetFilled)) return STATUS_OK;
  PixelMap* frame_map = &c->work_maps[kLayerMap];
  PixelMap* grid_map = &c->work_maps[1];
  frame_map->requested = int64_t(w->width) * w->height;
  if (!pixmap_reserve(frame_map)) return out_of_memory(c);
  runs_copy(w->target->buffer, frame_map->buffer, w->width, w->height);
  uint32_t* picture = frame_map->buffer;
  int32_t pw = w->width, ph = w->height;
  const bool viewed = layer->layer_flags & kLayerCamera;
  ResampleRequest place{};
  if (viewed) {
    place.dest_width = w->width;
    place.dest_height = w->height;
    placement_corners_compute(layer->view_values, layer->view_depth_warp, nullptr, nullptr, &place, w->width,
                              w->height, w->aspect, w->aspect, nullptr, nullptr, 0, nullptr);
    placement_sample_grid(&place, layer->view_values.b, layer->view_values.a);
    pw = place.source_width;
    ph = place.source_height;
    grid_map->requested = int64_t(pw) * ph;
    if (!pixmap_reserve(grid_map)) return out_of_memory(c);
    expand_runs(frame_map->buffer, w->width, w->height);
    const ResampleRequest grid =
        resample_whole_request(frame_map->buffer, grid_map->buffer, w->width, w->height, pw, ph);
    resample_runs(&grid);
    picture = grid_map->buffer;
  }
  const LevelValues v = layer_values(w, entry, layer);
  layer_effects_apply(w, layer, v, picture, pw, ph, w->aspect);
  if (c->flags & kContextAbort) return kPixelNotVisible;
  if (viewed) {
    expand_runs(picture, pw, ph);
    place.source = picture;
    place.dest = frame_map->buffer;
    resample_placed_runs(place);
  }
  return layer_finish(w, entry, layer, frame_map, v.focus_mode, blend_mode_of(layer));
}

void comp_layer_mark(FrameWalk* w, ColumnLayer* layer) {
  if (!(w->pass_flags & kPassBlendStack)) return;
  if ((layer->cell_resolved & 0x300) == 0x200) {
    w->pass_flags = blend_stack_open(w->context, blend_mode_of(layer), w->width, w->height,
                                     w->pass_flags);
  } else if ((layer->cell_resolved & 0x300) == 0x300) {
    w->pass_flags |= kPassCloseOne;
  }
}

// During a group pass a layer of a Cross group is drawn only in its own group's pass (in none
// when the pass has no group); layers outside the Cross groups are drawn in every pass.
bool group_pass_skips(const FrameWalk* w, const CompositorEntry* entry, const ColumnLayer* layer) {
  if (!(w->pass_flags & kPassGroup) || !(entry->flags & kEntryCross)) return false;
  if (!sets_meet(layer->groups, entry->effects.cross_groups)) return false;
  return w->group < 0 || !group_set_has(layer->groups, uint32_t(w->group));
}

// The layer after which every open blend level is closed: the last of the frame's Comp chain,
// during a group pass the last one the pass draws.
const ColumnLayer* comp_chain_end(const FrameWalk* w, const CompositorEntry* entry) {
  const ColumnLayer* last = nullptr;
  for (const ColumnLayer* layer = entry->comp_chain; layer; layer = layer->comp_next)
    if (!group_pass_skips(w, entry, layer)) last = layer;
  return last;
}

}  // namespace

void frame_contents_add(FrameWalk* w, const char* name, const void* object, uint32_t code,
                        uint32_t offset, uint32_t length) {
  CompositorContext* c = w->context;
  if (!c->layer_names || w->list_count + 1 >= c->layer_list_capacity) return;
  c->layer_names[w->list_count] = name;
  c->layer_names[w->list_count + 1] = nullptr;
  if (c->layer_records) {
    uint8_t* record = c->layer_records + 32 * w->list_count;
    std::memset(record, 0, 32);
    std::memcpy(record, &object, sizeof object);
    std::memcpy(record + 8, &code, 4);
    std::memcpy(record + 12, &offset, 4);
    std::memcpy(record + 16, &length, 4);
  }
  w->list_count += 1;
}

void layer_contents_add(FrameWalk* w, ColumnLayer* layer) {
  const uint32_t f2 = w->context->flags2;
  const bool second_eye = (f2 & (kContext2StereoPair | kContext2SecondEye)) ==
                          (kContext2StereoPair | kContext2SecondEye);
  if (second_eye || w->rewalk) return;
  AttributeRecord* item = layer->item ? object_head(layer->item) : nullptr;
  const char* name = item ? reinterpret_cast<const char*>(attribute_data(item)) : "";
  frame_contents_add(w, name, layer, layer->cell_code, layer->run_offset, layer->run_length);
  layer->layer_flags |= kLayerListed;
}

Status entry_layers_compose(FrameWalk* w, CompositorEntry* entry) {
  CompositorContext* c = w->context;
  item_starts_forget(target_starts());
  plain_batch().count = 0;
  const ColumnLayer* last_comp = comp_chain_end(w, entry);
  bool plain = true;
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    AttributeRecord* item = layer->item ? object_head(layer->item) : nullptr;
    layer_contents_add(w, layer);
    layer->layer_flags &= ~kLayerDimmed;
    if ((c->flags2 & kContext2Highlight) && w->countdown != kHighlightDone) {
      if (--w->countdown != -1) layer->layer_flags |= kLayerDimmed;
    }
    w->probe_counter += 1;
    Status status = STATUS_OK;
    // A remap item ('X') changes the pictures of its group and never shows itself.
    const uint8_t letter = item ? item->tag : 0;
    if (letter != 'P') {
      status = plain_layers_flush(w);
      if (status != STATUS_OK) return status;
      if (letter == kSoundKind) {
        if (!(c->flags & kContextSoundOff) && c->sound_item_callback && !w->rewalk) c->sound_item_callback(c);
      } else if (!item && (layer->layer_flags & kLayerRepeat)) {
        if (!(w->pass_flags & kPassNothing) && !group_pass_skips(w, entry, layer))
          status = repeat_layer_compose(w, entry, layer);
      } else if (!item && (layer->layer_flags & kLayerComp)) {
        if (!group_pass_skips(w, entry, layer)) comp_layer_mark(w, layer);
      }
    } else if (!((layer->level->flags & w->eye_mask) || (w->pass_flags & kPassNothing) ||
                 (layer->layer_flags & (kLayerMaskKind | kLayerDirectionalFocus | kLayerParent)) ||
                 group_pass_skips(w, entry, layer))) {
      status = picture_layer_compose(w, entry, layer, item, &plain);
    }
    if (status != STATUS_OK) {
      plain_batch().count = 0;
      return status;
    }
    if (c->flags & kContextAbort) {
      plain_batch().count = 0;
      return kPixelNotVisible;
    }
    if (layer == last_comp && (w->pass_flags & kPassBlendStack) && c->blend_depth > 0) {
      w->pass_flags |= kPassCloseAll;
    }
  }
  const Status status = plain_layers_flush(w);
  if (status == STATUS_OK) target_raw_rows_compress(w);
  return status;
}
