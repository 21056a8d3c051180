// Drawing the edited mover over the camera view: the drawing transform, the path walked segment
// by segment, the current point's handles, the frames of the key span, the key letters from
// their stroke table, and the view's marker list.
#include "windows/camera/motion_path_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camera/level_transform.h"
#include "camera/pegbar.h"
#include "camera/mover_eval.h"
#include "camera/mover_records.h"
#include "camera/path_cache.h"
#include "camera/path_trace.h"
#include "capture/field_guides.h"
#include "compositor/compositor_context.h"
#include "foundation/byte_order.h"
#include "raster/line_drawing.h"
#include "scene/attribute_chain.h"
#include "scene/fixed17.h"
#include "windows/camera/mover_panel.h"
#include "windows/camera/mover_panel_rules.h"
#include "windows/camera/value_texts.h"

namespace {

// Sizes the point buffer in path_draw, which holds an x and a y per sample, and is also the limit
// handed to mover_path_iter_next, so both have to use this one constant.
constexpr uint32_t kArcSamples = 50;
// Matches the rows of kLetterStrokes and the index check in key_letter_draw; the three have to
// change together.
constexpr int kMaxLetters = 16;
constexpr double kPi = 3.14159265358979323846;

// The stroke lists of the letters A to P: x0 y0 x1 y1, 254 x y continues, 255 ends.
constexpr uint8_t kLetterStrokes[16][40] = {
    {65, 0, 0, 128, 64, 0, 128, 128, 16, 160, 144, 160, 255},
    {0, 0, 0, 128, 254, 64, 128, 254, 128, 160, 254, 64, 64, 254, 0, 64, 32, 64, 160, 32, 254, 32,
     0, 254, 0, 0, 255},
    {129, 32, 64, 0, 254, 0, 32, 254, 0, 160, 254, 64, 128, 254, 128, 160, 255},
    {0, 0, 0, 128, 254, 64, 128, 254, 128, 170, 254, 128, 42, 254, 64, 0, 254, 0, 0, 255},
    {129, 0, 0, 0, 254, 0, 128, 254, 128, 128, 0, 64, 64, 64, 255},
    {129, 0, 0, 0, 254, 0, 128, 0, 64, 64, 64, 255},
    {129, 32, 64, 0, 254, 0, 32, 254, 0, 160, 254, 64, 128, 254, 128, 160, 254, 128, 64, 254, 160,
     64, 255},
    {1, 0, 0, 128, 129, 0, 128, 128, 0, 64, 128, 64, 255},
    {33, 0, 160, 0, 33, 128, 160, 128, 64, 0, 64, 128, 255},
    {129, 0, 128, 160, 254, 64, 128, 254, 0, 160, 255},
    {1, 0, 0, 128, 0, 64, 128, 0, 0, 64, 128, 128, 255},
    {1, 0, 0, 128, 254, 128, 128, 255},
    {1, 128, 0, 0, 254, 64, 64, 254, 128, 0, 254, 128, 128, 255},
    {1, 128, 0, 0, 254, 128, 128, 254, 128, 0, 255},
    {0, 32, 64, 0, 254, 128, 32, 254, 128, 160, 254, 64, 128, 254, 0, 160, 254, 0, 32, 255},
    {0, 64, 64, 64, 254, 128, 32, 254, 64, 0, 254, 0, 0, 254, 0, 128, 255},
};

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A bare cast would cut toward
// zero and shift shapes that cross the left or top edge.
int32_t round_pixel(double v) { return int32_t(std::floor(v + 0.5)); }

// Takes positions in target pixels, not field units, and rounds them only here, so callers can
// keep fractions through their arithmetic.
void line_px(const OverlayTarget& t, double x0, double y0, double x1, double y1, uint32_t colour,
             uint32_t flags = 0) {
  const Rect clip{0, 0, t.width, t.height};
  // The Rect carries two end points rather than a box, so the first may lie right of or below the
  // second; the direction matters because kLineSkipFirst refers to the starting end.
  const Rect segment{round_pixel(x0), round_pixel(y0), round_pixel(x1), round_pixel(y1)};
  raw_draw_line(t.pixels, &clip, &segment, colour, 255, t.width, 0, 0, flags);
}

// Walks the outline in one direction so that each later side starts at the corner where the one
// before ended, and passes kLineSkipFirst to leave that shared corner to the earlier side.
void square_px(const OverlayTarget& t, double x, double y, double half, uint32_t colour) {
  line_px(t, x - half, y - half, x + half, y - half, colour);
  line_px(t, x + half, y - half, x + half, y + half, colour, kLineSkipFirst);
  line_px(t, x + half, y + half, x - half, y + half, colour, kLineSkipFirst);
  line_px(t, x - half, y + half, x - half, y - half, colour, kLineSkipFirst);
}

// outer ∘ inner for transforms of the form P -> (tx + c·X + s·Y, ty − s·X + c·Y).
ViewTransform compose(const ViewTransform& outer, const ViewTransform& inner) {
  const double c = outer.cos_part, s = outer.sin_part;
  // The inner transform is applied first: its offset is turned and scaled by the outer one before
  // the outer offset is added, and the turning parts combine as sums of angles with their scales
  // multiplied. With an outer tx of 10 and cos_part of 2, an inner tx of 3 ends at 16.
  return {outer.tx + c * inner.tx + s * inner.ty, outer.ty - s * inner.tx + c * inner.ty,
          c * inner.sin_part + s * inner.cos_part, c * inner.cos_part - s * inner.sin_part};
}

// The inverse of a camera {tx, ty, b, a}.
ViewTransform camera_inverse(const Similarity& camera) {
  const double g = camera.a * camera.a + camera.b * camera.b;
  // g is the squared scale. A camera of zero scale has no inverse, so the identity is returned
  // instead of dividing by zero.
  if (g <= 0) return {0, 0, 0, 1};
  const double a = camera.a / g, b = -camera.b / g;
  // The offset is the negated camera position taken through the inverse turn and scale. For tx 4,
  // a 2 and b 0, g is 4, the new a is 0.5 and the new tx is -2, so the field point x = 4 lands on
  // 0.
  return {-(a * camera.tx + b * camera.ty), -(-b * camera.tx + a * camera.ty), b, a};
}

// Everything one drawing needs: the target, the drawing transform and the pixel scale.
struct Pen {
  // Borrowed, not owned: the target has to outlive the pen.
  const OverlayTarget* t;
  ViewTransform transform;
  ViewScale scale;
  // Field coordinates go through the drawing transform to view units and then to pixels of the
  // target. The target's window origin is not included; Markers::set adds it for the positions it
  // stores.
  CameraPoint at(double x, double y) const {
    return view_pixel_from_units(scale, 0, 0, t->width, t->height,
                                 view_units_from_field(transform, {x, y}));
  }
  void line(double x0, double y0, double x1, double y1, uint32_t colour, uint32_t flags = 0) const {
    const CameraPoint a = at(x0, y0), b = at(x1, y1);
    line_px(*t, a.x, a.y, b.x, b.y, colour, flags);
  }
};

// Markers: window positions, hidden ones at -9999.
struct Markers {
  // Sends a handle position to one of two places, so the drawing code is the same for window and
  // page: the window's marker list, or a small square on the printed page.
  CameraWindowState* s;
  const OverlayTarget* t;
  // The index is not checked, so for a window the caller has to reserve the list beforehand. When
  // printing, the list is left untouched and the index has no effect.
  void set(int32_t index, CameraPoint p) const {
    if (t->printing) {
      print_marker_draw(*t, round_pixel(p.x), round_pixel(p.y));
      return;
    }
    s->outline_points[index] = {round_pixel(p.x) + t->origin_x, round_pixel(p.y) + t->origin_y};
  }
};

// Grows the list and keeps the entries already in it, which registration_handles_draw relies on
// when it adds to the pegbar's markers. Growing may move the memory, so view.markers has to be
// published again afterwards.
bool markers_reserve(CameraWindowState* s, uint32_t n) {
  if (n <= s->outline_capacity) return true;
  // The result goes to a separate pointer first: if realloc fails, the old block is still valid
  // and stays owned by the state with its old capacity.
  auto* grown = static_cast<FbPoint*>(std::realloc(s->outline_points, n * sizeof(FbPoint)));
  if (!grown) return false;
  s->outline_points = grown;
  s->outline_capacity = n;
  return true;
}

// The view borrows outline_points and does not get a copy, and a count of 0 also clears its
// pointer. The call belongs after the positions are written.
void markers_publish(CameraWindowState* s, uint32_t n) {
  s->view.markers = n ? s->outline_points : nullptr;
  s->view.marker_count = int32_t(n);
}

// The camera row's cell: its key pair runs from key A to key P, so a path on the camera row
// moves through its whole mover time over the row's span.
constexpr uint32_t kCameraRowCell = 15363;

// The mover state's frame state for a run of span frames: a key list steps through its frames
// one a frame (its entries are addressed directly); a path runs over the span as the camera
// row's cell says, its mover time growing evenly from frame to frame.
void key_frame_state(CameraWindowState* s, bool keys, uint32_t span) {
  uint32_t groups[4] = {0, 0, 0, 0};
  // The run length lives in the shared mover state, so the last call decides it for later
  // evaluations. Callers set run_offset after this and repeat the call when they change to another
  // span.
  s->mover_state.run_length = span;
  camera_frame_state(&s->mover_state, 0, groups, keys ? 1u << 10 : kCameraRowCell, 0);
}

// The drawing transform (step: cached during a pointer edit, the camera's view with "Central
// view", else the view transform).
void drawing_transform(CameraWindowState* s, AttributeRecord* head) {
  // In "Central view" the transform depends on the very mover being edited. Recomputing it during
  // a drag would move the whole drawing with each change, so the transform from the start of the
  // edit is kept while its valid flag stands.
  if ((s->flags & kCamEditArmed) && (s->view.gadget.flags & kViewDragging) &&
      (s->flags & kCamMoverCameraValid)) {
    return;
  }
  ViewTransform t = s->view_transform;
  if (s->central_view_on) {
    const bool keys = mover_form(head) == kMoverKindDirect;
    // A key list needs a run just long enough to contain the current key: key 4 needs 5 frames,
    // because offsets start at 0. A path takes the key span, raised to 1 so the run is not empty.
    key_frame_state(s, keys, keys ? s->current_key + 1 : std::max(s->key_span, 1u));
    s->mover_state.run_offset = s->current_key;
    if (mover_evaluate(&s->mover_state, 0) == STATUS_OK) {
      // The camera's inverse is applied first and the view transform after it, which places the
      // camera's own field where the view shows the untransformed field. If the evaluation fails,
      // the plain view transform stays in use.
      t = compose(s->view_transform, camera_inverse(s->mover_state.result));
    }
  }
  // Stored in the state and not just returned, since key_fields_draw reads the same transform
  // later and has to be called after camera_view_draw.
  s->drag_transform = t;
  s->flags |= kCamMoverCameraValid;
}

double fixed_at(const uint8_t* p) { return fixed17_read(p); }

void letter_at(const Pen& pen, CameraPoint p, CameraPoint neighbour, uint32_t colour, int letter) {
  if (letter >= kMaxLetters) return;
  const OverlayTarget& t = *pen.t;
  // Starts up and to the left of the point, then flips each direction according to the neighbour
  // so the letter sits beside the line. With both marker units 16 the offset is (-8, -10); a
  // neighbour to the right and above turns it into (8, 10), below and to the right.
  double dx = -t.mu_x / 2, dy = -5 * t.mu_y / 8;
  if (neighbour.x > p.x) dy = -dy;
  if (neighbour.y < p.y) dx = -dx;
  key_letter_draw(t, p.x + dx, p.y + dy, colour, uint32_t(letter));
}

void diamond(const OverlayTarget& t, CameraPoint p) {
  // The added pixel keeps the diamond from collapsing at small marker units; a unit of 16 gives 3
  // + 1 = 4 pixels each way.
  const double hx = 3 * t.mu_x / 16 + 1, hy = 3 * t.mu_y / 16 + 1;
  line_px(t, p.x - hx, p.y, p.x, p.y - hy, kOverlayCurrent);
  line_px(t, p.x, p.y - hy, p.x + hx, p.y, kOverlayCurrent, kLineSkipFirst);
  line_px(t, p.x + hx, p.y, p.x, p.y + hy, kOverlayCurrent, kLineSkipFirst);
  line_px(t, p.x, p.y + hy, p.x - hx, p.y, kOverlayCurrent, kLineSkipFirst);
}

// The current point: its values, square, orientation line with its marker, field outline and
// rotation spiral.
void current_point_draw(CameraWindowState* s, const Pen& pen, const Markers& markers,
                        const uint8_t* key, bool field_motion) {
  // The record holds its numbers as stored fixed-point fields. The four value texts are filled in
  // the order x, y, scale, angle.
  const double x = fixed_at(key + kKeyX), y = fixed_at(key + kKeyY);
  const double angle = fixed_at(key + kKeyAngle), r = fixed_at(key + kKeyScale);
  value_text_from_double(s->value_text[0], x);
  value_text_from_double(s->value_text[1], y);
  value_text_from_double(s->value_text[2], r);
  // The stored angle goes to the formatter as its raw integer, with no trip through a double, so
  // no rounding is added.
  value_text_format(s->value_text[3], int32_t(be32_read(key + kKeyAngle)), kValueAngle);
  const OverlayTarget& t = *pen.t;
  const CameraPoint p = pen.at(x, y);
  square_px(t, p.x, p.y, 3 * t.mu_x / 8, kOverlayCurrent);
  // Angles are measured from the y axis, so the sine belongs to x: angle 0 puts the end of the
  // orientation line at (x, y + r).
  const double ux = std::sin(angle), uy = std::cos(angle);
  pen.line(x, y, x + r * ux, y + r * uy, kOverlayCurrent);
  markers.set(2, pen.at(x + r * ux, y + r * uy));
  if (field_motion && !s->central_view_on) {
    const uint32_t aspect = s->frame_aspect ? s->frame_aspect : kCamFrameAspectDefault;
    // The aspect is a fraction of 65536, the width's part against the remainder as height. An
    // aspect of 32768 gives w = r, a square field; the value has to stay below 65536.
    const double w = r * double(aspect) / double(65536 - aspect);
    // Corners of the field at the point: (−w, r), (w, r), (−w, −r) turned by the angle.
    auto corner = [&](double cx, double cy) {
      return pen.at(x + cx * uy + cy * ux, y - cx * ux + cy * uy);
    };
    const CameraPoint c0 = corner(-w, r), c1 = corner(w, r), c2 = corner(-w, -r);
    const GuideView view{t.pixels, t.width, Rect{0, 0, t.width, t.height}, 0, 0};
    // The outline is passed as one corner and two edge vectors from it; the fourth corner follows
    // from them, so only three corners are computed.
    const int32_t edges[4] = {round_pixel(c1.x - c0.x), round_pixel(c1.y - c0.y),
                              round_pixel(c2.x - c0.x), round_pixel(c2.y - c0.y)};
    outline_quad_draw(&view, nullptr, round_pixel(c0.x), round_pixel(c0.y), edges,
                      kOverlayCurrent, 0);
  }
  // More turning gets more line pieces: a full turn of about 6.28 gives floor(18.8) + 4 = 22. At
  // least 4 are drawn, and the cap of 150 bounds the work for many turns.
  const int m = std::min(int(std::floor(3 * std::fabs(angle))) + 4, 150);
  CameraPoint previous = p;
  for (int i = 1; i <= m; ++i) {
    // Angle and radius grow together from zero, so the curve starts at the point itself and ends
    // at 0.3 of the scale in the direction of the orientation line.
    const double a = angle * i / m, radius = 0.3 * r * i / m;
    const CameraPoint q = pen.at(x + radius * std::sin(a), y + radius * std::cos(a));
    line_px(t, previous.x, previous.y, q.x, q.y, kOverlayPath, kLineSkipFirst);
    previous = q;
  }
}

uint32_t path_draw(CameraWindowState* s, const Pen& pen, const Markers& markers,
                   AttributeRecord* head, const uint8_t* path, uint32_t segments) {
  const OverlayTarget& t = *pen.t;
  // A pick distance in view units, divided by the transform's scale to turn it into field units.
  // For a height of 460 it is 5 / 500 + 0.01 = 0.02, and at scale 2 it becomes 0.01.
  const double q = (5.0 / (t.height + 40) + 0.01) /
                   std::hypot(pen.transform.sin_part, pen.transform.cos_part);
  s->pick_tolerance = 2 * q;
  s->mover_state.hit_tolerance = s->pick_tolerance;
  const bool on_segment = (s->flags & kCamOnSegment) != 0;
  uint32_t mode = kPanelPath;
  // The current point's own record.
  const uint8_t* record = path;
  // Records differ in length, so the current one is found by walking from the start: the first
  // point has a fixed size, and each following segment record gives its size through its flags.
  // camera_view_draw has already limited current_point to the number of segments.
  for (uint32_t k = 0; k < s->current_point; ++k) {
    record += k == 0 ? kKeySize : segment_record_size(record[kKeyFlags]);
  }
  if (!on_segment) current_point_draw(s, pen, markers, record, (head->subtag & kMoverFieldMotion) != 0);
  MoverPathIter iter{};
  double points[2 * kArcSamples];
  iter.points = points;
  if (mover_path_iter_begin(&s->mover_state, &iter) != STATUS_OK) return mode;
  CameraPoint start = pen.at(fixed_at(path + kKeyX), fixed_at(path + kKeyY));
  diamond(t, start);
  // Path point k uses marker 5 + k; markers 0 to 4 are kept for handles. The loop below continues
  // with the same numbering.
  markers.set(5, start);
  int letter = 0;
  uint32_t segment = 0;
  // The count includes the segment's start, while points holds just the samples after it. A count
  // of 3 therefore means two samples and two lines, and a count of 1 or less ends the walk.
  while (mover_path_iter_next(&iter, kArcSamples) == STATUS_OK && iter.count > 1) {
    const uint8_t flags = iter.record[kKeyFlags];
    const bool selected = on_segment && segment == s->current_point;
    const uint32_t colour = selected ? kOverlayCurrent : kOverlayPath;
    CameraPoint a = pen.at(iter.start_x, iter.start_y);
    if (segment == 0) {
      const CameraPoint next = pen.at(points[0], points[1]);
      letter_at(pen, a, next, !on_segment && s->current_point == 0 ? kOverlayCurrent : kOverlayPath,
                letter++);
    }
    for (uint32_t i = 0; i + 1 < iter.count; ++i) {
      const CameraPoint b = pen.at(points[2 * i], points[2 * i + 1]);
      // Pieces after the first leave their starting pixel to the piece before; the selected
      // segment is also drawn double.
      line_px(t, a.x, a.y, b.x, b.y, colour, (i ? kLineSkipFirst : 0) | (selected ? kLineDouble : 0));
      a = b;
    }
    const CameraPoint end = a;
    const uint32_t end_point = segment + 1;
    // Unmarked points take no letter and do not use one up, so the letters run on without gaps
    // along the marked points and the path's end.
    if ((flags & (kKeyMark | kPathLast)) && letter < kMaxLetters) {
      // The sample just before the end shows from which side the line arrives. With a count of 4
      // the end is sample 2 and this is sample 1; a segment with a single line falls back to its
      // start.
      const CameraPoint before = iter.count > 2 ? pen.at(points[2 * (iter.count - 3)], points[2 * (iter.count - 3) + 1])
                                              : pen.at(iter.start_x, iter.start_y);
      const bool current = !on_segment && s->current_point == end_point;
      letter_at(pen, end, before, current ? kOverlayCurrent : kOverlayPath, letter++);
    }
    if (flags & (kKeyAnchor | kPathLast)) diamond(t, end);
    markers.set(int32_t(5 + end_point), end);
    const double* block = iter.block;
    const uint8_t kind = flags & kSegmentKindMask;
    // Spline handles next to the current point.
    if (kind == kSegmentSpline && !on_segment) {
      const double* c = block + kSplineControls;
      // The current point can have a handle on both sides: the second control of the segment that
      // ends here goes to marker 3, and the first control of the segment that starts here goes to
      // marker 4.
      if (end_point == s->current_point) {
        const CameraPoint h = pen.at(c[2], c[3]);
        line_px(t, end.x, end.y, h.x, h.y, kOverlayCurrent);
        markers.set(3, h);
      } else if (segment == s->current_point) {
        const CameraPoint from = pen.at(iter.start_x, iter.start_y), h = pen.at(c[0], c[1]);
        line_px(t, from.x, from.y, h.x, h.y, kOverlayCurrent);
        markers.set(4, h);
      }
    }
    // With a segment selected, markers 0 and 1 carry its own handles, and current_handle decides
    // which of them fills the value texts and sets the panel mode; 0 means the segment itself.
    if (selected) {
      if (s->current_handle == 0) mode = kPanelSegment;
      const CameraPoint from = pen.at(iter.start_x, iter.start_y);
      if (kind == kSegmentArc) {
        const CameraPoint centre = pen.at(block[kArcCentreX], block[kArcCentreY]);
        line_px(t, centre.x, centre.y, from.x, from.y, kOverlayCurrent);
        line_px(t, centre.x, centre.y, end.x, end.y, kOverlayCurrent);
        markers.set(0, centre);
        if (s->current_handle == 1) {
          value_text_format(s->value_text[0], int32_t(be32_read(iter.record + kArcRadius)), kValueStored);
          mode = kPanelArcCentre;
          square_px(t, centre.x, centre.y, t.mu_x / 2, kOverlayCurrent);
        }
      } else if (kind == kSegmentSpline) {
        const double* c = block + kSplineControls;
        const CameraPoint h1 = pen.at(c[0], c[1]), h2 = pen.at(c[2], c[3]);
        line_px(t, from.x, from.y, h1.x, h1.y, kOverlayCurrent);
        line_px(t, end.x, end.y, h2.x, h2.y, kOverlayCurrent);
        markers.set(0, h1);
        markers.set(1, h2);
        if (s->current_handle == 1 || s->current_handle == 2) {
          // The controls lie as x, y pairs, so handle 1 reads c[0] and c[1] and handle 2 reads
          // c[2] and c[3].
          const double* h = c + 2 * (s->current_handle - 1);
          value_text_from_double(s->value_text[0], h[0]);
          value_text_from_double(s->value_text[1], h[1]);
          mode = s->current_handle == 1 ? kPanelSplineFirst : kPanelSplineSecond;
          const CameraPoint hp = s->current_handle == 1 ? h1 : h2;
          square_px(t, hp.x, hp.y, t.mu_x / 2, kOverlayCurrent);
        }
      }
      if (s->current_handle == 0) {
        // The fraction is shown as a percentage in fixed point with 17 fraction bits: 0.5 becomes
        // 50 * 131072 = 6553600.
        value_text_format(s->value_text[0], int32_t(std::floor(s->segment_fraction * 100 * 131072 + 0.5)),
                          kValuePercent);
        // A small X at the fraction along the segment.
        MoverState probe = s->mover_state;
        probe.step_offset = segment;
        probe.path_param = s->segment_fraction;
        mover_path_eval(head, &probe, 2);
        const CameraPoint m = pen.at(probe.result.tx, probe.result.ty);
        const double d = t.mu_x / 4, ca = std::cos(kPi / 4), sa = std::sin(kPi / 4);
        // Turns the path direction by 45 degrees, so the two strokes form an X across the path and
        // neither lies along it. The minus signs on y in the calls below allow for pixel rows
        // growing downward.
        const double ux = probe.direction_cos * ca - probe.direction_sin * sa;
        const double uy = probe.direction_cos * sa + probe.direction_sin * ca;
        line_px(t, m.x - d * ux, m.y + d * uy, m.x + d * ux, m.y - d * uy, kOverlayCurrent);
        line_px(t, m.x - d * uy, m.y - d * ux, m.x + d * uy, m.y + d * ux, kOverlayCurrent);
      }
    }
    ++segment;
  }
  (void)segments;
  return mode;
}

// The frames of the key span: the camera at the current key, and a tick at every frame.
void frames_draw(CameraWindowState* s, const Pen& pen, const Markers& markers, bool keys,
                 uint32_t n, const uint32_t* key_frames, uint32_t key_count) {
  const OverlayTarget& t = *pen.t;
  // Half the length of a frame tick in field units, from the same formula as the pick distance in
  // path_draw, so ticks keep their size on screen at any zoom.
  const double q = (5.0 / (t.height + 40) + 0.01) /
                   std::hypot(pen.transform.sin_part, pen.transform.cos_part);
  const uint32_t current = keys ? s->current_key : std::min(s->current_key, n - 1);
  CameraPoint previous{0, 0};
  for (uint32_t f = 0; f < n; ++f) {
    // Steps the shared state through the run that the caller set up with key_frame_state; n must
    // not exceed what that run covers. A failed evaluation abandons the remaining frames.
    s->mover_state.run_offset = f;
    if (mover_evaluate(&s->mover_state, 1) != STATUS_OK) return;
    const Similarity c = s->mover_state.result;
    const CameraPoint p = pen.at(c.tx, c.ty);
    if (f == current) {
      pen.line(c.tx, c.ty, c.tx + c.b, c.ty + c.a, kOverlayPath);
      // A bar across the tip of the direction line, as long as the camera's scale. For a camera at
      // the origin with a = 1 and b = 0 it runs from (-0.5, 1) to (0.5, 1).
      pen.line(c.tx + c.b - c.a / 2, c.ty + c.a + c.b / 2, c.tx + c.b + c.a / 2,
               c.ty + c.a - c.b / 2, kOverlayPath);
      square_px(t, p.x, p.y, t.mu_x / 4, kOverlayCurrent);
      if (keys) {
        // Marker 0 is the tip of the current key's direction line, which is why the values
        // themselves start at marker 1.
        markers.set(0, pen.at(c.tx + c.b, c.ty + c.a));
        value_text_from_double(s->value_text[0], c.tx);
        value_text_from_double(s->value_text[1], c.ty);
        value_text_from_double(s->value_text[2], std::hypot(c.a, c.b));
        value_text_format(s->value_text[3], int32_t(std::floor(std::atan2(c.b, c.a) * 131072 + 0.5)),
                          kValueAngle);
      }
    }
    if (keys) {
      markers.set(int32_t(f + 1), p);
      int letter = -1;
      if (f == 0) letter = 0;
      for (uint32_t k = 0; k < key_count && letter < 0; ++k) {
        // Frame 0 is the first key without being looked up, so list entry k gets letter k + 1:
        // with entries 4 and 9, frames 0, 4 and 9 take letters 0, 1 and 2.
        if (key_frames[k] == f) letter = int(k + 1);
      }
      if (letter >= 0) {
        letter_at(pen, p, previous, f == current ? kOverlayCurrent : kOverlayPath, letter);
      }
      if (f > 0) line_px(t, previous.x, previous.y, p.x, p.y, kOverlayPath);
    }
    // The direction turned by a quarter turn, so the tick stands across the motion and is centred
    // on the frame's position.
    const double dx = -s->mover_state.direction_sin * q, dy = s->mover_state.direction_cos * q;
    pen.line(c.tx - dx, c.ty - dy, c.tx + dx, c.ty + dy, kOverlayPath);
    previous = p;
  }
}

}  // namespace

void print_marker_draw(const OverlayTarget& t, int32_t x, int32_t y) {
  // The half side is a fixed 2 pixels and does not follow the target's marker unit.
  square_px(t, x, y, 2, kOverlayCurrent);
}

// The low seven bits select the letter and bit 7 asks for the larger size, a quarter bigger both
// ways. Indexes above 15 draw nothing, since the stroke table ends there.
void key_letter_draw(const OverlayTarget& t, double x, double y, uint32_t colour, uint32_t letter) {
  const uint32_t n = letter & 0x7F;
  if (n > 15) return;
  const bool large = (letter & 0x80) != 0;
  const double hx = large ? 5 * t.mu_x / 32 : t.mu_x / 8, hy = large ? 5 * t.mu_y / 16 : t.mu_y / 4;
  const int32_t left = int32_t(x - hx), right = int32_t(x + hx);
  const int32_t top = int32_t(y - hy), bottom = int32_t(y + hy);
  const int32_t w = right - left, h = bottom - top;
  // Positions are in 128ths of the letter's width. Bit 7 measures from the right edge instead and
  // steps one pixel inward so the stroke stays inside the box. For a width of 16, 64 gives left +
  // 8 and 128 gives right - 1.
  auto across = [&](uint8_t b) {
    const int32_t p = b & 0x7F;
    return (b & 0x80) ? right - p * w / 128 - 1 : left + p * w / 128;
  };
  auto down = [&](uint8_t b) {
    const int32_t p = b & 0x7F;
    return (b & 0x80) ? bottom - p * h / 128 - 1 : top + p * h / 128;
  };
  const Rect clip{0, 0, t.width, t.height};
  const uint8_t* s = kLetterStrokes[n];
  int32_t ex = 0, ey = 0;
  for (size_t i = 0; s[i] != 255;) {
    Rect segment;
    uint32_t flags;
    if (s[i] == 254) {
      // Continues from the end of the previous stroke, already in pixels, and leaves that shared
      // pixel alone through kLineSkipFirst.
      segment = {ex, ey, across(s[i + 1]), down(s[i + 2])};
      flags = kLineSkipFirst;
      i += 3;
    } else {
      const uint8_t first = s[i];
      // Bit 0 of a stroke's first byte tells whether its starting pixel is drawn. It is removed
      // from positions measured from the right; on the left it stays in, where 1/128 of the width
      // is less than a pixel for letters under 128 pixels wide.
      const uint8_t position = (first & 0x80) ? uint8_t(first & ~1) : first;
      segment = {across(position), down(s[i + 1]), across(s[i + 2]), down(s[i + 3])};
      flags = (first & 1) ? 0 : kLineSkipFirst;
      i += 4;
    }
    raw_draw_line(t.pixels, &clip, &segment, colour, 255, t.width, 0, 0, flags);
    ex = segment.x2;
    ey = segment.y2;
  }
}

// Settles the drawing transform, prepares the mover state, hides all markers, draws, and publishes
// the list last. The result is the panel mode; every early exit publishes an empty list and
// returns the previous mode, so the panel does not change.
uint32_t camera_view_draw(CameraWindowState* s, const OverlayTarget& t) {
  AttributeRecord* head = mover_state_head(&s->mover_state);
  const uint32_t previous_mode = s->panel_mode;
  auto stop = [&] {
    markers_publish(s, 0);
    return previous_mode;
  };
  if (!head) return stop();
  s->flags &= ~(kCamLevelSubA | kCamLevelSubB | kCamLevelRow | kCamPathMover);
  drawing_transform(s, head);
  const Pen pen{&t, s->drag_transform, camera_view_scale(t.width, t.height, t.width, t.height)};
  const Markers markers{s, &t};
  uint32_t n = 0;
  const uint8_t* path = nullptr;
  uint32_t segments = 0;
  const bool keys = mover_form(head) == kMoverKindDirect;
  if (keys) {
    // One marker for the direction tip and one per key value, which fits the f + 1 numbering in
    // frames_draw.
    n = 1 + mover_key_value_count(head);
    key_frame_state(s, true, n > 1 ? n - 1 : 1);
  } else if (mover_form(head) == kMoverPath) {
    PathView view;
    if (!mover_path_view(head, &view)) return stop();
    if (!path_cache_build(&s->mover_state, view)) return stop();
    key_frame_state(s, false, 1);
    path = view.data;
    segments = view.segments;
    s->last_point = segments;
    s->current_point = std::min(s->current_point, segments);
    // Five handle slots plus one marker for each point, and a path has one point more than
    // segments: 3 segments need 9 markers, with the last point at index 8.
    n = segments + 6;
  } else {
    return stop();
  }
  if (!t.printing) {
    if (!markers_reserve(s, n)) return stop();
    // Hidden first, because the drawing sets just the handles that apply to the current selection;
    // without this, positions from an earlier drawing would still be published.
    for (uint32_t i = 0; i < n; ++i) s->outline_points[i] = {kMarkerHidden, kMarkerHidden};
  }
  uint32_t mode;
  if (keys) {
    uint32_t key_frames[kMaxKeys];
    const uint32_t key_count = mover_keys_read(head, key_frames);
    s->last_point = n - 2;
    s->current_key = std::min(s->current_key, n - 2);
    s->view.selected_marker = int32_t(s->current_key + 1);
    frames_draw(s, pen, markers, true, n - 1, key_frames, key_count);
    mode = kPanelKeyList;
  } else {
    mode = path_draw(s, pen, markers, head, path, segments);
    s->flags |= kCamPathMover;
    const uint32_t span = (s->flags & kCamKeyRange) && s->key_span ? s->key_span : 1;
    // path_draw worked with a span of 1, so the run is set again for the ticks. Both ends of the
    // span are drawn, hence span + 1 frames.
    key_frame_state(s, false, span);
    frames_draw(s, pen, markers, false, span + 1, nullptr, 0);
  }
  s->flags |= kCamMoverRow;
  if (!t.printing) markers_publish(s, n);
  return mode;
}

// Uses the transform and last_point that camera_view_draw left in the state, so it has to follow
// that call for the same mover. Without "Central view" it draws nothing.
void key_fields_draw(CameraWindowState* s, const OverlayTarget& t) {
  AttributeRecord* head = mover_state_head(&s->mover_state);
  if (!head || !s->central_view_on) return;
  const Pen pen{&t, s->drag_transform, camera_view_scale(t.width, t.height, t.width, t.height)};
  const uint32_t aspect = s->frame_aspect ? s->frame_aspect : kCamFrameAspectDefault;
  // Half the width of a field whose half height is 1; the corners below use the same unit.
  const double half_width = double(aspect) / double(65536 - aspect);
  const GuideView view{t.pixels, t.width, Rect{0, 0, t.width, t.height}, 0, 0};
  const bool keys = mover_form(head) == kMoverKindDirect;
  const bool field_motion = (head->subtag & kMoverFieldMotion) != 0;
  uint32_t key_frames[kMaxKeys];
  const uint32_t key_count = keys ? mover_keys_read(head, key_frames) : 0;
  uint32_t items = 0;
  if (keys) {
    items = mover_key_value_count(head);
    key_frame_state(s, true, items);
  } else {
    items = s->last_point + 1;
  }
  int letter = 0;
  for (uint32_t i = 0; i < items; ++i) {
    bool is_key = i == 0;
    bool current;
    Similarity c;
    if (keys) {
      for (uint32_t k = 0; k < key_count; ++k) is_key = is_key || key_frames[k] == i;
      s->mover_state.run_offset = i;
      current = i == s->current_key;
      if (mover_evaluate(&s->mover_state, 0) != STATUS_OK) return;
      c = s->mover_state.result;
    } else {
      uint32_t size = 0;
      const uint8_t* path = mover_attribute(head, kMoverPath, &size, nullptr);
      const uint8_t* record = path;
      for (uint32_t k = 0; k < i && record; ++k) {
        record += k == 0 ? kKeySize : segment_record_size(record[kKeyFlags]);
      }
      // Stops before a record that would reach past the attribute's data, so a last_point larger
      // than the stored path does not lead to a read beyond it.
      if (!record || record + kKeySize > path + size) break;
      is_key = is_key || (record[kKeyFlags] & (kKeyMark | kPathLast));
      current = i == s->current_point;
      // Point i: the start of segment i, the last point the end of the last segment.
      MoverState probe = s->mover_state;
      // Point 0 is evaluated at parameter 0 of segment 0, and a later point at parameter 1 of the
      // segment before it: point 3 is the end of segment 2.
      probe.step_offset = i ? i - 1 : 0;
      probe.path_param = i ? 1.0 : 0.0;
      if (mover_path_eval(head, &probe, 2) == -128) return;
      c = probe.result;
    }
    // The field at the item, through the camera's inverse unless the path moves the field.
    ViewTransform place = field_motion ? ViewTransform{c.tx, c.ty, c.b, c.a}
                                       : camera_inverse(c);
    // Two steps: the item's placement puts the corner into the field, then the pen takes it
    // through the drawing transform to pixels.
    auto corner = [&](double x, double y) {
      const CameraPoint f = view_units_from_field(place, {x, y});
      return pen.at(f.x, f.y);
    };
    const CameraPoint c0 = corner(-half_width, 1), c1 = corner(half_width, 1), c2 = corner(-half_width, -1);
    const CameraPoint centre = corner(0, 0);
    const int32_t edges[4] = {round_pixel(c1.x - c0.x), round_pixel(c1.y - c0.y),
                              round_pixel(c2.x - c0.x), round_pixel(c2.y - c0.y)};
    if (is_key) {
      // The current item gets the small cross and perhaps a letter but no outline.
      if (!current) {
        outline_quad_draw(&view, nullptr, round_pixel(c0.x), round_pixel(c0.y), edges,
                          kOverlayKeyField, 0);
      }
      // The arms reach 1/32 of the width and 1/16 of the height to each side of the centre. They
      // are taken from the field's own edges, so the cross turns and scales with it.
      const double e1x = (c1.x - c0.x) / 32, e1y = (c1.y - c0.y) / 32;
      const double e2x = (c2.x - c0.x) / 16, e2y = (c2.y - c0.y) / 16;
      line_px(t, centre.x - e1x, centre.y - e1y, centre.x + e1x, centre.y + e1y, kOverlayKeyField);
      line_px(t, centre.x - e2x, centre.y - e2y, centre.x + e2x, centre.y + e2y, kOverlayKeyField);
      if ((!field_motion || ((s->flags & kCamEditArmed) && (s->view.gadget.flags & kViewDragging))) &&
          letter < kMaxLetters) {
        key_letter_draw(t, centre.x + t.mu_x / 2, centre.y - t.mu_y / 2, kOverlayKeyField,
                        uint32_t(letter) | 0x80);
      }
      // Counted even when the letter is not drawn, so each key's letter depends on its place among
      // the keys alone.
      ++letter;
    } else if (!current) {
      outline_quad_draw(&view, nullptr, round_pixel(c0.x), round_pixel(c0.y), edges,
                        kOverlayBetween, 0);
    }
  }
}

uint32_t level_position_overlay_draw(CameraWindowState* s, ColumnLayer* layer,
                                     const OverlayTarget& t) {
  s->flags &= ~kCamRowIsLevel;
  if (!layer || !layer->level) {
    // Switches the gadget off when the row has no level, so a value left from another row does not
    // stay on.
    if (camera_gadget_value(s, kMoverPanelLevel3d)) camera_gadget_set(s, kMoverPanelLevel3d, 0);
    return 0;
  }
  s->flags |= kCamRowIsLevel;
  // The row flag is set before this exit, so it also tells of a level when the gadget is off or
  // the page is printed.
  if (!camera_gadget_value(s, kMoverPanelLevel3d) || t.printing) return 0;
  ColumnEntry* level = layer->level;
  camera_gadget_set(s, kMoverPanelKeepScale, (level->flags & 0x8) ? 1 : 0);
  if (!markers_reserve(s, 6)) {
    markers_publish(s, 0);
    return 0;
  }
  // Stands for a position at the origin with a direction of one unit along y, used when the level
  // has no such attribute.
  double v[4] = {0, 0, 0, 1};
  if (const auto* data = static_cast<const uint8_t*>(attribute_find_simple(level->attributes, 'A', 3, nullptr))) {
    for (int i = 0; i < 4; ++i) v[i] = fixed17_read(data + 4 * i);
  }
  // The values in the inputs not being typed into.
  for (int i = 0; i < 4; ++i) {
    // An input with the focus keeps its text; rewriting it on a redraw would destroy what is being
    // typed.
    if (s->gadgets_built && s->level->window.focus_gadget == &s->value_inputs[i].gadget) continue;
    value_text_format(s->value_text[i], fixed17_from_double(v[i]), kValueStored);
    if (s->gadgets_built) input_update(&s->value_inputs[i]);
  }
  const Pen pen{&t, s->view_transform, camera_view_scale(t.width, t.height, t.width, t.height)};
  const Markers markers{s, &t};
  // The second pair is a direction relative to the position, not a point of its own. The defaults
  // give (0, 0) and (0, 1).
  const CameraPoint m0 = pen.at(v[0], v[1]), m1 = pen.at(v[0] + v[2], v[1] + v[3]);
  markers.set(0, m0);
  markers.set(1, m1);
  line_px(t, m0.x, m0.y, m1.x, m1.y, kOverlayKeyField);
  square_px(t, m0.x, m0.y, t.mu_x / 2, kOverlayCurrent);
  markers_publish(s, 2);
  return kStatusLevelPosition;
}


namespace {

// Writes a double into value text i as a 15.17 number with its sign, unless its input is being
// typed into.
void value_text_double(CameraWindowState* s, int i, double v) {
  if (s->gadgets_built && s->level->window.focus_gadget == &s->value_inputs[i].gadget) return;
  char* text = s->value_text[i];
  // Rounds the magnitude, so positive and negative values round alike. It has to fit 32 bits,
  // which limits v to less than 32768 either way.
  const uint32_t magnitude = uint32_t(std::floor(std::fabs(v) * 131072 + 0.5));
  // A negative value that rounds to nothing loses its sign: -0.000001 gives a magnitude of 0 and
  // is written as a plain zero.
  value_text_format(text, magnitude, v < 0 && magnitude ? kValueNegative : kValuePlain);
}

}  // namespace

ViewTransform level_view_placement(const CameraWindowState* s, const ColumnLayer* layer) {
  const Similarity& p = layer->transform.placement;
  // A placement whose a and b are both zero has no scale and could not place anything, so it
  // counts as not set and the camera's view transform is used.
  return (p.a == 0 && p.b == 0) ? s->view_transform : ViewTransform{p.tx, p.ty, p.b, p.a};
}

// Returns the panel mode for a pegbar row, or 0 when there is none. When printing, the state's
// marker list is left alone and the markers are drawn as squares.
uint32_t pegbar_overlay_draw(CameraWindowState* s, ColumnLayer* layer, const OverlayTarget& t) {
  s->flags &= ~(kCamMoverRow | kCamLevelRow);
  if (!layer || !(layer->layer_flags & kLayerPegbar)) {
    if (!t.printing) markers_publish(s, 0);
    return 0;
  }
  const bool base_offset = camera_gadget_value(s, kMoverPanelBaseOffset) != 0;
  const uint32_t count = base_offset ? 5 : 3;
  FbPoint local[6];
  if (!t.printing) {
    // Room for six although at most five are published: the sixth point is written too, but serves
    // only to orient the symbol.
    if (!markers_reserve(s, 6)) {
      markers_publish(s, 0);
      return 0;
    }
    s->flags &= ~kCamTransposeHandles;
  }
  FbPoint* points = t.printing ? local : s->outline_points;
  const ViewTransform place = level_view_placement(s, layer);
  const double* line = layer->pegbar;
  // With kCamLevelSubA set the value texts are left alone here, because registration_handles_draw
  // fills them with the picture's vector.
  if (!(s->flags & kCamLevelSubA)) {
    double v[4] = {line[0], line[1], line[2], line[3]};
    bool transpose = false;
    if (s->flags & kCamLevelSubB) {
      transpose = true;
      const Similarity& tr = layer->transpose;
      if (layer->layer_flags & kLayerTranspose) {
        v[0] = tr.tx, v[1] = tr.ty, v[2] = tr.b, v[3] = tr.a;
      } else {
        v[0] = 0, v[1] = 0, v[2] = 0, v[3] = 1;
      }
    }
    // A transpose is shown as position, scale and angle in degrees, while the bar is shown as the
    // raw coordinates of its two ends. A zero scale has no direction, so its angle is written as
    // 0.
    if (transpose) {
      const double scale = std::hypot(v[2], v[3]);
      value_text_double(s, 0, v[0]);
      value_text_double(s, 1, v[1]);
      value_text_double(s, 2, scale);
      value_text_double(s, 3, scale != 0 ? std::atan2(v[2], v[3]) * 180 / kPi : 0);
    } else {
      for (int i = 0; i < 4; ++i) value_text_double(s, i, v[i]);
    }
  }
  const ViewScale scale = camera_view_scale(t.width, t.height, t.width, t.height);
  const Pen pen{&t, place, scale};
  const CameraPoint m1 = pen.at(line[0], line[1]), m2 = pen.at(line[2], line[3]);
  // The bar's vector given a quarter turn and laid off from its first end. A bar from (0, 0) to
  // (1, 0) puts this point at (0, -1), which tells the symbol which side to face.
  const CameraPoint m5 = pen.at(line[0] + (line[3] - line[1]), line[1] - (line[2] - line[0]));
  const CameraPoint m0{(m1.x + m2.x) / 2, (m1.y + m2.y) / 2};
  // The level's origin and direction: the placement's, or with "Central view" the transpose
  // through the view.
  ViewTransform base = place;
  if (s->central_view_on && !t.printing) {
    const Similarity& tr = layer->transpose;
    const ViewTransform own = (layer->layer_flags & kLayerTranspose)
                                  ? ViewTransform{tr.tx, tr.ty, tr.b, tr.a}
                                  : ViewTransform{0, 0, 0, 1};
    base = compose(s->view_transform, own);
  }
  // The base transform already leads to view units, so its origin and direction go through an
  // identity pen; using the placement's pen would apply the placement twice.
  const Pen unit{&t, ViewTransform{0, 0, 0, 1}, scale};
  const CameraPoint m3 = unit.at(base.tx, base.ty);
  const CameraPoint m4 = unit.at(base.tx + base.sin_part, base.ty + base.cos_part);
  const CameraPoint at[6] = {m0, m1, m2, m3, m4, m5};
  for (int i = 0; i < 6; ++i) {
    points[i] = {round_pixel(at[i].x) + (t.printing ? 0 : t.origin_x),
                 round_pixel(at[i].y) + (t.printing ? 0 : t.origin_y)};
  }
  if (!base_offset && !t.printing) points[3] = points[4] = {kMarkerHidden, kMarkerHidden};
  // The pegbar symbol along the line, turned toward marker 5.
  const GuideView view{t.pixels, t.width, Rect{0, 0, t.width, t.height}, 0, 0};
  const Rect bar{round_pixel(m1.x), round_pixel(m1.y), round_pixel(m2.x), round_pixel(m2.y)};
  field_guide_draw(&view, nullptr, &bar, round_pixel(m5.x), round_pixel(m5.y), kOverlayCurrent, 0);
  // The cross at the level's origin.
  const CameraPoint o = pen.at(0, 0);
  // A twelfth of the bar and a twelfth of the side toward marker 5; their sum and difference give
  // the two diagonals, so the cross turns and scales with the bar.
  const double ax = (m2.x - m1.x) / 12, ay = (m2.y - m1.y) / 12;
  const double bx = (m5.x - m1.x) / 12, by = (m5.y - m1.y) / 12;
  line_px(t, o.x - ax - bx, o.y - ay - by, o.x + ax + bx, o.y + ay + by, kOverlayCurrent);
  line_px(t, o.x - ax + bx, o.y - ay + by, o.x + ax - bx, o.y + ay - by, kOverlayCurrent);
  if (base_offset && !t.printing) {
    // The arrow from the origin along the direction: the shaft and two barbs at its tip.
    const double dx = m4.x - m3.x, dy = m4.y - m3.y;
    line_px(t, m3.x, m3.y, m4.x, m4.y, kOverlayCurrent);
    // The barbs end a sixth of the shaft back from the tip and a twelfth to each side: for a 60
    // pixel shaft, 10 back and 5 out.
    const double bx2 = m4.x - dx / 6, by2 = m4.y - dy / 6;
    line_px(t, m4.x, m4.y, bx2 - dy / 12, by2 + dx / 12, kOverlayCurrent);
    line_px(t, m4.x, m4.y, bx2 + dy / 12, by2 - dx / 12, kOverlayCurrent);
  }
  if (!t.printing) markers_publish(s, count);
  else for (uint32_t i = 0; i < count; ++i) print_marker_draw(t, local[i].x, local[i].y);
  s->flags |= kCamLevelRow;
  const uint32_t kind = layer->level ? uint32_t(level_kind(layer->level)) : 0;
  return level_row_panel_mode(true, true, false, kind, (s->flags & kCamLevelSubA) != 0,
                              (s->flags & kCamLevelSubB) != 0);
}

void picture_vector_read(const AttributeRecord* item, uint32_t n, double v[4]) {
  // The result is set before any check, so each early return leaves a usable vector: no offset and
  // one unit along y.
  v[0] = v[1] = v[2] = 0;
  v[3] = 1;
  AttributeRecord* header = item && n >= 1 && n <= 8 ? picture_header_record(item) : nullptr;
  // Eight vectors of 16 bytes from offset 32 end at byte 160, so this one size check covers every
  // n from 1 to 8.
  if (!header || header->size < 160) return;
  const uint8_t* d = attribute_data(header);
  // The vector is read only if the header's flag bit and the bit of this particular vector are
  // both set.
  if (!(d[6] & 0x20) || !(d[23 + n] & 1)) return;
  // Vector n starts at 16 + 16 * n, so vector 2 lies at bytes 48 to 63 as four fixed-point
  // numbers.
  for (int i = 0; i < 4; ++i) v[i] = fixed17_read(d + 16 + 16 * n + 4 * i);
}

void registration_handles_draw(CameraWindowState* s, ColumnLayer* layer, const OverlayTarget& t,
                               uint32_t mode) {
  if (t.printing || !layer || !camera_gadget_value(s, kMoverPanelTranspose)) return;
  // Adds to the markers that pegbar_overlay_draw published, so it has to run after it; with fewer
  // than three there is no bar to extend.
  if (!s->view.markers || s->view.marker_count < 3 || !markers_reserve(s, 6)) return;
  // The picture's own frame: its peg line laid on the bar, then the level's placement.
  const ViewTransform place = level_view_placement(s, layer);
  const Similarity peg = peg_alignment(layer->pegbar, layer->pegbar + 4,
                                       (layer->peg_position & kPegFlip) != 0);
  // The peg alignment is applied first and the level's placement second; the other order would
  // align the picture to a bar that has already been moved.
  const ViewTransform picture = compose(place, ViewTransform{peg.tx, peg.ty, peg.b, peg.a});
  const Pen pen{&t, picture, camera_view_scale(t.width, t.height, t.width, t.height)};
  const CameraPoint centre = pen.at(0, 0), top = pen.at(0, 1), across = pen.at(1, 0);
  // Points at the array filled just below, so it may be read only after those four assignments.
  // They hold the picture's x and y unit vectors in pixels, relative to its centre.
  const double* a = s->handle_axes;
  s->handle_axes[0] = across.x - centre.x;
  s->handle_axes[1] = across.y - centre.y;
  s->handle_axes[2] = top.x - centre.x;
  s->handle_axes[3] = top.y - centre.y;
  CameraPoint m3 = centre, m4 = top;
  const uint32_t content = (mode >= 4 && mode <= 6) ? camera_gadget_value(s, kMoverPanelPictureContent) : 0;
  if (content >= 1 && content <= 8) {
    double v[4];
    picture_vector_read(layer->item ? object_head(layer->item) : nullptr, content, v);
    // The vector's position is measured along the picture's axes in pixels, and its direction is
    // then added to that position. The default (0, 0, 0, 1) gives the picture's centre and its
    // top, the same handles as without a vector.
    m3 = {centre.x + v[0] * a[0] + v[1] * a[2], centre.y + v[0] * a[1] + v[1] * a[3]};
    m4 = {m3.x + v[2] * a[0] + v[3] * a[2], m3.y + v[2] * a[1] + v[3] * a[3]};
    if (s->flags & kCamLevelSubA) {
      const double scale = std::hypot(v[2], v[3]);
      value_text_double(s, 0, v[0]);
      value_text_double(s, 1, v[1]);
      value_text_double(s, 2, scale);
      value_text_double(s, 3, scale != 0 ? std::atan2(v[2], v[3]) * 180 / kPi : 0);
    }
  }
  const Markers markers{s, &t};
  markers.set(3, m3);
  markers.set(4, m4);
  line_px(t, m3.x, m3.y, m4.x, m4.y, kOverlayKeyField);
  square_px(t, m3.x, m3.y, t.mu_x / 2, kOverlayCurrent);
  s->flags |= kCamTransposeHandles;
  // Publishes again because the reserve may have moved the list, and raises the count to five: the
  // pegbar's first three markers and the two handles set here.
  markers_publish(s, 5);
}
