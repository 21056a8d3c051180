// The mask-column pass: a matte pass over the matte columns, the matte applied, then a mask pass
// over the mask and unfocus-map columns, each column rendered from its own picture and placed
// onto the target (or the alpha map) by its level kind.
#include "renderer/render_column.h"

#include <algorithm>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "image/run_coded_image.h"
#include "renderer/column_unfocus.h"
#include "renderer/effect_chain.h"
#include "renderer/layer_effect_values.h"
#include "renderer/layer_source.h"
#include "renderer/matte_picture.h"
#include "renderer/morph_render.h"
#include "renderer/parallel_parts.h"
#include "renderer/picture_place.h"
#include "renderer/picture_rays_place.h"
#include "renderer/pixel16_compose.h"
#include "renderer/pixel16_convert.h"
#include "renderer/render_picture.h"
#include "renderer/unfocus_kernels.h"

namespace {

// Level kinds that act here.
constexpr int32_t kKindPositive = 1, kKindNegative = 2, kKindUnfocusMap = 3, kKindUnion = 5, kKindExclusion = 6,
                  kKindInterScene = 10, kKindNegUnion = 12, kKindEraserUnion = 13, kKindNegEraser = 14,
                  kKindSeparation = 25;

// Resample kinds of the placements: the five matte combinations, then the three target masks.
constexpr int32_t kPlaceUnion = 1, kPlaceNegUnion = 2, kPlaceExclusion = 3, kPlaceEraser = 4, kPlaceNegEraser = 5,
                  kPlacePositive = 6, kPlaceNegative = 7, kPlaceSeparation = 8;

// A layer's picture takes the first half of the work map and a further block the second.
constexpr int64_t kWorkWordsPerPixel = 4;

// The fixed values of one call. Sizes are widened to 64 bits so that width * height is not cut to
// 32 bits.
struct Call {
  CompositorEntry* entry;
  CompositorContext* ctx;
  PixelMap* work;
  Pixel16* target;
  const uint32_t* level_set;
  int64_t width, height, aspect;
  int32_t group;
  uint32_t skip;
  uint8_t quality;
};

// kSkipped means the layer's source did not open, and the column has no effect. kEmpty means it
// opened but shows nothing, which still acts by the column's kind: an empty positive mask clears
// the target. kNoMemory ends the pass.
enum class Outcome { kSkipped, kEmpty, kPlaced, kNoMemory };

// A layer rendered and placed: its Placement (source in the work map, target size set) and
// what its action needs.
struct Column {
  // The placement's source may lie in the work map, which the next column overwrites, so a column
  // must be placed before another is prepared. Focus mode and quick flag are kept because an
  // unfocus map needs them again to blur the target.
  LayerSource source;
  Placement placement;
  LayerGeometry geometry;
  uint32_t focus_mode;
  bool quick;
};

// Serves the columns after the first; the first one is written to the alpha map without combining.
// A kind not listed combines as an exclusion.
int32_t matte_combine_kind(int32_t kind) {
  switch (kind) {
    case kKindUnion: return kPlaceUnion;
    case kKindNegUnion: return kPlaceNegUnion;
    case kKindEraserUnion: return kPlaceEraser;
    case kKindNegEraser: return kPlaceNegEraser;
    default: return kPlaceExclusion;
  }
}

// The level pointer is tested first because the later tests read through it. The key-mask call
// accepts an inter-scene layer without the crossfade test, and every other call turns such layers
// away, so the two calls do not share a layer.
bool layer_selected(const Call& c, const ColumnLayer* layer) {
  if (!layer->level || (layer->level->flags & c.skip)) return false;
  if (!group_set_has(c.level_set, level_own_group(layer->level))) return false;
  if (!layer_shown_item(layer)) return false;
  if (c.group == kKeyMaskGroup) return layer->kind == kKindInterScene;
  if (layer->kind == kKindInterScene) return false;
  return layer_crossfade_passes(c.entry, layer, c.group);
}

// The invert bits that count for a mask column: alpha always, a colour only when it feeds the
// alpha taken from colour.
uint8_t column_invert_bits(uint8_t invert, uint8_t alpha_from) {
  // Bit 3 of alpha_from counts for all three colours, bits 2, 1 and 0 for one each: alpha_from 8
  // gives feeds = 7, alpha_from 2 gives feeds = 2.
  uint8_t feeds = 0;
  if (alpha_from & 0xC) feeds |= 4;
  if (alpha_from & 0xA) feeds |= 2;
  if (alpha_from & 0x9) feeds |= 1;
  return uint8_t(invert & (kInvertAlpha | feeds));
}

// Colour invert bits need no test of their own: column_invert_bits, which must have run before,
// keeps them only when alpha_from is not 0, and that is tested here. A new field in the job that
// can change alpha must be added to this list, or the chain is passed over.
bool column_chain_needed(const ColumnEffectJob& job) {
  return job.opacity != kLevelFull || job.alpha_weight != kLevelFull || (job.invert & kInvertAlpha) ||
         job.alpha_amplify != kAmplifyNone || job.alpha_from != 0 || job.threshold != kLevelFull ||
         job.threshold_padding != kLevelFull || job.hard_cut != kHardCutNone;
}

// Without alpha from colour just the alphas matter, and a union of them is enough. When alpha will
// be taken from colour, the blocks must be fully composed so that the colours are right as well.
void blocks_merge(Pixel16* first, const Pixel16* later, int64_t n, bool compose) {
  if (!compose) {
    alpha_union_run(first, later, n);
    return;
  }
  const ComposeRows job{first, later, n};
  parts_run_or_inline(n >> 12, compose_over_part, &job);
}

// Decodes the layer's shown blocks into the first half of the work map and merges them; the
// matte block is applied when asked for. kEmpty when nothing shows.
Outcome picture_blocks(const Call& c, ColumnLayer* layer, const LayerSource& s, uint8_t alpha_from,
                       Pixel16* first, Pixel16* second) {
  // The first shown block is decoded straight into the first half. Each later one goes through the
  // second half, which is free again after its merge and finally holds the matte.
  LayerBlocks blocks;
  layer_blocks_choose(layer, s, false, &blocks);
  if (!blocks.first || blocks.matte_missing) return Outcome::kEmpty;
  const int64_t n = s.width * s.height;
  layer_block_decode16(c.ctx, c.entry, layer, s, blocks.first, first);
  for (AttributeRecord* block = layer_block_next(layer, blocks.first); block; block = layer_block_next(layer, block)) {
    layer_block_decode16(c.ctx, c.entry, layer, s, block, second);
    blocks_merge(first, second, n, alpha_from != 0);
  }
  const uint8_t matte_byte = layer->self_mask;
  // With both 0x88 bits clear, the matte is applied only when alpha is taken from colour. It is
  // decoded as 32-bit words, not as Pixel16, hence the cast.
  if (blocks.matte && ((matte_byte & 0x88) || alpha_from)) {
    auto* words = reinterpret_cast<uint32_t*>(second);
    layer_block_decode32(c.ctx, c.entry, layer, s, blocks.matte, words);
    matte_picture_apply(first, words, n, matte_byte & 0x88);
  }
  return Outcome::kPlaced;
}

// Steps 5 to 14 for one layer: picture, blocks, unfocus, effect chain, placement, picture-level
// rendering or light rays, corners.
Outcome column_prepare(const Call& c, ColumnLayer* layer, Column* col, PixelMap* result) {
  *col = Column{};
  LayerSource& s = col->source;
  if (!layer_source_open(c.ctx, c.entry, layer, &s)) return Outcome::kSkipped;
  const uint32_t ease = layer_ease_value(c.entry, layer, 0);
  const uint32_t opacity = layer_fade_value(c.entry, layer, 0, ease);
  // Tested before any memory is reserved; the caller treats full transparency like a picture
  // without blocks.
  if (opacity == 0) return Outcome::kEmpty;
  ColumnEffectJob job = effect_chain_neutral(nullptr, 0);
  layer_effect_values(c.entry, layer, 0, ease, opacity, &job);
  column_darkness_values(c.entry, layer, 0, ease, &job);
  // Must come before column_invert_bits: with alpha_from at 0, a morph keeps at most its alpha
  // invert bit.
  if (s.morph) job.alpha_from = 0;
  job.invert = column_invert_bits(job.invert, job.alpha_from);
  // Four words a pixel make room for two Pixel16 pictures: 100 x 50 pixels reserve 80000 bytes,
  // and the second half starts at byte 40000.
  if (!render_map_reserve(c.ctx, c.work, s.width, s.height, kWorkWordsPerPixel)) return Outcome::kNoMemory;
  const int64_t n = s.width * s.height;
  auto* first = reinterpret_cast<Pixel16*>(c.work->buffer);
  Pixel16* second = first + n;
  // A morph comes as one run-coded 32-bit picture in the same memory that `first` points to, so it
  // is expanded and then widened in place. It has no blocks to merge and takes no unfocus or
  // picture-level effects below.
  if (s.morph) {
    morph_codes_decode(c.ctx, c.entry, s, c.work->buffer);
    expand_runs(c.work->buffer, int32_t(s.width), int32_t(s.height));
    pixel32_to_pixel16(c.work->buffer, first, n);
  } else {
    const Outcome blocks = picture_blocks(c, layer, s, job.alpha_from, first, second);
    if (blocks != Outcome::kPlaced) return blocks;
  }
  // Found for a morph as well, since mask_pass uses both values when the column is an unfocus map.
  col->focus_mode = layer_focus_mode(c.entry, layer, c.quality);
  col->quick = layer_flag_effect(c.entry, layer, kEntryQuickfocus, false, c.entry->effects.quickfocus_groups);
  if (!s.morph) {
    const uint32_t u = layer_unfocus_value(c.entry, layer, 0, ease);
    uint32_t mode = col->focus_mode;
    // The outline peel needs two pixels each way; a smaller picture takes the other blurs.
    if ((mode & kFocusPeel) && (s.width < 2 || s.height < 2)) mode &= ~kFocusPeel;
    picture_unfocus(first, s.width, s.height, s.aspect, u, mode, col->quick);
  }
  // The job was made without pixels so that its values could be read before the picture existed.
  // The chain runs after the unfocus and so works on the blurred alpha.
  job.pixels = first;
  job.count = n;
  if (column_chain_needed(job)) column_effect_chain_run(&job);

  Placement& p = col->placement;
  // Gives centre, axes, rays and tilt; sizes follow here. The target pixels and corners are left
  // to the passes, because the rendering below works on this placement and the target depends on
  // the column's kind.
  layer_geometry_compute(c.ctx, c.entry, layer, s, c.skip, c.group, !s.morph, true, &p, &col->geometry);
  p.source_pixels = first;
  p.source_width = s.width;
  p.source_height = s.height;
  p.source_aspect = s.aspect;
  p.target_width = c.width;
  p.target_height = c.height;
  p.target_aspect = c.aspect;
  LayerGeometry& geo = col->geometry;
  const bool picture_level = !s.morph && (c.entry->flags & kEntryPath) &&
                             group_sets_meet(layer->groups, c.entry->effects.path_groups);
  if (picture_level) {
    // Only the groups that the layer shares with the path effect are handed on.
    uint32_t set[4];
    for (int i = 0; i < 4; ++i) set[i] = layer->groups[i] & c.entry->effects.path_groups[i];
    PixelMap picture_map, third;
    pixmap_init(&picture_map);
    pixmap_init(&third);
    render_picture(c.entry, c.ctx, &p, set, result, &picture_map, &third, c.group,
                   geo.rays_valid ? geo.rays : nullptr, kRayModeAlpha, geo.tilt_valid ? &geo.tilt : nullptr, c.skip);
    pixmap_release(&picture_map);
    pixmap_release(&third);
    // The tilt went into render_picture; cleared so that the placement does not apply it a second
    // time.
    geo.tilt_valid = false;
  } else if (geo.rays_valid) {
    // The tilt has to be in the picture before the rays are made from it. With no rays and no
    // picture-level effects it stays valid, and the placement applies it through tilt_of.
    if (geo.tilt_valid) picture_tilt(first, s.width, s.height, &geo.tilt, kTiltAlphaOnly);
    PixelMap* rays_map = &c.ctx->work_maps[kRenderRaysMap];
    picture_rays_place(c.ctx, &p, rays_map, c.work, geo.rays);
    pixmap_release(rays_map);
    geo.tilt_valid = false;
  }
  return Outcome::kPlaced;
}

const TiltRecord* tilt_of(const Column& col) { return col.geometry.tilt_valid ? &col.geometry.tilt : nullptr; }

// The alpha map of the context for the target: one 16-bit word a target pixel.
uint16_t* alpha_map_reserve(const Call& c) {
  PixelMap* map = &c.ctx->work_maps[kRenderAlphaMap];
  int64_t pixels = 0;
  uint32_t* buffer = nullptr;
  if (render_map_words(c.width, c.height, 1, &pixels) == STATUS_OK) {
    // Rounds the bytes up to whole 32-bit words: 5 pixels need 10 bytes and get (10 + 2) / 4 = 3
    // words. A size that render_map_words refuses leaves the buffer null and sets the same flag as
    // a failed reservation.
    map->requested = (pixels * 2 + 2) / 4;
    buffer = pixmap_reserve(map);
  }
  if (!buffer) c.ctx->flags |= kContextOutOfMemory;
  return reinterpret_cast<uint16_t*>(buffer);
}

// The matte pass; false when memory ran out.
bool matte_pass(const Call& c, PixelMap* result) {
  // `started` tells whether the alpha map holds a matte. The first usable column writes it, later
  // ones combine into it, and the target is touched once, after the loop.
  uint16_t* matte = nullptr;
  bool started = false;
  for (ColumnLayer* layer = c.entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) != (kLayerMaskKind | kLayerCombinedMask))
      continue;
    if (!layer_selected(c, layer)) continue;
    const int32_t kind = layer->kind;
    // The eraser kinds work on an existing matte, so they are passed over, without being rendered,
    // until one is there.
    if (!started && (kind == kKindEraserUnion || kind == kKindNegEraser)) continue;
    Column col;
    const Outcome outcome = column_prepare(c, layer, &col, result);
    if (outcome == Outcome::kNoMemory) return false;
    if (outcome == Outcome::kSkipped) continue;
    if (outcome == Outcome::kEmpty) {
      // An empty negative union drops the matte and ends the loop, so the target's alpha stays as
      // it was. An empty eraser union drops it too, but the next column that can start a matte
      // begins a new one. Other empty columns leave it unchanged.
      if (kind == kKindNegUnion) {
        started = false;
        break;
      }
      if (kind == kKindEraserUnion) started = false;
      continue;
    }
    Placement& p = col.placement;
    if (!started) {
      matte = alpha_map_reserve(c);
      if (!matte) return false;
      p.target_pixels = matte;
      placement_corners(&p);
      placement_alpha_map(&p, c.ctx->response_curve, tilt_of(col));
      // A negative union that comes first has no matte to combine with, so its own alpha is
      // inverted over the whole target: 0x4000 becomes 0xBFFF.
      if (kind == kKindNegUnion) {
        const int64_t n = c.width * c.height;
        for (int64_t i = 0; i < n; ++i) matte[i] = uint16_t(0xFFFF - matte[i]);
      }
      started = true;
      continue;
    }
    p.target_pixels = matte;
    placement_corners(&p);
    picture_place(&p, c.ctx->response_curve, matte_combine_kind(kind), tilt_of(col));
  }
  if (started) {
    matte_alpha_apply(c.target, matte, c.width * c.height);
    pixmap_release(&c.ctx->work_maps[kRenderAlphaMap]);
  }
  return true;
}

// Works on the target directly, in list order, so a column acts on what the earlier ones left of
// it.
void mask_pass(const Call& c, PixelMap* result) {
  for (ColumnLayer* layer = c.entry->layers; layer; layer = layer->next) {
    if ((layer->layer_flags & (kLayerMaskKind | kLayerCombinedMask)) != kLayerMaskKind) continue;
    if (!layer_selected(c, layer)) continue;
    const int32_t kind = layer->kind;
    Column col;
    const Outcome outcome = column_prepare(c, layer, &col, result);
    if (outcome == Outcome::kNoMemory) return;
    if (outcome == Outcome::kSkipped) continue;
    if (outcome == Outcome::kEmpty) {
      // These kinds do nothing when empty. Any other empty mask lets nothing through: the whole
      // target is zeroed and the remaining columns are not looked at.
      if (kind == kKindNegative || kind == kKindUnfocusMap || kind == kKindSeparation) continue;
      std::memset(static_cast<void*>(c.target), 0, size_t(c.width * c.height) * sizeof(Pixel16));
      return;
    }
    Placement& p = col.placement;
    if (kind == kKindUnfocusMap) {
      // The picture's alpha is placed into the alpha map, which then steers the blur of the
      // target. The map is released at once, so the next unfocus map can reserve it again.
      uint16_t* map = alpha_map_reserve(c);
      if (!map) return;
      p.target_pixels = map;
      placement_corners(&p);
      placement_alpha_map(&p, c.ctx->response_curve, tilt_of(col));
      unfocus_map_blur(c.target, map, c.width, c.height, col.source.aspect, col.focus_mode, col.quick);
      pixmap_release(&c.ctx->work_maps[kRenderAlphaMap]);
      continue;
    }
    // Inter-scene masks, and kinds not named here, cut like a positive mask.
    const int32_t place_kind = kind == kKindNegative     ? kPlaceNegative
                               : kind == kKindSeparation ? kPlaceSeparation
                                                         : kPlacePositive;
    p.target_pixels = c.target;
    placement_corners(&p);
    picture_place(&p, c.ctx->response_curve, place_kind, tilt_of(col));
  }
}

}  // namespace

// A matte pass that runs out of memory keeps the mask pass from starting. The result map outlives
// both passes, because a column's picture may be placed from it, and is released on either path.
void render_column(CompositorEntry* entry, CompositorContext* ctx, PixelMap* work_map, Pixel16* target,
                   const uint32_t level_set[4], uint32_t width, uint32_t height, int64_t target_aspect, int32_t group,
                   uint32_t skip_mask, uint8_t quality) {
  if (!entry->layers || width == 0 || height == 0) return;
  const Call c{entry, ctx, work_map, target, level_set, width, height, target_aspect, group, skip_mask, quality};
  // Picture-level results of the columns (placed from there).
  PixelMap result;
  pixmap_init(&result);
  if (matte_pass(c, &result)) mask_pass(c, &result);
  pixmap_release(&result);
}
