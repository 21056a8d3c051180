// Reading a column layer for the mask-column and picture-level passes: picture choice, blocks,
// decoding into Pixel16 and the layer's placement records.
#include "renderer/layer_source.h"

#include <cstring>

#include "camera/level_transform.h"
#include "camera/pegbar.h"
#include "compositor/compositor_flags.h"
#include "compositor/layer_decode.h"
#include "compositor/palette_tables.h"
#include "files/message_request.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "renderer/column_unfocus.h"
#include "renderer/layer_effect_values.h"
#include "renderer/morph_render.h"
#include "renderer/pixel16_convert.h"
#include "renderer/placement_compose.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"

namespace {

// Turns the picture a column layer shows into blocks, decoded pixels and placement numbers.
// layer_source_open comes first: it fills the LayerSource whose chain, size and blocks the
// decoders, layer_blocks_choose and layer_geometry_compute read. Shown blocks are then walked with
// layer_blocks_choose followed by layer_block_next, each decoded on its own. The group tests
// decide which flag effects reach the layer. Two things stay on the layer between calls: the
// picture use in held_picture and the marker bits in layer_flags.
SceneRecord* entry_scene(const CompositorEntry* entry) { return entry->xsheet ? entry->xsheet->scene : nullptr; }

const char* item_name(AttributeRecord* item) {
  const char* name = reinterpret_cast<const char*>(attribute_data(item));
  return name && *name ? name : "?";
}

// Each marker asks layer_geometry_compute for one further transform run: 1 for mode 1, 2 for mode
// 3, 3 for mode 5 and 4 for mode 7.
constexpr uint32_t kPlacementMarkers = kLayerMarker1 | kLayerMarker2 | kLayerMarker3 | kLayerMarker4;

}  // namespace

MemHandle layer_source_chain(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                             AttributeRecord* item) {
  SceneRecord* scene = entry_scene(entry);
  // Without a scene there is nothing to swap or release, so the item's own chain is used and
  // held_picture stays as it was.
  if (!scene) return item->next;
  const ObjectId id = item->size;
  // An exclusive-or: bit set and flag clear gives the full picture, both set gives the proxy.
  const bool full = (layer->keep_picture & 1) != ((ctx->flags & kContextSwapProxies) != 0);
  if (full) {
    // The use is taken only when the picture changes, so drawing the same one over many frames
    // needs a single release later.
    if (layer->held_picture != id) {
      if (layer->held_picture) picture_release(scene, layer->held_picture, 0);
      picture_swap_in(scene, id);
      layer->held_picture = id;
    }
    return item->next;
  }
  if (layer->held_picture == id) {
    picture_release(scene, id, 0);
    // Clearing the id keeps the same use from being released twice.
    layer->held_picture = 0;
  }
  return picture_proxy_chain(scene, item);
}

AttributeRecord* layer_shown_item(const ColumnLayer* layer) {
  AttributeRecord* head = layer->item ? object_head(layer->item) : nullptr;
  if (!head || (head->tag != 'P' && head->tag != 'X')) return nullptr;
  return head;
}

// The chain is chosen before the size is read, so width and height belong to the picture actually
// drawn. On false the source may be partly filled and must not be used.
bool layer_source_open(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer, LayerSource* source) {
  *source = LayerSource{};
  source->item = layer_shown_item(layer);
  if (!source->item) return false;
  source->morph = source->item->tag == 'X';
  source->chain = layer_source_chain(ctx, entry, layer, source->item);
  int32_t w = 0, h = 0;
  uint32_t aspect = 0;
  if (!picture_chain_size(source->chain, &w, &h, &aspect)) return false;
  source->header = attribute_header(attribute_find_simple(source->chain, 'H', 0, nullptr));
  source->width = w;
  source->height = h;
  source->aspect = aspect_fraction_checked(w, h, aspect);
  for (MemHandle handle = source->chain; handle;) {
    AttributeRecord* record = attribute_record(handle);
    if (!record) break;
    if (record->tag == 'F') {
      source->first_block = record;
      return true;
    }
    handle = record->next;
  }
  return false;
}

// A size that cannot be rendered and a failed reservation both leave the buffer null and meet at
// the one place that sets the flag. In the first case the map's requested size is not touched.
uint32_t* render_map_reserve(CompositorContext* ctx, PixelMap* map, int64_t width, int64_t height,
                             int64_t words_per_pixel) {
  int64_t words = 0;
  uint32_t* buffer = nullptr;
  if (render_map_words(width, height, words_per_pixel, &words) == STATUS_OK) {
    map->requested = words;
    buffer = pixmap_reserve(map);
  }
  if (!buffer) ctx->flags |= kContextOutOfMemory;
  return buffer;
}

void layer_block_decode32(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                          const LayerSource& source, AttributeRecord* block, uint32_t* out) {
  const int32_t w = int32_t(source.width), h = int32_t(source.height);
  const int32_t rows = picture_record_decode(ctx, entry, source.item, block, out, w, h, nullptr, kDamageRed);
  // Palette references are resolved while the words are still run-coded, within the rows the
  // decoder reported; expanding has to come last.
  if (block_has_palette(block)) picture_palette_resolve(layer, block, out, w, h, rows);
  expand_runs(out, w, h);
}

void layer_block_decode16(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                          const LayerSource& source, AttributeRecord* block, Pixel16* out) {
  // The output buffer first holds the 32-bit words, then is widened over itself. For 100 x 50
  // pixels, 5,000 words fill the first 20,000 of 40,000 bytes, so the conversion must cope with
  // both starting at the same address.
  auto* words = reinterpret_cast<uint32_t*>(out);
  layer_block_decode32(ctx, entry, layer, source, block, words);
  pixel32_to_pixel16(words, out, source.width * source.height);
}

void morph_codes_decode(CompositorContext* ctx, CompositorEntry* entry, const LayerSource& source, uint32_t* out) {
  AttributeRecord* block = source.first_block;
  const int32_t w = int32_t(source.width), h = int32_t(source.height);
  const auto* stored = reinterpret_cast<const uint32_t*>(attribute_data(block));
  // A block already marked as damaged is neither decoded nor reported again; it goes straight to
  // the transparent picture.
  const bool known = (block->flags & kPictureDamaged) != 0;
  // The stored size is in bytes and the decoder takes words: 4,096 bytes are passed as 1,024. A
  // negative result means damage, and whatever was written to the output is then replaced.
  if (!known && picture_decode(stored, out, block->size / 4, w, h, item_name(source.item)) >= 0) return;
  runs_put_uniform(out, kTransparentWord, w, h);
  if (known) return;
  block->flags = uint8_t((block->flags | kPictureDamaged) & ~kPictureChecked);
  SceneRecord* scene = entry_scene(entry);
  message_show_render_error(item_name(source.item), scene ? scene->name : nullptr, int32_t(ctx->frame));
}

namespace {

bool block_shown(const ColumnLayer* layer, const AttributeRecord* block) {
  const uint8_t matte_byte = layer->self_mask;
  const uint32_t number = block_sublayer(block);
  // With byte 0x82, sublayer 2 is hidden even if its mask bit is set; with 0x8A it follows the
  // mask. The 0x80 bit is not needed for hiding, so byte 0x00 hides sublayer 0.
  if ((matte_byte & 0x88) != 0x88 && number == (matte_byte & 7u)) return false;
  return (layer->sublayer_mask >> number) & 1;
}

// The first block from `handle` on that shows.
AttributeRecord* shown_from(const ColumnLayer* layer, MemHandle handle) {
  while (handle) {
    AttributeRecord* record = attribute_record(handle);
    if (!record) return nullptr;
    if (record->tag == 'F' && block_shown(layer, record)) return record;
    handle = record->next;
  }
  return nullptr;
}

}  // namespace

void layer_blocks_choose(const ColumnLayer* layer, const LayerSource& source, bool last_matte, LayerBlocks* blocks) {
  *blocks = LayerBlocks{};
  const uint8_t matte_byte = layer->self_mask;
  blocks->first = shown_from(layer, source.chain);
  if ((matte_byte & 0x88) != 0x88) {
    // The matte is searched for along the whole chain without asking the visible mask. It can be
    // found even when neither matte bit is set, so a non-null matte alone does not mean that one
    // was asked for.
    for (MemHandle handle = source.chain; handle;) {
      AttributeRecord* record = attribute_record(handle);
      if (!record) break;
      // Moved on before the tests, since the continue below would otherwise loop on the same
      // record.
      handle = record->next;
      if (record->tag != 'F' || block_sublayer(record) != (matte_byte & 7u)) continue;
      if (last_matte || !blocks->matte) blocks->matte = record;
    }
  }
  // Byte 0x81 without a block of sublayer 1 reports a missing matte; 0x09, the inverted form, does
  // not.
  blocks->matte_missing = (matte_byte & 0x88) == 0x80 && !blocks->matte;
}

AttributeRecord* layer_block_next(const ColumnLayer* layer, AttributeRecord* block) {
  return shown_from(layer, block->next);
}

// One shared bit in any of the four words is enough; an empty set meets nothing.
bool group_sets_meet(const uint32_t* a, const uint32_t* b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

bool layer_crossfade_passes(const CompositorEntry* entry, const ColumnLayer* layer, int32_t group) {
  if (!(entry->flags & kEntryCross) || !group_sets_meet(layer->groups, entry->effects.cross_groups)) return true;
  // A negative group matches no layer, so a layer inside the cross-fade groups is then rejected.
  return group >= 0 && group_set_has(layer->groups, uint32_t(group));
}

bool layer_flag_effect(const CompositorEntry* entry, const ColumnLayer* layer, uint64_t bit, bool in_b,
                       const GroupSet& set) {
  return ((in_b ? entry->flags2 : entry->flags) & bit) && group_sets_meet(layer->groups, set);
}

uint32_t layer_fade_value(const CompositorEntry* entry, const ColumnLayer* layer, uint32_t pass_flags,
                          uint32_t ease) {
  if (!(layer->groups[0] & 1)) return layer_opacity_value(entry, layer, pass_flags, ease);
  // Works on a copy so the caller's layer keeps group 0. A layer in groups 0 and 3 ignores a fade
  // set on group 0 alone but still takes one set on group 3.
  ColumnLayer outside_group0 = *layer;
  outside_group0.groups[0] &= ~1u;
  return layer_opacity_value(entry, &outside_group0, pass_flags, ease);
}

uint32_t layer_focus_mode(const CompositorEntry* entry, const ColumnLayer* layer, uint8_t quality) {
  const EntryEffects& e = entry->effects;
  uint32_t g = 0;
  // Tested from the highest grade down, so the strongest wins when several reach the layer.
  if (layer_flag_effect(entry, layer, kEntry2Finefocus3, true, e.finefocus3_groups)) g = 3;
  else if (layer_flag_effect(entry, layer, kEntry2Finefocus2, true, e.finefocus2_groups)) g = 2;
  else if (layer_flag_effect(entry, layer, kEntry2Finefocus1, true, e.finefocus1_groups)) g = 1;
  uint32_t code = g;
  // Peel is tested first and shuts out the layer's squared-light mode.
  if (layer_flag_effect(entry, layer, kEntry2Peelfocus, true, e.peelfocus_groups)) {
    code = kFocusPeel | g;
  } else if ((layer->layer_flags & kLayerColumnFlag10) ||
             layer_flag_effect(entry, layer, kEntry2Linearfocus, true, e.linearfocus_groups)) {
    code = kFocusSquared | g;
  }
  const uint32_t q = quality;
  // Layer code 9 (squared, grade 1) with quality 2 gives 10: squared stays and the grade becomes
  // 2. Grade 3 with quality 6 gives 7: the grade stays and bit 4 is added.
  if ((q & kFocusGradeMask) > g) return (code & ~kFocusGradeMask) | q;
  return code | (q & ~kFocusGradeMask);
}

void layer_geometry_compute(CompositorContext* ctx, CompositorEntry* entry, ColumnLayer* layer,
                            const LayerSource& source, uint32_t skip_mask, int32_t group, bool want_tilt,
                            bool want_rays, Placement* placement, LayerGeometry* geometry) {
  *geometry = LayerGeometry{};
  const int second_field = (ctx->flags2 & kContext2SecondField) ? 1 : 0;
  const uint32_t* cross = (entry->flags & kEntryCross) ? entry->effects.cross_groups : nullptr;
  // Each run of the level transform clears the markers the full placement set; they are kept
  // here and put back after every run.
  auto compute = [&](int mode) {
    const uint32_t markers = layer->layer_flags & kPlacementMarkers;
    const Status status = level_transform_compute(layer, entry->layers, mode, second_field, ctx->frame_aspect,
                                                  skip_mask, group, cross);
    layer->layer_flags = (layer->layer_flags & ~kPlacementMarkers) | markers;
    return status;
  };
  const bool moved = group_sets_meet(layer->groups, entry->effects.moved_groups) ||
                     (layer->layer_flags & (kLayerPosition3d | kLayerTranspose));
  bool placed = false;
  if (moved) {
    // Cleared first so that the markers left afterwards come from this run alone. The lambda is
    // not used here because it would put the old ones back.
    layer->layer_flags &= ~kPlacementMarkers;
    placed = level_transform_compute(layer, entry->layers, 0, second_field, ctx->frame_aspect, skip_mask, group,
                                     cross) == STATUS_OK;
  } else {
    // With the base record, tilt and rays are ruled out here and part 1 by the placed test below,
    // so mode 7 is the only further run possible.
    layer->layer_flags &= ~(kLayerMarker2 | kLayerMarker3);
  }
  // A snapshot, so the tests below do not depend on what later runs do to the layer's flags.
  const uint32_t flags = layer->layer_flags;
  const LevelTransform& t = layer->transform;
  const Similarity& record = placed ? t.placement : layer->view_values;
  const double* warp = placed ? t.depth_warp : layer->view_depth_warp;
  // Copied by value before the further runs, which work on the same layer->transform that t refers
  // to. Their results are likewise copied out straight after each run.
  LevelPlacement level{record.tx, record.ty, record.b, record.a, warp[0], warp[1], warp[2], warp[3]};
  PegbarRecord part1{};
  MirrorLine part7{};
  const bool has7 = (flags & kLayerMarker4) && compute(7) == STATUS_OK;
  if (has7) std::memcpy(part7.m, &t.placement_class4, sizeof part7.m);
  const bool has1 = placed && (flags & kLayerMarker1) && compute(1) == STATUS_OK;
  if (has1) std::memcpy(part1.b, &t.placement_class1, sizeof part1.b);
  // The pegbar line needs both the layer flag and a header; otherwise the placement is composed
  // without it.
  const double* peg = (flags & kLayerPegbar) && source.header ? pegbar_line(layer, source.header) : nullptr;
  CameraRecord line{};
  if (peg) std::memcpy(line.k, peg, sizeof line.k);
  // Without a full placement only the mirror bit of the option byte is passed on.
  const uint32_t options = placed ? layer->peg_position : layer->peg_position & kPlacementMirrored;
  placement_compose(&level, has1 ? &part1 : nullptr, has7 ? &part7 : nullptr, placement, peg ? &line : nullptr,
                    options);
  // A failed run leaves the valid flag false and the record zeroed from the start, so callers must
  // test the flag first; the rays below follow the same rule.
  if (want_tilt && (flags & kLayerMarker3) && compute(5) == STATUS_OK) {
    const Similarity s = t.placement_class3;
    geometry->tilt = TiltRecord{s.tx, s.ty, s.b, s.a};
    geometry->tilt_valid = true;
  }
  if (want_rays && (flags & kLayerMarker2) && compute(3) == STATUS_OK) {
    const Similarity s = t.placement_class2;
    geometry->rays[0] = s.tx, geometry->rays[1] = s.ty, geometry->rays[2] = s.b, geometry->rays[3] = s.a;
    geometry->rays_valid = true;
  }
}
