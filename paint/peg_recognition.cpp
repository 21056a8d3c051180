// Peg recognition: hole blobs from one walk over the mask, hole pairs and triples scored against
// the expected spacing and shape, and the placement that keeps most of the drawing in the target.
#include "paint/peg_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/polygon.h"
#include "image/image_descriptor.h"
#include "paint/byte_mask.h"
#include "paint/mask_morphology.h"
#include "raster/resample.h"

namespace {

struct PegBlob {
  int32_t x, y, width, height;
  int64_t count;
};

struct PegSearch {
  RegionWalk walk;
  int64_t l = 1, m = 1;  // weights of horizontal and vertical distances
  PegBlob blobs[kPegBlobMax];
  int32_t blob_count = 0;
  PegCandidate candidates[kPegCandidateMax];
  int32_t candidate_count = 0;
};

PegSearch search;

int64_t isqrt(int64_t n) {
  if (n <= 0) return 0;
  int64_t x = int64_t(std::sqrt(double(n)));
  while (x > 0 && x > n / x) --x;
  while ((x + 1) <= n / (x + 1)) ++x;
  return x;
}

// (larger * unit / smaller) - unit: how far two positive sizes differ, unit meaning twice.
int64_t ratio_deviation(int64_t p, int64_t q, int64_t unit) {
  p = std::max<int64_t>(p, 1);
  q = std::max<int64_t>(q, 1);
  return std::max(p, q) * unit / std::min(p, q) - unit;
}

int64_t elongation(const PegBlob& blob) {
  return ratio_deviation(search.l * blob.width, search.m * blob.height, 128);
}

// Deviation of the blob's pixel count from the ellipse that fills its box.
int64_t roundness(const PegBlob& blob) {
  return ratio_deviation(blob.count, 201 * int64_t(blob.width) * blob.height / 256, 256);
}

// 0 while the squared distance lies within a factor of the expected one, else the excess in
// 1/16384 of the expected.
int64_t distance_deviation(int64_t dx, int64_t dy, int64_t d2) {
  const int64_t s = (search.l * dx) * (search.l * dx) + (search.m * dy) * (search.m * dy);
  const int64_t ratio = s > d2 ? s / ((d2 >> 14) + 1) : d2 / ((s >> 14) + 1);
  return ratio > 16384 ? ratio - 16384 : 0;
}

bool outside_mask(int64_t x, int64_t y) {
  return x < 0 || x > search.walk.width || y < 0 || y > search.walk.height;
}

// The centre hole's shape score, or -1 when the blob is not round enough.
int64_t centre_shape_score(const PegBlob& blob, int64_t e) {
  const int64_t elong = elongation(blob);
  if (elong > e || elong * elong > e) return -1;
  const int64_t round = roundness(blob);
  if (round > e) return -1;
  const int64_t score = round + elong * elong / 8;
  return score > e ? -1 : score;
}

void candidate_insert(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t score) {
  int32_t at = 0;
  while (at < search.candidate_count && search.candidates[at].score <= score) ++at;
  if (at >= kPegCandidateMax) return;
  const int32_t last = std::min(search.candidate_count, kPegCandidateMax - 1);
  for (int32_t i = last; i > at; --i) search.candidates[i] = search.candidates[i - 1];
  search.candidates[at] = {x1, y1, x2, y2, score};
  search.candidate_count = std::min(search.candidate_count + 1, kPegCandidateMax);
}

int64_t round_half_away(double v) { return int64_t(v < 0 ? v - 0.5 : v + 0.5); }

// The point at the expected distance from the centre in the direction of `hole`.
void move_to_distance(const PegBlob& centre, const PegBlob& hole, int64_t expected, int64_t* x, int64_t* y) {
  const int64_t dx = hole.x - centre.x, dy = hole.y - centre.y;
  const int64_t actual = isqrt((search.l * dx) * (search.l * dx) + (search.m * dy) * (search.m * dy));
  if (actual == expected || actual == 0) {
    *x = hole.x;
    *y = hole.y;
    return;
  }
  *x = centre.x + round_half_away(double(dx) * double(expected) / double(actual));
  *y = centre.y + round_half_away(double(dy) * double(expected) / double(actual));
}

struct BlobLimits {
  int64_t smallest_area, largest_area, smallest_diagonal2, largest_diagonal2;
  int32_t queue_limit;
};

// Walks every region of the mask from its last pixel backwards and keeps the hole-shaped ones.
void collect_blobs(const BlobLimits& limits) {
  RegionWalk& walk = search.walk;
  search.blob_count = 0;
  search.candidate_count = 0;
  walk.area_threshold = limits.smallest_area;
  walk.largest_area = limits.largest_area;
  walk.smallest_diagonal2 = limits.smallest_diagonal2;
  walk.largest_diagonal2 = limits.largest_diagonal2;
  walk.queue_limit = limits.queue_limit;
  if (!walk.mask || walk.width <= 0 || walk.height <= 0) return;
  for (int32_t y = walk.height - 1; y >= 0; --y) {
    for (int32_t x = walk.width - 1; x >= 0; --x) {
      uint8_t* pixel = walk.mask + int64_t(y) * walk.width + x;
      if (!bytemask_eligible(*pixel)) continue;
      walk.scan_pixel = pixel;
      walk.scan_x = x;
      walk.scan_y = y;
      bytemask_region_walk(&walk, pixel, x, y);
      const int64_t w = walk.bounds.x2 - walk.bounds.x1, h = walk.bounds.y2 - walk.bounds.y1;
      const int64_t wx = search.l * w, hy = search.m * h;
      const int64_t diagonal2 = wx * wx + hy * hy;
      if (walk.queue_peak > walk.queue_limit || walk.count < walk.area_threshold ||
          walk.count > walk.largest_area || wx * wx > walk.largest_diagonal2 ||
          diagonal2 < walk.smallest_diagonal2 || diagonal2 > walk.largest_diagonal2)
        continue;
      search.blobs[search.blob_count++] = {int32_t((walk.bounds.x1 + walk.bounds.x2) / 2),
                                           int32_t((walk.bounds.y1 + walk.bounds.y2) / 2), int32_t(w), int32_t(h),
                                           walk.count};
      if (search.blob_count == kPegBlobMax) return;
    }
  }
}

BlobLimits blob_limits(int64_t a, int64_t b, int64_t spread, int32_t queue_limit) {
  const int64_t f = b * b * search.l / search.m;
  BlobLimits limits;
  limits.smallest_area = 12 * f >> 5;
  limits.largest_area = a * 12 * f >> 8;
  limits.smallest_diagonal2 = 2 * f * search.walk.aspect_product;
  limits.largest_diagonal2 = limits.smallest_diagonal2 * spread;
  limits.queue_limit = queue_limit;
  return limits;
}

// Looks for the far side hole near the mirror point of a pair and inserts the triple it makes.
void three_hole_triples(int32_t ci, int32_t ai, int64_t pair_score, int64_t mirror_x, int64_t mirror_y,
                        int64_t expected, int64_t f, int64_t e) {
  const PegBlob& c = search.blobs[ci];
  const PegBlob& a = search.blobs[ai];
  for (int32_t ri = search.blob_count - 1; ri >= 0; --ri) {
    if (ri == ci || ri == ai) continue;
    const PegBlob& r = search.blobs[ri];
    const int64_t mx = r.x - mirror_x, my = r.y - mirror_y;
    int64_t o = search.m * (mx * mx + my * my) / (search.l * (f >> 12) + 1);
    if (o > e) continue;
    o = pair_score + o / 8;
    if (o > e) continue;
    const int64_t wd = ratio_deviation(r.width, a.width, 64);
    if (wd > e || wd * wd > e) continue;
    o += wd * wd / 8;
    if (o > e) continue;
    const int64_t hd = ratio_deviation(r.height, a.height, 64);
    if (hd > e || hd * hd > e) continue;
    o += hd * hd / 8;
    if (o > e) continue;
    int64_t ax, ay, rx, ry;
    move_to_distance(c, a, expected, &ax, &ay);
    move_to_distance(c, r, expected, &rx, &ry);
    const int64_t first_x = (c.x + 2 * ax + 1 - (rx + ax + 1) / 2) / 2;
    const int64_t first_y = (c.y + 2 * ay + 1 - (ry + ay + 1) / 2) / 2;
    candidate_insert(int32_t(first_x), int32_t(first_y), int32_t(first_x + rx - ax), int32_t(first_y + ry - ay), o);
  }
}

}  // namespace

void peg_search_set_mask(uint8_t* mask, int32_t width, int32_t height, int32_t l, int32_t m) {
  RegionWalk& walk = search.walk;
  walk = RegionWalk{};
  walk.mask = mask;
  walk.width = std::max(width, 0);
  walk.height = std::max(height, 0);
  search.l = std::max(l, 1);
  search.m = std::max(m, 1);
  walk.aspect_factor_x = int32_t(search.l);
  walk.aspect_factor_y = int32_t(search.m);
  walk.aspect_product = search.l == search.m ? 1 : search.l * search.m;
  search.blob_count = 0;
  search.candidate_count = 0;
}

const PegCandidate* peg_search_candidates(int32_t* count) {
  *count = search.candidate_count;
  return search.candidates;
}

int32_t peg_search_three(int64_t a, int64_t b, int64_t d2, int64_t c, int64_t s, int64_t e) {
  c = std::max<int64_t>(c, 1);
  s = std::max<int64_t>(s, 1);
  BlobLimits limits = blob_limits(a, b, std::max<int64_t>(s, 2), int32_t(std::min<int64_t>((b >> 1) + 8, INT32_MAX)));
  // The side holes differ from the centre hole by 8/c in area: widen the range on that side.
  if (c < 9)
    limits.largest_area = limits.largest_area * 8 / c;
  else
    limits.smallest_area = limits.smallest_area * 8 / c;
  collect_blobs(limits);
  const int64_t f = b * b * search.l / search.m;
  const int64_t expected = isqrt(d2);
  for (int32_t ci = search.blob_count - 1; ci >= 0; --ci) {
    const PegBlob& centre = search.blobs[ci];
    const int64_t shape = centre_shape_score(centre, e);
    if (shape < 0) continue;
    for (int32_t ai = search.blob_count - 1; ai >= 0; --ai) {
      if (ai == ci) continue;
      const PegBlob& side = search.blobs[ai];
      const int64_t dx = side.x - centre.x, dy = side.y - centre.y;
      const int64_t distance = distance_deviation(dx, dy, d2);
      if (distance > e) continue;
      const int64_t area = ratio_deviation(side.count, centre.count * 8 / c, 256);
      if (area > e) continue;
      const int64_t pair = area + shape + distance / 4;
      if (pair > e) continue;
      const int64_t mirror_x = 2 * int64_t(centre.x) - side.x, mirror_y = 2 * int64_t(centre.y) - side.y;
      const int64_t score = pair * (outside_mask(mirror_x, mirror_y) ? 8 : 12) + 1500;
      if (score <= e) {
        int64_t x1, y1;
        move_to_distance(centre, side, expected, &x1, &y1);
        candidate_insert(int32_t(x1), int32_t(y1), int32_t(2 * centre.x - x1), int32_t(2 * centre.y - y1), score);
      }
      three_hole_triples(ci, ai, pair, mirror_x, mirror_y, expected, f, e);
    }
  }
  return search.candidate_count;
}

int32_t peg_search_two(int64_t a, int64_t b, int64_t d2, int64_t e) {
  collect_blobs(blob_limits(a, b, 6, int32_t(std::min<int64_t>((b >> 3) + 10, INT32_MAX))));
  for (int32_t ci = search.blob_count - 1; ci >= 0; --ci) {
    const PegBlob& c = search.blobs[ci];
    const int64_t shape = centre_shape_score(c, e);
    if (shape < 0) continue;
    for (int32_t ai = search.blob_count - 1; ai >= 0; --ai) {
      if (ai == ci) continue;
      const PegBlob& a_blob = search.blobs[ai];
      if (distance_deviation(a_blob.x - c.x, a_blob.y - c.y, d2) > e) continue;
      const int64_t elong = elongation(a_blob);
      if (elong > e || elong * elong > e) continue;
      const int64_t area = ratio_deviation(a_blob.count, c.count, 256);
      if (area > e) continue;
      const int64_t score = area + elong * elong / 4 + shape;
      if (score > e) continue;
      candidate_insert(a_blob.x, a_blob.y, c.x, c.y, score);
    }
  }
  return search.candidate_count;
}

namespace {

// The height, in width units, that a picture of width w has under an aspect fraction; 0 when the
// fraction means square pixels for w x h (or is 0, or gives no height).
int64_t effective_height(int64_t aspect, int32_t w, int32_t h) {
  if (aspect <= 0 || aspect >= 65536 || aspect == frame_aspect_fraction(w, h)) return 0;
  return (65536 - aspect) * w / aspect;
}

// Terms of the placement that depend on the reference frame and the target alone.
struct Placement {
  double a, b, p, q;              // the frame carried along by the peg vector
  double hx, vs, a1, b1, c1, d1;  // target terms
  double w;                       // vertical factor of the mask
  int32_t mask_w, mask_h, target_w, target_h;
};

bool corner_value(double v, int64_t* out) {
  if (!std::isfinite(v) || std::fabs(v) > 4.0e15) return false;
  *out = int64_t(v);
  return true;
}

// Places the holes (x1, y1), (x2, y2) on the pegs; answers false when the holes give no
// placement, else the share of the target the drawing covers and the request corners.
bool place(const Placement& t, double cx1, double cy1, double cx2, double cy2, int64_t* coverage,
           ResampleRequest* corners) {
  const double e2 = (cy2 - cy1) * t.w;
  double o, s;
  if (cx2 == cx1) {
    if (e2 == 0) return false;
    o = t.d1 / e2;
    s = t.b1 / e2;
  } else {
    const double n = cx2 - cx1;
    o = (t.d1 * e2 / (n * n) + t.b1 / n) / (e2 * e2 / (n * n) + 1);
    s = (e2 * o - t.d1) / n;
  }
  const double x0 = t.c1 - o * cx1 - s * cy1 * t.w;
  const double y0 = (cx1 * s - cy1 * t.w * o) * t.vs + t.a1;
  const double W = t.mask_w, H = t.mask_h;
  int64_t c[6];
  if (!corner_value(x0, &c[0]) || !corner_value(y0, &c[1]) || !corner_value(x0 + o * W, &c[2]) ||
      !corner_value(y0 - W * s * t.vs, &c[3]) || !corner_value(x0 + s * H * t.w, &c[4]) ||
      !corner_value(y0 + H * t.w * o * t.vs, &c[5]))
    return false;
  PolygonPoint64 quad[16] = {{c[0], c[1]}, {c[2], c[3]}, {c[2] + c[4] - c[0], c[3] + c[5] - c[1]}, {c[4], c[5]}};
  const Rect target{0, 0, t.target_w, t.target_h};
  const int32_t n = polygon_clip_rect(quad, 4, &target);
  *coverage = polygon_area(quad, n) / ((int64_t(t.target_w) * t.target_h >> 10) + 1);
  corners->x0 = c[0];
  corners->y0 = c[1];
  corners->x1 = c[2];
  corners->y1 = c[3];
  corners->x2 = c[4];
  corners->y2 = c[5];
  return true;
}

}  // namespace

// The frame keeps the up half-axis and the field aspect. The placement projects the pegs onto
// that vector as the vertical axis and reads the aspect as the shape of the target picture, and
// the recognised frame's vector is the reference's carried by the same similarity as its pegs,
// so both frames keep these meanings without conversion.
Status peg_recognize(const PegFrame* reference, PegFrame* recognised, ResampleRequest* request, uint8_t* mask,
                     int32_t aspect, int32_t kind) {
  const int32_t W = std::max(request->source_width, 0), H = std::max(request->source_height, 0);
  if (mask && W >= 2 && H >= 2) bytemask_majority(mask, W, H);
  if (recognised) *recognised = *reference;
  const double x1 = reference->peg1_x, y1 = reference->peg1_y, x2 = reference->peg2_x, y2 = reference->peg2_y;
  const double x3 = reference->centre_x, y3 = reference->centre_y, u = reference->up_x, v = reference->up_y;
  const double dx = x2 - x1, dy = y2 - y1, g = dx * dx + dy * dy;
  if (!(g > 0) || !std::isfinite(g)) return STATUS_DAMAGED;

  // Mask height in width units and the factors that weight distances in display proportions.
  const int64_t effective = effective_height(aspect, W, H);
  const double d = effective > 0 ? double(effective) : double(H);
  const double w = effective > 0 && H > 0 ? d / H : 1.0;
  int64_t big_k = int64_t(H) * W, small_k = effective > 0 ? effective * W : int64_t(H) * W;
  if (big_k == 0) big_k = 1;
  if (small_k == 0) small_k = 1;
  while (big_k > 7 || small_k > 7 || (big_k % 2 == 0 && small_k % 2 == 0)) {
    big_k = (big_k + 1) / 2;
    small_k = (small_k + 1) / 2;
  }
  const int32_t l = big_k == small_k ? 1 : int32_t(big_k), m = big_k == small_k ? 1 : int32_t(small_k);
  peg_search_set_mask(W > 0 && H > 0 ? mask : nullptr, W, H, l, m);
  search.walk.aspect_width = W;
  search.walk.aspect_height = int32_t(std::min<double>(d, INT32_MAX));

  // Pegs millions of pixels apart fit on no scanned sheet; bounding them keeps the squared
  // sizes and distances of the search inside 64 bits.
  const double half_x = d * dx * 0.25, half_y = H * dy * 0.25, length = std::sqrt(g) * H;
  if (!(std::fabs(half_x) < 1e7 && std::fabs(half_y) < 1e7 && length < 1e7)) return STATUS_FAILED;
  const int64_t X = int64_t(half_x), Y = int64_t(half_y);
  const int64_t d2 = X * X * l * l + Y * Y * m * m + 1;
  const int64_t size = int64_t(length);
  const int64_t b = kind == kPegKindTwoHoles ? ((size * 3 >> 7) * m / l + 1) : ((size * 21 >> 11) * m / l + 1);
  const int32_t found =
      kind == kPegKindTwoHoles ? peg_search_two(120, b, d2 * 4, 5000) : peg_search_three(120, b, d2, 5, 20, 5000);
  if (found == 0) return STATUS_FAILED;

  const double up2 = u * u + v * v;
  if (!(up2 > 0) || !std::isfinite(up2)) return STATUS_DAMAGED;
  Placement t;
  t.a = (v * dy + u * dx) / g;
  t.b = (v * dx - u * dy) / g;
  t.p = -(dy * (y1 - y3) + dx * (x1 - x3)) / g;
  t.q = (dy * (x1 - x3) - dx * (y1 - y3)) / g;
  t.w = w;
  t.mask_w = W;
  t.mask_h = H;
  t.target_w = std::max(request->dest_width, 0);
  t.target_h = std::max(request->dest_height, 0);
  const double hy = (t.target_h >> 1) / up2;
  const int64_t target_effective = effective_height(reference->field_aspect, t.target_w, t.target_h);
  t.vs = target_effective > 0 ? double(t.target_h) / double(target_effective) : 1.0;
  t.hx = target_effective > 0 ? (target_effective >> 1) / up2 : hy;
  const double q_term = ((y1 - y3) * v + (x1 - x3) * u) * hy;
  const double r_term = ((x1 - x3) * v - (y1 - y3) * u) * t.hx;
  const double s_term = (u * (x2 - x3) + v * (y2 - y3)) * hy;
  t.a1 = (t.target_h >> 1) - q_term;
  t.b1 = std::trunc(t.hx * (v * (x2 - x3) - u * (y2 - y3))) - r_term;
  t.c1 = r_term + (t.target_w >> 1);
  t.d1 = q_term - s_term;

  const int32_t half = std::max(H >> 1, 1);
  int64_t best = -search.candidates[0].score;
  for (int32_t i = 0; i < search.candidate_count; ++i) {
    const PegCandidate& candidate = search.candidates[i];
    for (int32_t swap = 0; swap < 2; ++swap) {
      const double hx1 = swap ? candidate.x2 : candidate.x1, hy1 = swap ? candidate.y2 : candidate.y1;
      const double hx2 = swap ? candidate.x1 : candidate.x2, hy2 = swap ? candidate.y1 : candidate.y2;
      int64_t coverage;
      ResampleRequest corners;
      if (!place(t, hx1, hy1, hx2, hy2, &coverage, &corners)) continue;
      const int64_t value = coverage - candidate.score;
      if (value < best) continue;
      best = value;
      request->x0 = corners.x0;
      request->y0 = corners.y0;
      request->x1 = corners.x1;
      request->y1 = corners.y1;
      request->x2 = corners.x2;
      request->y2 = corners.y2;
      if (!recognised) continue;
      recognised->peg1_x = (hx1 - (W >> 1)) / (w * half);
      recognised->peg1_y = (half - hy1) / half;
      recognised->peg2_x = (hx2 - (W >> 1)) / (w * half);
      recognised->peg2_y = (half - hy2) / half;
      const double du = recognised->peg2_x - recognised->peg1_x, dv = recognised->peg2_y - recognised->peg1_y;
      recognised->centre_x = recognised->peg1_x + t.p * du - t.q * dv;
      recognised->centre_y = recognised->peg1_y + t.q * du + t.p * dv;
      recognised->up_x = t.a * du - t.b * dv;
      recognised->up_y = dv * t.a + du * t.b;
    }
  }
  return STATUS_OK;
}
