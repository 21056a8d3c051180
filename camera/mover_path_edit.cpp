// Splitting, deleting, extending and retyping the segments of a path mover, and converting a
// path mover into a direct one; the direct-mover forms are in mover_frame_edit.cpp.
#include "camera/mover_path_edit.h"

#include <cmath>
#include <cstring>

#include "camera/mover_eval.h"
#include "camera/mover_frame_edit.h"
#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "camera/path_frame.h"
#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "scene/fixed17.h"

namespace {
// Applies structural edits to a mover through its state: step_offset selects the segment, key or
// frame, and path_param the point of a path split. The public functions check the mover's form and
// send direct movers to the frames_ functions where such a form exists. The path edits find their
// place with a walk, prepare the new bytes, change the record through record_splice and then call
// rebuilt. Offsets are taken before the splice and the returned pointer is used after it.
// mover_path_to_keys instead samples the path frame by frame and swaps the path record for a chain
// of key values.
constexpr double kStep = 0.2;
constexpr uint32_t kFramesPerRecord = 512;

Status no_memory() {
  log_error("No memory");
  return STATUS_NO_MEMORY;
}

struct Path {
  PathView view;
  MemHandle* link;
};

// The state's path and its link; with cache, the state must also hold its path cache.
bool path_of(MoverState* state, Path* path, bool cache) {
  AttributeRecord* head = mover_state_head(state);
  if (!head || !mover_attribute(head, kMoverPath, nullptr, &path->link)) return false;
  if (!mover_path_view(head, &path->view)) return false;
  return !cache || state->path_cache;
}

// Called once the records have been changed, so an edit that runs out of memory does not mark the
// state as changed.
void rebuilt(MoverState* state) {
  state->cached_run_end = 0xFFFFFFFFu;
  state->layer_flags |= kLayerChanged;
}

// The walk to segment `index` (stopping at the last).
PathSegmentWalk walk_to(const Path& path, const double* cache, uint32_t index) {
  // An index past the end gives the last segment. Callers first reject paths that have no
  // segments.
  PathSegmentWalk walk;
  path_walk_first(path.view, cache, &walk);
  while (walk.index < index && path_walk_next(&walk)) {
  }
  return walk;
}

// Offsets are kept because a pointer into the record cannot be relied on after record_splice.
uint32_t offset_of(const Path& path, const uint8_t* record) {
  return uint32_t(record - path.view.data);
}

void key_position(const uint8_t* key, double* x, double* y) {
  *x = fixed17_read(key + kKeyX);
  *y = fixed17_read(key + kKeyY);
}

// (x, y) moved 0.2 away from (ox, oy) along the line through them; by `fallback` in x when
// they coincide.
void step_from(double ox, double oy, double fallback, double* x, double* y) {
  // From (0, 0), a point at (3, 4) has d = 5 and moves to (3.12, 4.16).
  double dx = *x - ox, dy = *y - oy, d = std::sqrt(dx * dx + dy * dy);
  if (d > 0) {
    *x += kStep * dx / d;
    *y += kStep * dy / d;
  } else {
    *x += fallback;
  }
}

void offsets_write(uint8_t* p, double x, double y) {
  fixed17_write(p, x);
  fixed17_write(p + 4, y);
}

Status path_split(MoverState* state) {
  Path path;
  if (!path_of(state, &path, true) || path.view.segments == 0) return STATUS_DENIED;
  const double* cache = state->path_cache;
  PathSegmentWalk walk = walk_to(path, cache, state->step_offset);
  double u = state->path_param;
  uint8_t flags = walk.record[kKeyFlags];
  uint8_t kind = flags & kSegmentKindMask;
  uint32_t size = segment_record_size(flags);
  uint8_t record[36] = {};
  uint8_t ease = flags & kEaseMask;
  // Easing stays at the outer ends: ease-in goes to the first half, ease-out to the second, and
  // in-out is shared between them, so the new key in the middle gets no easing.
  uint8_t new_ease = ease == kEaseIn || ease == kEaseInOut ? kEaseIn : 0;
  uint8_t rest_ease = ease == kEaseIn ? 0 : ease == kEaseInOut ? kEaseOut : ease;
  record[kKeyFlags] = uint8_t(kind | (flags & kArcLongWay) | new_ease);
  // The speed bytes are blended in 1/256 steps: for 100 and 200 with u = 0.25, r is 64 and the new
  // byte is 100 + 64 * 100 / 256 = 125.
  int r = int(std::floor(256 * u + 0.5));
  for (int b = 0; b < 3; ++b) {
    int prev = walk.start_key[kKeySpeed + b], self = walk.record[kKeySpeed + b];
    record[kKeySpeed + b] = uint8_t(prev + r * (self - prev) / 256);
  }
  PathFramePoint point;
  PathSegmentWalk at;
  path_point_at(path.view, cache, walk.index, u, &at, &point);
  // Angle and scale are those the path has at the split point, the angle following the eased time
  // fraction and not the distance.
  fixed17_write(record + kKeyAngle, path_angle_at(at, point.p));
  fixed17_write(record + kKeyScale, point.z);
  double x, y, ux, uy;
  segment_point(walk, u, &x, &y, &ux, &uy);
  offsets_write(record + kKeyX, x, y);
  const double* block = walk.block;
  double t = 0, dx = 0, dy = 0;
  if (kind == kSegmentArc) fixed17_write(record + kArcRadius, block[kArcRadiusSlot]);
  if (kind == kSegmentSpline) {
    // The distance fraction u is first turned into the curve parameter t. (dx, dy) is a third of
    // the derivative there, the length scale of control offsets. Cutting the cubic at t scales the
    // first half's offsets by t and the second's by 1 - t, so the two halves trace the original
    // curve. For x = 3t cut at 0.5, dx is 1 and the offsets at the new key are -0.5 and 0.5.
    t = spline_parameter(block, u);
    const double* X = block + kSplineX3;
    const double* Y = block + kSplineY3;
    dx = (X[2] + (2 * X[1] + 3 * X[0] * t) * t) / 3;
    dy = (Y[2] + (2 * Y[1] + 3 * Y[0] * t) * t) / 3;
    const double* c = block + kSplineControls;
    offsets_write(record + kSplineC1, (c[0] - walk.start[kSegX]) * t, (c[1] - walk.start[kSegY]) * t);
    offsets_write(record + kSplineC2, -t * dx, -t * dy);
  }
  uint32_t at_offset = offset_of(path, walk.record);
  uint8_t* data = record_splice(path.link, at_offset, 0, size);
  if (!data) return no_memory();
  std::memcpy(data + at_offset, record, size);
  // The old record, pushed up by size bytes, becomes the second half and keeps its end key and
  // last mark. block is still valid here, as it points into the path cache and describes the
  // undivided segment.
  uint8_t* s = data + at_offset + size;
  s[kKeyFlags] = uint8_t((s[kKeyFlags] & ~kEaseMask) | rest_ease);
  if (kind == kSegmentArc) fixed17_write(s + kArcRadius, block[kArcRadiusSlot]);
  if (kind == kSegmentSpline) {
    const double* c = block + kSplineControls;
    offsets_write(s + kSplineC1, (1 - t) * dx, (1 - t) * dy);
    offsets_write(s + kSplineC2, (c[2] - block[kSegX]) * (1 - t), (c[3] - block[kSegY]) * (1 - t));
  }
  rebuilt(state);
  return STATUS_OK;
}

double length_of(const uint8_t* p) {
  double x = fixed17_read(p), y = fixed17_read(p + 4);
  return std::sqrt(x * x + y * y);
}

// Refits the following spline's control offsets after the spline before it was removed, so
// that the joined curve still passes near the deleted key.
void spline_refit(const uint8_t* removed, uint8_t* following, double p0x, double p0y) {
  // rho estimates where the deleted key lay on a single curve, from the lengths of the two
  // controls that met there: 1 and 3 give 0.25. The outer offsets are then divided by rho and 1 -
  // rho, the reverse of a split. The clamp keeps both divisors above zero.
  double I = length_of(removed + kSplineC2);
  double J = I + length_of(following + kSplineC1);
  double rho = J == 0 ? 0.5 : I / J;
  rho = std::fmin(std::fmax(rho, 0.01), 0.99);
  double c1x = fixed17_read(removed + kSplineC1) / rho, c1y = fixed17_read(removed + kSplineC1 + 4) / rho;
  double c2x = fixed17_read(following + kSplineC2) / (1 - rho);
  double c2y = fixed17_read(following + kSplineC2 + 4) / (1 - rho);
  double N = 3 * (1 - rho) * (1 - rho) * rho, K = 3 * (1 - rho) * rho * rho;
  // N + K equals 3 * rho * (1 - rho), which is 0.75 at rho = 0.5 but about 0.03 at 0.01. Near the
  // ends the correction is left out, since dividing by so little would throw the controls far
  // away.
  if (N + K > 0.2) {
    double p3x, p3y, kx, ky;
    key_position(following, &p3x, &p3y);
    key_position(removed, &kx, &ky);
    double a = (1 - rho) * (1 - rho) * (1 - rho), d = rho * rho * rho;
    double qx = a * p0x + N * (p0x + c1x) + K * (p3x + c2x) + d * p3x;
    double qy = a * p0y + N * (p0y + c1y) + K * (p3y + c2y) + d * p3y;
    // q is the joined curve's point at rho. Moving both inner controls by m moves that point by (N
    // + K) * m, which brings it onto the deleted key.
    double mx = (kx - qx) / (N + K), my = (ky - qy) / (N + K);
    c1x += mx;
    c1y += my;
    c2x += mx;
    c2y += my;
  }
  offsets_write(following + kSplineC1, c1x, c1y);
  offsets_write(following + kSplineC2, c2x, c2y);
}

Status path_delete(MoverState* state) {
  Path path;
  if (!path_of(state, &path, true) || path.view.segments < 2) return STATUS_DENIED;
  uint32_t k = state->step_offset;
  // The record of segment k - 1 ends at key k, so removing it removes that key. For k = 0 the
  // first segment's record goes instead, and the head then takes over key 1's values.
  PathSegmentWalk walk = walk_to(path, state->path_cache, k > 0 ? k - 1 : 0);
  const uint8_t* removed = walk.record;
  uint8_t removed_copy[36];
  uint32_t size = segment_record_size(removed[kKeyFlags]);
  std::memcpy(removed_copy, removed, size);
  double p0x, p0y;
  key_position(walk.start_key, &p0x, &p0y);
  uint32_t offset = offset_of(path, removed);
  bool was_last = removed[kKeyFlags] & kPathLast;
  uint32_t previous = offset_of(path, walk.start_key);
  uint8_t* data = record_splice(path.link, offset, size, 0);
  if (!data) return no_memory();
  // The copy stops before the flag byte, so the head keeps its own flags.
  if (k == 0) std::memcpy(data, removed_copy, kKeyFlags);  // key 0 takes key 1's values
  if (was_last) {
    data[previous + kKeyFlags] |= kPathLast;
  } else {
    uint8_t* following = data + offset;
    uint8_t& f = following[kKeyFlags];
    // The joined segment starts where the removed one did, so it inherits that ease-in and keeps
    // its own ease-out. The removed segment's ease-out belonged to the deleted key and is dropped.
    if (removed_copy[kKeyFlags] & kEaseIn) f = uint8_t((f & ~kEaseMask) | ((f & kEaseOut) ? kEaseInOut : kEaseIn));
    bool splines = (removed_copy[kKeyFlags] & kSegmentKindMask) == kSegmentSpline &&
                   (f & kSegmentKindMask) == kSegmentSpline;
    if (k > 0 && splines) spline_refit(removed_copy, following, p0x, p0y);
  }
  rebuilt(state);
  return STATUS_OK;
}

Status path_append(MoverState* state, const double* point, int at_end) {
  Path path;
  if (!path_of(state, &path, false)) return STATUS_DENIED;
  const uint8_t* data = path.view.data;
  bool is_static = path.view.segments == 0;
  uint8_t fresh[kKeySize];
  if (!at_end) {
    std::memcpy(fresh, data, kKeySize);
    fresh[kKeyFlags] &= uint8_t(~kPathLast);
    double x, y;
    key_position(data, &x, &y);
    if (point) {
      x = point[0];
      y = point[1];
    } else if (is_static) {
      x -= kStep;
    } else {
      double nx, ny;
      key_position(data + kKeySize, &nx, &ny);
      step_from(nx, ny, -kStep, &x, &y);
    }
    offsets_write(fresh + kKeyX, x, y);
    uint8_t* out = record_splice(path.link, 0, 0, kKeySize);
    if (!out) return no_memory();
    std::memcpy(out, fresh, kKeySize);
    // The old head turns into the end key of a new line segment. It retains just the last mark,
    // which it carries if it was the path's only key; its other options have gone to the new head
    // with the copy.
    uint8_t& old_head = out[kKeySize + kKeyFlags];
    old_head = uint8_t((old_head & kPathLast) | kSegmentLine | kKeyMark | kKeyAnchor);
  } else {
    uint32_t last = 0, before = 0;
    PathSegmentWalk walk;
    if (!is_static) {
      path_walk_first(path.view, nullptr, &walk);
      while (path_walk_next(&walk)) {
      }
      last = offset_of(path, walk.record);
      before = offset_of(path, walk.start_key);
    }
    // Copying kKeySize bytes takes the key's common part without any arc or spline data, which
    // suits the line segment being added.
    std::memcpy(fresh, data + last, kKeySize);
    double x, y;
    key_position(data + last, &x, &y);
    if (point) {
      x = point[0];
      y = point[1];
    } else if (is_static) {
      x += kStep;
    } else {
      double bx, by;
      key_position(data + before, &bx, &by);
      step_from(bx, by, kStep, &x, &y);
    }
    offsets_write(fresh + kKeyX, x, y);
    // A head's bits 5 and 6 are its own options, not key marks: they stay with it.
    uint8_t marks = last == 0 ? 0 : data[last + kKeyFlags] & (kKeyMark | kKeyAnchor);
    fresh[kKeyFlags] = uint8_t(kSegmentLine | kPathLast | marks);
    uint32_t size = path.view.size;
    uint8_t* out = record_splice(path.link, size, 0, kKeySize);
    if (!out) return no_memory();
    std::memcpy(out + size, fresh, kKeySize);
    uint8_t& old_last = out[last + kKeyFlags];
    old_last &= uint8_t(~kPathLast);
    if (last != 0) old_last |= kKeyMark | kKeyAnchor;
  }
  rebuilt(state);
  return STATUS_OK;
}

// The state's item when it is a path mover (form 0) or a direct mover (form 2), else null.
AttributeRecord* editable(MoverState* state) {
  AttributeRecord* head = mover_state_head(state);
  return head && (mover_form(head) == 0 || mover_form(head) == kMoverKindDirect) ? head : nullptr;
}
}  // namespace

Status mover_path_split(MoverState* state) {
  AttributeRecord* head = editable(state);
  if (!head) return STATUS_DENIED;
  // For a path mover step_offset names the segment to split, for a direct mover the frame to
  // double.
  return mover_form(head) == 0 ? path_split(state) : frames_split(head, state->step_offset);
}

Status mover_key_delete(MoverState* state) {
  AttributeRecord* head = editable(state);
  if (!head) return STATUS_DENIED;
  return mover_form(head) == 0 ? path_delete(state) : frames_delete(head, state->step_offset);
}

Status mover_key_append(MoverState* state, const double* point, int at_end) {
  AttributeRecord* head = editable(state);
  if (!head) return STATUS_DENIED;
  return mover_form(head) == 0 ? path_append(state, point, at_end)
                               : frames_append(head, point, at_end);
}

Status mover_segment_set_kind(MoverState* state, uint8_t kind_and_easing) {
  Path path;
  AttributeRecord* head = mover_state_head(state);
  if (!head || mover_form(head) != 0) return STATUS_DENIED;
  if (!path_of(state, &path, true) || path.view.segments == 0) return STATUS_DENIED;
  PathSegmentWalk walk = walk_to(path, state->path_cache, state->step_offset);
  uint8_t flags = walk.record[kKeyFlags];
  uint8_t kind = kind_and_easing & kSegmentKindMask;
  if (kind == 0) kind = kSegmentSpline;
  uint8_t ease = kind_and_easing & kEaseMask;
  uint8_t old_kind = flags & kSegmentKindMask;
  // An unchanged kind and easing returns before the splice, so the state is not marked as changed.
  if (kind == old_kind && ease == (flags & kEaseMask)) return STATUS_NONE;
  uint32_t offset = offset_of(path, walk.record);
  uint32_t old_size = segment_record_size(flags), size = segment_record_size(kind);
  uint8_t record[36] = {};
  std::memcpy(record, walk.record, kKeySize);
  if (kind == old_kind) {
    std::memcpy(record, walk.record, size);
    record[kKeyFlags] = uint8_t((flags & ~kEaseMask) | ease);
  } else {
    // Key marks and the last mark belong to the end key and survive a change of kind; the long-way
    // bit describes an arc and is dropped.
    record[kKeyFlags] = uint8_t(kind | ease | (flags & (kKeyMark | kKeyAnchor | kPathLast)));
    if (kind == kSegmentSpline) {
      double sx, sy, ex, ey;
      key_position(walk.start_key, &sx, &sy);
      key_position(walk.record, &ex, &ey);
      // Controls at one and two thirds of the chord make the new spline run straight: from x = 0
      // to 3 the offsets are 1 and -1. Both come from one rounded value, so they are exact
      // opposites.
      int32_t cx = fixed17_from_double((ex - sx) / 3), cy = fixed17_from_double((ey - sy) / 3);
      be32_write(record + kSplineC1, uint32_t(cx));
      be32_write(record + kSplineC1 + 4, uint32_t(cy));
      be32_write(record + kSplineC2, uint32_t(-cx));
      be32_write(record + kSplineC2 + 4, uint32_t(-cy));
    }
  }
  uint8_t* data = record_splice(path.link, offset, old_size, size);
  if (!data) return no_memory();
  std::memcpy(data + offset, record, size);
  rebuilt(state);
  return STATUS_OK;
}

Status mover_path_to_keys(MoverState* state) {
  Path path;
  AttributeRecord* head = mover_state_head(state);
  if (!head || mover_form(head) != 0 || !path_of(state, &path, true)) return STATUS_DENIED;
  // Both ends of the run are sampled. A run_length of 999 gives 1000 frames, stored as one record
  // of 512 and one of 488.
  uint32_t frames = state->run_length + 1;
  MemHandle chain = 0;
  MemHandle* tail = &chain;
  uint32_t saved_offset = state->step_offset, saved_flags = state->layer_flags;
  for (uint32_t first = 0; first < frames; first += kFramesPerRecord) {
    uint32_t n = frames - first < kFramesPerRecord ? frames - first : kFramesPerRecord;
    AttributeRecord* record = attribute_add(tail, n * 16);
    if (!record) {
      chain_free(&chain, 0);
      return no_memory();
    }
    record->tag = 'M';
    record->subtag = kMoverKeyValues;
    for (uint32_t i = 0; i < n; ++i) {
      state->step_offset = first + i;
      // Evaluation takes its frame from the state, which is why step_offset is changed in the loop
      // and put back afterwards along with the layer flags.
      mover_path_eval(head, state, 1);
      similarity_write(attribute_data(record) + 16 * i, state->result);
    }
    tail = &record->next;
  }
  state->step_offset = saved_offset;
  state->layer_flags = saved_flags;
  // The path has to stay in place until the last frame is evaluated. Freeing it leaves its link on
  // whatever followed, which is hung behind the new records before the link is pointed at their
  // start.
  chain_free(path.link, 1);
  *tail = *path.link;
  *path.link = chain;
  head->subtag |= kMoverKindDirect;
  rebuilt(state);
  return STATUS_OK;
}
