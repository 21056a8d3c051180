// Remap levels and directional focus levels, each working in its own level's picture.
#include "compositor/focus_remap.h"

#include <cmath>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/layer_decode.h"
#include "compositor/layer_effects.h"
#include "compositor/layer_plan.h"
#include "compositor/layer_radial_blur.h"
#include "compositor/level_values.h"
#include "compositor/mask_levels.h"
#include "compositor/row_bands.h"
#include "image/run_coded_image.h"
#include "raster/palette_references.h"
#include "raster/runs_alpha_masks.h"
#include "raster/resample.h"
#include "raster/strength_filters.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

uint32_t mix(uint32_t own, uint32_t source, uint32_t s) {
  if (s >= 255) return source;
  if (s == 0) return own;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t a = (own >> shift) & 255, b = (source >> shift) & 255;
    out |= ((a * (255 - s) + b * s + 127) / 255) << shift;
  }
  return out;
}

bool marked(uint32_t word, uint32_t form) { return form == 2 ? (word >> 31) != 0 : word > 0x00FFFFFF; }

uint32_t step(uint32_t index, uint32_t word, uint32_t form) {
  return form == 2 ? (index + (word & 0x7FFFFFFF)) & 0x7FFFFFFF : (index + word) & 0xFFFFFF;
}

}  // namespace

void remap_words(const uint32_t* picture, uint32_t* table, int32_t width, int32_t height,
                 uint32_t form, uint32_t strength, const uint32_t* strength_map) {
  const int64_t n = int64_t(width) * height;
  if (form == 3) {
    fill_words(table, kDamageRed, n);
    return;
  }
  auto source = [&](uint32_t index) { return int64_t(index) < n ? picture[index] : kTransparentWord; };
  uint32_t index = 0, row_start = 0;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = table + int64_t(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t word = row[x];
      if (!marked(word, form)) {
        if (form != 0 && x == 0) index = row_start;
        continue;
      }
      if (form == 0) {
        index = step(index, word, form);
      } else if (x == 0) {
        row_start = step(row_start, word, form);
        index = row_start;
      } else {
        index = step(index, word, form);
      }
      const int64_t at = int64_t(y) * width + x;
      const uint32_t s = strength_map ? ((strength_map[at] >> 24) * strength + 127) / 255 : strength;
      row[x] = mix(picture[at], source(index), s);
    }
  }
}

namespace {

// What one call carries from level to level.
struct FocusCall {
  CompositorEntry* entry;
  CompositorContext* context;
  PixelMap* map_a;
  PixelMap* map_b;
  const uint32_t* groups;
  int32_t cross_group;
  uint32_t column_mask;
  int32_t width, height;  // the frame's
};

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

// The cross rules of mask levels: a level of a Cross group takes part only in that group's pass.
bool cross_allows(const FocusCall& c, const ColumnLayer* layer) {
  if ((c.entry->flags & kEntryCross) && sets_meet(layer->groups, c.entry->effects.cross_groups))
    return c.cross_group >= 0 && group_set_has(layer->groups, uint32_t(c.cross_group));
  return true;
}

// A remap item or a directional focus level of a group in the set, by the cross rules of mask
// levels.
bool level_selected(const FocusCall& c, ColumnLayer* layer, AttributeRecord* item) {
  if (!(layer->layer_flags & kLayerPathItem) || (layer->level->flags & c.column_mask)) return false;
  const bool remap = item->tag == 'X';
  if (!remap && !((item->tag & ~0x8) == 'P' && (layer->layer_flags & kLayerDirectionalFocus))) return false;
  const uint32_t group = remap ? layer->group_bit : level_own_group(layer->level);
  if (!group_set_has(c.groups, group)) return false;
  return cross_allows(c, layer);
}

// A self-mask of mode 0x80 keeps only what its mask sublayer covers: without that sublayer the
// level has nothing to work with.
bool self_mask_missing(const ColumnLayer* layer, MemHandle chain) {
  if ((layer->self_mask & 0x88) != 0x80) return false;
  for (MemHandle h = chain; h;) {
    const AttributeRecord* record = attribute_record(h);
    if (!record) break;
    if (record->tag == 'F' && ((record->subtag >> 3) & 7) == (layer->self_mask & 7)) return false;
    h = record->next;
  }
  return true;
}

// The request that carries a picture placed in the frame by `placed` (its source, source size
// and corners) into the level's picture of level_width x level_height, which `place` puts into
// the frame: the first placement followed by the inverse of the second, one resampling for
// both. False when the level's placement has no area.
bool placements_combine(const ResampleRequest& placed, const ResampleRequest& place, int32_t level_width,
                        int32_t level_height, ResampleRequest* out) {
  const double ax = double(place.x1 - place.x0) / level_width, ay = double(place.y1 - place.y0) / level_width;
  const double bx = double(place.x2 - place.x0) / level_height, by = double(place.y2 - place.y0) / level_height;
  const double det = ax * by - ay * bx;
  if (std::fabs(det) < 1e-9) return false;
  auto to_level = [&](int64_t fx, int64_t fy, int64_t* u, int64_t* v) {
    const double dx = double(fx - place.x0), dy = double(fy - place.y0);
    *u = std::llround((dx * by - dy * bx) / det);
    *v = std::llround((ax * dy - ay * dx) / det);
  };
  *out = ResampleRequest{};
  out->source = placed.source;
  out->source_width = placed.source_width;
  out->source_height = placed.source_height;
  out->dest_width = level_width;
  out->dest_height = level_height;
  to_level(placed.x0, placed.y0, &out->x0, &out->y0);
  to_level(placed.x1, placed.y1, &out->x1, &out->y1);
  to_level(placed.x2, placed.y2, &out->x2, &out->y2);
  return true;
}

// The request that carries the whole frame (width x height) into the level's picture.
bool frame_into_level(const ResampleRequest& place, int32_t level_width, int32_t level_height,
                      ResampleRequest* out) {
  ResampleRequest frame{};
  frame.source_width = place.dest_width;
  frame.source_height = place.dest_height;
  frame.x1 = place.dest_width;
  frame.y2 = place.dest_height;
  return placements_combine(frame, place, level_width, level_height, out);
}

bool covers_as_is(const ResampleRequest& r) {
  return r.source_width == r.dest_width && r.source_height == r.dest_height && r.x0 == 0 && r.y0 == 0 &&
         r.x1 == r.dest_width && r.y1 == 0 && r.x2 == 0 && r.y2 == r.dest_height;
}

// The request's raw source resampled into its destination, run-coded (area-filtered); a
// request that covers the whole destination at the source's own size copies the words. The
// requests hold placements: corners on the picture's edges.
void carry_runs(const ResampleRequest& r) {
  if (covers_as_is(r)) {
    std::memcpy(r.dest, r.source, size_t(r.dest_width) * size_t(r.dest_height) * 4);
    compress_runs(r.dest, r.dest_width, r.dest_height);
  } else {
    resample_placed_runs(r);
  }
}

// Resamples the request's raw source into its destination; a request that covers the whole
// destination at the source's own size copies the words as they are.
void carry(const ResampleRequest& r) {
  if (covers_as_is(r)) {
    std::memcpy(r.dest, r.source, size_t(r.dest_width) * size_t(r.dest_height) * 4);
  } else {
    resample_placed_raw(r, kTransparentWord);
  }
}

bool reserve(CompositorContext* context, PixelMap* map, int64_t words) {
  map->requested = words;
  if (pixmap_reserve(map)) return true;
  context->flags |= kContextOutOfMemory;
  return false;
}

// Gathers the Unfocus maps of a remap item's groups at the frame's size into map B, put together
// by alpha accumulation. Answers 0 (*present: some map of the groups exists; *drawn: B holds
// one) or 1000.
Status strength_maps_gather(const FocusCall& c, const ColumnLayer* remap, bool* present, bool* drawn) {
  *present = *drawn = false;
  PixelMap scratch, work;
  pixmap_init(&scratch);
  pixmap_init(&work);
  Status status = STATUS_OK;
  for (ColumnLayer* layer = c.entry->layers; layer && status == STATUS_OK; layer = layer->next) {
    if (!(layer->layer_flags & kLayerMaskKind) || layer->kind != 3 || !layer->item) continue;
    if ((layer->level->flags & c.column_mask) || !group_set_has(remap->groups, level_own_group(layer->level)))
      continue;
    AttributeRecord* map_item = object_head(layer->item);
    if ((map_item->tag & ~0x8) != 'P' || !cross_allows(c, layer)) continue;
    *present = true;
    if (self_mask_missing(layer, layer_picture_chain(c.context, c.entry, layer, map_item))) continue;
    bool here = false;
    status = mask_level_picture(c.entry, c.context, layer, &work, *drawn ? &scratch : c.map_b, c.width,
                                c.height, c.column_mask, &here);
    if (status == STATUS_OK && here && *drawn) runs_over_accumulate(c.map_b->buffer, scratch.buffer, c.width, c.height);
    *drawn = *drawn || here;
  }
  pixmap_release(&scratch);
  pixmap_release(&work);
  if (status != STATUS_OK) c.context->flags |= kContextOutOfMemory;
  return status;
}

// A remap item: its table decoded at the level's size (damaged data gives a transparent table)
// and the level picture remapped into it at the layer's focus strength, weighted per pixel by
// the Unfocus maps of its groups when the item is in a mask group. The result is in the
// table's map. Answers 0 or 1000.
Status remap_level(const FocusCall& c, ColumnLayer* layer, AttributeRecord* item, AttributeRecord* data,
                   const uint32_t* level_picture, const ResampleRequest& into, int32_t tw, int32_t th) {
  uint32_t strength = 255;
  if (!(c.context->flags & kContextNoFocus)) {
    strength = (c.entry->flags & kEntryFocus)
                   ? group_values_product(c.entry->effects.focus_values, layer->groups, layer->blur, 255)
                   : layer->blur;
  }
  bool present = false, drawn = false;
  PixelMap map;
  pixmap_init(&map);
  if ((c.entry->flags & kEntryMask) && sets_meet(layer->groups, c.entry->effects.mask_groups)) {
    if (strength_maps_gather(c, layer, &present, &drawn) != STATUS_OK) return STATUS_NO_MEMORY;
    if (drawn) {
      if (!reserve(c.context, &map, int64_t(tw) * th)) return STATUS_NO_MEMORY;
      expand_runs(c.map_b->buffer, c.width, c.height);
      ResampleRequest weights = into;
      weights.source = c.map_b->buffer;
      weights.dest = map.buffer;
      carry(weights);
    } else if (present) {
      strength = 0;  // maps of the groups exist but none was drawn
    }
  }
  // The table takes the alpha values of its groups (Invert A, curve, gain, levels, threshold),
  // which decide the words that are steps; it ends raw either way.
  uint32_t* table = c.map_a->buffer;
  const int32_t rows = picture_record_decode(c.context, c.entry, item, data, table, tw, th, nullptr, kTransparentWord);
  const LevelValues v = level_values_read(c.context, c.entry, layer, kValuesMask);
  const uint8_t invert = (v.channels & 8) ? 1 : 0;
  if (invert || v.alpha_curve || v.alpha_gain || v.alpha_levels != 0xFFFF || v.hard != 256) {
    layer_alpha_pass(table, invert, v.alpha_curve, v.alpha_gain, 255, 0, v.alpha_levels, v.hard, tw, th, rows);
  } else {
    expand_runs(table, tw, th);
  }
  remap_words(level_picture, table, tw, th, data->subtag & 3, strength, drawn ? map.buffer : nullptr);
  pixmap_release(&map);
  return STATUS_OK;
}

// A directional focus level: its picture, given its level values, becomes a strength map by
// which the level picture is blurred in place (feathered, in linear light or plain by the
// level's focus mode). Answers 0, 1000, or 41487 when aborted; *changed is false when the level
// drew nothing.
Status focus_level(const FocusCall& c, ColumnLayer* layer, AttributeRecord* item, uint32_t* level_picture,
                   int32_t lw, int32_t lh, uint32_t aspect, bool* changed) {
  *changed = false;
  const LevelValues v = level_values_read(c.context, c.entry, layer, kValuesMask);
  if (v.opacity == 0) return STATUS_OK;
  const MemHandle chain = layer_picture_chain(c.context, c.entry, layer, item);
  if (self_mask_missing(layer, chain)) return STATUS_OK;
  uint32_t* map = c.map_a->buffer;
  PixelMap scratch;
  pixmap_init(&scratch);
  bool drawn = false;
  const Status status =
      layer_picture_decode(c.context, c.entry, layer, item, chain, map, &scratch, lw, lh, nullptr, 0, &drawn);
  pixmap_release(&scratch);
  if (status != STATUS_OK || !drawn) return status;
  level_focus_blur(map, v.blur, v.focus_mode, lw, lh, aspect);
  if (level_chain_neutral(v)) {
    expand_runs(map, lw, lh);
  } else {
    const LayerColourSettings settings = level_colour_settings(v);
    row_bands_launch(map, lw, lh, 0, [&](uint32_t* first, int32_t rows) {
      layer_expanding_chain(first, lw, rows, settings);
    });
  }
  const int32_t grade = int32_t(v.focus_mode & 3);
  if (v.focus_mode & 0x4) {
    raw_feather_mapped(level_picture, map, lw, lh, aspect, 0, grade);
  } else if (v.focus_mode & 0x8) {
    blur_mapped_gamma(level_picture, map, lw, lh, aspect, 0, grade);
  } else {
    blur_mapped(level_picture, map, lw, lh, aspect, 0, grade);
  }
  raw_clear_invisible(level_picture, int64_t(lw) * lh);
  *changed = true;
  return STATUS_OK;
}

// One level: the picture, placed in the frame by `placed`, carried straight into the level's
// picture (with the light-rays blur on the way when a radial record is given), changed there;
// the result stays in map A at the level's size and `placed` becomes the level's own placement
// of it. Answers 0, 1000 or 41487 (aborted); *drawn when the level took the picture.
Status level_apply(const FocusCall& c, ColumnLayer* layer, AttributeRecord* item, ResampleRequest* placed,
                   const RadialBlurSettings* radial, uint32_t radial_flags, uint32_t aspect, bool* drawn) {
  *drawn = false;
  LayerPlan plan;
  if (layer_plan_make(c.context, c.entry, layer, item, c.width, c.height, c.column_mask, &plan) != STATUS_OK)
    return STATUS_OK;
  const int32_t lw = plan.picture_width, lh = plan.picture_height;
  ResampleRequest into, combined;
  if (!frame_into_level(plan.request, lw, lh, &into) || !placements_combine(*placed, plan.request, lw, lh, &combined))
    return STATUS_OK;
  AttributeRecord* data = nullptr;
  if (item->tag == 'X') {
    for (MemHandle hd = item->next; hd && !data; hd = attribute_record(hd)->next)
      if (attribute_record(hd)->tag == 'F') data = attribute_record(hd);
    if (!data) return STATUS_OK;
  }
  PixelMap level;
  pixmap_init(&level);
  if (!reserve(c.context, &level, int64_t(lw) * lh)) return STATUS_NO_MEMORY;
  combined.dest = level.buffer;
  Status status = STATUS_OK;
  if (radial) {
    PixelMap second;
    pixmap_init(&second);
    status = layer_resample_radial_blur(&level, &second, aspect, radial, &combined, radial_flags | kBlurKeepRaw);
    pixmap_release(&second);
    if (status != STATUS_OK) c.context->flags |= kContextOutOfMemory;
  } else {
    carry(combined);
  }
  if (c.context->poll_callback) c.context->poll_callback(c.context);
  // The picture has left map A (the level before's result): A now takes this level's work.
  if (status == STATUS_OK && !reserve(c.context, c.map_a, int64_t(lw) * lh)) status = STATUS_NO_MEMORY;
  if (status == STATUS_OK && data) {
    status = remap_level(c, layer, item, data, level.buffer, into, lw, lh);
  } else if (status == STATUS_OK) {
    bool changed = false;
    status = focus_level(c, layer, item, level.buffer, lw, lh, plan.picture_aspect, &changed);
    pixmap_swap(&level, c.map_a);
  }
  pixmap_release(&level);
  if (status != STATUS_OK) return status;
  *placed = plan.request;
  placed->source = c.map_a->buffer;
  placed->source_width = lw;
  placed->source_height = lh;
  *drawn = true;
  return STATUS_OK;
}

}  // namespace

Status entry_focus_remap_apply(CompositorEntry* entry, CompositorContext* context,
                               PixelMap* picture_map, PixelMap* map_a, PixelMap* map_b,
                               ResampleRequest* request, const uint32_t* groups, uint64_t aspect,
                               int32_t cross_group, const void* radial, uint32_t* radial_flags, int64_t size,
                               uint32_t column_mask) {
  if (!entry->layers) return STATUS_DAMAGED;
  if (radial_flags) *radial_flags |= kBlurKeepRaw;
  const int32_t w = request->dest_width, h = request->dest_height;
  if (size == 0) size = int64_t(w) * h;
  const FocusCall c{entry, context, map_a, map_b, groups, cross_group, column_mask, w, h};
  // Each level takes the picture straight from where the level before left it (the caller's
  // picture for the first), the radial record riding along to the first level only.
  ResampleRequest placed = *request;
  const auto* rays = static_cast<const RadialBlurSettings*>(radial);
  bool drawn = false;
  Status status = STATUS_OK;
  for (ColumnLayer* layer = entry->layers; layer && status == STATUS_OK; layer = layer->next) {
    if (!layer->item) continue;
    AttributeRecord* item = object_head(layer->item);
    if (!level_selected(c, layer, item)) continue;
    bool here = false;
    status = level_apply(c, layer, item, &placed, rays, radial_flags ? *radial_flags : 0, uint32_t(aspect), &here);
    if (here) rays = nullptr;
    drawn = drawn || here;
    if (context->poll_callback) context->poll_callback(context);
    if (context->flags & kContextAbort) break;
  }
  if (status == kPixelNotVisible) status = STATUS_OK;
  if (status != STATUS_OK || (context->flags & kContextAbort)) return status;
  if (!drawn && request->dest) return STATUS_OK;
  if (!request->dest) {
    if (!reserve(context, picture_map, size)) return STATUS_NO_MEMORY;
    request->dest = picture_map->buffer;
  }
  // Back into the frame through the last level's placement, or the caller's when no level
  // took the picture.
  ResampleRequest out = drawn ? placed : *request;
  out.dest = request->dest;
  out.dest_width = w;
  out.dest_height = h;
  carry_runs(out);
  return STATUS_OK;
}
