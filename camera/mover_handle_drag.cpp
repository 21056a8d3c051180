// Turning a pointer position into the change of a mover's records while a handle is dragged.
#include "camera/mover_handle_drag.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "foundation/byte_order.h"
#include "scene/fixed17.h"

namespace {
// Turns one pointer position into new record contents for a mover. mover_handle_drag splits the
// mode into the relative bit and a variant, then passes direct movers to frame_drag and path
// movers to path_drag. Both routes resolve the pointer with pointer_take, which hands the absolute
// position back to the caller. path_drag edits a private copy held in PathEdit, takes geometry
// from the state's path cache, and links a new record when the bytes differ; a drag that changes
// nothing ends as STATUS_REFUSED.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kShortest = 0.001;

struct Vec {
  double x, y;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
// The complex product: rotation and scale of b by a.
Vec turn(Vec a, Vec b) { return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; }

Vec read_pair(const uint8_t* p) { return {fixed17_read(p), fixed17_read(p + 4)}; }
void write_pair(uint8_t* p, Vec v) {
  fixed17_write(p, v.x);
  fixed17_write(p + 4, v.y);
}

// With current (2, 3) and a relative point (0.5, -1), both the result and point become (2.5, 2).
// The write comes before the callers' later checks, so point can change even when the drag is then
// refused.
Vec pointer_take(double* point, Vec current, bool relative) {
  Vec p = relative ? current + Vec{point[0], point[1]} : Vec{point[0], point[1]};
  point[0] = p.x;
  point[1] = p.y;
  return p;
}

// ---- Direct movers: the frame's 16 stored bytes are rewritten in a new record.

Status frame_drag(AttributeRecord* head, double* point, uint32_t index, int32_t h, uint32_t m,
                  bool relative) {
  uint32_t frames = mover_key_value_count(head);
  uint32_t frame = h >= 1 ? uint32_t(h - 1) : index;
  if (frames == 0 || frame >= frames) return STATUS_REFUSED;
  const uint8_t* old = mover_key_value_data(head, frame);
  uint8_t entry[16];
  std::memcpy(entry, old, 16);
  Vec position = read_pair(entry), pair = read_pair(entry + 8);  // pair as (b, a)
  if (h >= 1) {
    Vec moved = pointer_take(point, position, relative);
    write_pair(entry, moved);
    if (m != 0) {
      uint8_t probe[8];
      write_pair(probe, moved);
      // The shift is taken between stored integers, not doubles, so the frames move by an
      // identical amount and their spacing picks up no rounding.
      int32_t dx = int32_t(be32_read(probe)) - int32_t(be32_read(old));
      int32_t dy = int32_t(be32_read(probe + 4)) - int32_t(be32_read(old + 4));
      if (dx == 0 && dy == 0) return STATUS_REFUSED;
      MemHandle* link = &head->next;
      for (AttributeRecord* r = attribute_record(*link); r; link = &r->next, r = attribute_record(*link)) {
        if (r->tag != 'M' || r->subtag != kMoverKeyValues) continue;
        uint8_t* data = attribute_replace(link, true, 'M', kMoverKeyValues, r->size);
        if (!data) return STATUS_NO_MEMORY;
        // The replacement now hangs on link, so r is read again; the entry count and the step to
        // the next record must come from it.
        r = attribute_record(*link);
        for (uint32_t n = 0; n < r->size / 16; ++n) {
          be32_write(data + 16 * n, be32_read(data + 16 * n) + uint32_t(dx));
          be32_write(data + 16 * n + 4, be32_read(data + 16 * n + 4) + uint32_t(dy));
        }
      }
      return STATUS_OK;
    }
  } else {
    Vec handle = pointer_take(point, position + pair, relative);
    Vec fresh = handle - position;
    if (m == kDragTurnOnly || m == kDragSizeOnly) {
      double old_length = length(pair), new_length = length(fresh);
      if (old_length == 0 || new_length == 0) return STATUS_REFUSED;
      // Turning keeps the old length, sizing keeps the old direction: with pair (0, 1) and a
      // pointer offset of (3, 4), the first gives (0.6, 0.8) and the second (0, 5). Both divide by
      // a length, hence the refusal of zero above.
      fresh = m == kDragTurnOnly ? fresh * (old_length / new_length) : pair * (new_length / old_length);
    }
    write_pair(entry + 8, fresh);
  }
  if (std::memcmp(entry, old, 16) == 0) return STATUS_REFUSED;
  MemHandle* link = nullptr;
  uint32_t offset = 0;
  mover_key_value_locate(head, frame, &link, &offset);
  uint8_t* data = attribute_replace(link, true, 'M', kMoverKeyValues, attribute_record(*link)->size);
  if (!data) return STATUS_NO_MEMORY;
  // Just this entry is written; the record's other frames depend on attribute_replace having
  // carried the old contents over.
  std::memcpy(data + offset, entry, 16);
  return STATUS_OK;
}

// ---- Path movers: a copy of the path is changed and replaces the old one when it differs.

struct PathEdit {
  // A heap copy of the path record, released with the two arrays by path_edit_end; the blocks
  // themselves belong to the state's path cache.
  uint8_t* data;
  uint32_t size;
  uint32_t keys;            // head and segment end keys
  uint32_t* offsets;        // record offset of key k
  const double** blocks;    // its path-cache block
  uint8_t flags(uint32_t k) const { return data[offsets[k] + kKeyFlags]; }
  uint8_t* key(uint32_t k) const { return data + offsets[k]; }
  Vec position(uint32_t k) const { return read_pair(key(k)); }
  bool anchor(uint32_t k) const { return k > 0 && (flags(k) & kKeyAnchor); }
  uint8_t kind(uint32_t k) const { return k == 0 ? 0 : flags(k) & kSegmentKindMask; }
};

// Fills e from the view and the cache. The walk stands on the segment that ends at key k, so
// walk.record gives that key's offset. After a failed allocation the caller must still run
// path_edit_end to free what was obtained.
bool path_edit_begin(MoverState* state, const PathView& view, PathEdit* e) {
  e->size = view.size;
  e->keys = view.segments + 1;
  e->data = static_cast<uint8_t*>(std::malloc(view.size));
  e->offsets = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * e->keys));
  e->blocks = static_cast<const double**>(std::malloc(sizeof(double*) * e->keys));
  if (!e->data || !e->offsets || !e->blocks) return false;
  std::memcpy(e->data, view.data, view.size);
  PathSegmentWalk walk;
  path_walk_first(view, state->path_cache, &walk);
  e->offsets[0] = 0;
  e->blocks[0] = state->path_cache;
  for (uint32_t k = 1; k < e->keys; ++k) {
    e->offsets[k] = uint32_t(walk.record - view.data);
    e->blocks[k] = walk.block;
    path_walk_next(&walk);
  }
  return true;
}

void path_edit_end(PathEdit* e) {
  std::free(e->data);
  std::free(e->offsets);
  std::free(e->blocks);
}

Status rotation_drag(PathEdit* e, double* point, uint32_t k, uint32_t m, bool relative) {
  const double* block = e->blocks[k];
  Vec key{block[kSegX], block[kSegY]};
  double current = block[kSegAngle], scale = block[kSegScale];
  // The handle lies at scale times (sin, cos) of the angle, so angle 0 points along +y; atan2
  // takes x first for the same reason.
  Vec handle = pointer_take(point, key + Vec{scale * std::sin(current), scale * std::cos(current)}, relative);
  Vec v = handle - key;
  double angle = 0, size = 1e-5;
  if (v.x != 0 || v.y != 0) {
    angle = std::atan2(v.x, v.y);
    while (angle > current) angle -= kTwoPi;
    while (angle <= current - kTwoPi) angle += kTwoPi;
    // The loops leave the angle in (current - 2π, current]; this picks the nearer candidate, so
    // full turns already stored survive. With current 7 and a pointer direction of 0.5 they give
    // 6.783, which stays, being 0.217 away against 6.066 for the next turn.
    if (std::fabs(angle + kTwoPi - current) < std::fabs(angle - current)) angle += kTwoPi;
    size = length(v);
  }
  if (m != kDragSizeOnly) fixed17_write(e->key(k) + kKeyAngle, angle);
  if (m != kDragTurnOnly) fixed17_write(e->key(k) + kKeyScale, size);
  return STATUS_OK;
}

// The vector projected onto the direction d (left as it is when d is too short).
Vec projected(Vec v, Vec d) {
  double n = length(d);
  if (n < kShortest) return v;
  Vec unit = d * (1 / n);
  return unit * dot(v, unit);
}
Vec perpendicular(Vec v) { return {-v.y, v.x}; }

// Makes the join at key `k` smooth for the control vector c leaving (second: arriving) at it.
Vec join_smooth(PathEdit* e, uint32_t neighbour, uint32_t k, Vec c, bool neighbour_after) {
  uint8_t kind = e->kind(neighbour);
  Vec at = e->position(k);
  if (kind == kSegmentLine) {
    // The projection depends on the line, not on its sign, so c keeps whichever way it already
    // pointed along it.
    Vec other = e->position(neighbour_after ? neighbour : neighbour - 1);
    return projected(c, neighbour_after ? other - at : at - other);
  }
  if (kind == kSegmentArc) {
    const double* block = e->blocks[neighbour];
    return projected(c, perpendicular(Vec{block[kArcCentreX], block[kArcCentreY]} - at));
  }
  // A spline neighbour turns its own control vector at the join to the opposite side.
  uint8_t* other = e->key(neighbour) + (neighbour_after ? kSplineC1 : kSplineC2);
  // The neighbour's control keeps its own length: with c = (3, 0) and a length of 2 it becomes
  // (-2, 0). It lies in the same copy, so both segments change together.
  double own = length(read_pair(other)), n = length(c);
  if (n > 0) write_pair(other, c * (-own / n));
  return c;
}

Status segment_handle_drag(PathEdit* e, double* point, uint32_t segment, int32_t h, uint32_t m,
                           bool relative) {
  uint32_t k = segment + 1;
  if (k >= e->keys) return STATUS_REFUSED;
  Vec start = e->position(k - 1), end = e->position(k);
  uint8_t kind = e->kind(k);
  if (kind == kSegmentArc) {
    if (h != 0) return STATUS_REFUSED;
    PathSegmentWalk walk{e->key(k - 1), e->key(k), e->blocks[k - 1], e->blocks[k], segment};
    double mx, my, ux, uy;
    segment_point(walk, 0.5, &mx, &my, &ux, &uy);
    Vec p = pointer_take(point, {mx, my}, relative);
    // The size is the mean distance from the pointer to the two ends, and the sign tells the side
    // of the chord. From (0, 0) to (2, 0), a pointer at (1, 1) gives -1.414 and one at (1, -1)
    // gives 1.414.
    double radius = (length(p - start) + length(p - end)) / 2;
    if ((p.x - start.x) * (p.y - end.y) > (p.y - start.y) * (p.x - end.x)) radius = -radius;
    fixed17_write(e->key(k) + kArcRadius, radius);
    return STATUS_OK;
  }
  if (kind != kSegmentSpline) return STATUS_REFUSED;
  int slot = h == 0 ? kSplineC1 : kSplineC2;
  Vec base = h == 0 ? start : end;
  Vec stored = read_pair(e->key(k) + slot);
  Vec c = pointer_take(point, base + stored, relative) - base;
  if (m == kDragSmooth && length(c) >= kShortest) {
    // The second control meets the following segment at key k, the first meets the previous one at
    // key k - 1. The tests skip the path's ends, where there is no neighbour to join.
    if (h != 0 && k + 1 < e->keys) c = join_smooth(e, k + 1, k, c, true);
    if (h == 0 && k > 1) c = join_smooth(e, k - 1, k - 1, c, false);
  }
  write_pair(e->key(k) + slot, c);
  return STATUS_OK;
}

// Moves the keys strictly between `fixed` and `moved` (and the segments' kind data up to the
// moved key's side) by the similarity about `fixed` that takes old to fresh.
void stretch_follow(PathEdit* e, uint32_t fixed, uint32_t moved, Vec old, Vec fresh) {
  Vec anchor = e->position(fixed);
  Vec from = old - anchor;
  if (from.x == 0 && from.y == 0) return;
  Vec to = fresh - anchor;
  double n = dot(from, from);
  // w is the complex quotient to / from. For from = (2, 0) and to = (0, 4) it is (0, 2), a quarter
  // turn with doubling, so a key at offset (1, 0) lands at (0, 2).
  Vec w{(to.x * from.x + to.y * from.y) / n, (to.y * from.x - to.x * from.y) / n};
  double ratio = length(to) / length(from);
  uint32_t low = fixed < moved ? fixed : moved, high = fixed < moved ? moved : fixed;
  // A record holds the segment that ends at its key, so low + 1 to high covers the segments in
  // between. The key at high keeps its position, yet its segment data still has to follow.
  for (uint32_t k = low + 1; k <= high; ++k) {
    if (k != moved && k != fixed) write_pair(e->key(k), anchor + turn(w, e->position(k) - anchor));
    if (e->kind(k) == kSegmentArc) {
      fixed17_write(e->key(k) + kArcRadius, fixed17_read(e->key(k) + kArcRadius) * ratio);
    } else if (e->kind(k) == kSegmentSpline) {
      write_pair(e->key(k) + kSplineC1, turn(w, read_pair(e->key(k) + kSplineC1)));
      write_pair(e->key(k) + kSplineC2, turn(w, read_pair(e->key(k) + kSplineC2)));
    }
  }
}

Status key_drag(PathEdit* e, double* point, uint32_t k, uint32_t m, bool relative) {
  Vec old = e->position(k);
  Vec fresh = pointer_take(point, old, relative);
  if (m != 0) {
    Vec d = fresh - old;
    for (uint32_t j = 0; j < e->keys; ++j) write_pair(e->key(j), e->position(j) + d);
    return STATUS_OK;
  }
  write_pair(e->key(k), fresh);
  uint32_t last = e->keys - 1;
  // An inner key without the anchor mark moves alone. An anchor or a path end carries the keys up
  // to the next anchor or end on either side. The old position is passed on because the copy
  // already holds the fresh one.
  if (k != 0 && k != last && !e->anchor(k)) return STATUS_OK;
  if (k > 0) {
    uint32_t left = k - 1;
    while (left > 0 && !e->anchor(left)) --left;
    stretch_follow(e, left, k, old, fresh);
  }
  if (k < last) {
    uint32_t right = k + 1;
    while (right < last && !e->anchor(right)) ++right;
    stretch_follow(e, right, k, old, fresh);
  }
  return STATUS_OK;
}

Status path_drag(MoverState* state, AttributeRecord* head, double* point, uint32_t index,
                 int32_t h, uint32_t m, bool relative) {
  PathView view;
  MemHandle* link = nullptr;
  if (!mover_attribute(head, kMoverPath, nullptr, &link) || !mover_path_view(head, &view) ||
      !state->path_cache) {
    return STATUS_DENIED;
  }
  PathEdit e{};
  if (!path_edit_begin(state, view, &e)) {
    path_edit_end(&e);
    return STATUS_NO_MEMORY;
  }
  uint32_t last = e.keys - 1;
  Status status;
  if (h >= 5) {
    uint32_t k = uint32_t(h - 5);
    status = key_drag(&e, point, k < last ? k : last, m, relative);
  } else if (h == 2) {
    status = rotation_drag(&e, point, index < last ? index : last, m, relative);
  } else if (h == 0 || h == 1) {
    status = segment_handle_drag(&e, point, index, h, m, relative);
  } else {
    status = STATUS_REFUSED;
  }
  // view.data still points into the old record, so this comparison has to come before
  // attribute_replace.
  if (status == STATUS_OK && std::memcmp(e.data, view.data, view.size) == 0) status = STATUS_REFUSED;
  if (status == STATUS_OK) {
    uint8_t* data = attribute_replace(link, true, 'M', kMoverPath, view.size);
    if (data) {
      std::memcpy(data, e.data, view.size);
      // The path cache still describes the old geometry, so the state is marked as changed once
      // the new record is in place.
      state->cached_run_end = 0xFFFFFFFFu;
      state->layer_flags |= kLayerChanged;
    } else {
      status = STATUS_NO_MEMORY;
    }
  }
  path_edit_end(&e);
  return status;
}
}  // namespace

Status mover_handle_drag(MoverState* state, double* point, uint32_t index, int32_t handle,
                         uint32_t mode) {
  AttributeRecord* head = mover_state_head(state);
  if (handle < 0 || !head) return STATUS_REFUSED;
  bool relative = mode & kDragRelative;
  uint32_t variant = mode & ~kDragRelative;
  switch (mover_form(head)) {
    case 0: return path_drag(state, head, point, index, handle, variant, relative);
    case kMoverKindDirect: return frame_drag(head, point, index, handle, variant, relative);
    default: return STATUS_REFUSED;
  }
}
