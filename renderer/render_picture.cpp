// Picture-level effects: the walk over the entry's morph and directional focus layers, the
// weight map a morph builds from the unfocus-map levels of its groups, the morph itself and the
// directional focus softening.
#include "renderer/render_picture.h"

#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/effect_values.h"
#include "compositor/layer_decode.h"
#include "compositor/palette_tables.h"
#include "image/run_coded_image.h"
#include "raster/runs_alpha_masks.h"
#include "renderer/column_unfocus.h"
#include "renderer/effect_chain.h"
#include "renderer/light_rays.h"
#include "renderer/layer_effect_values.h"
#include "renderer/layer_source.h"
#include "renderer/matte_picture.h"
#include "renderer/morph_render.h"
#include "renderer/morph_warp.h"
#include "renderer/parallel_parts.h"
#include "renderer/picture_place.h"
#include "renderer/picture_rays_place.h"
#include "renderer/pixel16_compose.h"
#include "renderer/pixel16_convert.h"

namespace {

// Applies the entry's picture-wide layers in list order to one picture handed on from layer to
// layer. The current picture is resampled into a layer's own grid in the picture map, changed
// there and left in the result map, and the shared placement is then pointed at that output for
// the next layer. The third map holds either a morph's 16-bit weights or a focus layer's picture.
// Because the maps are reused as both source and scratch, a picture must be read before its map is
// reserved again. A stop ends the walk at once.
constexpr int32_t kKindUnfocusMap = 3;
// Resample kinds of the weight map: write the map, then union with it.
constexpr int32_t kPlaceAlphaMap = 0, kPlaceUnion = 1;

// Weight map state: bit 0 a map was written, bit 1 an unfocus-map layer was found.
constexpr uint32_t kWeightsWritten = 1, kWeightLayers = 2;

// State of one render_picture call. The pointers are borrowed from the caller; only d and e belong
// to the walk. A swap exchanges the contents of the result and picture maps, not these pointers,
// so a buffer address has to be fetched again after a step.
struct Walk {
  CompositorEntry* entry;
  CompositorContext* ctx;
  Placement* placement;
  PixelMap* result;
  PixelMap* picture;
  PixelMap* third;
  PixelMap d, e;  // second blocks, matte blocks and ray pictures of the call
  int32_t group;
  uint32_t skip;
  int32_t ray_mode;
};

// kDone also covers a layer that was skipped or had nothing to draw; kStop makes the callers
// return without touching further layers.
enum class Step { kDone, kStop };

// Frees only the two maps the walk owns; both exits of render_picture after their initialisation
// come through here.
void walk_release(Walk* w) {
  pixmap_release(&w->d);
  pixmap_release(&w->e);
}

// The effect layer test: a morph whose target is in the set, or a directional focus picture
// whose own level is.
bool effect_layer(const Walk& w, const ColumnLayer* layer, const uint32_t* group_set) {
  if (!(layer->layer_flags & kLayerPathItem) || !layer->level || (layer->level->flags & w.skip)) return false;
  const AttributeRecord* item = layer_shown_item(layer);
  if (!item) return false;
  // An 'X' item is tested by the layer's own group_bit, while a focus layer is tested by the group
  // of its level, so the two kinds look up different groups in the same set.
  if (item->tag == 'X') {
    if (!group_set_has(group_set, layer->group_bit)) return false;
  } else if (!(layer->layer_flags & kLayerDirectionalFocus) ||
             !group_set_has(group_set, level_own_group(layer->level))) {
    return false;
  }
  return layer_crossfade_passes(w.entry, layer, w.group);
}

// A group set is four 32-bit words, 128 groups in all; out receives the groups present in both
// inputs.
void sets_and(const uint32_t* a, const uint32_t* b, uint32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = a[i] & b[i];
}

// The 8-bit alpha values of a morph's code map from the entry's per-group value tables.
MorphAlpha morph_alpha_values(const CompositorEntry* entry, const ColumnLayer* layer) {
  const EntryEffects& e = entry->effects;
  MorphAlpha m = kMorphAlphaOff;
  uint32_t set[4];
  // Combines the values of the groups that the layer and the effect share. Each call overwrites
  // the shared set buffer, so nothing may rely on its contents after a later call.
  auto table = [&](const uint8_t* values, const GroupSet& groups, uint32_t start, uint32_t ease) {
    sets_and(layer->groups, groups, set);
    return uint32_t(group_value_combine(values, set, start, ease));
  };
  // Ease comes first because the tables below take it as an input; its own lookup runs with 255,
  // and 255 is also the value when no ease applies.
  const uint32_t ease = layer_flag_effect(entry, layer, kEntry2Ease, true, e.ease_groups)
                            ? table(e.ease_values, e.ease_groups, 255, 255)
                            : 255;
  if (layer_flag_effect(entry, layer, kEntryInvertA, false, e.invert_a_groups)) m.invert = 1;
  uint32_t weight = layer->alpha_curve;
  if (entry->flags & kEntryAlpha) {
    sets_and(layer->groups, e.alpha_groups, set);
    // Drops bit 0 of the first word, so that group's alpha value cannot enter the combined weight.
    set[0] &= ~1u;
    weight = group_value_combine(e.alpha_values, set, layer->alpha_curve, ease);
  }
  // The curve is the complement of the weight: 255 gives 0, and 200 gives 55.
  m.curve = 255 - weight;
  // Packs two levels in one word, the padding above bit 8 and the threshold in the low byte: 255
  // and 16 become 0xFF10.
  if (entry->flags & kEntryThreshold) {
    m.levels = table(e.thres_pad_values, e.thres_pad_groups, 255, ease) << 8 |
               table(e.threshold_values, e.threshold_groups, 255, ease);
  }
  if (layer_flag_effect(entry, layer, kEntry2Hard, true, e.hard_groups)) {
    m.threshold = table(e.hard_values, e.hard_groups, 255, ease);
  }
  if (layer_flag_effect(entry, layer, kEntryAmpalpha, false, e.ampalpha_groups)) {
    m.gain = table(e.ampalpha_values, e.ampalpha_groups, 255, ease);
  }
  return m;
}

// The unfocus of a picture with the layer's "Unfocus" value.
void layer_picture_unfocus(const CompositorEntry* entry, const ColumnLayer* layer, Pixel16* picture,
                           const LayerSource& s, uint32_t ease) {
  const uint32_t u = layer_unfocus_value(entry, layer, 0, ease);
  const bool quick = layer_flag_effect(entry, layer, kEntryQuickfocus, false, entry->effects.quickfocus_groups);
  picture_unfocus(picture, s.width, s.height, s.aspect, u, layer_focus_mode(entry, layer, 0), quick);
}

// The alpha chain of an unfocus-map picture: invert, gain, curve, levels, hard cut, opacity.
void mask_picture_chain(const CompositorEntry* entry, const ColumnLayer* layer, Pixel16* picture, int64_t n,
                        uint32_t ease, uint32_t opacity) {
  // Starts from neutral values so that effects the layer does not set leave the alpha unchanged.
  EffectChainJob values = effect_chain_neutral(nullptr, 0);
  layer_effect_values(entry, layer, 0, ease, opacity, &values);
  const MaskChainJob job{picture,
                         n,
                         kLevelFull - values.alpha_weight,
                         values.alpha_amplify,
                         opacity,
                         values.threshold_padding,
                         values.threshold,
                         values.hard_cut,
                         uint8_t((values.invert & kInvertAlpha) ? 1 : 0)};
  // With every value neutral the chain would change nothing, so the pass over the pixels is
  // skipped. A full alpha weight counts as neutral because the job stores its complement, 0.
  if (job.curve == 0 && job.gain == 0 && job.opacity == kLevelFull && job.levels_low == kLevelFull &&
      job.levels_high == kLevelFull && job.threshold == kHardCutNone && job.invert == 0)
    return;
  // The shift yields one unit of work per 4096 pixels: 640 x 480 gives 75, and a picture below
  // 4096 pixels gives 0.
  parts_run_or_inline(n >> 12, mask_alpha_chain_part, &job);
}

// One unfocus-map layer M of the morph into the weight map (third map, the morph's grid w x h,
// aspect a). kStop when the frame was stopped or memory ran out.
Step weight_layer(Walk* w, ColumnLayer* m, int64_t gw, int64_t gh, int64_t ga, uint32_t* state) {
  LayerSource s;
  if (!layer_source_open(w->ctx, w->entry, m, &s)) return Step::kDone;
  *state |= kWeightLayers;
  const uint32_t ease = layer_ease_value(w->entry, m, 0);
  const uint32_t opacity = layer_fade_value(w->entry, m, 0, ease);
  // The layer bit is already set here, so a fully faded layer still counts as found although it
  // writes no map.
  if (opacity == 0) return Step::kDone;
  // The picture map can serve as scratch because the morph's input is resampled into it only after
  // the weights are built. Two words per pixel are reserved: the decoded runs, then a second block
  // for later pictures.
  uint32_t* words = render_map_reserve(w->ctx, w->picture, s.width, s.height, 2);
  if (!words) return Step::kStop;
  const int32_t pw = int32_t(s.width), ph = int32_t(s.height);
  const int64_t n = s.width * s.height;
  uint32_t* later = words + n;
  LayerBlocks blocks;
  layer_blocks_choose(m, s, true, &blocks);
  if (s.morph) {
    if (blocks.first) morph_codes_decode(w->ctx, w->entry, s, words);
    return Step::kDone;
  }
  bool any = false;
  for (AttributeRecord* block = blocks.first; block; block = layer_block_next(m, block)) {
    // The first block decodes straight into the accumulator; later ones go to the second half and
    // are merged, which keeps them in list order.
    uint32_t* into = any ? later : words;
    const int32_t rows = picture_record_decode(w->ctx, w->entry, s.item, block, into, pw, ph, nullptr, kDamageRed);
    if (block_has_palette(block)) picture_palette_resolve(m, block, into, pw, ph, rows);
    if (any) runs_over_accumulate(words, later, pw, ph);
    any = true;
    if (w->ctx->flags & kContextAbort) return Step::kStop;
  }
  if (!blocks.first || blocks.matte_missing) return Step::kDone;
  const uint8_t matte_byte = m->self_mask & 0x88;
  // The matte applies only when exactly one of the bits 0x80 and 0x08 is set; with neither or
  // both, the picture stays unmasked.
  if ((matte_byte == 0x80 || matte_byte == 0x08) && blocks.matte) {
    const int32_t rows =
        picture_record_decode(w->ctx, w->entry, s.item, blocks.matte, later, pw, ph, nullptr, kDamageRed);
    if (block_has_palette(blocks.matte)) picture_palette_resolve(m, blocks.matte, later, pw, ph, rows);
    runs_self_mask(words, later, pw, ph, matte_byte);
  }
  expand_runs(words, pw, ph);
  auto* picture = reinterpret_cast<Pixel16*>(words);
  // Converts in place: the 16-bit picture needs two words per pixel and so spreads over the second
  // block. The matte held there must therefore have been applied already.
  pixel32_to_pixel16(words, picture, n);
  layer_picture_unfocus(w->entry, m, picture, s, ease);
  mask_picture_chain(w->entry, m, picture, n, ease, opacity);

  Placement p{};
  LayerGeometry geo;
  layer_geometry_compute(w->ctx, w->entry, m, s, w->skip, w->group, true, true, &p, &geo);
  p.source_pixels = picture;
  p.source_width = s.width;
  p.source_height = s.height;
  p.source_aspect = s.aspect;
  p.target_width = gw;
  p.target_height = gh;
  p.target_aspect = ga;
  // Relates this layer to the walk's placement, which already describes the morph's frame, so that
  // the weights land on the morph's grid.
  placement_rebase(w->placement, &p, geo.rays_valid ? geo.rays : nullptr);
  if (geo.rays_valid) {
    // With rays the tilt is worked into the source before the rays are placed, then marked as used
    // so the final placement does not apply it twice.
    if (geo.tilt_valid) picture_tilt(picture, s.width, s.height, &geo.tilt, kTiltAlphaOnly);
    geo.tilt_valid = false;
    // Once weights have been written, the third map must survive, so the ray picture goes to e
    // instead.
    picture_rays_place(w->ctx, &p, (*state & kWeightsWritten) ? &w->e : w->third, &w->d, geo.rays);
  }
  if (!(*state & kWeightsWritten)) {
    int64_t pixels = 0;
    uint32_t* map = nullptr;
    if (render_map_words(gw, gh, 1, &pixels) == STATUS_OK) {
      // Two bytes per pixel, rounded up to whole four-byte words: 5 pixels need 10 bytes and give
      // 3 words, 4 pixels give 2.
      w->third->requested = (pixels * 2 + 2) / 4;
      map = pixmap_reserve(w->third);
    }
    // A failed size calculation and a failed reservation both leave map null and end here.
    if (!map) {
      w->ctx->flags |= kContextOutOfMemory;
      return Step::kStop;
    }
  }
  p.target_pixels = w->third->buffer;
  placement_corners(&p);
  // The first layer to get this far writes the map, and later ones are united with it, so earlier
  // weights are kept.
  picture_place(&p, w->ctx->response_curve, (*state & kWeightsWritten) ? kPlaceUnion : kPlaceAlphaMap,
                geo.tilt_valid ? &geo.tilt : nullptr);
  *state = kWeightsWritten | kWeightLayers;
  return Step::kDone;
}

// The weight map of morph layer L from the unfocus-map layers of its groups.
Step weight_map_build(Walk* w, const ColumnLayer* morph, const LayerSource& ls, uint32_t* state) {
  // Scans the whole layer list from its head, so a mask layer counts whether it stands before or
  // after the morph.
  for (ColumnLayer* m = w->entry->layers; m; m = m->next) {
    if (!(m->layer_flags & kLayerMaskKind) || m->kind != kKindUnfocusMap || !m->level) continue;
    if ((m->level->flags & w->skip) || !group_set_has(morph->groups, level_own_group(m->level))) continue;
    if (!layer_shown_item(m) || !layer_crossfade_passes(w->entry, m, w->group)) continue;
    if (weight_layer(w, m, ls.width, ls.height, ls.aspect, state) == Step::kStop) return Step::kStop;
  }
  return Step::kDone;
}

// The morph of the picture in the picture map into the result map.
Step morph_step(Walk* w, const ColumnLayer* layer, const LayerSource& s, uint32_t ease, uint32_t state) {
  const int64_t n = s.width * s.height;
  // Three words per pixel: two for the 16-bit result and one for the codes behind it. For 100 x
  // 50, n is 5000, the codes start at word 10000 and the block ends at 15000.
  uint32_t* words = render_map_reserve(w->ctx, w->result, s.width, s.height, 3);
  if (!words) return Step::kStop;
  uint32_t* codes = words + 2 * n;
  morph_codes_decode(w->ctx, w->entry, s, codes);
  morph_codes_prepare(codes, int32_t(s.width), int32_t(s.height), morph_alpha_values(w->entry, layer));
  // The weights pointer and the layer flag travel separately, so morph_apply can tell a morph
  // without mask layers from one whose mask layers produced no map.
  const MorphJob job{reinterpret_cast<const Pixel16*>(w->picture->buffer),
                     reinterpret_cast<Pixel16*>(words),
                     codes,
                     (state & kWeightsWritten) ? reinterpret_cast<uint16_t*>(w->third->buffer) : nullptr,
                     s.width,
                     s.height,
                     block_mode(s.first_block),
                     layer_unfocus_value(w->entry, layer, 0, ease),
                     (state & kWeightLayers) != 0};
  morph_apply(&job);
  return Step::kDone;
}

// Merges over into under, which holds the result; the flag picks the row function, and the caller
// sets it when the block's mode is 1.
void blocks_compose(Pixel16* under, const Pixel16* over, int64_t n, bool gamma) {
  const ComposeRows job{under, over, n};
  parts_run_or_inline(n >> 12, gamma ? compose_rows_part : compose_over_part, &job);
}

// The directional focus of the picture in the picture map by the layer's focus picture; the
// result ends in the result map.
Step focus_step(Walk* w, ColumnLayer* layer, const LayerSource& s, uint32_t ease, uint32_t opacity) {
  const int64_t n = s.width * s.height;
  // The focus works in place on the picture map, so swapping the maps delivers the result without
  // copying. Every exit except a stop must use this, because the caller reads the result map next.
  const auto finish = [w] {
    pixmap_swap(w->picture, w->result);
    return Step::kDone;
  };
  // A faded-out layer still passes its resampled picture on, since the caller has already moved
  // the placement to this layer's frame.
  if (opacity == 0) return finish();
  // The third map is free here, as weights are built only for morphs.
  uint32_t* focus_words = render_map_reserve(w->ctx, w->third, s.width, s.height, 2);
  if (!focus_words) return Step::kStop;
  auto* focus = reinterpret_cast<Pixel16*>(focus_words);
  LayerBlocks blocks;
  layer_blocks_choose(layer, s, true, &blocks);
  if (blocks.first) layer_block_decode16(w->ctx, w->entry, layer, s, blocks.first, focus);
  for (AttributeRecord* block = blocks.first ? layer_block_next(layer, blocks.first) : nullptr; block;
       block = layer_block_next(layer, block)) {
    uint32_t* later = render_map_reserve(w->ctx, &w->d, s.width, s.height, 2);
    if (!later) return Step::kStop;
    layer_block_decode16(w->ctx, w->entry, layer, s, block, reinterpret_cast<Pixel16*>(later));
    blocks_compose(focus, reinterpret_cast<Pixel16*>(later), n, block_mode(block) == 1);
  }
  if (!blocks.first || blocks.matte_missing) return finish();
  const uint8_t matte_byte = layer->self_mask & 0x88;
  if ((matte_byte == 0x80 || matte_byte == 0x08) && blocks.matte) {
    // d can be reused for the matte because the later blocks have all been merged into focus by
    // now.
    uint32_t* matte = render_map_reserve(w->ctx, &w->d, s.width, s.height, 2);
    if (!matte) return Step::kStop;
    layer_block_decode32(w->ctx, w->entry, layer, s, blocks.matte, matte);
    matte_picture_apply(focus, matte, n, matte_byte);
  }
  FocusLayer f{};
  f.opacity = opacity;
  f.unfocus = layer_unfocus_value(w->entry, layer, 0, ease);
  f.mode = layer_focus_mode(w->entry, layer, 0);
  f.quick = layer_flag_effect(w->entry, layer, kEntryQuickfocus, false, w->entry->effects.quickfocus_groups);
  f.linear = layer_flag_effect(w->entry, layer, kEntry2Linearfocus, true, w->entry->effects.linearfocus_groups);
  f.effects = effect_chain_neutral(nullptr, 0);
  layer_effect_values(w->entry, layer, 0, ease, opacity, &f.effects);
  column_darkness_values(w->entry, layer, 0, ease, &f.effects);
  directional_focus_apply(reinterpret_cast<Pixel16*>(w->picture->buffer), focus, s.width, s.height, s.aspect, f);
  return finish();
}

// Steps 3 to 12 for effect layer L. kStop ends the call (out of memory or stopped).
Step effect_layer_apply(Walk* w, ColumnLayer* layer, double* rays, bool* has_rays, TiltRecord* tilt,
                        bool* has_tilt) {
  LayerSource s;
  // Leaves before the placement changes, so an unopened layer passes the picture, rays and tilt on
  // untouched.
  if (!layer_source_open(w->ctx, w->entry, layer, &s)) return Step::kDone;
  const uint32_t ease = layer_ease_value(w->entry, layer, 0);
  const uint32_t opacity = s.morph ? kLevelFull : layer_fade_value(w->entry, layer, 0, ease);
  // The picture as it is, to be re-expressed in L's frame and resampled into L's grid.
  Placement grid = *w->placement;
  grid.target_width = s.width;
  grid.target_height = s.height;
  grid.target_aspect = s.aspect;
  LayerGeometry geo;
  // Moves the walk's placement to this layer's frame. The copy in grid must be taken first, as it
  // keeps the old frame that the picture is still expressed in.
  layer_geometry_compute(w->ctx, w->entry, layer, s, w->skip, w->group, false, false, w->placement, &geo);
  uint32_t state = 0;
  if (s.morph && (w->entry->flags & kEntryMask) && group_sets_meet(layer->groups, w->entry->effects.mask_groups)) {
    // Weights are built before the picture is resampled, because they use the picture map as
    // scratch.
    if (weight_map_build(w, layer, s, &state) == Step::kStop) return Step::kStop;
  }
  placement_rebase(w->placement, &grid, *has_rays ? rays : nullptr);
  if (*has_rays) {
    if (*has_tilt) {
      picture_tilt(static_cast<Pixel16*>(w->placement->source_pixels), w->placement->source_width,
                   w->placement->source_height, tilt, w->ray_mode);
      *has_tilt = false;
    }
    picture_rays_prepare(w->ctx, &grid, w->picture, w->result, rays, w->ray_mode == kRayModeColour ? kRaysColour : kRaysAlpha);
  }
  auto* picture = reinterpret_cast<Pixel16*>(render_map_reserve(w->ctx, w->picture, s.width, s.height, 2));
  if (!picture) return Step::kStop;
  grid.target_pixels = picture;
  placement_corners(&grid);
  // A tilt is still pending here only when there were no rays; the branch above has otherwise
  // worked it into the source.
  picture_place_pixel16(&grid, w->ctx->response_curve, *has_tilt ? tilt : nullptr);
  // Either step may overwrite the result map, where the previous layer's output lies; that is
  // possible because the resampled copy now sits in the picture map.
  const Step step = s.morph ? morph_step(w, layer, s, ease, state) : focus_step(w, layer, s, ease, opacity);
  if (step == Step::kStop) return step;
  // The buffer address is read after the step, since reserving or swapping may have changed it.
  w->placement->source_pixels = w->result->buffer;
  w->placement->source_width = s.width;
  w->placement->source_height = s.height;
  w->placement->source_aspect = s.aspect;
  *has_rays = false;
  return Step::kDone;
}

}  // namespace

// On return the placement's source describes the last layer's output, which lives in result_map
// and must outlive the placement's use. If no layer qualifies, the placement stays as passed. The
// incoming pixels must not lie in picture_map or third_map, which are overwritten before the
// source is resampled.
void render_picture(CompositorEntry* entry, CompositorContext* ctx, Placement* placement, const uint32_t group_set[4],
                    PixelMap* result_map, PixelMap* picture_map, PixelMap* third_map, int32_t group, const double* rays,
                    int32_t ray_mode, const TiltRecord* tilt, uint32_t skip_mask) {
  if (!entry->layers) return;
  Walk w{entry, ctx, placement, result_map, picture_map, third_map, {}, {}, group, skip_mask, ray_mode};
  pixmap_init(&w.d);
  pixmap_init(&w.e);
  double ray_record[4] = {};
  bool has_rays = rays != nullptr;
  // Works on a local copy, so the caller's four values stay unchanged; the rays are dropped after
  // the first layer applied.
  if (has_rays) std::memcpy(ray_record, rays, sizeof ray_record);
  TiltRecord tilt_record{};
  bool has_tilt = tilt != nullptr;
  if (has_tilt) tilt_record = *tilt;
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
    if (!effect_layer(w, layer, group_set)) continue;
    if (effect_layer_apply(&w, layer, ray_record, &has_rays, &tilt_record, &has_tilt) == Step::kStop) {
      walk_release(&w);
      return;
    }
  }
  // Both are only working maps by now; result_map is left alone because the placement may point
  // into it.
  pixmap_release(picture_map);
  pixmap_release(third_map);
  walk_release(&w);
}
