// Mover time, easing, scale and distance fraction of a path mover.
#include "camera/path_frame.h"

#include <cmath>

namespace {
// Converts between a frame, the mover time and a place on the path, using the times stored in the
// path cache. path_frame_at interpolates between two key times, uses up whole segment slots, eases
// the remainder, lets scale_and_time adjust it for proportional speed, and only then asks
// distance_fraction for the length covered. path_point_at runs the other way, from a length
// fraction back to time and scale. Key 0 has time 0 by definition. path_angle_at takes the time
// fraction either of them produces.
double key_time(const double* cache, uint32_t key) {
  return key == 0 ? 0.0 : cache[kCacheKeyTimes + key];
}

// Maps 0 to 0 and 1 to 1 in each mode. At p = 0.25 ease-in gives 0.0625, ease-out 0.4375 and
// ease-in-out 0.125.
double ease(uint8_t flags, double p) {
  switch (flags & kEaseMask) {
    case kEaseIn: return p * p;
    case kEaseOut: return 1 - (1 - p) * (1 - p);
    case kEaseInOut: return p < 0.5 ? 2 * p * p : 1 - 2 * (1 - p) * (1 - p);
    default: return p;
  }
}

// (base^p - 1) / (base - 1): the geometric course between two rate bytes.
double rate_curve(double base, double p) { return (std::pow(base, p) - 1) / (base - 1); }

// log_scale is meaningful only for proportional speed and size with differing scales;
// segment_times leaves the slot unwritten otherwise.
struct SegmentTerms {
  double z0, z1, L, D, scaled, log_scale;
  int s0, s1, c0, c1;
  uint8_t head_flags;
};

SegmentTerms terms_of(const PathView& path, const PathSegmentWalk& walk) {
  SegmentTerms t;
  t.z0 = walk.start[kSegScale];
  t.z1 = walk.block[kSegScale];
  t.L = walk.block[kSegLength];
  t.D = walk.block[kSegDuration];
  t.scaled = walk.block[kSegScaledDuration];
  t.log_scale = walk.block[kSegLogScale];
  t.s0 = walk.start_key[kKeySpeed];
  t.s1 = walk.record[kKeySpeed];
  t.c0 = walk.start_key[kKeyScaleRate];
  t.c1 = walk.record[kKeyScaleRate];
  t.head_flags = path.data[kKeyFlags];
  return t;
}

// The scale at time fraction p, turning the eased mover time w into the time the speed curve
// reads when the speed follows the scale.
double scale_and_time(const SegmentTerms& t, const double* block, double p, double* w) {
  bool proportional = (t.head_flags & kPathProportionalSpeed) != 0;
  if (t.z0 == t.z1) {
    // The scaled duration was D / (2 * z0), so this brings w back to the range 0 to D.
    if (proportional) *w *= 2 * t.z0;
    return t.z0;
  }
  double rz = block[kSegScaleBase];
  if (!(t.head_flags & kPathProportionalSize)) {
    double linear = t.z0 + (t.z1 - t.z0) * p;
    // With scales 1 and 3, scaled is D / 4; at p = 0.5, w is D / 8 and the factor 1 + 2 makes it 3
    // * D / 8. Less than half the time is used because the scale was smaller so far.
    if (proportional) *w *= t.z0 + linear;
    if (t.c1 == t.c0) return linear;
    return t.z0 + (t.z1 - t.z0) * rate_curve(rz, p);
  }
  double ratio = t.z1 / t.z0;
  double F = std::pow(ratio, p);
  if (proportional) {
    *w = (F - 1) / t.log_scale * (t.scaled * t.z0);
    // Differing scale rates replace F by a course driven by the speed time, so w must be converted
    // first. At w = D this gives z1 / z0 exactly as before.
    if (t.c1 != t.c0) {
      double G = std::pow(rz, *w / t.D);
      F = (G - 1) / (rz - 1) * (t.z1 - t.z0) / t.z0 + 1;
    }
  } else if (t.c1 != t.c0) {
    double G = std::pow(rz, *w / t.D);
    F = std::pow(ratio, (G - 1) / (rz - 1));
  }
  return t.z0 * F;
}

// Inverts the duration formula of segment_times, so w = D gives 1. With rs = 2, half the time
// covers (1.414 - 1) / 1 = 0.414 of the length.
double distance_fraction(const SegmentTerms& t, const double* block, double w) {
  if (t.s1 == t.s0) return w * (t.s0 + 1) / t.L;
  double rs = block[kSegSpeedRatio];
  return (std::pow(rs, w / t.D) - 1) / (rs - 1);
}
}  // namespace

void path_frame_at(const PathView& path, const double* cache, uint32_t key_pair, uint32_t offset,
                   uint32_t run_length, int64_t fraction, PathSegmentWalk* walk,
                   PathFramePoint* point) {
  // The high four bits name the first key and the low four the second: 0x13 runs from key 1 to key
  // 3.
  uint32_t from = (key_pair >> 4) & 0xF, to = key_pair & 0xF;
  double w = key_time(cache, from);
  if (to != from && run_length > 0) {
    double wt = key_time(cache, to);
    uint32_t k = offset < run_length ? offset : run_length;
    if (fraction > 0) {
      w += (k + fraction / 65536.0) * (wt - w) / run_length;
    } else if (k > 0) {
      w += k * (wt - w) / run_length;
    }
  }
  path_walk_first(path, cache, walk);
  // A time on a boundary belongs to the next segment, but the last segment keeps its end. With
  // slots 10 and 20, w = 10 is segment 1 at p = 0 and w = 30 is segment 1 at p = 1.
  while (!path_walk_is_last(*walk) && w >= walk->block[kSegSlotTime]) {
    w -= walk->block[kSegSlotTime];
    path_walk_next(walk);
  }
  const double* block = walk->block;
  double T = block[kSegSlotTime];
  double p = w / T;
  // Easing changes w from slot time to scaled time; without easing the two are equal.
  if (walk->record[kKeyFlags] & kEaseMask) {
    p = ease(walk->record[kKeyFlags], p);
    w = block[kSegScaledDuration] * p;
  }
  SegmentTerms t = terms_of(path, *walk);
  point->segment = walk->index;
  point->p = p;
  point->z = scale_and_time(t, block, p, &w);
  point->u = distance_fraction(t, block, w);
}

void path_point_at(const PathView& path, const double* cache, uint32_t segment, double u,
                   PathSegmentWalk* walk, PathFramePoint* point) {
  path_walk_first(path, cache, walk);
  while (walk->index < segment && path_walk_next(walk)) {
  }
  const double* block = walk->block;
  SegmentTerms t = terms_of(path, *walk);
  double rs = block[kSegSpeedRatio];
  double v = 0;
  if (u != 0) {
    // Solves distance_fraction for the time; with rs = 2, u = 0.414 gives about D / 2.
    v = t.s1 == t.s0 ? t.L * u / (t.s0 + 1) : std::log((rs - 1) * u + 1) / std::log(rs) * t.D;
  }
  bool proportional = (t.head_flags & kPathProportionalSpeed) != 0;
  double rz = block[kSegScaleBase];
  double z = t.z0;
  if (t.z0 == t.z1) {
    v /= t.scaled;
  } else if (!(t.head_flags & kPathProportionalSize)) {
    if (proportional) {
      // Solves v = 2 * z0 * w + k * w * w for w. With scales 1 and 3 and D = 8, scaled is 2 and k
      // is 1; v = 3 gives sqrt(4) - 1 = 1, which is p = 0.5.
      double k = (t.z1 - t.z0) / t.scaled;
      double root = t.z0 * t.z0 + v * k;
      v = (std::sqrt(root > 0 ? root : 0) - t.z0) / k;
    }
    v /= t.scaled;
    z = t.z0 + (t.z1 - t.z0) * (t.c1 == t.c0 ? v : rate_curve(rz, v));
  } else if (proportional) {
    v = std::log(v * t.log_scale / (t.z0 * t.scaled) + 1) / (2 * t.log_scale);
    if (t.c1 == t.c0) {
      z = t.z0 * std::pow(t.z1 / t.z0, v);
    } else {
      double C = std::pow(t.z1 / t.z0, v);
      double G = std::pow(rz, t.scaled * t.z0 * (C - 1) / t.log_scale / t.D);
      z = t.z0 * ((t.z1 - t.z0) * (G - 1) / (rz - 1) / t.z0 + 1);
    }
  } else {
    v /= t.scaled;
    z = t.z0 * std::pow(t.z1 / t.z0, t.c1 == t.c0 ? v : rate_curve(rz, v));
  }
  point->segment = walk->index;
  point->u = u;
  // This is the eased fraction, as in path_frame_at; the easing itself is not undone.
  point->p = v;
  point->z = z;
}

// The angles are interpolated as plain numbers without wrapping, so 350 to 10 runs down through
// 340 units.
double path_angle_at(const PathSegmentWalk& walk, double p) {
  double theta0 = walk.start[kSegAngle], theta1 = walk.block[kSegAngle];
  int a0 = walk.start_key[kKeyAngleRate], a1 = walk.record[kKeyAngleRate];
  double q = a1 == a0 ? p : rate_curve(walk.block[kSegAngleBase], p);
  return theta0 + (theta1 - theta0) * q;
}
