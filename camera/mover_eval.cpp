// Frame state and evaluation of path movers and direct movers.
#include "camera/mover_eval.h"

#include <cmath>

#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "camera/path_frame.h"
#include "scene/cell_texts.h"
#include "scene/fixed17.h"

namespace {
// The mask limits groups to 0..127, so group_set needs four words. Group 37 sets bit 5 of word 1.
void mark_group(MoverState* state, uint32_t* group_set, uint32_t group) {
  group &= 0x7F;
  if (group_set) group_set[group / 32] |= 1u << (group % 32);
  state->group_bit = uint8_t(group);
}

uint16_t valid_shift(const MoverState* state) {
  return (state->layer_flags & kLayerShiftValid) ? state->field_shift : 0;
}

// Stores the run end, offset and shift; marks the state changed when any differs.
void cache_compare(MoverState* state, uint32_t run_end, uint32_t offset, uint16_t shift) {
  // Raises kLayerChanged but does not clear it; the evaluators do that, so a change lasts until it
  // has been evaluated.
  if (state->cached_run_end != run_end || state->cached_offset != offset ||
      state->cached_shift != shift) {
    state->cached_run_end = run_end;
    state->cached_offset = offset;
    state->cached_shift = shift;
    state->layer_flags |= kLayerChanged;
  }
}

void head_placement(const uint8_t* head, Similarity* out) {
  double z = fixed17_read(head + kKeyScale);
  // Keeps a tiny or negative stored scale from collapsing or flipping the placement.
  if (z < kMinScale) z = kMinScale;
  double theta = fixed17_read(head + kKeyAngle);
  *out = {fixed17_read(head + kKeyX), fixed17_read(head + kKeyY), z * std::sin(theta),
          z * std::cos(theta)};
}

void write_direction(MoverState* state, int mode, double ux, double uy) {
  if (mode == 1 || mode == 2) {
    state->direction_cos = ux;
    state->direction_sin = uy;
  }
}
}  // namespace

// Needs run_offset and run_length set beforehand. It turns them into a step offset according to
// the cell's stepping and flags a change for the *_changed evaluators. A missing head counts as a
// 3D mover and returns without kLayerEvaluated.
void camera_frame_state(MoverState* state, uint32_t run_start, uint32_t* group_set,
                        uint32_t cell_code, uint32_t column_group) {
  AttributeRecord* head = mover_state_head(state);
  uint32_t o = state->run_offset;
  uint32_t n = state->run_length;
  uint16_t shift = valid_shift(state);
  state->cell_code = cell_code;
  state->key_pair = cell_key_pair(cell_code);
  uint32_t run_end = run_start + n;
  bool twos = false;
  uint32_t g = 0;
  if (cell_code & 0x80000000u) {
    twos = (cell_code & 0x80) != 0;
  } else {
    uint32_t m = (cell_code >> 7) & 7;
    // Gives groups of 3 to 9, counted in half frames by the formulas below.
    if (m > 0) g = m + 2;
  }
  uint8_t form = head ? mover_form(head) : kMoverKind3d;
  if (form == kMoverKindDirect) {
    if (twos) {
      n /= 2;
      o /= 2;
    } else if (g) {
      // Converts frames to step numbers: with g = 3, offsets 0 to 4 become 0, 1, 1, 2, 3.
      n = (2 * n + 1) / g;
      o = (2 * o + 1) / g;
    }
    state->step_offset = o;
    state->step_length = n;
    cache_compare(state, run_end, o, shift);
  } else if (form == kMoverPath) {
    if (twos) {
      o &= ~1u;
    } else if (g) {
      // A path stays in frames and falls back to the first frame of its step: with g = 3, offsets
      // 0 to 4 become 0, 1, 1, 3, 4.
      o -= ((2 * o + 1) % g) / 2;
    }
    state->step_offset = o;
    state->layer_flags &= ~kLayerSecondField;
    // The cache is reused while the run end matches, so path edits must reset cached_run_end to
    // force a rebuild.
    if (run_end == state->cached_run_end && state->path_cache) {
      cache_compare(state, run_end, o, shift);
    } else {
      state->cached_run_end = run_end;
      state->cached_offset = o;
      state->cached_shift = shift;
      state->layer_flags |= kLayerChanged;
      PathView path;
      if (!mover_path_view(head, &path)) return;
      path_cache_build(state, path);
    }
  } else {
    return;
  }
  state->layer_flags |= kLayerEvaluated;
  // A group in the low seven bits of the cell code takes precedence over the column's.
  mark_group(state, group_set, (cell_code & 0x7F) ? (cell_code & 0x7F) : column_group);
}

// For a run without a cell code: the offset is used unstepped and the group is marked without
// changing group_bit.
void camera_frame_state_static(MoverState* state, uint32_t run_start, uint32_t* group_set,
                               uint32_t group) {
  state->key_pair = 0;
  state->step_offset = state->run_offset;
  state->layer_flags &= ~kLayerSecondField;
  cache_compare(state, run_start + state->run_length, state->run_offset, valid_shift(state));
  state->layer_flags |= kLayerParent;
  group &= 0x7F;
  if (group_set) group_set[group / 32] |= 1u << (group % 32);
}

// Falls back in stages: identity when the head is too short, the head's stored placement without a
// usable path or cache, the cached head for a path without segments. Otherwise the return value is
// the flags of the segment reached.
int mover_path_eval(AttributeRecord* item, MoverState* state, int mode) {
  state->layer_flags &= ~kLayerChanged;
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(item, kMoverPath, &size, nullptr);
  if (!data || size < kKeySize) {
    state->result = kSimilarityIdentity;
    write_direction(state, mode, 0, 1);
    return kEvalNoPath;
  }
  // An unusable path never has a cache: its head's stored values stand.
  PathView path;
  const double* cache = state->path_cache;
  if (!mover_path_view(item, &path) || !cache || state->path_cache_capacity < path.cache_doubles) {
    head_placement(data, &state->result);
    return kEvalNoPath;
  }
  if (path.segments == 0) {
    state->result = {cache[kSegX], cache[kSegY], cache[kSegScale] * std::sin(cache[kSegAngle]),
                     cache[kSegScale] * std::cos(cache[kSegAngle])};
    write_direction(state, mode, 1, 0);
    return 0;
  }
  PathSegmentWalk walk;
  PathFramePoint point;
  if (mode == 2) {
    path_point_at(path, cache, state->step_offset, state->path_param, &walk, &point);
  } else {
    // A negative mode carries a fraction, so -5 passes 5; widening first keeps the negation from
    // overflowing.
    int64_t fraction = mode < 0 ? -int64_t(mode) : 0;
    path_frame_at(path, cache, state->key_pair, state->step_offset, state->run_length, fraction,
                  &walk, &point);
  }
  double x, y, ux, uy;
  segment_point(walk, point.u, &x, &y, &ux, &uy);
  double theta = path_angle_at(walk, point.p);
  double z = point.z;
  if (path.data[kKeyFlags] & kPathRelativeRotation) {
    // Subtracts the path direction from the angle by the sine and cosine difference formulas. An
    // angle equal to the direction gives sine 0 and cosine 1.
    state->result = {x, y, z * (ux * std::sin(theta) - uy * std::cos(theta)),
                     z * (ux * std::cos(theta) + uy * std::sin(theta))};
  } else {
    state->result = {x, y, z * std::sin(theta), z * std::cos(theta)};
  }
  write_direction(state, mode, ux, uy);
  return walk.record[kKeyFlags];
}

// Chooses one stored entry: the step offset itself for a nonzero mode, otherwise a frame between
// the two keys of key_pair, or entry 0 without a pair. A return of 0 can mean entry 0 or a failed
// lookup.
uint32_t mover_keys_eval(AttributeRecord* item, MoverState* state, int mode) {
  uint64_t e = 0;
  if (mode != 0) {
    e = state->step_offset;
  } else if (state->key_pair != 0) {
    uint32_t keys[kMaxKeys];
    mover_keys_read(item, keys);
    uint32_t from = (state->key_pair >> 4) & 0xF, to = state->key_pair & 0xF;
    e = from ? keys[from - 1] : 0;
    if (to != from) {
      uint64_t et = to ? keys[to - 1] : 0;
      if (to != 0 && e < et) {
        // Forward moves advance one entry per step and then hold at the target key.
        e = e + state->step_offset < et ? e + state->step_offset : et;
      } else if (et < e) {
        // Backward moves hold at the start key and count down late enough to end with the run.
        // From 20 to 10 over 15 steps, offset 5 gives 20 and offset 14 gives 11.
        uint64_t back = et + state->step_length - state->step_offset;
        // The unsigned subtraction would wrap once the offset passes this sum.
        if (state->step_offset > et + state->step_length) back = 0;
        e = e < back ? e : back;
      }
    }
  }
  state->layer_flags &= ~kLayerChanged;
  uint32_t entry = e > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(e);
  if (!mover_key_value(item, entry, &state->result)) return 0;
  return entry;
}

// Returning 0 here leaves the earlier state->result in place.
int mover_path_eval_changed(AttributeRecord* item, MoverState* state, int mode) {
  if (!(state->layer_flags & kLayerChanged)) return 0;
  return mover_path_eval(item, state, mode);
}

uint32_t mover_keys_eval_changed(AttributeRecord* item, MoverState* state, int mode) {
  if (!(state->layer_flags & kLayerChanged)) return 0;
  return mover_keys_eval(item, state, mode);
}

// Evaluates at the plain run offset without cell stepping. It does not build a path cache, so a
// path mover without one gets its head placement.
Status mover_evaluate(MoverState* state, int mode) {
  AttributeRecord* head = mover_state_head(state);
  if (!head) return STATUS_DENIED;
  state->step_offset = state->run_offset;
  state->cached_offset = state->run_offset;
  state->cached_shift = valid_shift(state);
  state->layer_flags |= kLayerChanged;
  switch (mover_form(head)) {
    case kMoverPath: mover_path_eval(head, state, mode); return STATUS_OK;
    case kMoverKindDirect: mover_keys_eval(head, state, mode); return STATUS_OK;
    default: return STATUS_DENIED;
  }
}
