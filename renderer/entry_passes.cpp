// The passes of one entry: a single walk of its layers, or a walk for each Cross group of the
// frame whose results are laid over one another, and for a group with Multi cells the
// exposures at field shifts spread from 0 to the frame's shift, averaged. Each walk goes
// through the 8-bit layer walk or the 16-bit renderer's slot; a pass laid over another, and a
// target the renderer left unfilled, go through the renderer's transitions on 16-bit frames.
#include "renderer/entry_passes.h"

#include <algorithm>
#include <vector>

#include "compositor/blend_modes.h"
#include "compositor/compositor_flags.h"
#include "compositor/entry_transitions.h"
#include "compositor/layer_decode.h"
#include "image/run_coded_image.h"
#include "raster/flatten.h"
#include "renderer/render_slot.h"
#include "renderer/render_transition.h"

namespace {

Status out_of_memory(CompositorContext* c) {
  c->flags |= kContextOutOfMemory;
  return STATUS_NO_MEMORY;
}

bool sets_meet(const uint32_t* a, const uint32_t* b) {
  return (a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3]);
}

// The next group of the set from `from` on, or -1.
int32_t next_group(const uint32_t* set, int32_t from) {
  for (int32_t g = from; g < 128; ++g)
    if (group_set_has(set, uint32_t(g))) return g;
  return -1;
}

// Whether the entry composes through the blend stack in this pass: it has a Comp chain, except
// in a group pass when every Comp layer lies in a Cross group, some Comp group is a Cross group
// and the running group is not a Comp group.
bool blend_stack_used(const FrameWalk* w, const CompositorEntry* entry) {
  if (!(entry->flags2 & kEntry2CompChain)) return false;
  if (!(w->pass_flags & kPassGroup) || (entry->flags2 & kEntry2CompOutsideCross)) return true;
  const EntryEffects& e = entry->effects;
  if (!sets_meet(e.comp_groups, e.cross_groups)) return true;
  return w->group >= 0 && group_set_has(e.comp_groups, uint32_t(w->group));
}

// Prepares the walk's target: the blend-stack base or the checkerboard. Answers false when a
// map cannot be reserved.
bool target_prepare(FrameWalk* w, CompositorEntry* entry) {
  CompositorContext* c = w->context;
  c->blend_depth = 0;
  std::fill(c->mask_cache_groups, c->mask_cache_groups + 4, 0u);
  w->pass_flags &= ~(kPassBlendStack | kPassCheckerBase | kPassBaseFilled | kPassTargetFilled);
  // The base takes the target's place at the end: both hold what the target must.
  const int64_t words = walk_map_words(w, w->target, int64_t(w->width) * w->height);
  w->target->requested = words;
  if (!pixmap_reserve(w->target)) return false;
  const bool checker = (c->flags & kContextChecker) && w->background != 0;
  // A supersampled frame is halved at the end: its checker cells are doubled to keep their size.
  const bool super = !renderer16(c);
  const int32_t cell_x = c->checker_cell_x << (super && (c->flags2 & (kContext2SuperWidth | kContext2SuperHeight)) ? 1 : 0);
  const int32_t cell_y = c->checker_cell_y << (super && (c->flags2 & kContext2SuperHeight) ? 1 : 0);
  if (blend_stack_used(w, entry)) {
    w->pass_flags |= kPassBlendStack;
    PixelMap* base = &c->work_maps[kBlendBaseMap];
    base->requested = words;
    if (!pixmap_reserve(base)) return false;
    if (checker) {
      runs_checker_fill(base->buffer, w->width, w->height, cell_x, cell_y);
      w->pass_flags |= kPassCheckerBase | kPassBaseFilled;
      w->background = 0;
    }
  } else if (checker) {
    runs_checker_fill(w->target->buffer, w->width, w->height, cell_x, cell_y);
    w->pass_flags |= kPassTargetFilled;
  }
  return true;
}

// After the walk: the blend stack's base becomes the target; an empty target takes the
// background.
void target_finish(FrameWalk* w) {
  CompositorContext* c = w->context;
  if (w->pass_flags & kPassBlendStack) {
    w->pass_flags = blend_stack_close(c, w->width, w->height, w->pass_flags, w->background, true);
    if (w->pass_flags & kPassBaseFilled) {
      pixmap_swap(&c->work_maps[kBlendBaseMap], w->target);
      w->pass_flags |= kPassTargetFilled;
    }
  }
  if (!(w->pass_flags & kPassTargetFilled)) {
    runs_put_uniform(w->target->buffer, w->background ? w->background : kTransparentWord, w->width,
                     w->height);
    w->pass_flags |= kPassTargetFilled;
  }
}

// The counters a walk advances, kept so that every walk of one entry numbers its layers alike.
struct WalkMarks {
  int32_t countdown, probe_counter;
};

void walk_again(FrameWalk* w, const WalkMarks& marks) {
  w->countdown = marks.countdown;
  w->probe_counter = marks.probe_counter;
  w->rewalk = true;
}

// The transition kind that lays one pass over another: over, in linear light for a group of a
// light-correct column.
uint32_t pass_kind(const CompositorEntry* entry, int32_t group) {
  const bool linear = group >= 0 && group_set_has(entry->effects.cross_column_groups, uint32_t(group));
  return kTransitionOver | (linear ? kTransitionLinear : 0);
}

// Lays the picture of `incoming` over `below` by the kind: 16-bit pixels at a 16-bit share, or
// run-coded pictures at a byte strength.
void pass_mix(FrameWalk* w, PixelMap* incoming, PixelMap* below, uint32_t share16, uint32_t strength,
              uint32_t kind) {
  CompositorContext* c = w->context;
  if (renderer16(c)) {
    render_transition(c, reinterpret_cast<Pixel16*>(incoming->buffer), reinterpret_cast<Pixel16*>(below->buffer),
                           nullptr, nullptr, w->width, w->height, w->aspect, share16, kind, w->background,
                           int32_t(w->eye_mask));
  } else {
    entry_transition_compose(c, incoming->buffer, below->buffer, nullptr, nullptr, w->width, w->height,
                             w->aspect, strength, kind, w->background, nullptr, w->eye_mask);
  }
}

// Multi exposures of the running group: the walk just made (layers at their own field shift) is
// kept in the Multi map, and the entry is walked again with the group's shifted layers at 0,
// then (16-bit) at shifts spread evenly up to their own, each walk mixed in so that the map
// stays the plain average of the walks so far. The 8-bit path mixes one further walk at half
// strength. The shifts are put back and the result returned to the target.
Status multi_exposures(FrameWalk* w, CompositorEntry* entry, const WalkMarks& marks) {
  CompositorContext* c = w->context;
  if (!(entry->flags2 & kEntry2Multi) || w->group < 0) return STATUS_OK;
  const uint32_t group = uint32_t(w->group);
  if (!group_set_has(entry->effects.multi_groups, group)) return STATUS_OK;
  const uint32_t n = entry->effects.multi_values[group];
  if (n < 2) return STATUS_OK;
  std::vector<std::pair<ColumnLayer*, uint16_t>> shifted;
  for (ColumnLayer* layer = entry->layers; layer; layer = layer->next)
    if (group_set_has(layer->groups, group) && (layer->layer_flags & kLayerShiftValid) && layer->field_shift)
      shifted.emplace_back(layer, layer->field_shift);
  if (shifted.empty()) return STATUS_OK;
  PixelMap* kept = &c->work_maps[kMultiMap];
  pixmap_swap(w->target, kept);
  const uint32_t kind = pass_kind(entry, w->group);
  Status status = STATUS_OK;
  for (uint32_t k = 0;; ++k) {
    for (auto& s : shifted) {
      s.first->field_shift = uint16_t(uint32_t(s.second) * k / (n - 1));
      s.first->layer_flags |= kLayerChanged;
    }
    walk_again(w, marks);
    status = entry_walk_once(w, entry);
    if (status != STATUS_OK) break;
    pass_mix(w, w->target, kept, 0x10000 / (k + 2), 128, kind);
    if (!renderer16(c) || k + 1 >= n - 1) break;
  }
  for (auto& s : shifted) {
    s.first->field_shift = s.second;
    s.first->layer_flags |= kLayerChanged;
  }
  pixmap_swap(kept, w->target);
  return status;
}

}  // namespace

Status entry_walk_once(FrameWalk* w, CompositorEntry* entry) {
  CompositorContext* c = w->context;
  // Drawing nothing, the layer walk only lists the layers and calls the sound callback; the
  // renderer is not asked.
  if (w->pass_flags & kPassNothing) return entry_layers_compose(w, entry);
  if (!renderer16(c)) {
    if (!target_prepare(w, entry)) return out_of_memory(c);
    const Status status = entry_layers_compose(w, entry);
    if (status != STATUS_OK) return status;
    target_finish(w);
    return STATUS_OK;
  }
  PixelMap* target = w->target;
  target->requested = walk_map_words(w, target, 2 * int64_t(w->width) * w->height);
  if (!pixmap_reserve(target)) return out_of_memory(c);
  const uint32_t in = w->pass_flags & (kPassNothing | kPassFrameHolds | kPassGroup | kPassPendingLayer);
  const uint32_t answer = c->renderer(c, entry, target, w->background, w->width, w->height, w->aspect, in,
                                      w->group, w->eye_mask);
  if ((in & kPassPendingLayer) && (answer & kPassPendingLayer)) c->pending_layer = nullptr;
  if (answer & kPassRendererMemory) return out_of_memory(c);
  if (c->flags & kContextAbort) return kPixelNotVisible;
  // The renderer drew the entry's layers: they are listed, unless it left a layer pending or
  // drew a group result.
  if (!(in & kPassPendingLayer) && !(answer & (kPassGroupResult | kPassPendingLayer)))
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) layer_contents_add(w, layer);
  if (!(answer & kPassTargetFilled))
    render_transition(c, nullptr, reinterpret_cast<Pixel16*>(target->buffer), nullptr, nullptr, w->width,
                           w->height, w->aspect, 0, 0, w->background, -1);
  w->pass_flags |= answer & kPassFrameBlur;
  return STATUS_OK;
}

Status entry_passes_compose(FrameWalk* w, CompositorEntry* entry) {
  const WalkMarks marks{w->countdown, w->probe_counter};
  w->group = -1;
  w->rewalk = false;
  if (!(entry->flags & kEntryCross) || next_group(entry->effects.cross_groups, 0) < 0) {
    const Status status = entry_walk_once(w, entry);
    w->rewalk = false;
    return status;
  }
  CompositorContext* c = w->context;
  PixelMap* entry_target = w->target;
  PixelMap* group_target = &c->work_maps[(w->pass_flags & kPassFrameHolds) ? kGroupMap : kLaterEntryMap];
  Status status = STATUS_OK;
  bool first = true;
  for (int32_t g = next_group(entry->effects.cross_groups, 0); g >= 0 && status == STATUS_OK;
       g = next_group(entry->effects.cross_groups, g + 1)) {
    w->group = entry->effects.cross_values[g] == 0xFF ? g : -1;
    w->pass_flags |= kPassGroup;
    if (!first) {
      w->pass_flags |= kPassGroupResult;
      w->target = group_target;
      walk_again(w, marks);
    }
    status = entry_walk_once(w, entry);
    if (status == STATUS_OK) status = multi_exposures(w, entry, marks);
    if (status == STATUS_OK && !first) pass_mix(w, group_target, entry_target, 0xFFFF, 255, pass_kind(entry, w->group));
    first = false;
  }
  w->pass_flags &= ~(kPassGroup | kPassGroupResult);
  w->target = entry_target;
  w->group = -1;
  w->rewalk = false;
  return status;
}
