// Expanding a path mover into its cache of doubles, and walking segments and points of it.
#include "camera/path_cache.h"

#include <cmath>
#include <cstdlib>

#include "foundation/log.h"
#include "scene/fixed17.h"

namespace {
// Expands a path mover's packed records into a flat array of doubles, so that later work reads
// finished geometry and times. path_cache_build fills the head from key 0 and then walks the
// segments in order; one block's end key is the next one's start, so a block must be filled before
// the walk moves on. The routine for the segment's kind yields its length, and segment_times turns
// that into durations. segment_point and spline_parameter read the same slots back.
constexpr double kPi = 3.14159265358979323846;

// The floor matters because segment_times divides by the scales and takes the logarithm of their
// ratio.
double key_scale(const uint8_t* key) {
  double z = fixed17_read(key + kKeyScale);
  return z > kMinScale ? z : kMinScale;
}

void key_values(const uint8_t* key, double* block) {
  block[kSegX] = fixed17_read(key + kKeyX);
  block[kSegY] = fixed17_read(key + kKeyY);
  block[kSegAngle] = fixed17_read(key + kKeyAngle);
  block[kSegScale] = key_scale(key);
}

// The spline's point at parameter t, from its polynomial terms.
void spline_at(const double* start, const double* block, double t, double* x, double* y) {
  const double* X = block + kSplineX3;
  const double* Y = block + kSplineY3;
  *x = start[kSegX] + ((X[0] * t + X[1]) * t + X[2]) * t;
  *y = start[kSegY] + ((Y[0] * t + Y[1]) * t + Y[2]) * t;
}

// A line shorter than kMinScale gets the direction (1, 0) instead of a division by a tiny chord.
// The chord is stored as measured, while kSegLength is later raised to at least kMinScale.
double line_length(double* block, double dx, double dy, double c) {
  if (c < kMinScale) {
    block[kLineUx] = 1;
    block[kLineUy] = 0;
  } else {
    block[kLineUx] = dx / c;
    block[kLineUy] = dy / c;
  }
  block[kLineChord] = c;
  return c;
}

// The radius's sign picks the side of the chord the centre lies on. The sweep slot holds the
// shorter way round even when kArcLongWay is set, and readers convert it; the returned length
// already counts the long way.
double arc_length(double* block, const double* start, const uint8_t* record, double dx, double dy,
                  double c) {
  double R = fixed17_read(record + kArcRadius);
  double mx = start[kSegX] + dx / 2, my = start[kSegY] + dy / 2;
  if (c <= 0) {
    // Start and end coincide: no circle is defined, the arc stays on the point.
    block[kArcSweep] = 0;
    block[kArcRadiusSlot] = 0;
    block[kArcCentreX] = start[kSegX];
    block[kArcCentreY] = start[kSegY];
    return 0;
  }
  // The chord exceeds the diameter, so no circle of this radius reaches both ends, and a half
  // circle about the chord's middle replaces it. With R = 2 and c = 10 the radius becomes 5 and
  // the length 5 * pi.
  if (4 * R * R < c * c) {
    block[kArcCentreX] = mx;
    block[kArcCentreY] = my;
    block[kArcSweep] = R < 0 ? kPi : -kPi;
    block[kArcRadiusSlot] = R < 0 ? -c / 2 : c / 2;
    return c / 2 * kPi;
  }
  // h * c is the distance from the chord's middle to the centre. From (0, 0) to (6, 0) with R = 5,
  // h is 2/3, the centre (3, -4), phi about -1.287 and the short length about 6.435.
  double h = std::sqrt((4 * R * R - c * c) / (c * c)) / 2;
  double cx = R >= 0 ? mx + h * dy : mx - h * dy;
  double cy = R >= 0 ? my - h * dx : my + h * dx;
  double sx = start[kSegX] - cx, sy = start[kSegY] - cy;
  double ex = block[kSegX] - cx, ey = block[kSegY] - cy;
  double phi = std::atan2(sx * ey - sy * ex, sx * ex + sy * ey);
  block[kArcSweep] = phi;
  block[kArcRadiusSlot] = R;
  block[kArcCentreX] = cx;
  block[kArcCentreY] = cy;
  double sweep = (record[kKeyFlags] & kArcLongWay) ? 2 * kPi - std::fabs(phi) : std::fabs(phi);
  return std::fabs(R * sweep);
}

// The record stores each control point as an offset from its own end of the segment. The cubic is
// turned into polynomial terms, and its length is taken as the sum of sixteen chords at equal
// steps of t.
double spline_length(double* block, const double* start, const uint8_t* record) {
  double x0 = start[kSegX], y0 = start[kSegY];
  double x1 = block[kSegX], y1 = block[kSegY];
  double c1x = x0 + fixed17_read(record + kSplineC1), c1y = y0 + fixed17_read(record + kSplineC1 + 4);
  double c2x = x1 + fixed17_read(record + kSplineC2), c2y = y1 + fixed17_read(record + kSplineC2 + 4);
  double* controls = block + kSplineControls;
  controls[0] = c1x;
  controls[1] = c1y;
  controls[2] = c2x;
  controls[3] = c2y;
  double* X = block + kSplineX3;
  double* Y = block + kSplineY3;
  X[2] = 3 * (c1x - x0);
  X[1] = 3 * (x0 + c2x - 2 * c1x);
  X[0] = 3 * (c1x - c2x) - x0 + x1;
  Y[2] = 3 * (c1y - y0);
  Y[1] = 3 * (y0 + c2y - 2 * c1y);
  Y[0] = 3 * (c1y - c2y) - y0 + y1;
  double px = x0, py = y0, sum = 0;
  for (int k = 0; k < 16; ++k) {
    double qx, qy;
    spline_at(start, block, (k + 1) / 16.0, &qx, &qy);
    double chord = std::hypot(qx - px, qy - py);
    // The sixteenth chord has no slot; readers recover it as the length less the other fifteen.
    if (k < 15) block[kSplineChords + k] = chord;
    sum += chord;
    px = qx;
    py = qy;
  }
  return sum;
}

// Duration, scaled duration and slot time of a segment whose length is set.
void segment_times(double* block, const uint8_t* start_key, const uint8_t* record,
                   const double* start, uint8_t head_flags) {
  double L = block[kSegLength];
  int s0 = start_key[kKeySpeed], s1 = record[kKeySpeed];
  int a0 = start_key[kKeyAngleRate], a1 = record[kKeyAngleRate];
  int c0 = start_key[kKeyScaleRate], c1 = record[kKeyScaleRate];
  // Rates are the bytes plus one, so byte 0 still moves. The ratio slots are written only when the
  // two bytes differ and otherwise hold leftovers, so a reader must compare the bytes first.
  if (a1 != a0) block[kSegAngleBase] = double(a1 + 1) / (a0 + 1);
  if (c1 != c0) block[kSegScaleBase] = double(c1 + 1) / (c0 + 1);
  double D;
  if (s1 == s0) {
    D = L / (s0 + 1);
  } else {
    double rs = double(s1 + 1) / (s0 + 1);
    block[kSegSpeedRatio] = rs;
    // The speed runs geometrically from s0 + 1 to s1 + 1, and the divisor is its mean over time.
    // Bytes 0 and 1 give rs = 2 and a divisor of 1.4427, a little below the plain average 1.5.
    D = L / ((s0 + 1) + (1 / std::log(rs) - 1 / (rs - 1)) * (s1 - s0));
  }
  double z0 = start[kSegScale], z1 = block[kSegScale];
  double scaled = D;
  // Proportional speed runs the mover at twice the current scale, so D is divided by twice the
  // mean scale. From scale 1 to 4 that is 5 for a linear course and 3 / 0.6931 = 4.328 for a
  // geometric one.
  if (head_flags & kPathProportionalSpeed) {
    if (z1 == z0) {
      scaled = D / (2 * z0);
    } else if (!(head_flags & kPathProportionalSize)) {
      scaled = D / (z0 + z1);
    } else {
      block[kSegLogScale] = std::log(z1 / z0) / 2;
      scaled = D / (((z1 / z0 - 1) / block[kSegLogScale]) * z0);
    }
  }
  uint8_t ease = record[kKeyFlags] & kEaseMask;
  block[kSegDuration] = D;
  block[kSegScaledDuration] = scaled;
  // The curve p * p has slope 2 at its end, so a doubled slot makes the moving end of a one-sided
  // ease match the uneased pace.
  block[kSegSlotTime] = (ease == kEaseIn || ease == kEaseOut) ? 2 * scaled : scaled;
}
}  // namespace

void mover_state_release(MoverState* state) {
  std::free(state->path_cache);
  state->path_cache = nullptr;
  state->path_cache_capacity = 0;
}

bool path_cache_build(MoverState* state, const PathView& path) {
  if (!state->path_cache || state->path_cache_capacity < path.cache_doubles) {
    mover_state_release(state);
    state->path_cache = static_cast<double*>(std::malloc(sizeof(double) * path.cache_doubles));
    if (!state->path_cache) {
      log_error("Camera: no memory");
      return false;
    }
    state->path_cache_capacity = path.cache_doubles;
  }
  double* cache = state->path_cache;
  // The totals below are summed with +=, so the head must be zeroed even when an old array is
  // reused.
  for (uint32_t i = 0; i < kPathCacheHead; ++i) cache[i] = 0;
  key_values(path.data, cache);
  // -1 marks a key without a time; the closing loop gives such keys the total time. A path without
  // segments returns before that and keeps -1.
  for (int k = 1; k <= kMaxKeys; ++k) cache[kCacheKeyTimes + k] = -1;
  if (path.segments == 0) return true;
  uint8_t head_flags = path.data[kKeyFlags];
  PathSegmentWalk walk;
  path_walk_first(path, cache, &walk);
  int numbered = 0;
  for (;;) {
    double* block = const_cast<double*>(walk.block);
    const double* start = walk.start;
    key_values(walk.record, block);
    double dx = block[kSegX] - start[kSegX], dy = block[kSegY] - start[kSegY];
    double c = std::sqrt(dx * dx + dy * dy);
    double length = 0;
    switch (walk.record[kKeyFlags] & kSegmentKindMask) {
      case kSegmentLine: length = line_length(block, dx, dy, c); break;
      case kSegmentArc: length = arc_length(block, start, walk.record, dx, dy, c); break;
      default: length = spline_length(block, start, walk.record); break;
    }
    block[kSegLength] = length > kMinScale ? length : kMinScale;
    segment_times(block, walk.start_key, walk.record, start, head_flags);
    cache[kCacheTotalLength] += block[kSegLength];
    cache[kCacheTotalDuration] += block[kSegScaledDuration];
    cache[kCacheTotalTime] += block[kSegSlotTime];
    // A mark numbers the key at the segment's end, so its time is taken after the slot is added.
    // Slots 10, 5 and 8 with marks on the last two put key 1 at 15, key 2 at 23 and the remaining
    // keys at 23.
    if ((walk.record[kKeyFlags] & kKeyMark) && numbered < kMaxKeys) {
      numbered += 1;
      cache[kCacheKeyTimes + numbered] = cache[kCacheTotalTime];
    }
    if (!path_walk_next(&walk)) break;
  }
  for (int k = 1; k <= kMaxKeys; ++k) {
    if (cache[kCacheKeyTimes + k] < 0) cache[kCacheKeyTimes + k] = cache[kCacheTotalTime];
  }
  return true;
}

void path_walk_first(const PathView& path, const double* cache, PathSegmentWalk* walk) {
  walk->start_key = path.data;
  walk->record = path.data + kKeySize;
  // A walk over the keys alone passes no cache: its block pointers stay null.
  walk->start = cache;
  walk->block = cache ? cache + kPathCacheHead : nullptr;
  walk->index = 0;
}

bool path_walk_next(PathSegmentWalk* walk) {
  uint8_t flags = walk->record[kKeyFlags];
  if (flags & kPathLast) return false;
  // The old record and block become the start before either advances, and both steps use the flags
  // of the record being left, since sizes depend on them.
  walk->start_key = walk->record;
  walk->start = walk->block;
  walk->record += segment_record_size(flags);
  if (walk->block) walk->block += segment_cache_size(flags);
  walk->index += 1;
  return true;
}

// Spends the distance u * L chord by chord and interpolates in the chord where it runs out. With L
// = 40, first chords 1 and 3 and u = 0.05, the distance 2 leaves 1 for the second chord, so t = (1
// + 1/3) / 16, about 0.083.
double spline_parameter(const double* block, double u) {
  double L = block[kSegLength];
  double delta = u * L;
  double before = 0;
  int k = 0;
  double chord = block[kSplineChords];
  for (;;) {
    chord = k < 15 ? block[kSplineChords + k] : L - before;
    if (k == 15 || delta < chord) break;
    delta -= chord;
    before += chord;
    k += 1;
  }
  return k / 16.0 + (chord > 0 ? delta / chord : 0) / 16.0;
}

void segment_point(const PathSegmentWalk& walk, double u, double* x, double* y, double* ux,
                   double* uy) {
  const double* start = walk.start;
  const double* block = walk.block;
  uint8_t flags = walk.record[kKeyFlags];
  switch (flags & kSegmentKindMask) {
    case kSegmentLine:
      *x = start[kSegX] + u * (block[kSegX] - start[kSegX]);
      *y = start[kSegY] + u * (block[kSegY] - start[kSegY]);
      *ux = block[kLineUx];
      *uy = block[kLineUy];
      return;
    case kSegmentArc: {
      double phi = block[kArcSweep];
      // The long way turns in the opposite sense: a stored -pi/2 becomes 3 * pi/2.
      if (flags & kArcLongWay) phi = phi < 0 ? phi + 2 * kPi : phi - 2 * kPi;
      double vx = start[kSegX] - block[kArcCentreX], vy = start[kSegY] - block[kArcCentreY];
      double turn = phi * u;
      double B = vx * std::cos(turn) - vy * std::sin(turn);
      double C = vx * std::sin(turn) + vy * std::cos(turn);
      *x = block[kArcCentreX] + B;
      *y = block[kArcCentreY] + C;
      double r = block[kArcRadiusSlot];
      // Coinciding ends left a zero radius, which cannot be divided by.
      if (r == 0) {
        *ux = 1;
        *uy = 0;
      } else {
        *ux = C / r;
        *uy = -B / r;
      }
      return;
    }
    default: {
      // u measures distance, so it must become t before the polynomial and its derivative are
      // read. The derivative can vanish, as when all four points coincide, hence the fixed
      // direction below.
      double t = spline_parameter(block, u);
      spline_at(start, block, t, x, y);
      const double* X = block + kSplineX3;
      const double* Y = block + kSplineY3;
      double gx = X[2] + (2 * X[1] + 3 * X[0] * t) * t;
      double gy = Y[2] + (2 * Y[1] + 3 * Y[0] * t) * t;
      double n = std::sqrt(gx * gx + gy * gy);
      if (n > 0) {
        *ux = gx / n;
        *uy = gy / n;
      } else {
        *ux = 1;
        *uy = 0;
      }
      return;
    }
  }
}
