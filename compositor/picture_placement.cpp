// Picture corners in the output frame from a placement, class-1 placement, mirror line and
// peg lines, with the inverse mapping and a reduced sampling size.
#include "compositor/picture_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/level_transform.h"
#include "camera/pegbar.h"
#include "compositor/frame_size.h"
#include "foundation/byte_order.h"
#include "image/image_descriptor.h"

namespace {

// A placement between the steps: centre, up half-axis and side pair (right half-axis (sx, -sy)).
struct Axes {
  // The side pair keeps its y part negated: the picture point (u, v) lies at (cx + u * sx + v *
  // ux, cy - u * sy + v * uy).
  double cx, cy, ux, uy, sx, sy;
};

Axes start_axes(const Similarity& t, bool flip) {
  if (flip) return {t.tx, t.ty, t.b, t.a, -t.a, -t.b};
  return {t.tx, t.ty, t.b, t.a, t.a, t.b};
}

// The picture's peg line laid onto the bar line the transform carries.
Axes peg_axes(const Similarity& t, const double* peg, bool flip) {
  // The first four values are the ends of the bar line, the last four the ends of the picture's
  // peg line. (e, l) is the bar's vector after the transform's turn and scale.
  const double x0 = peg[0], y0 = peg[1], x1 = peg[2], y1 = peg[3];
  const double qx0 = peg[4], qy0 = peg[5], qx1 = peg[6], qy1 = peg[7];
  const double a = t.a, b = t.b;
  const double px = a * x0 + b * y0, py = a * y0 - b * x0;
  const double e = a * (x0 - x1) + b * (y0 - y1);
  const double l = a * (y0 - y1) - b * (x0 - x1);
  const double dqx = qx0 - qx1, dqy = qy0 - qy1;
  const double f = dqx * dqx + dqy * dqy;
  Axes r;
  double s, q;
  // s and q solve s * dqx + q * dqy = e and s * dqy - q * dqx = l, which lays the peg vector on
  // the bar vector. At a = 1, b = 0, a bar from (-2, 0) to (2, 0) and a peg line from (-1, 0) to
  // (1, 0) give e = -4, dqx = -2, f = 4 and so s = 2, q = 0. A peg line without length gives s =
  // 1, q = 0.
  if (!flip) {
    s = f != 0 ? (dqy * l + dqx * e) / f : 1;
    q = f != 0 ? (e * dqy - l * dqx) / f : 0;
    r.cx = px + t.tx - s * qx0 - q * qy0;
    r.cy = py + t.ty - s * qy0 + q * qx0;
    r.sx = s;
    r.sy = q;
  } else {
    // A flipped picture's peg line runs the other way, so its first end goes onto the bar's second
    // end; hence e and l come off the centre.
    s = f != 0 ? (dqx * e - dqy * l) / f : 1;
    q = f != 0 ? -(e * dqy + l * dqx) / f : 0;
    r.cx = px + t.tx - e + s * qx0 - q * qy0;
    r.cy = py + t.ty - l - s * qy0 - q * qx0;
    r.sx = -s;
    r.sy = -q;
  }
  r.ux = q;
  r.uy = s;
  return r;
}

// Shears the axes by c0 and c1, then stretches them along (c2, c3). It starts from the peg's up
// axis while peg_kept holds, else from the transform. With the centre already on the transform's
// point there is no offset to carry, and peg_kept is cleared.
void class1_apply(Axes* x, const Similarity& t, const Similarity& c, bool* peg_kept, bool flip) {
  const double c0 = c.tx, c1 = c.ty, c2 = c.b, c3 = c.a;
  const double s = *peg_kept ? x->uy : t.a;
  const double r = *peg_kept ? x->ux : t.b;
  double px = 0, py = 0;
  if (*peg_kept) {
    const double z = s * s + r * r;
    if (z == 0 || (x->cx == t.tx && x->cy == t.ty)) {
      *peg_kept = false;
    } else {
      // The centre's offset is measured in the old axes, px leftwards and py upwards, and laid out
      // again in the new ones at the end.
      px = ((x->cy - t.ty) * r - (x->cx - t.tx) * s) / z;
      py = ((x->cx - t.tx) * r + (x->cy - t.ty) * s) / z;
    }
  }
  if (!flip) {
    x->sy = r - c1 * s;
    x->sx = c1 * r + s;
  } else {
    x->sy = c1 * s - r;
    x->sx = -s - c1 * r;
  }
  x->uy = s + c0 * r;
  x->ux = r - c0 * s;
  const double rr = c2 * c2 + c3 * c3;
  // A and C are the parts along the direction and grow by its length n; B and D are the parts
  // across it and stay. With c2 = 0 and c3 = 2, uy and sy double while ux and sx do not change.
  if (rr > 0 && rr != 1) {
    const double n = std::sqrt(rr);
    const double cu = c3 / n, ct = c2 / n;
    const double A = x->uy * cu + x->ux * ct, B = x->ux * cu - x->uy * ct;
    const double C = x->sy * cu - x->sx * ct, D = x->sy * ct + x->sx * cu;
    x->uy = A * c3 - B * ct;
    x->ux = A * c2 + B * cu;
    x->sy = C * c3 + D * ct;
    x->sx = D * cu - C * c2;
  }
  if (*peg_kept) {
    // px was measured on the unflipped right axis, but a flip has negated sx and sy, so its sign
    // changes between the branches.
    if (!flip) {
      x->cy = t.ty + (px * x->sy + py * x->uy);
      x->cx = t.tx + (py * x->ux - px * x->sx);
    } else {
      x->cy = t.ty + (py * x->uy - px * x->sy);
      x->cx = t.tx + (py * x->ux + px * x->sx);
    }
  } else {
    x->cx = t.tx;
    x->cy = t.ty;
  }
}

// Takes the axes back through the transform's turn and scale, applies the 2 x 2 warp there and
// transforms them again. With a = 2, b = 0 and w = {0, 1, 0.5, 0} the side axis goes from (2, 0)
// over (1, 0) and (0.5, 0) to (1, 0), and the up axis ends as it began.
void warp_apply(Axes* x, const Similarity& t, const double* w, bool* peg_kept) {
  double p = 0, q = 0;
  if (*peg_kept) {
    const double i = x->ux * x->ux + x->uy * x->uy;
    if (i == 0 || (x->cx == t.tx && x->cy == t.ty)) {
      *peg_kept = false;
    } else {
      p = ((x->cy - t.ty) * x->ux - (x->cx - t.tx) * x->uy) / i;
      q = ((x->cy - t.ty) * x->uy + (x->cx - t.tx) * x->ux) / i;
    }
  }
  const double a = t.a, b = t.b, l = a * a + b * b;
  Axes o = *x;
  if (l != 0) {
    x->uy = (o.ux * b + o.uy * a) / l;
    x->ux = (a * o.ux - b * o.uy) / l;
    // Until the step back below, sy holds the true y part of the side axis, not the negated one.
    x->sy = (o.sx * b - o.sy * a) / l;
    x->sx = (a * o.sx + b * o.sy) / l;
  }
  o = *x;
  x->uy = o.uy * w[1] - o.ux * w[3];
  x->ux = o.uy * w[0] + o.ux * w[2];
  x->sx = w[2] * o.sx + w[0] * o.sy;
  x->sy = o.sy * w[1] - o.sx * w[3];
  if (l != 0) {
    o = *x;
    x->uy = o.uy * a - o.ux * b;
    x->ux = b * o.uy + a * o.ux;
    x->sy = b * o.sx - a * o.sy;
    x->sx = b * o.sy + a * o.sx;
  }
  if (*peg_kept) {
    x->cy = t.ty + p * x->sy + q * x->uy;
    x->cx = t.tx + q * x->ux - p * x->sx;
  }
}

// s is the part along the line and is kept, t the part across it and changes side. For the line
// through (0, 0) with direction (0, 1) the point (2, 3) has s = 3, t = -2 and lands on (-2, 3).
void mirror_point(const Similarity& m, double n, double* px, double* py) {
  if (*px == m.tx && *py == m.ty) return;
  const double rx = *px - m.tx, ry = *py - m.ty;
  const double s = (rx * m.b + ry * m.a) / n;
  const double t = (ry * m.b - rx * m.a) / n;
  *px = m.tx + s * m.b + t * m.a;
  *py = m.ty + s * m.a - t * m.b;
}

// Reflects the centre and both axis tips as points, because the line has a position as well as a
// direction, and reads the axes back as differences. Without a direction nothing is mirrored.
void mirror_apply(Axes* x, const Similarity& m) {
  const double dd = m.b * m.b + m.a * m.a;
  if (dd == 0) return;
  const double n = std::sqrt(dd);
  double cx = x->cx, cy = x->cy;
  double upx = x->cx + x->ux, upy = x->cy + x->uy;
  double sdx = x->cx + x->sx, sdy = x->cy - x->sy;
  mirror_point(m, n, &cx, &cy);
  mirror_point(m, n, &upx, &upy);
  mirror_point(m, n, &sdx, &sdy);
  *x = {cx, cy, upx - cx, upy - cy, sdx - cx, cy - sdy};
}

bool is_identity_warp(const double* w) { return w[0] == 0 && w[1] == 1 && w[2] == 1 && w[3] == 0; }

int64_t corner_x(int32_t width, double kx, double x) { return int64_t(width / 2 + kx * x); }
int64_t corner_y(double hh, double y) { return int64_t(hh - hh * y); }

// Reduces the source size only when an edge is more than an eighth shorter than the picture's;
// otherwise the record is left unwritten. A picture of 800 x 600 with edges of 400 and 590 pixels
// is sampled at 400 x 590, while edges of 750 and 550 change nothing.
void sampling_fill(ResampleRequest* placement, int32_t* sampling, int32_t w, int32_t h) {
  const int64_t lt = std::max(std::llabs(placement->x1 - placement->x0), std::llabs(placement->y1 - placement->y0));
  const int64_t ll = std::max(std::llabs(placement->x2 - placement->x0), std::llabs(placement->y2 - placement->y0));
  if (!(lt < w - w / 8 || ll < h - h / 8)) return;
  const int32_t sw = w < lt ? w : int32_t(std::max<int64_t>(w / 256 + 1, lt));
  const int32_t sh = int32_t(std::max<int64_t>(std::min<int64_t>(h, ll), 1));
  const int32_t record[8] = {w, h, sw, sh, 0, 0, w, h};
  std::copy(record, record + 8, sampling);
  placement->source_width = sw;
  placement->source_height = sh;
}

// The picture fitted to the frame height, centred, when the layer has no placement.
void fitted_corners(ResampleRequest* placement, uint32_t picture_aspect, uint32_t frame_aspect,
                    bool flip) {
  const int64_t ow = placement->dest_width, oh = placement->dest_height;
  if (frame_aspect == 0 || frame_aspect >= 65536) frame_aspect = size_aspect(int32_t(ow), int32_t(oh));
  int64_t left = 0, right = ow;
  if (picture_aspect != frame_aspect || flip) {
    const int64_t pa = picture_aspect, fa = frame_aspect;
    // The width at which the picture's shape fills the frame height. A square picture (32768) in a
    // 3 : 1 frame (49152) of 900 pixels gets 900 / 3 = 300, from 300 to 600; a flip swaps the two
    // ends.
    const int64_t k = fa > 0 && fa < 65536 ? (pa * ow) / (65536 - pa) * (65536 - fa) / fa : ow;
    left = (ow - k) / 2;
    right = left + k;
    if (flip) std::swap(left, right);
  }
  placement->x0 = left;
  placement->y0 = 0;
  placement->x1 = right;
  placement->y1 = 0;
  placement->x2 = left;
  placement->y2 = oh;
}

}  // namespace

// The order matters: the peg sets the axes, class1 and the warp reshape them about the transform's
// point, and the mirror line acts on the result.
void placement_corners_compute(const Similarity& transform, const double* warp,
                               const Similarity* class1, const Similarity* mirror,
                               ResampleRequest* placement, int32_t width, int32_t height,
                               uint32_t picture_aspect, uint32_t frame_aspect, const double* peg,
                               int32_t* sampling, uint8_t flags, double* inverse) {
  const bool flip = flags & kPegFlip;
  bool peg_kept = peg != nullptr;
  Axes x = peg ? peg_axes(transform, peg, flip) : start_axes(transform, flip);
  if (class1) class1_apply(&x, transform, *class1, &peg_kept, flip);
  if (warp && !is_identity_warp(warp)) warp_apply(&x, transform, warp, &peg_kept);
  if (mirror) mirror_apply(&x, *mirror);
  // Taken before the side axis is scaled by the picture's shape, so the aspect is not part of it.
  // Axes that span no area give the neutral matrix with centre (0, 0).
  if (inverse) {
    const double d = x.uy * x.sx + x.ux * x.sy;
    const double none[6] = {0, 1, 1, 0, 0, 0};
    const double found[6] = {-x.sy / d, x.sx / d, x.uy / d, -x.ux / d, x.cx, x.cy};
    std::copy(d != 0 ? found : none, (d != 0 ? found : none) + 6, inverse);
  }
  const int64_t w = width, h = height;
  double k;
  // When the aspect is just the rounded fraction of width and height, the exact quotient is used:
  // 640 x 480 with 37449 gives 4 / 3 and not 37449 / 28087.
  if (w + h > 0 && uint32_t((w * 65537 + h - 1) / (w + h)) == picture_aspect + 1 && h > 0) {
    k = double(w) / double(h);
  } else {
    k = picture_aspect < 65536 ? double(picture_aspect) / double(65536 - picture_aspect) : 1;
  }
  x.sx *= k;
  x.sy *= k;
  const int64_t ow = placement->dest_width, oh = placement->dest_height;
  const int64_t hh = oh / 2;
  double kx = double(hh);
  // x needs a scale of its own when the output pixels are not square: 720 x 480 shown at 4 : 3
  // (37449) gives 28087 * 720 / 37449 = 540, so kx is 270 while hh is 240.
  if (ow + oh > 0 && uint32_t((oh + ow * 65537 - 1) / (oh + ow)) != frame_aspect + 1 && frame_aspect > 0 &&
      frame_aspect < 65536) {
    kx = double((int64_t(65536 - frame_aspect) * ow / frame_aspect) / 2);
  }
  placement->source_width = width;
  placement->source_height = height;
  placement->x0 = corner_x(int32_t(ow), kx, x.cx + x.ux - x.sx);
  placement->y0 = corner_y(double(hh), x.cy + x.uy + x.sy);
  placement->x1 = corner_x(int32_t(ow), kx, x.cx + x.ux + x.sx);
  placement->y1 = corner_y(double(hh), x.cy + x.uy - x.sy);
  placement->x2 = corner_x(int32_t(ow), kx, x.cx - x.ux - x.sx);
  placement->y2 = corner_y(double(hh), x.cy - x.uy + x.sy);
  if (sampling) sampling_fill(placement, sampling, width, height);
}

void placement_sample_grid(ResampleRequest* placement, double b, double a) {
  // An edge of 301 pixels at scale 2 gives 150.5 and rounds to 151; a scale of 1 or less leaves
  // the length alone.
  const double s = std::hypot(b, a);
  const double f = s > 1 ? 1 / s : 1;
  auto cells = [f](int64_t dx, int64_t dy) {
    return std::max<int32_t>(2, int32_t(std::floor(std::hypot(double(dx), double(dy)) * f + 0.5)));
  };
  placement->source_width = cells(placement->x1 - placement->x0, placement->y1 - placement->y0);
  placement->source_height = cells(placement->x2 - placement->x0, placement->y2 - placement->y0);
}

Status picture_placement_compute(CompositorEntry* entry, ResampleRequest* placement,
                                 ColumnLayer* layer, AttributeRecord* item, uint32_t* aspect_out,
                                 uint32_t frame_aspect, uint32_t field_aspect,
                                 uint32_t column_mask) {
  if (!item || (item->tag & ~0x8) != 'P') return STATUS_REFUSED;
  AttributeRecord* header = picture_header_record(item);
  if (!header || header->size < 6) return STATUS_FAILED;
  const uint8_t* data = attribute_data(header);
  const int32_t width = be16_read(data), height = be16_read(data + 2);
  // An aspect of 0 stands for the picture's own shape (square pixels), as the pictures captured
  // before their header carried the field aspect hold it.
  const uint32_t stored = be16_read(data + 4);
  const uint32_t aspect = stored ? stored : uint32_t(frame_aspect_fraction(width, height));
  if (aspect_out) *aspect_out = aspect;
  const double* peg = (layer->layer_flags & kLayerPegbar) ? pegbar_line(layer, header) : nullptr;
  const uint8_t flags = layer->peg_position;
  const bool placed = level_transform_compute(layer, entry->layers, 0, 0, field_aspect, column_mask,
                                              -1, nullptr) == STATUS_OK;
  // The full placement marks the partial ones it needs; asking for those clears the marks,
  // which are put back afterwards. The light-rays blur (its centre and strengths) and the
  // affine map of a picture item are kept in the layer for the steps that use them.
  uint32_t markers = layer->layer_flags & (kLayerMarker1 | kLayerMarker2 | kLayerMarker3 | kLayerMarker4);
  if (item->tag == 'X') markers &= ~kLayerMarker3;
  const bool mirrored = markers & kLayerMarker4;
  auto partial = [&](uint32_t marker, int mode) {
    // A marked partial placement that cannot be computed loses its mark, so a mark put back below
    // stands for a computed record.
    if ((markers & marker) &&
        level_transform_compute(layer, entry->layers, mode, 0, field_aspect, column_mask, -1, nullptr) != STATUS_OK)
      markers &= ~marker;
  };
  partial(kLayerMarker2, 3);
  partial(kLayerMarker3, 5);
  const Similarity* mirror = nullptr;
  if (mirrored && level_transform_compute(layer, entry->layers, 7, 0, field_aspect, column_mask,
                                          -1, nullptr) == STATUS_OK) {
    mirror = &layer->transform.placement_class4;
  }
  if (placed) {
    const Similarity* class1 = nullptr;
    if ((markers & kLayerMarker1) && level_transform_compute(layer, entry->layers, 1, 0, field_aspect,
                                                             column_mask, -1, nullptr) == STATUS_OK) {
      class1 = &layer->transform.placement_class1;
    }
    layer->layer_flags |= markers;
    placement_corners_compute(layer->transform.placement, layer->transform.depth_warp, class1,
                              mirror, placement, width, height, aspect, frame_aspect, peg,
                              nullptr, flags, nullptr);
    return STATUS_OK;
  }
  layer->layer_flags |= markers;
  // Without a level placement the view values carry the picture, with class1 left out; a layer
  // with no camera flag, mirror mark or peg line falls through to the plain fit below.
  if ((layer->layer_flags & kLayerCamera) || mirrored || peg) {
    placement_corners_compute(layer->view_values, layer->view_depth_warp, nullptr, mirror,
                              placement, width, height, aspect, frame_aspect, peg, nullptr, flags,
                              nullptr);
    return STATUS_OK;
  }
  placement->source_width = width;
  placement->source_height = height;
  fitted_corners(placement, aspect, frame_aspect, flags & kPegFlip);
  return STATUS_OK;
}
