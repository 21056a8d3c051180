// The render slot's function: the column layers of one entry drawn into a Pixel16 frame. Each
// picture layer is decoded sublayer by sublayer into the layer map, matted, silhouetted, blurred
// and given its effect chain at the picture's own size, then placed into the frame by its blend
// kind through the placement driver; masked layers are placed alone and handed to the column
// renderer first. A "Repeat the field content" layer takes the frame composed so far as its
// picture. The pass flags carry the frame's state from layer to layer and call to call.
#include "renderer/render_frame.h"

#include <algorithm>
#include <cstring>

#include "compositor/compositor_flags.h"
#include "compositor/layer_decode.h"
#include "compositor/palette_tables.h"
#include "compositor/pass_flags.h"
#include "compositor/picture_placement.h"
#include "compositor/row_bands.h"
#include "foundation/log.h"
#include "image/run_coded_image.h"
#include "renderer/affine_resampler.h"
#include "renderer/column_unfocus.h"
#include "renderer/frame_finish.h"
#include "renderer/layer_blend.h"
#include "renderer/layer_source.h"
#include "renderer/layer_effect_values.h"
#include "renderer/matte_picture.h"
#include "renderer/parallel_parts.h"
#include "renderer/picture_place.h"
#include "renderer/pixel16_compose.h"
#include "renderer/pixel16_convert.h"
#include "renderer/render_column.h"
#include "renderer/uniform_blend.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "sound/sound_item.h"

namespace {

constexpr int kLayerWorkMap = 0;
constexpr int kDecodeWorkMap = 1;
constexpr int kRaysWorkMap = 2;
constexpr int kBaseWorkMap = 13;
// Bits cleared before each layer: the layer's own state.
constexpr uint32_t kPassLayerState = 0xF | kPassGroupLayer;
// Layers the frame preparation keeps for mask and picture-level work.
constexpr uint32_t kLayerReserved = kLayerMaskKind | kLayerParent | kLayerDirectionalFocus;
constexpr uint8_t kMatteNone = 0x88;

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// One call's fixed values.
struct FrameCall {
  CompositorContext* context;
  CompositorEntry* entry;
  PixelMap* target;
  uint32_t background;
  int32_t width, height;
  int64_t pixels;
  uint32_t aspect;
  int32_t group;
  uint32_t skip_mask;
};

// A work map for `pixels` Pixel16: its recorded size first lowered by a quarter, so a buffer
// once reserved for a larger picture goes back to the pool after a few frames.
Pixel16* map_reserve(PixelMap* map, int64_t pixels) {
  map->requested -= map->requested / 4;
  if (map->requested < 2 * pixels) map->requested = 2 * pixels;
  return reinterpret_cast<Pixel16*>(pixmap_reserve(map));
}

Pixel16* pixels_of(PixelMap* map) { return reinterpret_cast<Pixel16*>(map->buffer); }

// A run-coded 32-bit picture in the map, expanded and widened to Pixel16 in place.
void widen_in_place(PixelMap* map, int32_t width, int32_t height) {
  expand_runs(map->buffer, width, height);
  pixel32_to_pixel16(map->buffer, pixels_of(map), int64_t(width) * height);
}

// The placement driver's pixel kind for the layer's blend kind, stored or in squared light.
int32_t composition_kind(const ColumnLayer* layer) {
  const bool squared = layer->layer_flags & kLayerColumnFlag10;
  switch (layer->kind) {
    case kBlendAdd: return squared ? kResampleAddSquared : kResampleAdd;
    case kBlendSubtract: return squared ? kResampleSubtractSquared : kResampleSubtract;
    case kBlendMultiply: return kResampleMultiply;
    case kBlendDifference: return squared ? kResampleDifferenceSquared : kResampleDifference;
    case kBlendScreen: return kResampleScreen;
    case kBlendOverlay: return kResampleOverlay;
    case kBlendRecolour: return squared ? kResampleRecolourSquared : kResampleRecolour;
    default: return squared ? kResampleOverSquared : kResampleOver;
  }
}

// The blend kind of layer_blend and uniform_blend_apply.
uint32_t blend_kind(const ColumnLayer* layer) {
  const uint32_t kind = layer->kind == 4 ? 0 : uint32_t(layer->kind) & 0x1F;
  return kind | ((layer->layer_flags & kLayerColumnFlag10) ? kBlendSquaredLight : 0);
}

// The layer's unfocus mode: the fine grade, then outline peel or squared light.
uint32_t focus_mode(const CompositorEntry* entry, const ColumnLayer* layer, bool* quick) {
  const EntryEffects& e = entry->effects;
  const uint32_t* g = layer->groups;
  uint32_t grade = 0;
  if ((entry->flags2 & kEntry2Finefocus3) && sets_meet(g, e.finefocus3_groups)) grade = 3;
  else if ((entry->flags2 & kEntry2Finefocus2) && sets_meet(g, e.finefocus2_groups)) grade = 2;
  else if ((entry->flags2 & kEntry2Finefocus1) && sets_meet(g, e.finefocus1_groups)) grade = 1;
  *quick = (entry->flags & kEntryQuickfocus) && sets_meet(g, e.quickfocus_groups);
  if ((entry->flags2 & kEntry2Peelfocus) && sets_meet(g, e.peelfocus_groups)) return kFocusPeel | grade;
  if ((layer->layer_flags & kLayerColumnFlag10) ||
      ((entry->flags2 & kEntry2Linearfocus) && sets_meet(g, e.linearfocus_groups)))
    return kFocusSquared | grade;
  return grade;
}

// The corners the resampler takes (the centres of the picture's top-left, top-right and
// bottom-left pixels, in 1/1024 pixel with pixel centres on multiples of 1024) from the
// compositor's corners of the picture's area on the frame's pixel edges.
void corners_from_request(const ResampleRequest& r, int64_t w, int64_t h, Placement* p) {
  const double ex = double(r.x1 - r.x0) / double(w), ey = double(r.y1 - r.y0) / double(w);
  const double fx = double(r.x2 - r.x0) / double(h), fy = double(r.y2 - r.y0) / double(h);
  const double centres[3][2] = {{double(r.x0) + (ex + fx) / 2, double(r.y0) + (ey + fy) / 2},
                                {double(r.x1) + (fx - ex) / 2, double(r.y1) + (fy - ey) / 2},
                                {double(r.x2) + (ex - fx) / 2, double(r.y2) + (ey - fy) / 2}};
  for (int k = 0; k < 3; ++k) {
    p->corners[k][0] = 1024 * (centres[k][0] - 0.5);
    p->corners[k][1] = 1024 * (centres[k][1] - 0.5);
  }
}

// True when the picture covers the frame pixel for pixel: it is laid in without resampling.
bool placement_is_identity(const ResampleRequest& r, int64_t w, int64_t h, int64_t width, int64_t height) {
  return w == width && h == height && r.x0 == 0 && r.y0 == 0 && r.x1 == width && r.y1 == 0 && r.x2 == 0 &&
         r.y2 == height;
}

// The picture laid into the frame pixel for pixel by the placement driver's pixel kind.
void place_in_register(Pixel16* target, const Pixel16* picture, int64_t n, int32_t kind, uint32_t blend) {
  switch (kind) {
    case kResampleCopy:
    case kResampleCopySquared:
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

void compose_blocks(Pixel16* under, const Pixel16* over, int64_t n, bool light_correct) {
  const ComposeRows job{under, over, n};
  parts_run_or_inline(n >> 12, light_correct ? compose_rows_part : compose_over_part, &job);
}

// Decodes one sublayer block into a map of at least 2 w h words, as Pixel16 (or, with
// `widen` false, as expanded 32-bit pixels for a matte).
void block_decode(const FrameCall& f, ColumnLayer* layer, AttributeRecord* item, AttributeRecord* block,
                  uint32_t* into, int32_t w, int32_t h, bool widen) {
  const int32_t rows = picture_record_decode(f.context, f.entry, item, block, into, w, h, nullptr, kDamageRed);
  if (block->subtag & 0x40) picture_palette_resolve(layer, block, into, w, h, rows);
  expand_runs(into, w, h);
  if (widen) pixel32_to_pixel16(into, reinterpret_cast<Pixel16*>(into), int64_t(w) * h);
}

enum class Built { kDrawn, kPassOver, kNoMemory, kStopped };

// The layer's picture in the layer map: shown blocks laid over each other, the matte block
// applied.
Built picture_build(const FrameCall& f, ColumnLayer* layer, AttributeRecord* item, MemHandle chain, int32_t w,
                    int32_t h) {
  CompositorContext* c = f.context;
  const int64_t n = int64_t(w) * h;
  const uint8_t matte = layer->self_mask;
  const bool matte_aside = (matte & kMatteNone) != kMatteNone;
  AttributeRecord* matte_block = nullptr;
  Pixel16* picture = nullptr;
  for (AttributeRecord* block = attribute_record(chain); block; block = attribute_record(block->next)) {
    if (block->tag != 'F') continue;
    const int number = (block->subtag >> 3) & 7;
    if (matte_aside && !matte_block && number == (matte & 7)) {
      matte_block = block;
      continue;
    }
    if (!(layer->sublayer_mask & (1u << number))) continue;
    PixelMap* map = &c->work_maps[picture ? kDecodeWorkMap : kLayerWorkMap];
    Pixel16* into = map_reserve(map, n);
    if (!into) return Built::kNoMemory;
    block_decode(f, layer, item, block, map->buffer, w, h, true);
    if (picture) compose_blocks(picture, into, n, (block->subtag & 3) == 1);
    else picture = into;
    if (c->poll_callback) c->poll_callback(c);
    if (c->flags & kContextAbort) return Built::kStopped;
  }
  if (!picture) return Built::kPassOver;
  if ((matte & kMatteNone) == 0x80 && !matte_block) return Built::kPassOver;
  if (matte_aside && matte_block) {
    if (!map_reserve(&c->work_maps[kDecodeWorkMap], n)) return Built::kNoMemory;
    uint32_t* words = c->work_maps[kDecodeWorkMap].buffer;
    block_decode(f, layer, item, matte_block, words, w, h, false);
    matte_picture_apply(picture, words, n, matte & kMatteNone);
  }
  return Built::kDrawn;
}

// The layer's picture at its own size through shadow, unfocus and its effect chain.
void picture_effects(const FrameCall& f, ColumnLayer* layer, Pixel16* picture, int32_t w, int32_t h, uint32_t aspect,
                     uint32_t pass_flags, uint32_t ease, uint32_t opacity) {
  CompositorContext* c = f.context;
  LayerEffectsJob job = effect_chain_neutral(picture, int64_t(w) * h);
  layer_effect_values(f.entry, layer, pass_flags, ease, opacity, &job);
  if ((layer->layer_flags & kLayerShadow) && !job.alpha_from) {
    for (int64_t i = 0; i < job.count; ++i) picture[i].r = picture[i].g = picture[i].b = 0;
  }
  if (!(c->flags & kContextNoFocus)) {
    bool quick = false;
    const uint32_t mode = focus_mode(f.entry, layer, &quick);
    const uint32_t u = layer_unfocus_value(f.entry, layer, pass_flags, ease);
    picture_unfocus(picture, w, h, aspect_fraction_checked(w, h, aspect), u, mode, quick);
  }
  layer_effects_run(&job);
}

// Where the picture lands in the frame; *in_register tells that it covers the frame pixel for
// pixel.
bool placement_make(const FrameCall& f, ColumnLayer* layer, AttributeRecord* item, Pixel16* picture, int32_t w,
                    int32_t h, uint32_t aspect, Placement* p, bool* in_register) {
  *p = Placement{};
  ResampleRequest r{};
  r.dest_width = f.width, r.dest_height = f.height;
  if (item) {
    if (picture_placement_compute(f.entry, &r, layer, item, nullptr, f.aspect, f.context->frame_aspect,
                                  f.skip_mask) != STATUS_OK)
      return false;
  } else {
    r.x1 = f.width, r.y2 = f.height;
  }
  r.source_width = w, r.source_height = h;
  p->source_pixels = picture;
  p->source_width = w, p->source_height = h;
  p->source_aspect = aspect_fraction_checked(w, h, aspect);
  p->target_width = f.width, p->target_height = f.height;
  p->target_aspect = f.aspect;
  corners_from_request(r, w, h, p);
  *in_register = placement_is_identity(r, w, h, f.width, f.height);
  return true;
}

// The background colour put under the target by the layer's blend kind.
void background_under(const FrameCall& f, uint32_t kind) {
  uniform_blend_apply(pixels_of(f.target), f.background, f.pixels, kind);
}


enum class Plain { kPlaced, kNotPlain, kNoMemory, kStopped };

// The common case laid in directly: a picture in register with the frame, one shown block, no
// matte, silhouette, unfocus or effect, composed over (or copied into) the frame. Its run-coded
// words go over the Pixel16 frame band by band, transparent runs passed over; the result is
// that of decoding, widening and composing the whole picture.
Plain plain_layer_place(const FrameCall& f, ColumnLayer* layer, AttributeRecord* item, MemHandle chain, int32_t kind,
                        uint32_t pass_flags, uint32_t ease, uint32_t opacity) {
  CompositorContext* c = f.context;
  if ((kind != kResampleOver && kind != kResampleCopy) || (layer->layer_flags & kLayerShadow) ||
      (layer->self_mask & kMatteNone) != kMatteNone)
    return Plain::kNotPlain;
  AttributeRecord* only = nullptr;
  for (AttributeRecord* block = attribute_record(chain); block; block = attribute_record(block->next)) {
    if (block->tag != 'F' || !(layer->sublayer_mask & (1u << ((block->subtag >> 3) & 7)))) continue;
    if (only) return Plain::kNotPlain;
    only = block;
  }
  if (!only) return Plain::kNotPlain;
  LayerEffectsJob job = effect_chain_neutral(nullptr, 0);
  layer_effect_values(f.entry, layer, pass_flags, ease, opacity, &job);
  const bool sharp = (c->flags & kContextNoFocus) || layer_unfocus_value(f.entry, layer, pass_flags, ease) == kLevelFull;
  if (!effect_chain_is_neutral(&job) || !sharp) return Plain::kNotPlain;
  const int32_t w = f.width, h = f.height;
  if (!map_reserve(&c->work_maps[kLayerWorkMap], f.pixels)) return Plain::kNoMemory;
  uint32_t* words = c->work_maps[kLayerWorkMap].buffer;
  const int32_t rows = picture_record_decode(c, f.entry, item, only, words, w, h, nullptr, kDamageRed);
  if (only->subtag & 0x40) picture_palette_resolve(layer, only, words, w, h, rows);
  Pixel16* frame = pixels_of(f.target);
  if (kind == kResampleCopy) std::fill(frame, frame + f.pixels, Pixel16{0, 0, 0, 0});
  row_bands_launch(words, w, h, rows, [&](uint32_t* first, int32_t band_rows) {
    runs_over_pixel16(frame + (first - words), first, w, band_rows);
  });
  if (c->poll_callback) c->poll_callback(c);
  return (c->flags & kContextAbort) ? Plain::kStopped : Plain::kPlaced;
}
}  // namespace

uint32_t render_frame_callback(CompositorContext* context, CompositorEntry* entry, PixelMap* target,
                               uint32_t background, int32_t width, int32_t height, uint32_t aspect,
                               uint32_t pass_flags, int32_t group, uint32_t skip_mask) {
  ColumnLayer* list = (pass_flags & kPassPendingLayer) || !entry ? nullptr : entry->layers;
  if (!list) return pass_flags;
  const FrameCall f{context, entry, target, background, width, height, int64_t(width) * height, aspect, group, skip_mask};
  CompositorContext* c = context;
  uint32_t flags = pass_flags;
  if (flags & kPassBaseMap) {
    PixelMap* base = &c->work_maps[kBaseWorkMap];
    if (flags & kPassBaseFilled) {
      widen_in_place(base, width, height);
    } else if ((flags & kPassGroup) && group >= 0) {
      if (!map_reserve(base, f.pixels)) return flags | kPassRendererMemory;
      std::fill(pixels_of(base), pixels_of(base) + f.pixels, Pixel16{0, 0, 0, 0});
    }
  } else if (flags & kPassTargetFilled) {
    widen_in_place(target, width, height);
  }

  static bool groups_told = false;
  const auto finish = [&](uint32_t out) {
    pixmap_release(&c->work_maps[kLayerWorkMap]);
    pixmap_release(&c->work_maps[kDecodeWorkMap]);
    pixmap_release(&c->work_maps[kRaysWorkMap]);
    return out | ((out & kPassFrameHolds) ? kPassNoFrameBlur : kPassFrameBlur);
  };
  for (ColumnLayer* layer = list; layer; layer = layer->next, flags &= ~kPassLayerState) {
    AttributeRecord* item = mover_state_head(layer);
    const bool picture_item = item && (item->tag & ~0x8) == 'P';
    if (item && item->tag == kSoundKind) {
      if (c->sound_item_callback && !(c->flags & kContextSoundOff)) c->sound_item_callback(c);
      continue;
    }
    const bool generated = !item && (layer->layer_flags & (kLayerRepeat | kLayerComp));
    if (!picture_item && !generated) continue;
    if ((layer->level && (layer->level->flags & skip_mask)) || (flags & kPassNothing)) continue;
    if ((flags & kPassGroup) && (entry->flags & kEntryCross) && sets_meet(layer->groups, entry->effects.cross_groups) &&
        (group < 0 || !group_set_has(layer->groups, uint32_t(group))))
      continue;
    if (picture_item && (layer->layer_flags & kLayerReserved)) continue;
    if (generated && !(layer->layer_flags & kLayerRepeat)) {
      if (!groups_told) log_remark("Renderer: \"Compose levels together\" groups are drawn without their group maps");
      groups_told = true;
      continue;
    }

    // The picture: its chain and size, or the frame composed so far.
    int32_t pw = width, ph = height;
    uint32_t pa = c->frame_aspect;
    MemHandle chain = 0;
    if (picture_item) {
      chain = layer_source_chain(c, entry, layer, item);
      if (!picture_chain_size(chain, &pw, &ph, &pa)) continue;
    }
    const uint32_t ease = layer_ease_value(entry, layer, flags);
    const uint32_t opacity = (c->flags & kContextNoOpacity) ? kLevelFull : layer_opacity_value(entry, layer, flags, ease);
    if (opacity == 0) continue;

    int32_t kind = composition_kind(layer);
    const bool empty = !(flags & kPassTargetFilled);
    if (empty) {
      if (background == 0 || (flags & kPassBaseMap)) {
        if (kind != kResampleOver && kind != kResampleOverSquared) continue;
        kind = kind == kResampleOver ? kResampleCopy : kResampleCopySquared;
      } else {
        kind = kind >= kResampleOverSquared && kind <= kResampleDifferenceSquared ? kResampleCopySquared : kResampleCopy;
      }
    }

    Placement placement;
    bool in_register = false;
    if (!placement_make(f, layer, picture_item ? item : nullptr, nullptr, pw, ph, pa, &placement, &in_register))
      continue;
    const bool masked = (entry->flags & kEntryMask) && sets_meet(layer->groups, entry->effects.mask_groups);
    if (picture_item && in_register && !masked) {
      switch (plain_layer_place(f, layer, item, chain, kind, flags, ease, opacity)) {
        case Plain::kNoMemory: return flags | kPassRendererMemory;
        case Plain::kStopped: return flags;
        case Plain::kNotPlain: break;
        case Plain::kPlaced:
          if (flags & kPassBaseMap) flags |= kPassTargetFilled;
          if (!(flags & (kPassTargetFilled | kPassBaseMap))) {
            background_under(f, blend_kind(layer));
            flags |= kPassTargetFilled;
          }
          continue;
      }
    }

    Pixel16* picture = nullptr;
    if (picture_item) {
      switch (picture_build(f, layer, item, chain, pw, ph)) {
        case Built::kNoMemory: return flags | kPassRendererMemory;
        case Built::kStopped: return flags;
        case Built::kPassOver: continue;
        case Built::kDrawn: break;
      }
      picture = pixels_of(&c->work_maps[kLayerWorkMap]);
    } else {
      picture = map_reserve(&c->work_maps[kLayerWorkMap], f.pixels);
      if (!picture) return flags | kPassRendererMemory;
      if (empty) std::fill(picture, picture + f.pixels, Pixel16{0, 0, 0, 0});
      else std::memcpy(picture, target->buffer, size_t(f.pixels) * sizeof(Pixel16));
    }
    placement.source_pixels = picture;
    picture_effects(f, layer, picture, pw, ph, pa, flags, ease, opacity);

    if (masked) {
      // Placed alone, masked, then brought into the frame by its blend kind.
      PixelMap* alone = empty ? target : &c->work_maps[kDecodeWorkMap];
      Pixel16* d = empty ? pixels_of(target) : map_reserve(alone, f.pixels);
      if (!d) return flags | kPassRendererMemory;
      placement.target_pixels = d;
      if (in_register) place_in_register(d, picture, f.pixels, kResampleCopy, 0);
      else picture_place(&placement, c->response_curve, kResampleCopy, nullptr);
      uint32_t groups[4];
      for (int i = 0; i < 4; ++i) groups[i] = layer->groups[i] & entry->effects.mask_groups[i];
      bool quick = false;
      render_column(entry, c, &c->work_maps[kLayerWorkMap], d, groups, uint32_t(width), uint32_t(height), aspect, group,
                    skip_mask, focus_mode(entry, layer, &quick));
      if (c->flags & kContextOutOfMemory) return flags | kPassRendererMemory;
      if (!empty) layer_blend(pixels_of(target), d, f.pixels, blend_kind(layer));
      else if (flags & kPassBaseMap) flags |= kPassTargetFilled;
    } else {
      placement.target_pixels = target->buffer;
      if (in_register) place_in_register(pixels_of(target), picture, f.pixels, kind, blend_kind(layer));
      else picture_place(&placement, c->response_curve, kind, nullptr);
      if (flags & kPassBaseMap) flags |= kPassTargetFilled;
    }
    if (!(flags & (kPassTargetFilled | kPassBaseMap))) {
      background_under(f, blend_kind(layer));
      flags |= kPassTargetFilled;
    }
  }
  return finish(flags);
}
