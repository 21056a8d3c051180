// Composition of a level's placement from its movers, parents, pegbars and the camera.
#include "camera/level_transform.h"

#include <cmath>

#include "camera/mover_eval.h"
#include "camera/mover_records.h"
#include "camera/pegbar.h"
#include "camera/similarity.h"
#include "foundation/byte_order.h"
#include "scene/picture_header.h"

namespace {
// Folds the layers that act on one level into a single similarity and stores it in the field of
// layer->transform that the mode selects. The Accumulator starts from the level's own position and
// transpose; each accepted layer then yields a placement, which is weighed by pan and scan,
// inverted for field motion and composed outside what is gathered so far, so list order matters.
// The camera comes last. Evaluated layers keep their placement in result and use kLayerChanged to
// ask for a new evaluation, so a call alters the listed layers as well as the placed one.
constexpr double kTiny = 0.000001;

struct ClassInfo {
  uint32_t flag;
  uint32_t marker;
  // The class answers to this mode and the next one.
  int first_mode;
};
const ClassInfo kClasses[4] = {{kLayerClass1, kLayerMarker1, 1},
                               {kLayerClass2, kLayerMarker2, 3},
                               {kLayerClass3, kLayerMarker3, 5},
                               {kLayerClass4, kLayerMarker4, 7}};
constexpr uint32_t kSpecialClasses = kLayerClass1 | kLayerClass2 | kLayerClass3 | kLayerClass4;
constexpr uint32_t kMarkers = kLayerMarker1 | kLayerMarker2 | kLayerMarker3 | kLayerMarker4;

// Whether layer m applies in the mode; in mode 0 a special class marks the placed layer.
bool class_applies(const ColumnLayer* m, ColumnLayer* layer, int mode) {
  // The first class flag found decides, so table order ranks the classes when a layer carries
  // several. A class 2 layer applies in modes 3 and 4 only.
  for (const ClassInfo& c : kClasses) {
    if (!(m->layer_flags & c.flag)) continue;
    if (mode == 0) {
      layer->layer_flags |= c.marker;
      return false;
    }
    return mode == c.first_mode || mode == c.first_mode + 1;
  }
  if (m->layer_flags & kLayerDepthClass) return mode == 0 || mode == 10;
  return mode == 0;
}

bool sets_share(const uint32_t* a, const uint32_t* b) {
  return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

// Keeps a divisor at least kTiny from zero without changing its sign; zero itself counts as
// positive.
double away_from_zero(double d) {
  if (d >= 0 && d < kTiny) return kTiny;
  if (d < 0 && d > -kTiny) return -kTiny;
  return d;
}

void move_point(const Similarity& s, double* x, double* y) { similarity_map(s, *x, *y, x, y); }

// Turns a placement's pair by the direction of the camera's pair.
Similarity turn_by(const Similarity& p, const Similarity& c) {
  double m = std::sqrt(c.a * c.a + c.b * c.b);
  if (m == 0) return p;
  double ca = c.a / m, cb = c.b / m;
  // With b as sine and a as cosine, this is the angle sum. The camera's pair was brought to length
  // 1, so p keeps its own scale, and its translation is untouched.
  return {p.tx, p.ty, p.a * cb + p.b * ca, p.a * ca - p.b * cb};
}

// A parent's placement: its picture's enabled transposes, then its pegbar alignment.
Similarity parent_placement(ColumnLayer* m, const AttributeRecord* head) {
  Similarity s = kSimilarityIdentity;
  AttributeRecord* header = picture_header_record(head);
  const uint8_t* data = header ? attribute_data(header) : nullptr;
  // 160 bytes are the 32 before the transposes plus eight transposes of 16, so the reads below
  // stay inside the record.
  if (data && header->size >= 160 && picture_header_has_camera_record(data, header->size) && m->sublayer_mask) {
    for (int k = 0; k < 8; ++k) {
      if ((m->sublayer_mask >> k & 1) && (data[24 + k] & 1)) {
        s = similarity_compose(similarity_read(data + 32 + 16 * k), s);
      }
    }
  }
  if (!(m->layer_flags & kSpecialClasses) && (m->layer_flags & kLayerPegbar)) {
    if (double* lines = pegbar_line(m, header)) {
      s = similarity_compose(peg_alignment(lines, lines + 4, m->peg_position & kPegFlip), s);
    }
  }
  m->result = s;
  return s;
}

Similarity path_mover_placement(ColumnLayer* m, AttributeRecord* head, int second_field) {
  bool shift_valid = m->layer_flags & kLayerShiftValid;
  int offset = shift_valid ? -int(m->field_shift) : 0;
  if (second_field && (m->layer_flags & kLayerPerField)) {
    int late = shift_valid ? int(m->field_shift) + 32768 : 32768;
    // The second field lies half a step later, in 65536ths, and is held below one whole step: a
    // shift of 40000 gives 72768, cut to 65535.
    offset = -(late < 65535 ? late : 65535);
    if (!(m->layer_flags & kLayerSecondField)) {
      // Marked changed on the first request for the second field, or the result evaluated for the
      // other time would be returned.
      m->layer_flags |= kLayerSecondField | kLayerChanged;
    }
  }
  if (m->layer_flags & kLayerChanged) mover_path_eval(head, m, offset);
  return m->result;
}

Similarity direct_mover_placement(ColumnLayer* m, AttributeRecord* head, int second_field) {
  if (m->layer_flags & kLayerChanged) mover_keys_eval(head, m, 0);
  bool shift_valid = m->layer_flags & kLayerShiftValid;
  double f = 0;
  if (second_field && (m->layer_flags & kLayerPerField)) {
    int late = shift_valid ? int(m->field_shift) + 32768 : 32768;
    // A shift of 16384 on the second field gives 49152 / 65536, a blend three quarters of the way
    // to the next step.
    f = (late < 65535 ? late : 65535) / 65536.0;
  } else if (shift_valid) {
    f = m->field_shift / 65536.0;
  }
  if (f > 0) {
    // Copied, because the second evaluation overwrites m->result.
    Similarity first = m->result;
    uint32_t step = m->step_offset;
    m->step_offset = step + 1;
    m->layer_flags |= kLayerChanged;
    mover_keys_eval(head, m, 0);
    m->step_offset = step;
    // The result is about to hold a blend, so the next call must evaluate the step again and not
    // take the blend for its first end.
    m->layer_flags |= kLayerChanged;
    const Similarity& second = m->result;
    // second refers to m->result itself; the braces build the whole value before it is assigned,
    // so every term still reads the second evaluation.
    m->result = {first.tx + f * (second.tx - first.tx), first.ty + f * (second.ty - first.ty),
                 first.b + f * (second.b - first.b), first.a + f * (second.a - first.a)};
  }
  return m->result;
}

// The accumulated placement of the walk, with the distance and the depth anchor of mode 0.
struct Accumulator {
  Similarity p;
  // False until something has placed the level; the first mover then becomes p instead of being
  // composed with it.
  bool set;
  double distance;
  // Zero means that no depth offset is followed, and then px and py have no effect.
  double z;
  double px, py;
};

void start(const ColumnLayer* layer, int mode, Accumulator* acc) {
  *acc = {kSimilarityIdentity, false, 1, 0, 0, 0};
  bool transposed = layer->layer_flags & kLayerTranspose;
  const Similarity& t = layer->transpose;
  if (mode == 0 && (layer->layer_flags & kLayerPosition3d)) {
    bool keep = layer->layer_flags & kLayerKeepScale;
    double d = away_from_zero(layer->position3d[3]);
    double s = keep ? 1 : 1 / d;
    double x = layer->position3d[0], y = layer->position3d[1], z = layer->position3d[2];
    acc->distance = d;
    acc->px = x;
    acc->py = y;
    // The offset counts only for a level off the axis and with its own depth clear of zero, as d +
    // z is divided by later.
    acc->z = ((x != 0 || y != 0) && z != 0 && std::fabs(d + z) > kTiny) ? z : 0;
    if (acc->z != 0 && !keep) {
      acc->px /= d;
      acc->py /= d;
    }
    if (acc->z != 0 && transposed) move_point(t, &acc->px, &acc->py);
    acc->p = transposed ? Similarity{t.tx, t.ty, s * t.b, s * t.a} : Similarity{0, 0, 0, s};
    acc->set = true;
  } else if (transposed) {
    acc->p = t;
    acc->set = true;
  }
}

void apply_mover(Accumulator* acc, Similarity s, uint8_t kind, int mode) {
  double d = acc->distance;
  bool apply3d = mode == 0 && (kind & kMoverApply3d);
  if (!acc->set) {
    if (apply3d && std::fabs(d) > kTiny) {
      s.tx /= d;
      s.ty /= d;
    }
    acc->p = s;
    acc->set = true;
    return;
  }
  if (mode == 0) {
    if (apply3d && std::fabs(d) > kTiny) {
      double dz = d + acc->z;
      if (acc->z != 0 && std::fabs(dz) > kTiny) {
        // The anchor lies at depth d + z and so shifts by a different amount than the picture.
        // With d 2, z 2 and tx 8 it moves by 2 and the placement by 4.
        move_point({s.tx / dz, s.ty / dz, s.b, s.a}, &acc->px, &acc->py);
      } else {
        acc->z = 0;
      }
      s.tx /= d;
      s.ty /= d;
    } else if (apply3d) {
      acc->z = 0;
    } else if (acc->z != 0) {
      move_point(s, &acc->px, &acc->py);
    }
  }
  acc->p = similarity_compose(s, acc->p);
}

void apply_depth(Accumulator* acc, const Similarity& s) {
  if (!acc->set) {
    // With nothing placed yet there is nothing to rescale; later movers read the new distance.
    acc->distance += s.ty;
    return;
  }
  double d = acc->distance, d2 = d + s.ty;
  if (std::fabs(d2) > kTiny) {
    if (acc->z != 0 && std::fabs(d2 + acc->z) > kTiny) {
      // Anchor and picture shrink by their own depths: going from distance 1 to 2 with z 1 scales
      // the anchor by 2/3 and the placement by 1/2.
      double k = (d + acc->z) / (d2 + acc->z);
      acc->px *= k;
      acc->py *= k;
    } else {
      acc->z = 0;
    }
    double k = d / d2;
    acc->p = {acc->p.tx * k, acc->p.ty * k, acc->p.b * k, acc->p.a * k};
  }
  acc->distance = d2;
}

void depth_warp(const ColumnLayer* layer, const Accumulator& acc, double* w) {
  w[0] = 0;
  w[1] = 1;
  w[2] = 1;
  w[3] = 0;
  const Similarity& p = acc.p;
  double n = p.a * p.a + p.b * p.b;
  double dx = acc.px - p.tx, dy = acc.py - p.ty;
  if (acc.z == 0 || n == 0 || (dx == 0 && dy == 0)) return;
  // Undoes p's turn and scale, giving the anchor's offset from p's origin in the level's own axes.
  double u = (p.a * dx - p.b * dy) / n, v = (p.b * dx + p.a * dy) / n;
  double X = layer->position3d[0], Y = layer->position3d[1];
  double r2 = X * X + Y * Y;
  if (r2 == 0) return;
  // Splits (u, v) into q along (X, Y) and pp across it. The warp carries (X, Y) to (u, v) and
  // leaves the perpendicular direction alone: X 1, Y 0, u 0.5, v 0 gives 0, 1, 0.5, 0.
  double pp = (u * Y - v * X) / r2, q = (u * X + v * Y) / r2;
  w[0] = (X * Y * (q - 1) + pp * Y * Y) / r2;
  w[1] = (X * X - pp * X * Y + q * Y * Y) / r2;
  w[2] = (q * X * X + Y * Y + pp * X * Y) / r2;
  w[3] = (X * Y * (1 - q) + pp * X * X) / r2;
}
}  // namespace

Similarity peg_alignment(const double* bar, const double* peg, bool flip) {
  double px = peg[0] - peg[2], py = peg[1] - peg[3];
  double bx = bar[0] - bar[2], by = bar[1] - bar[3];
  double n = px * px + py * py;
  if (!flip) {
    // c and s hold the turn together with the ratio of bar length to peg length, so a peg line of
    // 2 on a parallel bar of 4 scales by 2. A peg line of no length gives a plain shift.
    double c = n == 0 ? 1 : (bx * px + by * py) / n;
    double s = n == 0 ? 0 : (bx * py - by * px) / n;
    return {bar[0] - (c * peg[0] + s * peg[1]), bar[1] + s * peg[0] - c * peg[1], s, c};
  }
  // The flipped picture is its left-right mirror laid with peg point 0 on bar point 1; a
  // placement cannot mirror, so the levels it moves follow the mirror's upright half: the same
  // centre, up axis and scale.
  double c = n == 0 ? 1 : (px * bx - py * by) / n;
  double s = n == 0 ? 0 : -(bx * py + by * px) / n;
  return {bar[2] + c * peg[0] - s * peg[1], bar[3] - c * peg[1] - s * peg[0], s, c};
}

double pan_scan_weight(uint32_t aspect, uint32_t r0, uint32_t r1) {
  if (r0 < r1) {
    if (aspect <= r0) return 0;
    if (aspect >= r1) return 1;
  } else {
    // Falling ramps come here, and equal ends too; for those one of the two tests holds for every
    // aspect, so the division below never meets zero. From 300 to 200, an aspect of 250 gives 0.5.
    if (aspect >= r0) return 0;
    if (aspect <= r1) return 1;
  }
  return (double(aspect) - double(r0)) / (double(r1) - double(r0));
}

Similarity pan_scan_apply(const Similarity& s, double t) {
  if (t <= 0) return kSimilarityIdentity;
  if (t >= 1) return s;
  double m = std::sqrt(s.a * s.a + s.b * s.b);
  if (m == 0) return {s.tx * t, s.ty * t, 0, t};
  double scale = (m - 1) * t + 1;
  // Angle and scale are weighed apart, not the pair itself: at t 0.5 a quarter turn at scale 3
  // becomes an eighth turn at scale 2.
  double theta = std::atan2(s.b, s.a) * t;
  return {s.tx * t, s.ty * t, scale * std::sin(theta), scale * std::cos(theta)};
}

Status level_transform_compute(ColumnLayer* layer, ColumnLayer* layers, int mode,
                               int second_field, uint32_t field_aspect, uint32_t column_mask,
                               int group_bit, const uint32_t* group_set) {
  // Every call clears the markers, but only mode 0 sets them again, through class_applies. They
  // must be read before a call in another mode.
  layer->layer_flags &= ~kMarkers;
  // A parent takes no movers or other parents, only its own start values and the camera.
  if (layer->layer_flags & kLayerParent) layers = nullptr;
  Accumulator acc;
  start(layer, mode, &acc);
  for (ColumnLayer* m = layers; m; m = m->next) {
    if (m->level && (m->level->flags & column_mask)) continue;
    if (group_set && sets_share(m->groups, group_set) &&
        !(group_bit >= 0 && group_set_has(m->groups, uint32_t(group_bit)))) {
      continue;
    }
    if (!(m->layer_flags & (kLayerEvaluated | kLayerParent))) continue;
    if (!group_set_has(layer->groups, m->group_bit)) continue;
    // Tested after the filters above, because in mode 0 it marks the placed layer, and a skipped
    // layer must leave no mark.
    if (!class_applies(m, layer, mode)) continue;
    AttributeRecord* head = mover_state_head(m);
    if (!head) continue;
    Similarity s;
    if (m->layer_flags & kLayerParent) {
      s = parent_placement(m, head);
    } else if (mover_form(head) == kMoverPath) {
      s = path_mover_placement(m, head, second_field);
    } else if (mover_form(head) == kMoverKindDirect) {
      s = direct_mover_placement(m, head, second_field);
    } else {
      continue;
    }
    uint8_t kind = head->subtag;
    uint32_t ramp_size = 0;
    const uint8_t* ramp = (kind & kMoverPanScan) && field_aspect
                              ? mover_attribute(head, kMoverRamp, &ramp_size, nullptr)
                              : nullptr;
    if (ramp && ramp_size >= 4) {
      s = pan_scan_apply(s, pan_scan_weight(field_aspect, be16_read(ramp), be16_read(ramp + 2)));
    }
    if (kind & kMoverFieldMotion) {
      // A camera field of zero size has no inverse: it is taken at the smallest stored scale.
      Similarity inverse;
      if (!similarity_inverse(s, &inverse)) {
        similarity_inverse(similarity_clamp_scale(s, kTiny), &inverse);
      }
      s = inverse;
    }
    if (mode == 0 && (m->layer_flags & kLayerDepthClass)) {
      apply_depth(&acc, s);
    } else {
      apply_mover(&acc, s, kind, mode);
    }
  }
  bool camera = layer->layer_flags & kLayerCamera;
  if (!acc.set && !camera && !(layer->layer_flags & kLayerMarker1)) return STATUS_FAILED;
  Similarity p = acc.p;
  const Similarity& c = layer->view_values;
  LevelTransform& out = layer->transform;
  if (mode == 5) {
    out.placement_class3 = p;
  } else if (mode == 7) {
    if (camera) {
      similarity_map(c, p.tx, p.ty, &p.tx, &p.ty);
      p = turn_by(p, c);
    }
    out.placement_class4 = p;
  } else if (mode == 1) {
    // A camera pair without a turn would change nothing here, so p is passed on unrounded.
    if (camera && (c.b != 0 || c.a < 0)) p = turn_by(p, c);
    out.placement_class1 = p;
  } else {
    if (camera) {
      p = similarity_compose(c, p);
      if (mode == 0 && acc.z != 0) move_point(c, &acc.px, &acc.py);
    }
    if (mode == 3) {
      out.placement_class2 = p;
    } else {
      out.placement = p;
      // The warp compares the anchor with p, so both must have passed through the camera. Outside
      // mode 0 z is 0 and the warp is written as 0, 1, 1, 0.
      acc.p = p;
      depth_warp(layer, acc, out.depth_warp);
    }
  }
  return STATUS_OK;
}
