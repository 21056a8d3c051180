// Spline items: the stored point format and its conversion to pixels, the loaded list, the
// edits that write back into the attribute, the placement transform and the blend.
#include "paint/spline_items.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"

namespace {

// Keeps spline segments in two forms: big-endian records in the item's 's' attribute, and a loaded
// list in pixels. Stored coordinates count from the picture centre, 131072 to one field unit, and
// field_scale gives the pixels of a unit. Adding and deleting rebuild the attribute and reload the
// list, while spline_edit and spline_set_weight change record and loaded segment together, so they
// need a list loaded from the same item. bezier_step must follow each change of points, since
// edits and spline_blend rely on the midpoint it computes.
constexpr double kFieldOne = 131072.0;
// Byte offsets of the stored coordinates.
constexpr int32_t kStartX = 0, kStartY = 4, kEndX = 8, kEndY = 12, kC1X = 16, kC2X = 20, kC1Y = 24, kC2Y = 28;
// Four bytes are loaded from here into the segment's attributes; the first is the weight.
constexpr int32_t kWeight = 32;

// Pixel units of one field unit. An aspect of 0, or the value of square pixels for the picture,
// means square pixels and never divides.
struct FieldScale {
  double hx, hy;
  int32_t cx, cy;
};

// The vertical unit is half the height. The exact match with the square value avoids a rounding
// error: for 100 by 100 it is 32767, which the aspect formula would turn into a unit of about
// 50.003 instead of 50.
FieldScale field_scale(int32_t w, int32_t h, int32_t aspect) {
  FieldScale s{};
  s.hy = h / 2.0;
  s.hx = s.hy;
  const int64_t square = w + h > 0 ? (int64_t(w) * 65537 + h - 1) / (int64_t(w) + h) - 1 : 0;
  if (aspect != 0 && aspect != square) s.hx = double(65536 - int64_t(aspect)) * w / aspect / 2;
  // to_stored divides by these units, so a zero height or an aspect of 65536 must not leave 0
  // here.
  if (s.hx == 0) s.hx = 1;
  if (s.hy == 0) s.hy = 1;
  s.cx = w / 2;
  s.cy = h / 2;
  return s;
}

// With height 600 the unit and the centre are both 300, so a stored 65536 is half a unit and gives
// pixel 450. The fraction is cut off.
int64_t to_pixel(int32_t stored, double unit, int32_t centre) { return int64_t(stored / kFieldOne * unit + centre); }
// Narrowing by way of 64 bits keeps the low 32 bits when a far-off pixel exceeds the stored range.
int32_t to_stored(int64_t pixel, double unit, int32_t centre) {
  return int32_t(uint32_t(int64_t((pixel - centre) / unit * kFieldOne)));
}

AttributeRecord* item_head(MemHandle item) { return item ? attribute_record(item) : nullptr; }

// The 's' attribute of the item, its record and predecessor.
uint8_t* spline_data(MemHandle item, AttributeRecord** record, AttributeRecord** predecessor) {
  // The item must have a head record; callers test that first. pred starts as the head, and
  // spline_attribute_replace compares against it to recognise the start of the chain.
  AttributeRecord* head = item_head(item);
  AttributeRecord* pred = head;
  auto* data = static_cast<uint8_t*>(attribute_find_simple(head->next, 's', 0, &pred));
  if (record) *record = data ? attribute_header(data) : nullptr;
  if (predecessor) *predecessor = pred;
  return data;
}

// The stored record of a loaded segment; null with 14 when the index is outside the list or the
// attribute, with 8 when the item has no spline attribute.
uint8_t* stored_record(const SplineList* list, MemHandle item, int32_t index, Status* status) {
  *status = STATUS_DENIED;
  if (!list || !item_head(item) || index >= list->count) return nullptr;
  AttributeRecord* record = nullptr;
  uint8_t* data = spline_data(item, &record, nullptr);
  if (!data) {
    *status = STATUS_FAILED;
    return nullptr;
  }
  // The attribute can hold fewer records than the loaded list, so the index is tested against
  // both. The unsigned comparison also rejects negative indexes.
  if (uint32_t(index) >= record->size / kSplineRecordSize) return nullptr;
  return data + int64_t(index) * kSplineRecordSize;
}

int64_t field(const uint8_t* r, int32_t at, const FieldScale& s, bool y) {
  return to_pixel(int32_t(be32_read(r + at)), y ? s.hy : s.hx, y ? s.cy : s.cx);
}
void put_field(uint8_t* r, int32_t at, int64_t v, const FieldScale& s, bool y) {
  be32_write(r + at, uint32_t(to_stored(v, y ? s.hy : s.hx, y ? s.cy : s.cx)));
}

// Replaces the 's' attribute by one of n records (copied by fill(new data)); n = 0 removes it.
template <typename Fill>
Status spline_attribute_replace(MemHandle item, uint32_t n, Fill&& fill) {
  AttributeRecord* head = item_head(item);
  if (!head) return STATUS_FAILED;
  AttributeRecord* old = nullptr;
  AttributeRecord* pred = nullptr;
  spline_data(item, &old, &pred);
  if (n == 0) {
    // A null predecessor tells the removal that the record is first in the chain.
    if (old) attribute_remove(&head->next, old, pred == head ? nullptr : pred);
    return STATUS_OK;
  }
  // A new attribute goes where the old one was, else after the 'H' attribute, else after the
  // head record.
  AttributeRecord* after = old ? pred : nullptr;
  if (!after) {
    void* header = attribute_find_simple(head->next, 'H', 0, nullptr);
    after = header ? attribute_header(header) : head;
  }
  // The new attribute is added and filled before the old one goes, so running out of memory leaves
  // the stored splines as they were.
  AttributeRecord* fresh = attribute_add(&after->next, n * kSplineRecordSize);
  if (!fresh) return STATUS_NO_MEMORY;
  fresh->tag = 's';
  fresh->subtag = 0;
  fill(attribute_data(fresh));
  // The new record was inserted right after the old one's predecessor, so it is now the
  // predecessor itself.
  if (old) attribute_remove(&head->next, old, fresh);
  return STATUS_OK;
}

void segment_from_record(SplineSegment* g, const uint8_t* r, const FieldScale& s) {
  g->start_x = field(r, kStartX, s, false);
  g->start_y = field(r, kStartY, s, true);
  g->end_x = field(r, kEndX, s, false);
  g->end_y = field(r, kEndY, s, true);
  g->control1_x = field(r, kC1X, s, false);
  g->control1_y = field(r, kC1Y, s, true);
  g->control2_x = field(r, kC2X, s, false);
  g->control2_y = field(r, kC2Y, s, true);
  std::memcpy(g->attributes, r + kWeight, 4);
  bezier_step(g);
}

// The four points of a segment as (x, y) pairs: start, end, control 1, control 2.
struct Corner {
  // Pairs the pixel coordinates in the loaded segment with the byte offsets of the same point in
  // the record, so an edit can update both. The pointers last only as long as the segment array.
  int64_t* x;
  int64_t* y;
  int32_t stored_x, stored_y;
};
void corners(SplineSegment* g, Corner out[4]) {
  out[0] = {&g->start_x, &g->start_y, kStartX, kStartY};
  out[1] = {&g->end_x, &g->end_y, kEndX, kEndY};
  out[2] = {&g->control1_x, &g->control1_y, kC1X, kC1Y};
  out[3] = {&g->control2_x, &g->control2_y, kC2X, kC2Y};
}

}  // namespace

// Frees nothing, so a list that already owns segments must go through spline_list_free instead.
void spline_list_init(SplineList* list) { *list = SplineList{}; }

void spline_list_free(SplineList* list) {
  std::free(list->segments);
  *list = SplineList{};
}

// The coefficients give the curve at u sixteenths of its length parameter as s + (k1 * u + k2 *
// u^2 + k3 * u^3) / 4096. The midpoint is u = 8, which reduces to the shift by 9. For s = c1 = 0
// and c2 = e = 100, k2 is 4800 and k3 is -200, giving 25600 >> 9 = 50.
void bezier_step(SplineSegment* g) {
  auto coefficients = [](int64_t s, int64_t c1, int64_t c2, int64_t e, int64_t* k1, int64_t* k2, int64_t* k3) {
    *k1 = 768 * (c1 - s);
    *k2 = 48 * (s + c2 - 2 * c1);
    *k3 = e + 3 * c1 - s - 3 * c2;
    return ((*k1 + (*k2 + 8 * *k3) * 8) >> 9) + s;
  };
  g->mid_x = int32_t(coefficients(g->start_x, g->control1_x, g->control2_x, g->end_x, &g->k1x, &g->k2x, &g->k3x));
  g->mid_y = int32_t(coefficients(g->start_y, g->control1_y, g->control2_y, g->end_y, &g->k1y, &g->k2y, &g->k3y));
}

Status spline_list_load(SplineList* list, MemHandle item, int32_t width, int32_t height, int32_t aspect) {
  // Cleared first, so a failed load leaves an empty list rather than segments of an earlier item.
  list->count = 0;
  list->area = int64_t(width) * height;
  AttributeRecord* record = nullptr;
  const uint8_t* data = item_head(item) ? spline_data(item, &record, nullptr) : nullptr;
  if (!data) return STATUS_FAILED;
  const uint32_t n = record->size / kSplineRecordSize;
  if (record->size % kSplineRecordSize != 0) log_remark("spline load: attribute ends in a partial record");
  // The array is reused while it is large enough; pointers to segments may dangle after a load
  // that has to grow it.
  if (!list->segments || list->capacity < int64_t(n)) {
    std::free(list->segments);
    list->capacity = 0;
    list->segments = static_cast<SplineSegment*>(std::calloc(size_t(n) + 2, sizeof(SplineSegment)));
    if (!list->segments) return STATUS_NO_MEMORY;
    list->capacity = int32_t(n + 2);
  }
  const FieldScale s = field_scale(width, height, aspect);
  for (uint32_t i = 0; i < n; ++i) segment_from_record(&list->segments[i], data + i * kSplineRecordSize, s);
  list->count = int32_t(n);
  return STATUS_OK;
}

Status spline_add(void*, SplineList* list, MemHandle item, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t aspect, uint8_t weight) {
  if (!item_head(item)) return STATUS_FAILED;
  AttributeRecord* old = nullptr;
  spline_data(item, &old, nullptr);
  const uint32_t n = old ? old->size / kSplineRecordSize : 0;
  std::vector<uint8_t> kept(old ? attribute_data(old) : nullptr, old ? attribute_data(old) + n * kSplineRecordSize : nullptr);
  const FieldScale s = field_scale(width, height, aspect);
  const Status status = spline_attribute_replace(item, n + 1, [&](uint8_t* data) {
    if (!kept.empty()) std::memcpy(data, kept.data(), kept.size());
    uint8_t* r = data + n * kSplineRecordSize;
    std::memset(r, 0, kSplineRecordSize);
    // All four points start at the same place, so the new segment has no length until it is
    // edited.
    for (int32_t at : {kStartX, kEndX, kC1X, kC2X}) put_field(r, at, x, s, false);
    for (int32_t at : {kStartY, kEndY, kC1Y, kC2Y}) put_field(r, at, y, s, true);
    r[kWeight] = weight;
  });
  if (status != STATUS_OK) return status;
  return spline_list_load(list, item, width, height, aspect);
}

Status spline_delete(void*, SplineList* list, MemHandle item, int32_t width, int32_t height, int32_t aspect,
                     int32_t index) {
  AttributeRecord* old = nullptr;
  if (!item_head(item) || !spline_data(item, &old, nullptr)) return STATUS_FAILED;
  const uint32_t n = old->size / kSplineRecordSize;
  Status status;
  // A negative index deletes all segments. Deleting the only one also removes the attribute, so no
  // empty attribute stays behind.
  if (index < 0 || n <= 1) {
    if (index >= 0 && uint32_t(index) >= n) return STATUS_DENIED;
    status = spline_attribute_replace(item, 0, [](uint8_t*) {});
  } else {
    if (uint32_t(index) >= n) return STATUS_DENIED;
    std::vector<uint8_t> kept(attribute_data(old), attribute_data(old) + n * kSplineRecordSize);
    kept.erase(kept.begin() + int64_t(index) * kSplineRecordSize, kept.begin() + int64_t(index + 1) * kSplineRecordSize);
    status = spline_attribute_replace(item, n - 1, [&](uint8_t* data) { std::memcpy(data, kept.data(), kept.size()); });
  }
  if (status != STATUS_OK) return status;
  return spline_list_load(list, item, width, height, aspect);
}

Status spline_edit(SplineList* list, MemHandle item, int32_t code, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t aspect, int32_t type) {
  if (code < 0) return STATUS_OK;
  // A code packs segment and handle: 13 is segment 2, part 3, its first control point.
  const int32_t index = code / 5, part = code % 5;
  Status found = STATUS_OK;
  uint8_t* r = stored_record(list, item, index, &found);
  if (!r) return found;
  SplineSegment* g = &list->segments[index];
  Corner c[4];
  corners(g, c);
  enum { kStart = 0, kWhole = 1, kEnd = 2, kControl1 = 3, kControl2 = 4 };
  const Corner& start = c[0];
  const Corner& end = c[1];
  const Corner& c1 = c[2];
  const Corner& c2 = c[3];
  int64_t px, py;
  switch (part) {
    case kStart: px = *start.x, py = *start.y; break;
    case kWhole: px = g->mid_x, py = g->mid_y; break;
    case kEnd: px = *end.x, py = *end.y; break;
    case kControl1: px = *c1.x, py = *c1.y; break;
    default: px = *c2.x, py = *c2.y; break;
  }
  const int64_t dx = x - px, dy = y - py;
  bool touched[4] = {};
  auto move = [&](int32_t k) {
    *c[k].x += dx;
    *c[k].y += dy;
    touched[k] = true;
  };
  auto set = [&](int32_t k, int64_t vx, int64_t vy) {
    *c[k].x = vx;
    *c[k].y = vy;
    touched[k] = true;
  };
  auto all = [&] { for (int32_t k = 0; k < 4; ++k) move(k); };
  // A snap that finds its point already in place changes nothing.
  auto snap = [&](int32_t k, const Corner& to) {
    if (*c[k].x == *to.x && *c[k].y == *to.y) return false;
    set(k, *to.x, *to.y);
    return true;
  };
  if (type != 1 && type != 2 && type != 4) type = 0;
  bool changed = true;
  // Type 1 moves the whole segment whichever handle is dragged; type 4 does so only for its
  // control points.
  if (type == 1 || (type == 4 && (part == kControl1 || part == kControl2))) {
    all();
  } else if (type == 0 || (type == 4 && part == kStart)) {
    // An end point takes its own control point along, which keeps the curve's direction there; a
    // control point moves alone.
    if (part == kStart) move(0), move(2);
    else if (part == kWhole) all();
    else if (part == kEnd) move(1), move(3);
    else if (part == kControl1) set(2, x, y);
    else set(3, x, y);
  } else if (part == kWhole) {  // types 2 and 4: collapse to the midpoint
    const int64_t mx = g->mid_x, my = g->mid_y;
    bool already = true;
    for (int32_t k = 0; k < 4; ++k) already &= *c[k].x == mx && *c[k].y == my;
    if (already) changed = false;
    else
      for (int32_t k = 0; k < 4; ++k) set(k, mx, my);
  } else if (type == 4) {  // part end: straighten
    set(2, *start.x, *start.y);
    set(3, *end.x, *end.y);
  } else if (part == kStart) {
    // Type 2 pulls the control point onto its end point, and the drag distance is not used.
    changed = snap(2, start);
  } else if (part == kEnd) {
    changed = snap(3, end);
  } else if (part == kControl1) {
    // The reverse of type 0: here the control point takes its end point along.
    move(2), move(0);
  } else {
    move(3), move(1);
  }
  if (!changed) return STATUS_NONE;
  const FieldScale s = field_scale(width, height, aspect);
  for (int32_t k = 0; k < 4; ++k) {
    // Points that did not move keep their stored value, since writing them back from whole pixels
    // would lose the fraction.
    if (!touched[k]) continue;
    put_field(r, c[k].stored_x, *c[k].x, s, false);
    put_field(r, c[k].stored_y, *c[k].y, s, true);
  }
  bezier_step(g);
  return STATUS_OK;
}

Status spline_set_weight(SplineList* list, MemHandle item, int32_t index, uint8_t weight) {
  if (index < 0) return STATUS_OK;
  Status found = STATUS_OK;
  uint8_t* r = stored_record(list, item, index, &found);
  if (!r) return found;
  if (r[kWeight] == weight) return STATUS_NONE;
  r[kWeight] = weight;
  // Record and loaded copy change together, so no reload is needed.
  list->segments[index].attributes[0] = weight;
  return STATUS_OK;
}

void spline_blend(SplineSegment* result, const SplineList* list, int32_t x, int32_t y) {
  // The shape: the four points relative to the midpoint.
  int64_t shape[8] = {};
  auto shape_of = [](const SplineSegment& g, int64_t out[8]) {
    const int64_t p[8] = {g.start_x, g.start_y, g.end_x, g.end_y, g.control1_x, g.control1_y, g.control2_x, g.control2_y};
    for (int32_t i = 0; i < 8; ++i) out[i] = p[i] - ((i & 1) ? g.mid_y : g.mid_x);
  };
  const int32_t count = list ? list->count : 0;
  if (count > 0) {
    shape_of(list->segments[0], shape);
    int64_t ax = list->segments[0].mid_x, ay = list->segments[0].mid_y, h = list->segments[0].attributes[0];
    for (int32_t s = 1; s < count; ++s) {
      const SplineSegment& g = list->segments[s];
      // e grows with the distance from the anchor blended so far, f with the distance from this
      // segment, and each weighs the other side's shape. With area 10000, both weights 128, the
      // anchor 100 pixels away and the segment at (x, y), e is 5000 and f is 10000, so this
      // segment contributes a third.
      const int64_t e = (h * ((x - ax) * (x - ax) + (y - ay) * (y - ay))) >> 8;
      const int64_t f = list->area + ((int64_t(g.attributes[0]) * ((x - g.mid_x) * (x - g.mid_x) + (y - g.mid_y) * (y - g.mid_y))) >> 8);
      int64_t other[8];
      shape_of(g, other);
      if (e + f != 0)
        for (int32_t i = 0; i < 8; ++i) shape[i] = (other[i] * e + shape[i] * f) / (e + f);
      // The anchor moves halfway to each segment in turn, so the result depends on the order of
      // the list.
      ax = (ax + g.mid_x) >> 1;
      ay = (ay + g.mid_y) >> 1;
      h = g.attributes[0];
    }
  }
  *result = SplineSegment{};
  if (count > 0) std::memcpy(result->attributes, list->segments[count - 1].attributes, 4);
  int64_t* p[8] = {&result->start_x, &result->start_y, &result->end_x, &result->end_y,
                   &result->control1_x, &result->control1_y, &result->control2_x, &result->control2_y};
  // The shape is relative to its midpoint, so adding x and y centres the curve on that point. An
  // empty list gives four points at (x, y).
  for (int32_t i = 0; i < 8; ++i) *p[i] = shape[i] + ((i & 1) ? y : x);
  bezier_step(result);
}

void spline_transform(AttributeRecord* record, const SplineTransform* t) {
  if (!record || record->tag != 's') return;
  uint8_t* data = attribute_data(record);
  const uint32_t n = record->size / kSplineRecordSize;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* r = data + i * kSplineRecordSize;
    // Works on the stored record alone; a list loaded earlier keeps its old pixels until it is
    // loaded again.
    for (int32_t at : {kStartX, kStartY, kEndX, kEndY, kC1X, kC2X, kC1Y, kC2Y}) {
      const bool y = at == kStartY || at == kEndY || at == kC1Y || at == kC2Y;
      const double v = double(int32_t(be32_read(r + at)));
      // Offsets are in field units and are scaled up to the stored form; adding 0.5 before the
      // floor rounds to the nearest. A stored 65536 with factor 0.5 and offset 0.25 gives 32768 +
      // 32768 = 65536.
      const double out = std::floor(v * (y ? t->y_factor : t->x_factor) + (y ? t->y_offset : t->x_offset) * kFieldOne + 0.5);
      be32_write(r + at, uint32_t(int64_t(out)));
    }
  }
}
