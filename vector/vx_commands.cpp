// Connect, unify, split edge, separate and straighten, and the command dispatcher.
#include "vector/vx_commands.h"

#include <cmath>
#include <cstdlib>

#include "paint/picture_window_state.h"
#include "vector/vx_changes.h"
#include "vector/vx_item.h"
#include "vector/vx_set.h"

namespace {

// Edits the points and edges of the window's working set. vx_command picks an operation by its
// code; the operations work on the items whose selected flag is set, except the edge split, which
// cuts the current edge. Connect, unify and separate keep scratch notes in the mark bits of the
// item words, written by a first pass and read by the pass that changes the set. Both passes must
// reach the same items, or the bytes written no longer match the count the step was opened with.
bool selected(uint32_t word) { return (word & kVxSelected) != 0; }
uint32_t id_of(const VxPoint* p) { return p->word & kVxIdMask; }

// Connect marks the edges it has just made, so that its failure path and its writing pass both
// find them.
bool marked_edge(const VxEdge* e) { return (e->word & kVxMark3) != 0; }
// In unify an unmarked point is one that gets merged away; the hub and the unselected points carry
// the mark.
bool unmarked_point(const VxPoint* p) { return (p->word & kVxMark3) == 0; }

// Joins each selected point to one hub: the current point or, without one, the first selected
// point the walk meets. Three further points make three edges and 15 bytes. Existing edges are not
// looked up, so two points already joined get another edge.
Status connect(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  VxPoint* hub = set->current_point;
  uint32_t count = 0;
  bool failed = false;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (failed || !selected(p->word) || p == hub) return;
    if (!hub) {
      hub = p;
      return;
    }
    // Old marks go before the first new edge is made; otherwise a failure would release edges that
    // were there before.
    if (count == 0) vx_edges_clear_marks(set->edges.blocks, kVxMark3);
    VxEdge* e = vx_edge_alloc(set);
    if (!e) {
      failed = true;
      return;
    }
    e->word |= kVxMark3;
    e->start = p;
    e->end = hub;
    count += 5;
  });
  VxStream stream;
  if (!failed && count == 0) return kVxNothingToDo;
  // Apart from marks, the new edges are the only change so far, so releasing them brings the old
  // state back.
  if (failed || !vx_stream_open(&stream, window, count)) {
    if (count) vx_edges_release_if(set, marked_edge);
    return STATUS_NO_MEMORY;
  }
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!marked_edge(e)) return;
    // The mark is taken off first, so it does not get into the recorded word.
    e->word &= ~kVxMark3;
    vx_stream_put(&stream, VxRecord(0x02, e->word));
  });
  vx_stream_close(&stream, "Vx connect: size error");
  return STATUS_OK;
}

// Merges the selected points into the current point, which stays even when it is selected itself.
// Edge ends move to the hub before the points are released, so no edge is left on a released slot.
// An edge between two merged points is kept and then runs from the hub to the hub.
Status unify(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  VxPoint* hub = set->current_point;
  if (!hub || !set->points.blocks) return kVxNothingToDo;
  uint32_t count = 0;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (p == hub || !selected(p->word)) {
      p->word |= kVxMark3;
    } else {
      p->word &= ~kVxMark3;
      count += 13;
    }
  });
  if (count == 0) return kVxNothingToDo;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    const bool s = unmarked_point(e->start), t = unmarked_point(e->end);
    // Flags and word take 5 bytes and each old end id 4. Two merged points with one edge between
    // them need 2 * 13 + 13 = 39 bytes.
    count += (s && t) ? 13 : (s || t) ? 9 : 0;
  });
  VxStream stream;
  if (!vx_stream_open(&stream, window, count)) return STATUS_NO_MEMORY;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    const bool s = unmarked_point(e->start), t = unmarked_point(e->end);
    if (s && t) {
      vx_stream_put(&stream, VxRecord(0xC3, vx_kept(e->word)).u32(id_of(e->start)).u32(id_of(e->end)));
    } else if (s) {
      vx_stream_put(&stream, VxRecord(0xC2, vx_kept(e->word)).u32(id_of(e->start)));
    } else if (t) {
      vx_stream_put(&stream, VxRecord(0xC1, vx_kept(e->word)).u32(id_of(e->end)));
    }
    if (s) e->start = hub;
    if (t) e->end = hub;
  });
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    // Written after the edges and so replayed before them: undo has the points back when the edge
    // records name their ids.
    if (unmarked_point(p)) vx_stream_put(&stream, VxRecord(0x1D, vx_kept(p->word)).i32(p->x).i32(p->y));
  });
  vx_points_release_if(set, unmarked_point);
  vx_stream_close(&stream, "Vx join: size error");
  return STATUS_OK;
}

// The split position of a ramp: start + floor((end - start) k / 256).
uint8_t ramp_split(uint8_t start, uint8_t end, int32_t k) {
  const int32_t span = (int32_t(end) - int32_t(start)) * k;
  // Integer division cuts towards zero, so a falling ramp is rounded up in size to get the floor.
  // With k = 128 a ramp from 0 to 255 gives 127, and one from 255 to 0 gives 255 - 128 = 127.
  const int32_t part = span >= 0 ? span / 256 : -((-span + 255) / 256);
  return uint8_t(int32_t(start) + part);
}

// Splits every reference to edge s: each gets a new reference to e behind it. false when a
// reference slot cannot be had (the rest keep pointing at s).
bool split_links(VxWorkingSet* set, VxStream* stream, VxEdge* s, VxEdge* e, double t) {
  // The split position in 256ths: t = 0.3 gives floor(76.8) = 76.
  const int32_t k = int32_t(std::floor(t * 256.0));
  bool ok = true;
  vx_regions_walk(set, [&](VxRegion* region, uint32_t) {
    if (!ok || !vx_region_has_chain(region)) return;
    for (VxLink* l = region->first; l; l = l->next) {
      if (l->edge != s) continue;
      VxLink* n = vx_link_alloc(set);
      if (!n) {
        ok = false;
        return;
      }
      n->edge = e;
      n->ramp_a_end = l->ramp_a_end;
      n->ramp_b_end = l->ramp_b_end;
      uint8_t flags = 0x84;
      VxRecord record(0, l->word);
      // A ramp with equal ends has the same value on both halves and costs no bytes. These tests
      // must agree with those in split_count.
      if (l->ramp_a_start != l->ramp_a_end) flags |= 0x10;
      if (l->ramp_b_start != l->ramp_b_end) flags |= 0x08;
      record.bytes[0] = flags;
      if (flags & 0x10) record.u8(l->ramp_a_end);
      if (flags & 0x08) record.u8(l->ramp_b_start).u8(l->ramp_b_end);
      record.u32(l->next ? l->next->word : 0);
      // The old values are already in the record. The first half now ends where the second starts:
      // 0 to 200 at k = 64 becomes 0 to 50 and 50 to 200.
      if (flags & 0x10) l->ramp_a_end = ramp_split(l->ramp_a_start, l->ramp_a_end, k);
      if (flags & 0x08) l->ramp_b_end = ramp_split(l->ramp_b_start, l->ramp_b_end, k);
      n->ramp_a_start = l->ramp_a_end;
      n->ramp_b_start = l->ramp_b_end;
      // Put first and so replayed last: the old reference gets its former successor back before
      // the new one is undone.
      vx_stream_put(stream, VxRecord(0x03, n->word));
      vx_stream_put(stream, record);
      n->next = l->next;
      l->next = n;
      l = n;
    }
  });
  return ok;
}

uint32_t split_count(VxWorkingSet* set, const VxEdge* s) {
  // The fixed part: 5 bytes for the new point, 5 for the new edge and 25 for the split edge
  // (flags, word, four offsets, end id).
  uint32_t count = 35;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) { count += selected(p->word) ? 5 : 0; });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { count += (e->word & (kVxShown | kVxSelected)) ? 5 : 0; });
  vx_regions_walk(set, [&](VxRegion* region, uint32_t) {
    if (!vx_region_has_chain(region)) return;
    for (const VxLink* l = region->first; l; l = l->next) {
      if (l->edge != s) continue;
      // 5 bytes for the new reference and 9 for the old one's flags, word and successor. An uneven
      // a ramp adds its old end, an uneven b ramp both of its ends.
      count += 14 + (l->ramp_a_start != l->ramp_a_end ? 1 : 0) + (l->ramp_b_start != l->ramp_b_end ? 2 : 0);
    }
  });
  return count;
}

// Parts edges that meet in a point. At an unselected point the selected edges leave together for
// one new point; at a selected point the first unselected edge stays and each further one gets its
// own new point. On an edge kVxMark3 means that its start has to move, kVxMark2 that its end has
// to.
Status separate(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  vx_points_clear_marks(set->points.blocks, kVxMark2 | kVxMark3);
  uint32_t n = 0;
  VxEdge** edges = vx_edges_list(set, &n);
  // Tested before the pointer, so a set without edges does not count as a lack of memory.
  if (n == 0) return kVxNothingToDo;
  if (!edges) return STATUS_NO_MEMORY;
  for (uint32_t i = 0; i < n; ++i) {
    VxEdge* e = edges[i];
    if (!selected(e->word)) {
      // On a point kVxMark3 says that an unselected edge uses it.
      e->start->word |= kVxMark3;
      e->end->word |= kVxMark3;
    }
    e->word &= ~(kVxMark2 | kVxMark3);
  }
  // A point that unselected edges use keeps serving them; the selected edges at it move to one
  // new point (mark 2 on the point: the new point is counted; the point losing mark 3: shared).
  uint32_t count = 0;
  auto count_end = [&](VxEdge* e, VxPoint* o, uint32_t edge_mark) {
    if (selected(e->word)) {
      // Nothing to part here: selected edges stay at a selected point, and an unselected point
      // without marks has only selected edges.
      if (selected(o->word) || !(o->word & (kVxMark2 | kVxMark3))) return;
      if (!(o->word & kVxMark2)) {
        o->word |= kVxMark2;
        count += 5;
      } else {
        o->word &= ~kVxMark3;
      }
      e->word |= edge_mark;
      // One unselected and three selected edges at an unselected point need 5 + 3 * 9 = 32 bytes.
      count += 9;
    } else if (selected(o->word)) {
      if (!(o->word & kVxMark2)) {
        o->word |= kVxMark2;
      } else {
        e->word |= edge_mark;
        // A new point (5) and a moved end (9) for each edge after the first: three unselected
        // edges at a selected point take 28 bytes.
        count += 14;
      }
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    count_end(edges[i], edges[i]->start, kVxMark3);
    count_end(edges[i], edges[i]->end, kVxMark2);
  }
  VxStream stream;
  if (count == 0 || !vx_stream_open(&stream, window, count)) {
    std::free(edges);
    return count == 0 ? kVxNothingToDo : STATUS_NO_MEMORY;
  }
  // Moves the end of edge i at point o (start or end) to a new point; at a shared point every
  // later selected edge marked for o follows onto the same new point.
  auto move_end = [&](uint32_t i, bool at_start) {
    VxPoint* o = at_start ? edges[i]->start : edges[i]->end;
    VxPoint* fresh = vx_point_alloc(set);
    if (fresh) {
      fresh->word |= o->word & kVxShown;
      fresh->x = o->x;
      fresh->y = o->y;
      vx_stream_put(&stream, VxRecord(0x01, fresh->word));
    } else {
      // The filler stands in for the five bytes of the point record, and the edge end is set to o
      // again, so the step keeps its size.
      vx_stream_filler(&stream);
      fresh = o;
    }
    auto move = [&](VxEdge* f, bool start_side) {
      // Clearing the mark keeps this end from being moved a second time by the loops below.
      f->word &= ~(start_side ? kVxMark3 : kVxMark2);
      vx_stream_put(&stream, VxRecord(start_side ? 0xC2 : 0xC1, vx_kept(f->word)).u32(id_of(o)));
      (start_side ? f->start : f->end) = fresh;
    };
    move(edges[i], at_start);
    const bool shared = !selected(o->word) && (o->word & (kVxMark2 | kVxMark3)) == kVxMark2;
    // Starts at i itself, because the other end of the same edge may lie at o too.
    for (uint32_t j = i; shared && j < n; ++j) {
      if ((edges[j]->word & kVxMark3) && edges[j]->start == o) move(edges[j], true);
      if ((edges[j]->word & kVxMark2) && edges[j]->end == o) move(edges[j], false);
    }
  };
  for (uint32_t i = 0; i < n; ++i) {
    if (edges[i]->word & kVxMark3) move_end(i, true);
    if (edges[i]->word & kVxMark2) move_end(i, false);
  }
  std::free(edges);
  vx_points_clear_marks(set->points.blocks, kVxMark2 | kVxMark3);
  vx_stream_close(&stream, "Vx separate: size error");
  return STATUS_OK;
}

// With all four offsets at zero the control points fall on the end points and the edge is a
// straight line. Edges that are straight already cost nothing.
Status straighten(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  uint32_t count = 0;
  auto offsets = [](const VxEdge* e) { return int32_t(e->dx1 != 0) + (e->dy1 != 0) + (e->dx2 != 0) + (e->dy2 != 0); };
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    const int32_t k = offsets(e);
    if (selected(e->word) && k) count += 5 + 4 * uint32_t(k);
  });
  if (count == 0) return kVxNothingToDo;
  VxStream stream;
  if (!vx_stream_open(&stream, window, count)) return STATUS_NO_MEMORY;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!selected(e->word) || !offsets(e)) return;
    VxRecord record(0xC0, vx_kept(e->word));
    const int32_t values[4] = {e->dx1, e->dy1, e->dx2, e->dy2};
    for (int k = 0; k < 4; ++k) {
      if (!values[k]) continue;
      // One flag bit for each offset present, from 0x20 for dx1 down to 0x04 for dy2. With only
      // dy1 and dx2 set, the flags are 0xD8 and the record has 13 bytes.
      record.bytes[0] |= uint8_t(0x20 >> k);
      record.i32(values[k]);
    }
    vx_stream_put(&stream, record);
    e->dx1 = e->dy1 = e->dx2 = e->dy2 = 0;
  });
  vx_stream_close(&stream, "Vx line: size error");
  return STATUS_OK;
}

}  // namespace

// The offsets are relative: dx1, dy1 to the start point and dx2, dy2 to the end point. At t = 1
// the terms add up to the end point.
VxBezier vx_bezier_coefficients(const VxEdge* edge) {
  VxBezier c;
  c.a = {double(edge->start->x), double(edge->start->y)};
  c.b = {double(edge->end->x), double(edge->end->y)};
  c.control1 = {c.a.x + edge->dx1, c.a.y + edge->dy1};
  c.control2 = {c.b.x + edge->dx2, c.b.y + edge->dy2};
  c.c1 = {3 * (c.control1.x - c.a.x), 3 * (c.control1.y - c.a.y)};
  c.c2 = {3 * (c.a.x - 2 * c.control1.x + c.control2.x), 3 * (c.a.y - 2 * c.control1.y + c.control2.y)};
  c.c3 = {3 * c.control1.x - 3 * c.control2.x - c.a.x + c.b.x, 3 * c.control1.y - 3 * c.control2.y - c.a.y + c.b.y};
  return c;
}

// On a straight edge t is not the share of the length: from 0 to 100, t = 0.25 gives 15.625, while
// t = 0.5 gives 50.
VxVec vx_bezier_point(const VxBezier& c, double t) {
  return {((c.c3.x * t + c.c2.x) * t + c.c1.x) * t + c.a.x, ((c.c3.y * t + c.c2.y) * t + c.c1.y) * t + c.a.y};
}

// The current edge s keeps the part up to split_t, a new edge e takes the rest, and the new point
// p between them becomes the current point and the only selected item.
Status vx_edge_split(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  VxEdge* s = set->current_edge;
  if (!s) return STATUS_DENIED;
  const uint32_t count = split_count(set, s);
  VxPoint* p = vx_point_alloc(set);
  VxEdge* e = p ? vx_edge_alloc(set) : nullptr;
  VxStream stream;
  // Both slots and the buffer are secured before the first change, so a failure only has to give
  // the slots back.
  if (!e || !vx_stream_open(&stream, window, count)) {
    if (e) vx_edge_release(set, e->word);
    if (p) vx_point_release(set, p->word);
    return STATUS_NO_MEMORY;
  }
  const double t = set->split_t;
  set->current_edge = nullptr;
  set->current_point = p;
  vx_pool_walk(set->points.blocks, [&](VxPoint* q) {
    if (!selected(q->word)) return;
    vx_stream_put(&stream, VxRecord(0x05, vx_kept(q->word)));
    q->word &= ~kVxSelected;
  });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* f) {
    if (!(f->word & (kVxShown | kVxSelected))) return;
    vx_stream_put(&stream, VxRecord(0xC0, vx_kept(f->word)));
    f->word &= ~(kVxShown | kVxSelected);
  });
  vx_stream_put(&stream, VxRecord(0x01, p->word));
  vx_stream_put(&stream, VxRecord(0x02, e->word));
  // If s was shown or selected, it already has a record from the walk above. That one replays
  // after this one and restores the flags.
  vx_stream_put(&stream, VxRecord(0xFD, vx_kept(s->word)).i32(s->dx1).i32(s->dy1).i32(s->dx2).i32(s->dy2).u32(id_of(s->end)));
  p->word |= kVxShown | kVxSelected;
  const VxBezier c = vx_bezier_coefficients(s);
  const VxVec at = vx_bezier_point(c, t);
  if (s->dx1 || s->dy1 || s->dx2 || s->dy2) {
    // A third of the derivative at t, the tangent that both halves share at p.
    const VxVec d = {((3 * c.c3.x * t + 2 * c.c2.x) * t + c.c1.x) / 3, ((3 * c.c3.y * t + 2 * c.c2.y) * t + c.c1.y) / 3};
    // Each half scales the old offsets by its share of t. With t = 0.25, dx1 = 40 and dx2 = -40, s
    // starts with 10 and e ends with -30.
    e->dx1 = vx_round((1 - t) * d.x);
    e->dy1 = vx_round((1 - t) * d.y);
    e->dx2 = vx_round((1 - t) * (c.control2.x - c.b.x));
    e->dy2 = vx_round((1 - t) * (c.control2.y - c.b.y));
    s->dx1 = vx_round(t * (c.control1.x - c.a.x));
    s->dy1 = vx_round(t * (c.control1.y - c.a.y));
    s->dx2 = vx_round(-t * d.x);
    s->dy2 = vx_round(-t * d.y);
  }
  e->start = p;
  // The old end must be handed on before s gets p, or e would run from p to p.
  e->end = s->end;
  s->end = p;
  p->x = vx_round(at.x);
  p->y = vx_round(at.y);
  split_links(set, &stream, s, e, t);
  vx_stream_close(&stream, "Vx split: size error");
  return STATUS_OK;
}

// Clear all, fill, stroke, up and down have codes but no case here, so they answer STATUS_FAILED
// like an unknown number.
Status vx_command(PictureWindowState* window, int32_t code) {
  switch (code) {
    case kVxDelete: return vx_delete(window);
    case kVxConnect: return connect(window);
    case kVxUnify: return unify(window);
    case kVxSplit: return vx_edge_split(window);
    case kVxSeparate: return separate(window);
    case kVxStraighten: return straighten(window);
    default: return STATUS_FAILED;
  }
}
