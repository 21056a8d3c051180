// The render slot's function: the column layers of one entry drawn into a Pixel16 frame. Each
// picture layer is decoded sublayer by sublayer into the layer map, matted, silhouetted, blurred
// and given its effect chain at the picture's own size, then placed into the frame by its blend
// kind through the placement driver; masked layers are placed alone and handed to the column
// renderer first. A "Repeat the field content" layer takes the frame composed so far as its
// picture. With the pending-list bit the context's own layer list is drawn instead, each
// layer at its own values through its base placement. The pass flags carry the frame's state
// from layer to layer and call to call.
#include "renderer/render_frame.h"

#include <algorithm>
#include <cstring>

#include "camera/pegbar.h"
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
#include "renderer/group_stack.h"
#include "renderer/layer_blend.h"
#include "renderer/layer_source.h"
#include "renderer/light_rays.h"
#include "renderer/layer_effect_values.h"
#include "renderer/matte_picture.h"
#include "renderer/parallel_parts.h"
#include "renderer/picture_place.h"
#include "renderer/placement_compose.h"
#include "renderer/pixel16_compose.h"
#include "renderer/pixel16_convert.h"
#include "renderer/picture_rays_place.h"
#include "renderer/picture_tilt.h"
#include "renderer/render_column.h"
#include "renderer/render_picture.h"
#include "renderer/uniform_blend.h"
#include "scene/attribute_chain.h"
#include "scene/picture_swap.h"
#include "sound/sound_item.h"

namespace {

constexpr int kLayerWorkMap = kRendererLayerMap;
constexpr int kDecodeWorkMap = 1;
constexpr int kRaysWorkMap = 2;
constexpr int kBaseWorkMap = kGroupBaseMap;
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
  bool listed;  // context-list mode: the context's pending layers, no effect column acts
};

// A run-coded 32-bit picture in the map, expanded and widened to Pixel16 in place.
void widen_in_place(PixelMap* map, int32_t width, int32_t height) {
  expand_runs(map->buffer, width, height);
  pixel32_to_pixel16(map->buffer, work_map_pixels(map), int64_t(width) * height);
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
    Pixel16* into = work_map_reserve16(map, n);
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
    if (!work_map_reserve16(&c->work_maps[kDecodeWorkMap], n)) return Built::kNoMemory;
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
    const uint32_t mode = f.listed ? ((layer->layer_flags & kLayerColumnFlag10) ? kFocusSquared : 0)
                                   : focus_mode(f.entry, layer, &quick);
    const uint32_t u = layer_unfocus_value(f.entry, layer, pass_flags, ease);
    picture_unfocus(picture, w, h, aspect_fraction_checked(w, h, aspect), u, mode, quick);
  }
  layer_effects_run(&job);
}

// The placement of the layer's base transform record alone, with the pegbar line when the layer
// asks for it (`header` given); sizes and corners are the caller's.
void base_placement(ColumnLayer* layer, const AttributeRecord* header, uint32_t options, Placement* p) {
  const Similarity& v = layer->view_values;
  const double* warp = layer->view_depth_warp;
  const LevelPlacement level{v.tx, v.ty, v.b, v.a, warp[0], warp[1], warp[2], warp[3]};
  const double* peg = header && (layer->layer_flags & kLayerPegbar) ? pegbar_line(layer, header) : nullptr;
  CameraRecord line{};
  if (peg) std::memcpy(line.k, peg, sizeof line.k);
  placement_compose(&level, nullptr, nullptr, p, peg ? &line : nullptr, options);
}

// Where the picture lands in the frame; *in_register tells that it covers the frame pixel for
// pixel.
bool placement_make(const FrameCall& f, ColumnLayer* layer, AttributeRecord* item, Pixel16* picture, int32_t w,
                    int32_t h, uint32_t aspect, Placement* p, bool* in_register) {
  *p = Placement{};
  if (f.listed) {
    base_placement(layer, attribute_header(attribute_find_simple(item->next, 'H', 0, nullptr)),
                   layer->peg_position & kPlacementMirrored, p);
    p->source_pixels = picture;
    p->source_width = w, p->source_height = h;
    p->source_aspect = aspect_fraction_checked(w, h, aspect);
    p->target_width = f.width, p->target_height = f.height;
    p->target_aspect = f.aspect;
    placement_corners(p);
    *in_register = false;
    return true;
  }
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
  uniform_blend_apply(work_map_pixels(f.target), f.background, f.pixels, kind);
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
  if (!work_map_reserve16(&c->work_maps[kLayerWorkMap], f.pixels)) return Plain::kNoMemory;
  uint32_t* words = c->work_maps[kLayerWorkMap].buffer;
  const int32_t rows = picture_record_decode(c, f.entry, item, only, words, w, h, nullptr, kDamageRed);
  if (only->subtag & 0x40) picture_palette_resolve(layer, only, words, w, h, rows);
  Pixel16* frame = work_map_pixels(f.target);
  const auto lay = kind == kResampleCopy ? runs_copy_pixel16 : runs_over_pixel16;
  row_bands_launch(words, w, h, rows, [&](uint32_t* first, int32_t band_rows) {
    lay(frame + (first - words), first, w, band_rows);
  });
  if (c->poll_callback) c->poll_callback(c);
  return (c->flags & kContextAbort) ? Plain::kStopped : Plain::kPlaced;
}

// The frame composed so far, or an empty picture, as a generated layer's picture.
void frame_so_far(const FrameCall& f, uint32_t flags, Pixel16* picture) {
  if (flags & kPassTargetFilled) std::memcpy(picture, f.target->buffer, size_t(f.pixels) * sizeof(Pixel16));
  else std::fill(picture, picture + f.pixels, Pixel16{0, 0, 0, 0});
}

// A generated layer drawn through its own transform (layer flag bit 2): the frame composed so
// far is sampled at the layer's scale into a grid through the reversed placement (an empty frame
// gives an empty grid) in `map`; `placement` then carries the grid back into the frame. Null
// when a map cannot be reserved.
Pixel16* generated_grid(const FrameCall& f, ColumnLayer* layer, uint32_t flags, PixelMap* map,
                        Placement* placement) {
  CompositorContext* c = f.context;
  const Similarity& v = layer->view_values;
  Placement forward{};
  base_placement(layer, nullptr, 0, &forward);
  forward.source_width = forward.source_height = 16;
  forward.source_aspect = aspect_fraction_checked(16, 16, c->frame_aspect);
  forward.target_width = f.width, forward.target_height = f.height;
  forward.target_aspect = f.aspect;
  Placement back = forward;
  placement_invert(&back, v.a, v.b);
  const int64_t cells = back.target_width * back.target_height;
  Pixel16* grid = work_map_reserve16(map, cells);
  if (!grid) return nullptr;
  if (flags & kPassTargetFilled) {
    // The sampling may reduce its source in place: it reads a copy of the frame.
    Pixel16* copy = work_map_reserve16(&c->work_maps[kRaysWorkMap], f.pixels);
    if (!copy) return nullptr;
    std::memcpy(copy, f.target->buffer, size_t(f.pixels) * sizeof(Pixel16));
    back.source_pixels = copy;
    back.target_pixels = grid;
    picture_place_pixel16(&back, c->response_curve, nullptr);
  } else {
    std::fill(grid, grid + cells, Pixel16{0, 0, 0, 0});
  }
  forward.source_pixels = grid;
  forward.source_width = back.target_width, forward.source_height = back.target_height;
  forward.source_aspect = back.target_aspect;
  placement_corners(&forward);
  *placement = forward;
  return grid;
}

// The entry's mask columns of the layer's groups applied to the layer placed alone in d. False
// when they ran out of memory; the context's out-of-memory mark of an earlier shortage that the
// frame went on from (a layer left unrayed) is kept and not taken for this one.
bool column_masks_apply(const FrameCall& f, ColumnLayer* layer, Pixel16* d) {
  CompositorContext* c = f.context;
  uint32_t groups[4];
  for (int i = 0; i < 4; ++i) groups[i] = layer->groups[i] & f.entry->effects.mask_groups[i];
  bool quick = false;
  const uint32_t marked = c->flags & kContextOutOfMemory;
  c->flags &= ~kContextOutOfMemory;
  render_column(f.entry, c, &c->work_maps[kLayerWorkMap], d, groups, uint32_t(f.width), uint32_t(f.height), f.aspect,
                f.group, f.skip_mask, focus_mode(f.entry, layer, &quick));
  const bool done = !(c->flags & kContextOutOfMemory);
  c->flags |= marked;
  return done;
}

// What a picture layer needs beyond the plain placement: its tilt and light-ray records, and
// whether picture-level effects act on it. A layer with rays or picture-level effects is placed
// through its own geometry.
struct Shaping {
  LayerGeometry geometry{};
  Placement placement{};
  bool picture_level = false;
  bool reshaped = false;
};

void shaping_find(const FrameCall& f, ColumnLayer* layer, Shaping* s) {
  LayerSource source;
  if (!layer_source_open(f.context, f.entry, layer, &source)) return;
  layer_geometry_compute(f.context, f.entry, layer, source, f.skip_mask, f.group, true, true, &s->placement,
                         &s->geometry);
  s->picture_level = (f.entry->flags & kEntryPath) && sets_meet(layer->groups, f.entry->effects.path_groups);
  s->reshaped = s->picture_level || s->geometry.rays_valid;
}

// The layer's picture through its picture-level effects (which take the tilt and rays along),
// or tilted and given colour rays; the shaping's placement then places the result in the frame.
void picture_reshape(const FrameCall& f, ColumnLayer* layer, Shaping* s, Pixel16* picture, int32_t w, int32_t h,
                     uint32_t aspect) {
  CompositorContext* c = f.context;
  Placement& p = s->placement;
  p.source_pixels = picture;
  p.source_width = w, p.source_height = h;
  p.source_aspect = aspect_fraction_checked(w, h, aspect);
  p.target_width = f.width, p.target_height = f.height;
  p.target_aspect = f.aspect;
  const LayerGeometry& geo = s->geometry;
  const TiltRecord* tilt = geo.tilt_valid ? &geo.tilt : nullptr;
  if (s->picture_level) {
    uint32_t set[4];
    for (int i = 0; i < 4; ++i) set[i] = layer->groups[i] & f.entry->effects.path_groups[i];
    PixelMap picture_map, third;
    pixmap_init(&picture_map);
    pixmap_init(&third);
    render_picture(f.entry, c, &p, set, &c->work_maps[kRaysWorkMap], &picture_map, &third, f.group,
                   geo.rays_valid ? geo.rays : nullptr, kRayModeColour, tilt, f.skip_mask);
    pixmap_release(&picture_map);
    pixmap_release(&third);
  } else {
    if (tilt) picture_tilt(picture, w, h, tilt, kTiltAllWords);
    picture_rays_prepare(c, &p, &c->work_maps[kRaysWorkMap], &c->work_maps[kLayerWorkMap], geo.rays, kRaysColour);
    pixmap_release(&c->work_maps[kRaysWorkMap]);
  }
  placement_corners(&p);
}

// True when a "Compose levels together" layer after this one is drawn in this pass.
bool comp_follows(const FrameCall& f, const ColumnLayer* layer, uint32_t flags) {
  for (const ColumnLayer* next = layer->comp_next; next; next = next->comp_next)
    if (!(flags & kPassGroup) || (f.group >= 0 && group_set_has(next->groups, uint32_t(f.group)))) return true;
  return false;
}

struct CompOutcome {
  uint32_t flags;
  bool no_memory;
  bool last;  // every group is closed: the frame is in the base map
};

// A "Compose levels together" layer: the layers drawn since the last one (the target) become
// its picture, which opens a group when its cell asks, goes through the layer's effects and
// masks into the innermost group (or the base map), and closes the innermost group, or all of
// them after the last such layer. The target is empty afterwards.
CompOutcome comp_layer_draw(const FrameCall& f, ColumnLayer* layer, uint32_t flags, uint32_t ease, uint32_t opacity,
                            bool masked) {
  CompositorContext* c = f.context;
  flags &= ~(kPassCloseOne | kPassOpenLevel | kPassCloseAll);
  const uint32_t options = layer->cell_resolved & 0x300;
  if (options == 0x200) flags |= kPassOpenLevel;
  else if (options == 0x300) flags |= kPassCloseOne;
  CompOutcome out{flags | kPassGroupLayer, false, !comp_follows(f, layer, flags)};
  if (out.last) out.flags |= kPassCloseAll;
  Pixel16* picture = work_map_reserve16(&c->work_maps[kDecodeWorkMap], f.pixels);
  if (!picture || (!(flags & kPassBaseFilled) && !work_map_reserve16(&c->work_maps[kBaseWorkMap], f.pixels))) {
    out.no_memory = true;
    return out;
  }
  Placement own{};
  Pixel16* grid = nullptr;
  if (layer->layer_flags & kLayerCamera) {
    grid = generated_grid(f, layer, flags, &c->work_maps[kLayerWorkMap], &own);
    if (!grid) {
      out.no_memory = true;
      return out;
    }
  } else {
    frame_so_far(f, flags, picture);
  }
  if (out.flags & kPassOpenLevel) {
    bool ok = true;
    out.flags = group_open(c, f.pixels, blend_kind(layer), out.flags, &ok) & ~kPassOpenLevel;
    if (!ok) {
      out.flags |= kPassLayerInternal;
      out.no_memory = true;
      return out;
    }
  }
  if (grid) {
    picture_effects(f, layer, grid, int32_t(own.source_width), int32_t(own.source_height), uint32_t(own.source_aspect),
                    out.flags, ease, opacity);
    own.target_pixels = picture;
    picture_place_pixel16(&own, c->response_curve, nullptr);
  } else {
    picture_effects(f, layer, picture, f.width, f.height, c->frame_aspect, out.flags, ease, opacity);
  }
  if (masked && !column_masks_apply(f, layer, picture)) {
    out.no_memory = true;
    return out;
  }
  out.flags = group_put(c, picture, f.pixels, composition_kind(layer), blend_kind(layer), f.background, out.flags);
  if (out.flags & (kPassCloseOne | kPassCloseAll))
    out.flags = group_close(c, f.pixels, f.background, out.flags, out.flags & kPassCloseAll);
  out.flags &= ~kPassTargetFilled;
  return out;
}
}  // namespace

uint32_t render_frame_callback(CompositorContext* context, CompositorEntry* entry, PixelMap* target,
                               uint32_t background, int32_t width, int32_t height, uint32_t aspect,
                               uint32_t pass_flags, int32_t group, uint32_t skip_mask) {
  const bool listed = pass_flags & kPassPendingLayer;
  ColumnLayer* list = listed ? context->pending_layer : entry ? entry->layers : nullptr;
  if (!list) return pass_flags;
  CompositorEntry unlisted{};  // a pending list's layers need no entry: no effect column acts
  if (!entry) entry = &unlisted;
  const FrameCall f{context, entry, target, background, width, height, int64_t(width) * height,
                    aspect, group, skip_mask, listed};
  CompositorContext* c = context;
  uint32_t flags = pass_flags;
  if (flags & kPassBaseMap) {
    PixelMap* base = &c->work_maps[kBaseWorkMap];
    if (flags & kPassBaseFilled) {
      widen_in_place(base, width, height);
    } else if ((flags & kPassGroup) && group >= 0) {
      if (!work_map_reserve16(base, f.pixels)) return flags | kPassRendererMemory;
      std::fill(work_map_pixels(base), work_map_pixels(base) + f.pixels, Pixel16{0, 0, 0, 0});
    }
  } else if (flags & kPassTargetFilled) {
    widen_in_place(target, width, height);
  }

  const auto finish = [&](uint32_t out) {
    pixmap_release(&c->work_maps[kLayerWorkMap]);
    pixmap_release(&c->work_maps[kDecodeWorkMap]);
    pixmap_release(&c->work_maps[kRaysWorkMap]);
    return out | ((out & kPassFrameHolds) ? kPassNoFrameBlur : kPassFrameBlur);
  };
  // With "Compose levels together" layers ahead, the target holds only the layers drawn since
  // the last such layer; the background reaches the frame through the group stack.
  bool segments = !listed && entry->comp_chain != nullptr;
  if (!(flags & kPassBaseMap)) c->blend_depth = 0;
  for (ColumnLayer* layer = list; layer; layer = layer->next, flags &= ~kPassLayerState) {
    AttributeRecord* item = mover_state_head(layer);
    const bool picture_item = item && item->tag == 'P';
    // A pending list ends at its first layer that shows no picture.
    if (listed && !picture_item) break;
    if (item && item->tag == kSoundKind) {
      if (c->sound_item_callback && !(c->flags & kContextSoundOff)) c->sound_item_callback(c);
      continue;
    }
    const bool generated = !item && (layer->layer_flags & (kLayerRepeat | kLayerComp));
    if (!picture_item && !generated) continue;
    if (flags & kPassNothing) continue;
    if (!listed) {
      if (layer->level && (layer->level->flags & skip_mask)) continue;
      if ((flags & kPassGroup) && !layer_crossfade_passes(entry, layer, group)) continue;
      if (picture_item && (layer->layer_flags & kLayerReserved)) continue;
    }
    const bool comp = generated && !(layer->layer_flags & kLayerRepeat);

    // The picture: its chain and size, or the frame composed so far.
    int32_t pw = width, ph = height;
    uint32_t pa = c->frame_aspect;
    MemHandle chain = 0;
    if (picture_item) {
      chain = listed ? item->next : layer_source_chain(c, entry, layer, item);
      if (!picture_chain_size(chain, &pw, &ph, &pa)) {
        if (listed) break;
        continue;
      }
    }
    const uint32_t ease = layer_ease_value(entry, layer, flags);
    const uint32_t opacity =
        (c->flags & kContextNoOpacity) ? kLevelFull : layer_fade_value(entry, layer, flags, ease);
    if (opacity == 0 && !comp) continue;
    const bool masked =
        !listed && (entry->flags & kEntryMask) && sets_meet(layer->groups, entry->effects.mask_groups);
    const bool empty = !(flags & kPassTargetFilled);

    if (comp) {
      const CompOutcome out = comp_layer_draw(f, layer, flags, ease, opacity, masked);
      flags = out.flags;
      if (out.no_memory) return flags | kPassRendererMemory;
      if (!out.last) continue;
      segments = false;
      if (!(flags & kPassBaseMap)) {
        pixmap_swap(&c->work_maps[kBaseWorkMap], target);
        flags = (flags & ~kPassBaseFilled) | kPassTargetFilled;
      }
      continue;
    }

    int32_t kind = composition_kind(layer);
    if (empty) {
      if (background == 0 || (flags & kPassBaseMap) || segments) {
        if (kind != kResampleOver && kind != kResampleOverSquared) continue;
        kind = kind == kResampleOver ? kResampleCopy : kResampleCopySquared;
      } else {
        kind = kind >= kResampleOverSquared && kind <= kResampleDifferenceSquared ? kResampleCopySquared : kResampleCopy;
      }
    }
    // Frame content stays in the target without the background while segments are pending.
    const bool held = (flags & kPassBaseMap) || segments;

    Placement placement;
    bool in_register = false;
    if (!placement_make(f, layer, picture_item ? item : nullptr, nullptr, pw, ph, pa, &placement, &in_register))
      continue;
    Shaping shaping;
    if (picture_item && !listed) shaping_find(f, layer, &shaping);
    if (shaping.reshaped || shaping.geometry.tilt_valid) in_register = false;
    if (picture_item && in_register && !masked) {
      switch (plain_layer_place(f, layer, item, chain, kind, flags, ease, opacity)) {
        case Plain::kNoMemory: return flags | kPassRendererMemory;
        case Plain::kStopped: return flags;
        case Plain::kNotPlain: break;
        case Plain::kPlaced:
          if (held) flags |= kPassTargetFilled;
          if (!(flags & kPassTargetFilled)) {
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
      picture = work_map_pixels(&c->work_maps[kLayerWorkMap]);
    } else if (layer->layer_flags & kLayerCamera) {
      picture = generated_grid(f, layer, flags, &c->work_maps[kLayerWorkMap], &placement);
      if (!picture) return flags | kPassRendererMemory;
      pw = int32_t(placement.source_width), ph = int32_t(placement.source_height);
      pa = uint32_t(placement.source_aspect);
      in_register = false;
    } else {
      picture = work_map_reserve16(&c->work_maps[kLayerWorkMap], f.pixels);
      if (!picture) return flags | kPassRendererMemory;
      frame_so_far(f, flags, picture);
    }
    placement.source_pixels = picture;
    picture_effects(f, layer, picture, pw, ph, pa, flags, ease, opacity);
    const TiltRecord* tilt = shaping.geometry.tilt_valid ? &shaping.geometry.tilt : nullptr;
    if (shaping.reshaped) {
      picture_reshape(f, layer, &shaping, picture, pw, ph, pa);
      placement = shaping.placement;
      tilt = nullptr;
    }

    if (masked) {
      // Placed alone, masked, then brought into the frame by its blend kind.
      PixelMap* alone = empty ? target : &c->work_maps[kDecodeWorkMap];
      Pixel16* d = empty ? work_map_pixels(target) : work_map_reserve16(alone, f.pixels);
      if (!d) return flags | kPassRendererMemory;
      placement.target_pixels = d;
      if (in_register) place_in_register(d, picture, f.pixels, kResampleCopy, 0);
      else picture_place(&placement, c->response_curve, kResampleCopy, tilt);
      if (!column_masks_apply(f, layer, d)) return flags | kPassRendererMemory;
      if (!empty) layer_blend(work_map_pixels(target), d, f.pixels, blend_kind(layer));
      else if (held) flags |= kPassTargetFilled;
    } else {
      placement.target_pixels = target->buffer;
      if (in_register) place_in_register(work_map_pixels(target), picture, f.pixels, kind, blend_kind(layer));
      else picture_place(&placement, c->response_curve, kind, tilt);
      if (held) flags |= kPassTargetFilled;
    }
    if (!(flags & kPassTargetFilled)) {
      background_under(f, blend_kind(layer));
      flags |= kPassTargetFilled;
    }
  }
  if (segments && !(flags & kPassBaseMap)) {
    // The last "Compose levels together" layer was passed over: what the stack holds is closed
    // and the layers after it go over it.
    if (c->blend_depth > 0 || (flags & kPassBaseFilled)) {
      if (flags & kPassTargetFilled)
        flags = group_put(c, work_map_pixels(target), f.pixels, kResampleOver, 0, background, flags);
      flags = group_close(c, f.pixels, background, flags, true);
      pixmap_swap(&c->work_maps[kBaseWorkMap], target);
      flags = (flags & ~kPassBaseFilled) | kPassTargetFilled;
    } else if (flags & kPassTargetFilled) {
      background_under(f, 0);
    }
  }
  return finish(flags);
}
