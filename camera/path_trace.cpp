// Polylines of a path, hit testing against its segments, and the frame's place on it.
#include "camera/path_trace.h"

#include <cmath>

#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "camera/path_frame.h"

namespace {
// Answers three questions about a mover's path from its records and its cache: which points draw
// it, which segment lies under a point, and where the current frame stands. The iterator is set up
// by mover_path_iter_begin and then hands out one segment per mover_path_iter_next call until
// STATUS_NONE. mover_path_hit tries the segments in turn with a test for their kind, and
// mover_path_locate leaves the timing to path_frame_at. None of them builds the cache, so
// path_cache_build must have run for the path before.
constexpr double kPi = 3.14159265358979323846;

// The checked path and its cache, when both are there and the cache fits the path.
bool path_and_cache(const MoverState* state, PathView* path) {
  AttributeRecord* head = mover_state_head(state);
  if (!head || !mover_path_view(head, path)) return false;
  return state->path_cache && state->path_cache_capacity >= path->cache_doubles;
}

// The sign gives the turning sense. The cache stores the shorter sweep, so the long way is its
// complement with the opposite sign.
double arc_sweep(const PathSegmentWalk& walk) {
  double phi = walk.block[kArcSweep];
  if (walk.record[kKeyFlags] & kArcLongWay) phi = phi < 0 ? phi + 2 * kPi : phi - 2 * kPi;
  return phi;
}

// Distance of the point from a line segment and the fraction of its length; false outside.
bool hit_line(const PathSegmentWalk& walk, double px, double py, double f, double* d,
              double* fraction) {
  const double* b = walk.block;
  double x0 = walk.start[kSegX], y0 = walk.start[kSegY];
  // The measured chord is used here, not kSegLength, which may have been raised to kMinScale.
  double ux = b[kLineUx], uy = b[kLineUy], length = b[kLineChord];
  *d = std::fabs((py - y0) * ux - (px - x0) * uy);
  if (*d > f) return false;
  double h = ux * (px - x0) + uy * (py - y0);
  // The ends reach out by f, and the fraction is then clamped: on a line of length 10 with f =
  // 0.5, a foot at 10.3 counts as fraction 1 and one at 10.6 misses. A line shorter than kMinScale
  // leaves the caller's fraction as it was.
  if (h < -f || h > length + f) return false;
  if (length >= kMinScale) *fraction = std::fmin(std::fmax(h / length, 0.0), 1.0);
  return true;
}

bool hit_arc(const PathSegmentWalk& walk, double px, double py, double f, double* d,
             double* fraction) {
  const double* b = walk.block;
  double cx = b[kArcCentreX], cy = b[kArcCentreY], r = b[kArcRadiusSlot];
  double vx = px - cx, vy = py - cy;
  *d = std::fabs(std::fabs(r) - std::hypot(vx, vy));
  if (*d > f) return false;
  double sx = walk.start[kSegX] - cx, sy = walk.start[kSegY] - cy;
  double alpha = std::atan2(sx * vy - sy * vx, sx * vx + sy * vy);
  // Angles become signed arc lengths, and both are flipped when the arc's own is negative, so s
  // counts forward from the start. With r = 5 and a sweep of -1.287, a point at -0.6435 gives s =
  // 3.217, t = 6.435 and fraction 0.5.
  double s = alpha * r, t = arc_sweep(walk) * r;
  if (t < 0) {
    s = -s;
    t = -t;
  }
  if (s < -f || s > t + f) return false;
  if (t >= kMinScale) *fraction = std::fmin(std::fmax(s / t, 0.0), 1.0);
  return true;
}

// Takes the polynomial's parameter, not a distance fraction.
void spline_point(const PathSegmentWalk& walk, double t, double* x, double* y) {
  const double* X = walk.block + kSplineX3;
  const double* Y = walk.block + kSplineY3;
  *x = walk.start[kSegX] + ((X[0] * t + X[1]) * t + X[2]) * t;
  *y = walk.start[kSegY] + ((Y[0] * t + Y[1]) * t + Y[2]) * t;
}

// Works in two passes. The first picks the nearest of the sixteen chords onto which the point
// projects, without regard to f; the second cuts that chord's stretch of the curve into five
// pieces and applies the tolerance there.
bool hit_spline(const PathSegmentWalk& walk, double px, double py, double f, double* d,
                double* fraction) {
  const double* b = walk.block;
  double L = b[kSegLength];
  double sum = 0, before = 0, best = INFINITY, best_before = 0;
  int best_k = -1;
  for (int k = 0; k < 16; ++k) {
    double l = k < 15 ? b[kSplineChords + k] : L - sum;
    if (l > 0) {
      double ax, ay, ex, ey;
      spline_point(walk, k / 16.0, &ax, &ay);
      spline_point(walk, (k + 1) / 16.0, &ex, &ey);
      double vx = ex - ax, vy = ey - ay;
      // lambda is the distance of the point's foot along the chord, so it is compared with the
      // chord length rather than with 1.
      double lambda = ((px - ax) * vx + (py - ay) * vy) / l;
      if (lambda >= 0 && lambda <= l) {
        double dist = std::fabs((px - ax) * vy - (py - ay) * vx) / l;
        if (dist < best) {
          best = dist;
          best_k = k;
          best_before = before;
        }
      }
    }
    before += l;
    if (k < 15) sum += l;
  }
  // The point projects onto no chord. Unlike lines and arcs, a spline has no allowance past its
  // ends.
  if (best_k < 0) return false;
  // sum now holds the first fifteen chords, so the difference is the sixteenth.
  double chord = best_k < 15 ? b[kSplineChords + best_k] : L - sum;
  for (int j = 0; j < 5; ++j) {
    double qx, qy, ex, ey;
    spline_point(walk, best_k / 16.0 + j / 80.0, &qx, &qy);
    spline_point(walk, best_k / 16.0 + (j + 1) / 80.0, &ex, &ey);
    double wx = ex - qx, wy = ey - qy;
    double w2 = wx * wx + wy * wy;
    if (w2 == 0) continue;
    double mu = ((px - qx) * wx + (py - qy) * wy) / w2;
    if (mu < 0 || mu > 1) continue;
    double dist = std::fabs((px - qx) * wy - (py - qy) * wx) / std::sqrt(w2);
    // The first piece within tolerance is taken. With best_before = 12, chord = 5, j = 2, mu = 0.5
    // and L = 50 the fraction is (12 + 2.5) / 50 = 0.29.
    if (dist <= f) {
      *d = dist;
      *fraction = (best_before + (j + mu) * chord / 5) / L;
      return true;
    }
  }
  return false;
}
}  // namespace

// The status tells the cases apart: no path mover, unreadable path data, or a cache that is absent
// or too small. The points buffer is not set here; the caller has to supply it.
Status mover_path_iter_begin(const MoverState* state, MoverPathIter* iter) {
  AttributeRecord* head = mover_state_head(state);
  if (!head || mover_form(head) != kMoverPath) return STATUS_DENIED;
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(head, kMoverPath, &size, nullptr);
  if (!data) return STATUS_DAMAGED;
  PathView path;
  if (!mover_path_view(head, &path)) return STATUS_DAMAGED;
  if (!state->path_cache || state->path_cache_capacity < path.cache_doubles) {
    return STATUS_NO_MEMORY;
  }
  iter->segments = 0;
  iter->count = 0;
  iter->flags = data[kKeyFlags];
  // A null next_block means that no batch has been given out yet.
  iter->next_block = nullptr;
  iter->next_record = data;
  iter->block = state->path_cache;
  iter->record = data;
  iter->path = data;
  iter->cache = state->path_cache;
  return STATUS_OK;
}

Status mover_path_iter_next(MoverPathIter* iter, uint32_t n) {
  if (iter->next_block && (iter->flags & kPathLast)) return STATUS_NONE;
  if (!iter->next_block) {
    iter->start_x = iter->cache[kSegX];
    iter->start_y = iter->cache[kSegY];
    if (iter->path[kKeyFlags] & kPathStatic) {
      iter->count = 1;
      // Any non-null value will do here: together with the last flag it makes the next call return
      // STATUS_NONE. A static path yields its start point and writes nothing to points.
      iter->next_block = iter->cache;
      iter->flags |= kPathLast;
      return STATUS_OK;
    }
    iter->next_block = iter->cache + kPathCacheHead;
    iter->next_record = iter->path + kKeySize;
  } else {
    // block still refers to the previous segment, whose end is this one's start; it must be read
    // before block is advanced below.
    iter->start_x = iter->block[kSegX];
    iter->start_y = iter->block[kSegY];
    iter->segments += 1;
  }
  PathSegmentWalk walk;
  walk.start = iter->block;
  walk.start_key = iter->record;
  walk.block = iter->next_block;
  walk.record = iter->next_record;
  walk.index = iter->segments;
  uint8_t flags = walk.record[kKeyFlags];
  uint32_t count = 2;
  if ((flags & kSegmentKindMask) != kSegmentLine) {
    // A curve gets at least one point between its ends. With n = 5 the inner points lie at u =
    // 0.25, 0.5 and 0.75 in pairs 0 to 2 and the end goes to pair 3, so the buffer needs count - 1
    // pairs.
    count = n < 3 ? 3 : n;
    for (uint32_t i = 1; i + 1 < count; ++i) {
      double u = double(i) / (count - 1);
      double* point = iter->points + 2 * (i - 1);
      if ((flags & kSegmentKindMask) == kSegmentArc) {
        double turn = arc_sweep(walk) * u;
        double vx = walk.start[kSegX] - walk.block[kArcCentreX];
        double vy = walk.start[kSegY] - walk.block[kArcCentreY];
        point[0] = walk.block[kArcCentreX] + vx * std::cos(turn) - vy * std::sin(turn);
        point[1] = walk.block[kArcCentreY] + vx * std::sin(turn) + vy * std::cos(turn);
      } else {
        // u serves directly as the spline's parameter, so these points are evenly spaced in t and
        // not in distance.
        spline_point(walk, u, &point[0], &point[1]);
      }
    }
  }
  double* end = iter->points + 2 * (count - 2);
  // The end is copied from the key rather than computed, so it equals the next batch's start
  // exactly.
  end[0] = walk.block[kSegX];
  end[1] = walk.block[kSegY];
  iter->count = count;
  iter->block = walk.block;
  iter->record = walk.record;
  iter->flags |= flags & kPathLast;
  iter->next_block = walk.block + segment_cache_size(flags);
  iter->next_record = walk.record + segment_record_size(flags);
  return STATUS_OK;
}

Status mover_path_hit(MoverState* state, double x, double y) {
  PathView path;
  if (!path_and_cache(state, &path) || path.segments == 0) return STATUS_FAILED;
  double f = state->hit_tolerance;
  bool found = false;
  PathSegmentWalk walk;
  path_walk_first(path, state->path_cache, &walk);
  for (;;) {
    // Starting from the current path_param gives a defined result when a hit on a very short
    // segment sets no fraction.
    double d = 0, fraction = state->path_param;
    bool hit = false;
    switch (walk.record[kKeyFlags] & kSegmentKindMask) {
      case kSegmentLine: hit = hit_line(walk, x, y, f, &d, &fraction); break;
      case kSegmentArc: hit = hit_arc(walk, x, y, f, &d, &fraction); break;
      default: hit = hit_spline(walk, x, y, f, &d, &fraction); break;
    }
    if (hit) {
      // The tolerance shrinks to the distance just found, so a later segment must be at least as
      // near to replace it; at equal distance the later one wins. Without a hit the state is
      // unchanged.
      f = d;
      found = true;
      // run_offset receives a segment index here, whereas mover_path_locate reads the same field
      // as a frame offset.
      state->run_offset = walk.index;
      state->path_param = fraction;
    }
    if (!path_walk_next(&walk)) break;
  }
  return found ? STATUS_OK : STATUS_FAILED;
}

Status mover_path_locate(MoverState* state) {
  AttributeRecord* head = mover_state_head(state);
  if (!head || mover_form(head) != kMoverPath) return STATUS_DENIED;
  PathView path;
  if (!path_and_cache(state, &path)) {
    // Without a usable path or cache the answer is the path's start, still with STATUS_OK; a
    // static path below reports fraction 1.
    state->step_offset = 0;
    state->path_param = 0;
    return STATUS_OK;
  }
  if (path.segments == 0) {
    state->step_offset = 0;
    state->path_param = 1;
    return STATUS_OK;
  }
  PathSegmentWalk walk;
  PathFramePoint point;
  path_frame_at(path, state->path_cache, state->key_pair, state->run_offset, state->run_length, 0,
                &walk, &point);
  state->step_offset = point.segment;
  state->path_param = point.u;
  return STATUS_OK;
}
