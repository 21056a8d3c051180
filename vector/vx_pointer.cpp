// Pointer operations of the vector tool.
#include "vector/vx_pointer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "paint/picture_window_state.h"
#include "vector/vx_changes.h"
#include "vector/vx_commands.h"
#include "vector/vx_item.h"
#include "vector/vx_set.h"

namespace {

// As a cosine this is -0.992, so the two handles may be about 7 degrees away from exactly
// opposite.
constexpr int32_t kSmoothDot = -130048;  // unit handles this opposite (x 131072) make a smooth join

bool selected(uint32_t word) { return (word & kVxSelected) != 0; }
bool shown(uint32_t word) { return (word & kVxShown) != 0; }
bool lit(const VxEdge* e) { return (e->word & (kVxShown | kVxSelected)) != 0; }

// Records counted and, in the writing pass, written: each operation runs its plan twice, first
// to count, then with a stream to write and change the set, so the two always agree.
struct Emit {
  VxStream* stream;
  uint32_t count;
  bool live() const { return stream != nullptr; }
  void put(const VxRecord& record) {
    count += record.length;
    if (stream) vx_stream_put(stream, record);
  }
};

// The plan runs twice over the same set, so it must change nothing unless live() is true.
// Conditions that its own changes would alter have to be worked out before the call; otherwise the
// writing pass takes other branches than the counting pass. A count of 0 opens no stream.
template <typename Plan>
Status run_plan(PictureWindowState* window, const char* remark, Plan&& plan) {
  Emit counting{nullptr, 0};
  plan(counting);
  if (counting.count == 0) return kVxNothingToDo;
  VxStream stream;
  if (!vx_stream_open(&stream, window, counting.count)) return STATUS_NO_MEMORY;
  Emit writing{&stream, 0};
  plan(writing);
  vx_stream_close(&stream, remark);
  return STATUS_OK;
}

void set_drag(VxWorkingSet* set, uint32_t mode) { set->flags = (set->flags & ~kVxDragMask) | mode; }

// The handle of an edge at one of its points: the start handle when the point is its start.
struct Handle {
  int32_t* x;
  int32_t* y;
  bool end_side;
};
// The point must be one of the edge's two. An edge that starts and ends at the same point yields
// its start handle.
Handle handle_at(VxEdge* e, const VxPoint* p) {
  if (e->start == p) return {&e->dx1, &e->dy1, false};
  return {&e->dx2, &e->dy2, true};
}
double length_of(const Handle& h) { return std::hypot(double(*h.x), double(*h.y)); }
// The dot product of the two unit handles, times 131072 and rounded; 0 when one is zero.
int32_t unit_dot(const Handle& a, const Handle& b) {
  const double la = length_of(a), lb = length_of(b);
  if (la == 0 || lb == 0) return 0;
  // Handles (3, 0) and (-5, 0) give -131072, perpendicular ones 0. A zero handle also gives 0, so
  // it does not pass as smooth against kSmoothDot.
  return vx_round((double(*a.x) * *b.x + double(*a.y) * *b.y) / (la * lb) * 131072.0);
}
// Turns a handle opposite to the direction of another, with the given length.
void handle_oppose(const Handle& h, const Handle& to, double length) {
  const double l = length_of(to);
  // A zero handle has no direction to oppose, so the other one keeps its value. Opposing (300,
  // 400) with length 100 gives (-60, -80).
  if (l == 0) return;
  *h.x = vx_round(-double(*to.x) / l * length);
  *h.y = vx_round(-double(*to.y) / l * length);
}

// The record takes the values held now, so it must be put before the handle or the word changes.
VxRecord handle_record(VxEdge* e, bool end_side) {
  if (end_side) return VxRecord(0xCC, vx_kept(e->word)).i32(e->dx2).i32(e->dy2);
  return VxRecord(0xF0, vx_kept(e->word)).i32(e->dx1).i32(e->dy1);
}
VxRecord edge_save(const VxEdge* e) {
  return VxRecord(0xFC, vx_kept(e->word)).i32(e->dx1).i32(e->dy1).i32(e->dx2).i32(e->dy2);
}

// Sets an edge's word, writing {0xC0, old word} when it changes.
void edge_word(Emit& emit, VxEdge* e, uint32_t word) {
  if (word == e->word) return;
  emit.put(VxRecord(0xC0, vx_kept(e->word)));
  if (emit.live()) e->word = word;
}
void point_word(Emit& emit, VxPoint* p, uint32_t word) {
  if (word == p->word) return;
  emit.put(VxRecord(0x05, vx_kept(p->word)));
  if (emit.live()) p->word = word;
}

// The other edge at point p whose handle there points most nearly opposite to handle h.
VxEdge* most_opposite(VxWorkingSet* set, const VxEdge* except, const VxPoint* p, const Handle& h, int32_t* dot) {
  VxEdge* best = nullptr;
  *dot = INT32_MAX;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (e == except || (e->start != p && e->end != p)) return;
    const int32_t d = unit_dot(handle_at(e, p), h);
    // The strict comparison keeps the first edge in pool order on a tie. If handle h is zero, the
    // dot products are all 0 and the first other edge at the point is returned. With no other edge
    // the result is null and the dot stays INT32_MAX.
    if (d < *dot) {
      *dot = d;
      best = e;
    }
  });
  return best;
}

// Stores a neighbour edge for the coming drag, with the length its handle is to keep and a flag
// telling which end the handle is on. For a null edge the length and the flag are left untouched.
void drag_edge_set(VxWorkingSet* set, int32_t slot, VxEdge* e, const VxPoint* p, double* length) {
  set->drag_edges[slot] = e;
  if (!e) return;
  const Handle h = handle_at(e, p);
  *length = length_of(h);
  const uint32_t bit = slot == 1 ? kVxSecondEndHandle : kVxThirdEndHandle;
  set->flags = h.end_side ? (set->flags | bit) : (set->flags & ~bit);
}

// Gives the distance to the endless line through a and b, so callers must also test that the
// projection lies between 0 and 1. From (0, 0) to (10, 0), the point (4, 3) has projection 0.4 and
// distance 3.
double pointer_distance(VxVec a, VxVec b, VxVec q, double* projection) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  // A segment without length reports projection -1, which fails the callers' range test, so its
  // distance of 0 cannot win.
  if (len2 == 0) {
    *projection = -1;
    return 0;
  }
  *projection = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
  return std::fabs((q.x - a.x) * dy - (q.y - a.y) * dx) / std::sqrt(len2);
}

// Half the picture's displayed height in picture pixels along x: the item unit on the x axis.
// Square pixels (an aspect fraction of 0 among them) give half the height.
double x_unit(const PictureWindowState* window) {
  const double w = window->picture_width, h = window->picture_height;
  const int64_t f = window->picture_aspect_fraction;
  // The aspect fraction is the displayed width's share of width plus height, in 65536ths. For 800
  // by 600 square pixels it is 37449, and this expression gives 37450, hence the f + 1 below.
  const int64_t square = (int64_t(window->picture_width) * 65537 + window->picture_height - 1) /
                         std::max<int64_t>(1, int64_t(window->picture_width) + window->picture_height);
  // The square case is answered exactly, as the general formula would give 300.003 instead of 300
  // for 800 by 600. For 720 by 480 shown at 4 to 3, f is 37449 and the unit is 0.75 * 720 / 2 =
  // 270 pixels.
  return (f == 0 || f + 1 == square) ? h / 2 : double(65536 - f) * w / double(f) / 2;
}

}  // namespace

void vx_pointer_to_item(const PictureWindowState* window, double* x, double* y) {
  const double w = window->picture_width, h = window->picture_height;
  const double a = x_unit(window);
  // The pointer is held in 256ths of a picture pixel. The item origin is the picture centre, and
  // 131072 reaches the top and bottom edges: in a height of 600, pixel row 450 is item y 65536.
  const double px = window->pointer_x / 256.0, py = window->pointer_y / 256.0;
  *x = a != 0 ? (px - w / 2) / a * 131072.0 : 0;
  *y = h != 0 ? (py - h / 2) / (h / 2) * 131072.0 : 0;
}

void vx_item_to_view(const PictureWindowState* window, double x, double y, double* vx, double* vy) {
  const double w = window->picture_width, h = window->picture_height;
  const double a = x_unit(window);
  const Rect& v = window->visible_rect;
  // Reverses vx_pointer_to_item to picture pixels; the rest maps the visible rectangle onto the
  // view. An empty rectangle falls back to scale 1, which avoids a division by zero.
  const double px = x / 131072.0 * a + w / 2, py = y / 131072.0 * (h / 2) + h / 2;
  const double sx = v.x2 > v.x1 ? double(window->view_width) / (v.x2 - v.x1) : 1;
  const double sy = v.y2 > v.y1 ? double(window->view_height) / (v.y2 - v.y1) : 1;
  *vx = (px - v.x1) * sx;
  *vy = (py - v.y1) * sy;
}

// Turns and scales the handles along with the chord between the edge's points. The caller must
// call this before moving the point, since the old positions are read here. The shift is that of
// the start point; for a moved end point pass it negated. Bits 1 and 2 of keep hold the direction
// of the start and end handle, so that only the length changes.
void vx_edge_handles_follow(VxEdge* edge, double dx, double dy, uint32_t keep) {
  if (!edge->dx1 && !edge->dy1 && !edge->dx2 && !edge->dy2) return;
  const double ax = edge->start->x, ay = edge->start->y, bx = edge->end->x, by = edge->end->y;
  const double ux = ax - bx, uy = ay - by;
  // Points that coincide give no chord to compare with, so the handles stay as they are.
  const double n = ux * ux + uy * uy;
  if (n == 0) return;
  const double vx = ux + dx, vy = uy + dy;
  // S as the complex factor (v / u).
  const double sr = (vx * ux + vy * uy) / n, si = (vy * ux - vx * uy) / n;
  auto turn = [&](double x, double y, double* ox, double* oy) {
    *ox = sr * x - si * y;
    *oy = si * x + sr * y;
  };
  auto keep_direction = [](int32_t* hx, int32_t* hy, double nx, double ny) {
    const double old = std::hypot(double(*hx), double(*hy)), len = std::hypot(nx, ny);
    if (old == 0) return;
    *hx = vx_round(*hx / old * len);
    *hy = vx_round(*hy / old * len);
  };
  double s1x, s1y;
  // The start handle's tip is turned about the end point, and subtracting v then gives it relative
  // to the moved start point.
  turn(ax + edge->dx1 - bx, ay + edge->dy1 - by, &s1x, &s1y);
  s1x -= vx;
  s1y -= vy;
  double s2x, s2y;
  turn(edge->dx2, edge->dy2, &s2x, &s2y);
  if (keep & 1) {
    keep_direction(&edge->dx1, &edge->dy1, s1x, s1y);
  } else {
    edge->dx1 = vx_round(s1x);
    edge->dy1 = vx_round(s1y);
  }
  if (keep & 2) {
    keep_direction(&edge->dx2, &edge->dy2, s2x, s2y);
  } else {
    edge->dx2 = vx_round(s2x);
    edge->dy2 = vx_round(s2y);
  }
}

Status vx_add(PictureWindowState* window) {
  const Status loaded = vx_set_load(window);
  if (loaded != STATUS_OK) return loaded;
  VxWorkingSet* set = window->vector_set;
  // The count must match the records put below, at 5 for each one without further values: one for
  // the new point, one for each lit edge, and two for each selected point or for the second point
  // and its edge.
  uint32_t count = 5, selected_points = 0;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (selected(p->word)) ++selected_points;
  });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { count += lit(e) ? 5 : 0; });
  count += selected_points ? 10 * selected_points : 10;
  double x, y;
  vx_pointer_to_item(window, &x, &y);
  // Everything that must succeed is allocated before the first change, so a failure can release it
  // and leave the set as it was. Without selected points, a second point and an edge to it are
  // made at the same place; the drag then pulls the new point away from it.
  VxPoint* p = vx_point_alloc(set);
  VxPoint* w = p && !selected_points ? vx_point_alloc(set) : nullptr;
  VxEdge* e = w ? vx_edge_alloc(set) : nullptr;
  VxStream stream;
  if (!p || (!selected_points && !e) || !vx_stream_open(&stream, window, count)) {
    if (e) vx_edge_release(set, e->word);
    if (w) vx_point_release(set, w->word);
    if (p) vx_point_release(set, p->word);
    return STATUS_NO_MEMORY;
  }
  p->word |= kVxShown;
  p->x = vx_round(x);
  p->y = vx_round(y);
  vx_stream_put(&stream, VxRecord(0x01, p->word));
  if (w) {
    w->word |= kVxShown;
    w->x = p->x;
    w->y = p->y;
    e->start = p;
    e->end = w;
    vx_stream_put(&stream, VxRecord(0x01, w->word));
    vx_stream_put(&stream, VxRecord(0x02, e->word));
  }
  vx_pool_walk(set->points.blocks, [&](VxPoint* s) {
    if (!selected(s->word)) return;
    vx_stream_put(&stream, VxRecord(0x05, vx_kept(s->word)));
    s->word &= ~kVxSelected;
    VxEdge* u = nullptr;
    int32_t others = 0;
    // Counts the edges at this point before the new one is made, so the new edge does not count
    // itself.
    vx_pool_walk(set->edges.blocks, [&](VxEdge* f) {
      if (f->start == s || f->end == s) {
        u = f;
        ++others;
      }
    });
    VxEdge* fresh = vx_edge_alloc(set);
    if (!fresh) {
      // The count already includes an edge record here, so a filler takes its place and the stream
      // keeps its announced size.
      vx_stream_filler(&stream);
      return;
    }
    fresh->start = p;
    fresh->end = s;
    const double cx = double(s->x) - p->x, cy = double(s->y) - p->y, chord = std::hypot(cx, cy);
    // A point with exactly one edge is an open path end, and the new edge continues it smoothly.
    // With several edges there is no single direction to continue, and the handles are left as
    // allocated.
    if (others == 1 && chord != 0) {
      const Handle h = handle_at(u, s);
      const double hl = length_of(h);
      if (hl != 0) {
        // The new handle at s points opposite to the existing one and is a third of the chord
        // long.
        const double ex = -*h.x / hl * chord / 3, ey = -*h.y / hl * chord / 3;
        const double nx = cx / chord, ny = cy / chord, dot = nx * ex + ny * ey;
        fresh->dx2 = vx_round(ex);
        fresh->dy2 = vx_round(ey);
        // Mirrors that handle by reversing its part along the chord, which makes the edge
        // symmetric. With p at (0, 0), s at (300, 0) and an end handle of (-100, 0), the start
        // handle becomes (100, 0).
        fresh->dx1 = vx_round(ex - 2 * dot * nx);
        fresh->dy1 = vx_round(ey - 2 * dot * ny);
      }
    }
    vx_stream_put(&stream, VxRecord(0x02, fresh->word));
  });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* f) {
    if (!lit(f)) return;
    vx_stream_put(&stream, VxRecord(0xC0, vx_kept(f->word)));
    f->word &= ~(kVxShown | kVxSelected);
  });
  vx_stream_close(&stream, "Vx add: size error");
  set->current_edge = nullptr;
  set->current_point = p;
  // The new point is selected only now: during the walk over selected points above it would have
  // been joined to itself.
  p->word |= kVxSelected;
  set_drag(set, kVxDragSelected);
  return STATUS_OK;
}

Status vx_edge_find(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  const Rect& v = window->visible_rect;
  if (window->view_height <= 0 || v.y2 <= v.y1 || window->picture_height <= 0) return STATUS_REFUSED;
  // The reach is ten view pixels in item units, as one picture pixel is 262144 / picture_height
  // units. With a picture height of 1000 and a view scale of 1, this is about 2621.
  double best = 2621440.0 * (v.y2 - v.y1) / (double(window->view_height) * window->picture_height + 0.1);
  VxVec q;
  vx_pointer_to_item(window, &q.x, &q.y);
  VxEdge* hit = nullptr;
  double hit_t = 0;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    const VxBezier c = vx_bezier_coefficients(e);
    double nearest = INFINITY;
    int32_t chord = -1;
    VxVec a = vx_bezier_point(c, 0);
    // A coarse pass over 16 chords finds the nearest one that the pointer projects onto. An edge
    // with no such chord is passed over.
    for (int32_t k = 0; k < 16; ++k) {
      const VxVec b = vx_bezier_point(c, (k + 1) / 16.0);
      double projection;
      const double d = pointer_distance(a, b, q, &projection);
      if (projection >= 0 && projection <= 1 && d < nearest) {
        nearest = d;
        chord = k;
      }
      a = b;
    }
    if (chord < 0) return;
    // The chord's five sub-chords, each an 80th of the curve parameter.
    for (int32_t j = 0; j < 5; ++j) {
      const double t0 = chord / 16.0 + 0.0125 * j;
      double projection;
      const double d = pointer_distance(vx_bezier_point(c, t0), vx_bezier_point(c, t0 + 0.0125), q, &projection);
      // The limit shrinks with each hit, so a later edge replaces an earlier one only if it is at
      // least as near.
      if (projection >= 0 && projection <= 1 && d <= best) {
        best = d;
        hit = e;
        // Chord 3, sub-chord 2 and projection 0.5 give 0.1875 + 0.025 + 0.00625 = 0.21875.
        hit_t = t0 + projection * 0.0125;
        break;
      }
    }
  });
  set->pick_distance = best;
  if (!hit) return STATUS_FAILED;
  set_drag(set, kVxDragNone);
  // The hit edge's path: every point joined to it through edges.
  vx_points_clear_marks(set->points.blocks, kVxMark3);
  hit->start->word |= kVxMark3;
  hit->end->word |= kVxMark3;
  // Passes repeat while some edge has just one marked end. A pass that goes on marks at least one
  // new point, so the loop ends.
  for (bool grew = true; grew;) {
    grew = false;
    vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
      if (((e->start->word ^ e->end->word) & kVxMark3) == 0) return;
      e->start->word |= kVxMark3;
      e->end->word |= kVxMark3;
      grew = true;
    });
  }
  const bool path_option = (window->vector_options & kVxPathOption) != 0;
  VxPoint* a = hit->start;
  VxPoint* b = hit->end;
  double second_length = 0, third_length = 0;
  VxEdge* second = nullptr;
  VxEdge* third = nullptr;
  if (!path_option) {
    int32_t dot;
    second = most_opposite(set, hit, a, handle_at(hit, a), &dot);
    // The neighbour's handle is to follow only if the join is already smooth; at a corner it stays
    // free.
    if (second && dot > kSmoothDot) second = nullptr;
    third = most_opposite(set, hit, b, handle_at(hit, b), &dot);
    if (third && dot > kSmoothDot) third = nullptr;
  }
  // Taken before the plan, because the writing pass clears the same bits.
  bool any_edge_shown = false;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { any_edge_shown |= shown(e->word); });
  const Status status = run_plan(window, "Vx find edge: size error", [&](Emit& emit) {
    vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
      // The points of the hit path become shown and lose their selection. The other points are
      // hidden, except under the path option, which leaves their visibility alone.
      uint32_t word = p->word & ~kVxSelected;
      if (p->word & kVxMark3) word |= kVxShown;
      else if (!path_option) word &= ~kVxShown;
      point_word(emit, p, word);
    });
    if (path_option) {
      vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
        uint32_t word = e->word;
        if (any_edge_shown) word &= ~kVxShown;
        // Under the path option a press toggles the hit edge, and that toggle means the plan has
        // at least one record.
        if (e == hit) word ^= kVxSelected;
        edge_word(emit, e, word);
      });
      return;
    }
    // The neighbours' handles are saved along with the hit edge, because curve_drag may change all
    // three.
    if (second) emit.put(handle_record(second, handle_at(second, a).end_side));
    if (third) emit.put(handle_record(third, handle_at(third, b).end_side));
    emit.put(edge_save(hit));
    // The word is set directly, since the edge_save record has already stored the old one; for the
    // same reason the walk below skips this edge.
    if (emit.live()) hit->word |= kVxShown | kVxSelected;
    vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
      if (e == hit) return;
      const bool at_ends = e->start == a || e->end == a || e->start == b || e->end == b;
      edge_word(emit, e, at_ends ? ((e->word | kVxShown) & ~kVxSelected) : (e->word & ~(kVxShown | kVxSelected)));
    });
  });
  if (status == STATUS_NO_MEMORY) return status;
  if (path_option) {
    set_drag(set, kVxDragHandled);
  } else {
    set_drag(set, kVxDragCurve);
    set->drag_edges[0] = hit;
    drag_edge_set(set, 1, second, a, &second_length);
    drag_edge_set(set, 2, third, b, &third_length);
    // From here on pick_distance holds the length that the second edge's handle keeps during the
    // drag, no longer the distance of the hit.
    set->pick_distance = second_length;
    set->handle_length = third_length;
  }
  set->current_point = nullptr;
  set->current_edge = hit;
  set->split_t = hit_t;
  return status;
}

namespace {

// The n-th shown point, or the k-th shown edge, in pool order.
VxPoint* shown_point(VxWorkingSet* set, int32_t n) {
  VxPoint* found = nullptr;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    // The counter falls only on shown points, which gives the same order as the overlay's position
    // list.
    if (!found && shown(p->word) && n-- == 0) found = p;
  });
  return found;
}
VxEdge* shown_edge(VxWorkingSet* set, int32_t k) {
  VxEdge* found = nullptr;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!found && shown(e->word) && k-- == 0) found = e;
  });
  return found;
}

bool touches(const VxEdge* e, const VxPoint* p) { return e->start == p || e->end == p; }

Status node_press(PictureWindowState* window, VxPoint* node, int32_t type) {
  VxWorkingSet* set = window->vector_set;
  if (type == 2 || type == 3) {
    // Read before the plan, since the writing pass flips the node's bit before the edges are
    // visited.
    const bool becomes_selected = !selected(node->word);
    const Status status = run_plan(window, "Vx move: size error", [&](Emit& emit) {
      point_word(emit, node, node->word ^ kVxSelected);
      if (type != 3) return;
      vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
        if (touches(e, node)) edge_word(emit, e, becomes_selected ? (e->word | kVxShown) : (e->word & ~kVxShown));
      });
    });
    set_drag(set, kVxDragHandled);
    return status;
  }
  if (type == 1) {
    const Status status = run_plan(window, "Vx move: size error", [&](Emit& emit) {
      vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
        // The positions are stored at the press because node_drag moves the points without writing
        // records.
        if (shown(p->word)) emit.put(VxRecord(0x1D, vx_kept(p->word)).i32(p->x).i32(p->y));
      });
      if (emit.live()) node->word |= kVxSelected;
    });
    set_drag(set, kVxDragShown);
    return status;
  }
  // A node drag: the first two edges at the node carry the handles a smooth node keeps in line.
  VxEdge* at[2] = {nullptr, nullptr};
  bool any_shown = false;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!touches(e, node)) return;
    any_shown |= shown(e->word);
    if (!at[0]) at[0] = e;
    else if (!at[1]) at[1] = e;
  });
  // Pressing the selected current node again keeps the whole selection, so it moves as a group.
  // Any other node becomes the sole selection.
  const bool keep = selected(node->word) && set->current_point == node;
  const Status status = run_plan(window, "Vx move: size error", [&](Emit& emit) {
    vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
      if (keep || p == node) {
        // Saves the points that will move. The node's word is set directly afterwards, as this
        // record already holds the old one.
        if (selected(p->word) || p == node) emit.put(VxRecord(0x1D, vx_kept(p->word)).i32(p->x).i32(p->y));
        if (p == node && emit.live()) p->word |= kVxSelected;
      } else if (selected(p->word)) {
        point_word(emit, p, p->word & ~kVxSelected);
      }
    });
    vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
      if (touches(e, node)) {
        // All four handle values are saved, because dragging the node turns the handles of its
        // edges.
        emit.put(edge_save(e));
        if (emit.live()) e->word = any_shown ? ((e->word | kVxShown) & ~kVxSelected) : (e->word & ~(kVxShown | kVxSelected));
      } else if (lit(e)) {
        edge_word(emit, e, e->word & ~(kVxShown | kVxSelected));
      }
    });
  });
  if (status == STATUS_NO_MEMORY) return status;
  set->current_point = node;
  set_drag(set, kVxDragSelected);
  set->drag_edges[0] = nullptr;
  set->drag_edges[1] = at[0];
  set->drag_edges[2] = at[1];
  // In a node drag, kVxSecondEndHandle does not tell a side: it marks the node as smooth, and
  // smooth_node tests it. Both bits are cleared first so that an earlier drag leaves nothing
  // behind.
  set->flags &= ~(kVxSecondEndHandle | kVxThirdEndHandle);
  if (at[0] && at[1]) {
    const Handle h2 = handle_at(at[0], node), h3 = handle_at(at[1], node);
    if (length_of(h2) != 0 && length_of(h3) != 0 && unit_dot(h2, h3) <= kSmoothDot) {
      set->flags |= kVxSecondEndHandle;
      set->handle_length = length_of(h3);
    }
  }
  return status == kVxNothingToDo ? STATUS_OK : status;
}

Status handle_press(PictureWindowState* window, VxEdge* e, bool end_side, int32_t type) {
  VxWorkingSet* set = window->vector_set;
  VxPoint* p = end_side ? e->end : e->start;
  if (type == 2 || type == 3) {
    const Status status = run_plan(window, "Vx move: size error",
                                   [&](Emit& emit) { point_word(emit, p, p->word ^ kVxSelected); });
    set_drag(set, kVxDragHandled);
    return status;
  }
  // A zero handle next to the current edge's zero handle at the same point: that one is dragged.
  VxEdge* current = set->current_edge;
  // Zero handles at the same point have the same screen position, so the index alone may pick the
  // wrong edge. The current edge is preferred if it is shown.
  if (current && current != e && shown(current->word) && touches(current, p) && length_of(handle_at(e, p)) == 0 &&
      length_of(handle_at(current, p)) == 0) {
    e = current;
    end_side = handle_at(e, p).end_side;
  }
  VxEdge* second = nullptr;
  // Type 1 moves the most opposite handle at the point along, whatever the angle between them;
  // other types move one handle alone.
  if (type == 1) {
    int32_t dot;
    second = most_opposite(set, e, p, handle_at(e, p), &dot);
  }
  const Status status = run_plan(window, "Vx move: size error", [&](Emit& emit) {
    emit.put(handle_record(e, end_side));
    if (second) {
      emit.put(handle_record(second, handle_at(second, p).end_side));
      // With a partner handle the visibility of the edges stays as it is; without one, the edges
      // at the point become shown and the others hidden.
      return;
    }
    vx_pool_walk(set->edges.blocks, [&](VxEdge* f) {
      edge_word(emit, f, touches(f, p) ? (f->word | kVxShown) : (f->word & ~kVxShown));
    });
  });
  if (status == STATUS_NO_MEMORY) return status;
  set_drag(set, end_side ? kVxDragEndHandle : kVxDragStartHandle);
  set->drag_edges[0] = e;
  set->drag_edges[2] = nullptr;
  set->current_point = p;
  // The partner's present length goes into pick_distance, which handle_drag uses to turn it
  // without changing its length.
  drag_edge_set(set, 1, second, p, &set->pick_distance);
  return STATUS_OK;
}

}  // namespace

Status vx_point_press(PictureWindowState* window, int32_t index, int32_t type) {
  VxWorkingSet* set = window->vector_set;
  // The shown count may be -1 after a drag, and the index can be split only with a current one.
  vx_shown_recount(set);
  if (index < 0) return kVxNothingToDo;
  if (index < set->shown_points) {
    VxPoint* node = shown_point(set, index);
    return node ? node_press(window, node, type) : kVxNothingToDo;
  }
  const int32_t k = index - set->shown_points;
  // Handle entries come in pairs, start then end. With 4 shown points, index 7 gives k = 3, the
  // end handle of shown edge 1.
  VxEdge* e = shown_edge(set, k / 2);
  return e ? handle_press(window, e, (k & 1) != 0, type) : kVxNothingToDo;
}

Status vx_selection_clear(PictureWindowState* window, uint32_t which) {
  VxWorkingSet* set = window->vector_set;
  // Looks at the requested kinds only. If none of them has anything to clear and kVxClearShown is
  // given, the points are hidden instead, so a second call can hide what the first one deselected.
  bool any = false;
  if (which & kVxClearPoints) vx_pool_walk(set->points.blocks, [&](VxPoint* p) { any |= selected(p->word); });
  if (which & kVxClearEdges) vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { any |= lit(e); });
  if (which & kVxClearRegions) vx_regions_walk(set, [&](VxRegion* r, uint32_t) { any |= (r->kind & 0x80) != 0; });
  const bool hide = !any && (which & kVxClearShown);
  return run_plan(window, "Vx select all: size error", [&](Emit& emit) {
    if (hide) {
      vx_pool_walk(set->points.blocks, [&](VxPoint* p) { point_word(emit, p, p->word & ~kVxShown); });
      return;
    }
    if (which & kVxClearPoints) {
      vx_pool_walk(set->points.blocks, [&](VxPoint* p) { point_word(emit, p, p->word & ~kVxSelected); });
    }
    if (which & kVxClearEdges) {
      vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { edge_word(emit, e, e->word & ~(kVxShown | kVxSelected)); });
    }
    if (which & kVxClearRegions) {
      vx_regions_walk(set, [&](VxRegion* r, uint32_t position) {
        if (!(r->kind & 0x80)) return;
        emit.put(VxRecord(0x50, position).u8(r->kind).u8(r->spare[0]).u8(r->spare[1]).u8(r->spare[2]));
        // Bit 0x80 of the kind marks a selected region, and clearing it must keep the kind bits
        // below. The record before holds the old byte.
        if (emit.live()) r->kind &= 0x7F;
      });
    }
  });
}

namespace {

// The handles of a smooth node's two drag edges are set in line with their mean direction.
void smooth_node(VxWorkingSet* set, const VxPoint* node) {
  VxEdge* e2 = set->drag_edges[1];
  VxEdge* e3 = set->drag_edges[2];
  if (!(set->flags & kVxSecondEndHandle) || !e2 || !e3) return;
  const Handle h2 = handle_at(e2, node), h3 = handle_at(e3, node);
  const double l2 = length_of(h2), l3 = length_of(h3);
  if (l2 == 0 || l3 == 0) return;
  // The third handle's direction is subtracted because it points the other way. Handles (100, 0)
  // and (-50, 0) give a mean of (1, 0) and stay as they are.
  const double mx = (*h2.x / l2 - *h3.x / l3) / 2, my = (*h2.y / l2 - *h3.y / l3) / 2;
  const int32_t x2 = vx_round(l2 * mx), y2 = vx_round(l2 * my), x3 = vx_round(-l3 * mx), y3 = vx_round(-l3 * my);
  // A result that rounds to zero is not stored, so a very short handle keeps its direction.
  if (x2 || y2) {
    *h2.x = x2;
    *h2.y = y2;
  }
  if (x3 || y3) {
    *h3.x = x3;
    *h3.y = y3;
  }
}

Status node_drag(VxWorkingSet* set, uint32_t mode, double x, double y) {
  VxPoint* current = set->current_point;
  if (!current) return STATUS_DENIED;
  const int32_t tx = vx_round(x), ty = vx_round(y);
  if (tx == current->x && ty == current->y) return STATUS_REFUSED;
  // Unsigned subtraction lets far apart coordinates wrap instead of overflowing a signed value;
  // the additions below work the same way.
  const int32_t dx = int32_t(uint32_t(tx) - uint32_t(current->x)), dy = int32_t(uint32_t(ty) - uint32_t(current->y));
  if (mode == kVxDragShown) {
    vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
      if (!shown(p->word)) return;
      p->x = int32_t(uint32_t(p->x) + uint32_t(dx));
      p->y = int32_t(uint32_t(p->y) + uint32_t(dy));
    });
    return STATUS_OK;
  }
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    // Handles are adjusted before the points move, as vx_edge_handles_follow reads the old
    // positions. The handle at the far point keeps its direction, so a smooth join there stays
    // smooth. If the far point is selected too, both ends move alike and the relative handles need
    // no change.
    if (e->start == current && !selected(e->end->word)) vx_edge_handles_follow(e, dx, dy, 2);
    else if (e->end == current && !selected(e->start->word)) vx_edge_handles_follow(e, -dx, -dy, 1);
  });
  // Each edge has turned its handle by its own chord, so the pair at a smooth node must be brought
  // back in line afterwards.
  smooth_node(set, current);
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (!selected(p->word)) return;
    p->x = int32_t(uint32_t(p->x) + uint32_t(dx));
    p->y = int32_t(uint32_t(p->y) + uint32_t(dy));
  });
  return STATUS_OK;
}

Status handle_drag(VxWorkingSet* set, uint32_t mode, double x, double y) {
  VxEdge* e = set->drag_edges[0];
  if (!e) return STATUS_DENIED;
  const bool end_side = mode == kVxDragEndHandle;
  const VxPoint* p = end_side ? e->end : e->start;
  // The side comes from the drag mode, not from handle_at, which would choose the start handle for
  // an edge that begins and ends at one point.
  const Handle h = end_side ? Handle{&e->dx2, &e->dy2, true} : Handle{&e->dx1, &e->dy1, false};
  const int32_t nx = vx_round(x - p->x), ny = vx_round(y - p->y);
  if (nx == *h.x && ny == *h.y) return STATUS_REFUSED;
  *h.x = nx;
  *h.y = ny;
  // If the dragged handle becomes zero, the partner keeps its last value.
  if (VxEdge* second = set->drag_edges[1]) handle_oppose(handle_at(second, p), h, set->pick_distance);
  return STATUS_OK;
}

Status curve_drag(VxWorkingSet* set, double x, double y) {
  VxEdge* e = set->drag_edges[0];
  if (!e) return STATUS_DENIED;
  const double t = set->split_t;
  const VxVec at = vx_bezier_point(vx_bezier_coefficients(e), t);
  const double ex = at.x - x, ey = at.y - y;
  if (ex == 0 && ey == 0) return STATUS_REFUSED;
  const double u = 3 * t * (1 - t);
  // The control points weigh (1 - t) * u and t * u at t, and one of low weight would have to move
  // very far. At t = 0.1 these are 0.243 and 0.027, so only the start handle moves; at t = 0.02
  // neither does.
  const bool first = (1 - t) * u > 0.1, last = t * u > 0.1;
  if (!first && !last) return STATUS_DENIED;
  // When both move by the error over u, their weights add up to u and the curve point lands on the
  // pointer. At t = 0.5, u is 0.75 and an error of 9 moves each handle by 12. A handle moving
  // alone is divided by its own weight.
  const double f1 = first && last ? u : (1 - t) * u, f2 = first && last ? u : t * u;
  if (first) {
    e->dx1 = vx_round(e->dx1 - ex / f1);
    e->dy1 = vx_round(e->dy1 - ey / f1);
    if (set->drag_edges[1]) handle_oppose(handle_at(set->drag_edges[1], e->start), {&e->dx1, &e->dy1, false}, set->pick_distance);
  }
  if (last) {
    e->dx2 = vx_round(e->dx2 - ex / f2);
    e->dy2 = vx_round(e->dy2 - ey / f2);
    if (set->drag_edges[2]) handle_oppose(handle_at(set->drag_edges[2], e->end), {&e->dx2, &e->dy2, true}, set->handle_length);
  }
  return STATUS_OK;
}

}  // namespace

Status vx_point_drag(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  double x, y;
  vx_pointer_to_item(window, &x, &y);
  const uint32_t mode = set->flags & kVxDragMask;
  Status status;
  switch (mode) {
    case kVxDragSelected:
    case kVxDragShown: status = node_drag(set, mode, x, y); break;
    case kVxDragStartHandle:
    case kVxDragEndHandle: status = handle_drag(set, mode, x, y); break;
    case kVxDragCurve: status = curve_drag(set, x, y); break;
    // Without a drag in progress, or after a press that was complete in itself, moving the pointer
    // changes nothing.
    default: return kVxNothingToDo;
  }
  // Marks the shown counts as out of date after a change; the overlay and the next press recount
  // them before use.
  if (status == STATUS_OK) set->shown_points = -1;
  return status;
}
