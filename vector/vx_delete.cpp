// Delete (command 392): selected points and edges go, with the edges that lose their points and
// the points that lose all their edges; a kept edge hanging on a removed run of a path takes
// over the run; references to deleted edges leave their chains and empty regions go.
#include "vector/vx_delete.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "foundation/byte_order.h"
#include "paint/picture_window_state.h"
#include "vector/vx_changes.h"
#include "vector/vx_item.h"
#include "vector/vx_set.h"

namespace {

// Works out what falls with the selection and removes it in one undo step. delete_count leaves its
// decisions in the mark bits and answers the exact byte count; vx_delete opens the step and acts
// on those marks through edge_deleted and point_deleted. Kept edges are stretched over removed
// runs first, while the run is still in place; then chains, edges and points are recorded, and the
// slots are released last. Undo therefore brings back points, edges, chains and stretched edges in
// that order.
constexpr uint32_t kBothMarks = kVxMark2 | kVxMark3;

bool selected(uint32_t word) { return (word & kVxSelected) != 0; }
uint32_t id_of(const VxPoint* p) { return p->word & kVxIdMask; }
uint32_t id_of(const VxEdge* e) { return e->word & kVxIdMask; }
// Set by delete_count on an unselected edge with exactly one selected end. The test stays true
// once the edge has taken over a run.
bool hanging(const VxEdge* e) { return !selected(e->word) && (e->word & kVxMark2); }
// An unselected edge with both marks is the one marked case that is kept: it has taken over a run.
// A selected edge goes whatever its marks, an unselected one with a single mark goes too.
bool edge_deleted(const VxEdge* e) {
  const uint32_t w = e->word & (kVxSelected | kBothMarks);
  return w != 0 && w != kBothMarks;
}
bool point_deleted(const VxPoint* p) { return (p->word & kVxMark2) != 0; }

// Follows the run of selected points from hanging edge h (selected end s, other end f): calls
// step(x, entered_at_start) for every edge passed and answers the unselected end reached, or
// null when the run closes on f or ends.
template <typename Step>
VxPoint* run_follow(VxWorkingSet* set, VxEdge* h, Step&& step) {
  VxPoint* s = selected(h->start->word) ? h->start : h->end;
  VxPoint* f = s == h->start ? h->end : h->start;
  // kVxMark1 notes the edges passed, so the walk cannot turn back; h itself counts as passed.
  vx_edges_clear_marks(set->edges.blocks, kVxMark1);
  h->word |= kVxMark1;
  for (;;) {
    VxEdge* x = nullptr;
    vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
      // Hanging edges that already took over a run are closed to others. Where a run branches, the
      // first edge in pool order is taken, so the marking pass and the refitting pass follow the
      // same way.
      if (x || (e->word & kVxMark1) || (e->word & (kVxSelected | kBothMarks)) == kBothMarks) return;
      if (e->start == s || e->end == s) x = e;
    });
    if (!x) return nullptr;
    VxPoint* t = x->start == s ? x->end : x->start;
    // Back at the kept end of h, which would turn h into a loop; the caller then lets h be
    // deleted.
    if (t == f && !selected(t->word)) return nullptr;
    step(x, x->start == s);
    if (!selected(t->word)) return t;
    x->word |= kVxMark1;
    s = t;
  }
}

// Halves of the layer, third, fourth and fifth region words that are not zero, as a mask.
uint8_t region_halves(const VxRegion* region) {
  uint8_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    if (region->words[1 + k] & 0xFFFF) mask |= uint8_t(1 << (2 * k));
    // The low half of word 1 + k is bit 2k and the high half bit 2k + 1: a value only in the high
    // half of words[2] gives 0x08.
    if (region->words[1 + k] >> 16) mask |= uint8_t(2 << (2 * k));
  }
  return mask;
}

int32_t bits_set(uint8_t mask) { return __builtin_popcount(mask); }

// Bytes of the records of one chain; *longest grows to the chain's length.
uint32_t chain_count(const VxRegion* region, uint32_t* longest) {
  uint32_t length = 0, deleted = 0, count = 0;
  bool first_deleted = false;
  for (const VxLink* l = region->first; l; l = l->next, ++length) {
    if (!edge_deleted(l->edge)) continue;
    // A later reference takes 21 bytes: flags, word, four ramp bytes, then successor, predecessor
    // and edge id.
    if (length == 0) first_deleted = true;
    else count += 21;
    ++deleted;
  }
  // Grows for untouched chains too; chain_remove lists the whole chain before it knows whether
  // anything goes.
  if (length > *longest) *longest = length;
  if (!first_deleted) return count;
  // 17 bytes for the first reference, which has no predecessor, and 9 for the record that sets the
  // head of the region.
  if (deleted < length) return count + 26;
  const uint8_t halves = region_halves(region);
  // The region goes as well: 17 bytes for the reference and 17 for the region, plus a mask byte
  // and two bytes for each half in use. Two halves make 39.
  return count + 34 + (halves ? 1 : 0) + 2 * uint32_t(bits_set(halves));
}

// Writes and applies the removal of one chain's deleted references; answers true when the
// region itself was removed. The stream restores them in chain order, each with its present
// successor, a later one relinking the one before it.
bool chain_remove(VxWorkingSet* set, VxStream* stream, VxRegion* region, uint32_t position, VxLink** chain) {
  uint32_t length = 0, kept = 0;
  for (VxLink* l = region->first; l; l = l->next) {
    chain[length++] = l;
    kept += edge_deleted(l->edge) ? 0 : 1;
  }
  if (kept == length) return false;
  VxLink* successor = nullptr;
  // From the back, so undo works from the front. With L1 and L2 deleted from L0 L1 L2 L3, both
  // records name L3 as successor; undo first makes L0 L1 L3, then puts L2 behind L1.
  for (uint32_t i = length; i-- > 0;) {
    VxLink* l = chain[i];
    if (!edge_deleted(l->edge)) {
      successor = l;
      continue;
    }
    VxRecord record(i ? 0xBF : 0xBD, l->word);
    record.u8(l->ramp_a_start).u8(l->ramp_a_end).u8(l->ramp_b_start).u8(l->ramp_b_end);
    record.u32(successor ? successor->word : 0);
    if (i) record.u32(chain[i - 1]->word);
    record.u32(id_of(l->edge));
    if (i == 0 && kept) {
      // Put before the reference's own record, so undo has the reference back before it becomes
      // the head.
      vx_stream_put(stream, VxRecord(0x42, position).u32(l->word));
    } else if (i == 0) {
      const uint8_t halves = region_halves(region);
      VxRecord insert(halves ? 0x7E : 0x7A, position);
      insert.u8(region->kind).u8(region->spare[0]).u8(region->spare[1]).u8(region->spare[2]);
      insert.u32(region->words[0]);
      if (halves) {
        insert.u8(halves);
        for (int bit = 0; bit < 8; ++bit) {
          if (halves & (1 << bit)) insert.u16(uint16_t(region->words[1 + bit / 2] >> (16 * (bit & 1))));
        }
      }
      insert.u32(l->word);
      vx_stream_put(stream, insert);
    }
    vx_stream_put(stream, record);
  }
  // Relink the kept references and give the deleted ones back.
  VxLink** next = &region->first;
  for (uint32_t i = 0; i < length; ++i) {
    if (edge_deleted(chain[i]->edge)) continue;
    *next = chain[i];
    // next is the place where the following kept reference gets written: first the head of the
    // region, then the last kept reference.
    next = &chain[i]->next;
  }
  *next = nullptr;
  // Released only after the records have read them and the chain no longer runs through them.
  for (uint32_t i = 0; i < length; ++i) {
    if (edge_deleted(chain[i]->edge)) vx_link_release(set, chain[i]->word);
  }
  return kept == 0;
}

// Turns the curve so that it runs from the kept end (p0) to the selected end (p3), where the run
// begins.
VxCurve hanging_curve(const VxEdge* h, bool s_is_start) {
  const VxVec start{double(h->start->x), double(h->start->y)}, end{double(h->end->x), double(h->end->y)};
  const VxVec c1{start.x + h->dx1, start.y + h->dy1}, c2{end.x + h->dx2, end.y + h->dy2};
  if (s_is_start) return {end, start, c2, c1};
  return {start, end, c1, c2};
}

// Marking: scratch marks select what goes; answers the byte count and the longest chain.
uint32_t delete_count(VxWorkingSet* set, bool* any_hanging, uint32_t* longest) {
  uint32_t count = 0;
  vx_points_clear_marks(set->points.blocks, kBothMarks);
  vx_edges_clear_marks(set->edges.blocks, kBothMarks);
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (!selected(p->word)) return;
    // kVxMark2 means the point goes. kVxMark3 is set as well so that the search for orphaned
    // points below does not count it twice.
    p->word |= kBothMarks;
    count += 13;
  });
  *any_hanging = false;
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (selected(e->word)) return;
    const int32_t n = int32_t(selected(e->start->word)) + int32_t(selected(e->end->word));
    if (n == 2) {
      e->word |= kVxMark3;
    } else if (n == 1) {
      e->word |= kVxMark2;
      *any_hanging = true;
    } else {
      // Both ends serve an edge that stays, so they survive even when other edges at them go.
      e->start->word |= kVxMark3;
      e->end->word |= kVxMark3;
    }
  });
  if (*any_hanging) {
    vx_pool_walk(set->edges.blocks, [&](VxEdge* h) {
      if (!hanging(h) || (h->word & kVxMark3)) return;
      // On a path A B C D with B and C selected, AB follows BC and CD to D and is kept as AD. CD
      // then finds AB taken, gets no end and is deleted with BC.
      VxPoint* t = run_follow(set, h, [](VxEdge*, bool) {});
      if (!t) return;
      count += 25;
      t->word |= kVxMark3;
      h->start->word |= kVxMark3;
      h->end->word |= kVxMark3;
      h->word |= kVxMark3;
    });
  }
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!edge_deleted(e)) return;
    count += 29;
    for (VxPoint* p : {e->start, e->end}) {
      // Neither a kept edge nor the end of a run needs this point, so it goes with its last edge.
      if (p->word & kVxMark3) continue;
      p->word |= kBothMarks;
      count += 13;
    }
  });
  *longest = 0;
  vx_regions_walk(set, [&](VxRegion* region, uint32_t) {
    if (vx_region_has_chain(region)) count += chain_count(region, longest);
  });
  return count;
}

}  // namespace

// Undoes the idea of a split: the curve and the edge are taken as two parts of one cubic that meet
// at the old p3, and that cubic is estimated.
void vx_curve_merge(VxCurve* curve, const VxEdge* edge, int32_t direction) {
  const VxVec j = curve->p3;
  const bool at_start = direction == 0;
  const double c = at_start ? edge->dx1 : edge->dx2, d = at_start ? edge->dy1 : edge->dy2;
  const double a = at_start ? edge->dx2 : edge->dx1, b = at_start ? edge->dy2 : edge->dy1;
  const VxPoint* far = at_start ? edge->end : edge->start;
  const VxVec r_point{double(far->x), double(far->y)};
  const double h1 = std::hypot(curve->c2.x - curve->p3.x, curve->c2.y - curve->p3.y);
  const double h2 = std::hypot(c, d);
  double r = 0.5;
  // A split at r leaves handles at the joint in the ratio r to 1 - r. Lengths 10 and 30 give r =
  // 0.25, so the outer handles grow by 4 and by 4/3. The limits keep these divisions finite.
  if (h1 + h2 != 0) r = std::fmin(0.99, std::fmax(0.01, h1 / (h1 + h2)));
  const double w0 = (1 - r) * (1 - r) * (1 - r), w1 = 3 * (1 - r) * (1 - r) * r, w2 = 3 * (1 - r) * r * r,
               w3 = r * r * r;
  const double sum = w1 + w2;
  VxVec k1{curve->p0.x + (curve->c1.x - curve->p0.x) / r, curve->p0.y + (curve->c1.y - curve->p0.y) / r};
  VxVec k2{r_point.x + a / (1 - r), r_point.y + b / (1 - r)};
  // Shifts both control points equally until the cubic passes the joint at r. For straight edges
  // (0,0) to (10,10) to (20,0), r is 0.5 and both move up by 10 / 0.75 = 13.33. Near the ends of
  // the range sum is small and the shift would get huge, so it is left out.
  if (sum > 0.2) {
    const double ex = (j.x - (w0 * curve->p0.x + w1 * k1.x + w2 * k2.x + w3 * r_point.x)) / sum;
    const double ey = (j.y - (w0 * curve->p0.y + w1 * k1.y + w2 * k2.y + w3 * r_point.y)) / sum;
    k1 = {k1.x + ex, k1.y + ey};
    k2 = {k2.x + ex, k2.y + ey};
  }
  curve->p3 = r_point;
  curve->c1 = k1;
  curve->c2 = k2;
}

// Reads the flag byte at record[0], so the caller must set it first. The old word, offsets and
// point id are saved before the edge is changed.
void vx_edge_refit(const VxCurve* curve, VxEdge* edge, uint8_t* record, VxPoint* point) {
  const bool start_replaced = record[0] == 0xFE;
  be32_write(record + 1, vx_kept(edge->word));
  const int32_t values[4] = {edge->dx1, edge->dy1, edge->dx2, edge->dy2};
  for (int k = 0; k < 4; ++k) be32_write(record + 5 + 4 * k, uint32_t(values[k]));
  be32_write(record + 21, id_of(start_replaced ? edge->start : edge->end));
  // The near offsets belong to p0, the end that stays, and the far ones to p3, which the new point
  // takes. When the start is replaced they swap places, since the curve runs against the edge.
  const int32_t near_x = vx_round(curve->c1.x - curve->p0.x), near_y = vx_round(curve->c1.y - curve->p0.y);
  const int32_t far_x = vx_round(curve->c2.x - curve->p3.x), far_y = vx_round(curve->c2.y - curve->p3.y);
  if (start_replaced) {
    edge->dx1 = far_x;
    edge->dy1 = far_y;
    edge->dx2 = near_x;
    edge->dy2 = near_y;
    edge->start = point;
  } else {
    edge->dx1 = near_x;
    edge->dy1 = near_y;
    edge->dx2 = far_x;
    edge->dy2 = far_y;
    edge->end = point;
  }
}

Status vx_delete(PictureWindowState* window) {
  VxWorkingSet* set = window->vector_set;
  bool any_hanging = false;
  uint32_t longest = 0;
  const uint32_t count = delete_count(set, &any_hanging, &longest);
  // Unlike the other commands, an empty selection answers STATUS_OK here.
  if (count == 0) return STATUS_OK;
  VxLink** chain = longest ? static_cast<VxLink**>(std::malloc(sizeof(VxLink*) * longest)) : nullptr;
  VxStream stream;
  // Only marks have been changed up to here, so a failure leaves the points, edges and regions as
  // they were.
  if ((longest && !chain) || !vx_stream_open(&stream, window, count)) {
    std::free(chain);
    return STATUS_NO_MEMORY;
  }
  if (any_hanging) {
    vx_pool_walk(set->edges.blocks, [](VxEdge* e) {
      // Puts the hanging edges back to their state before the first search, so the second one
      // makes the same choices and the counted 25 bytes apiece hold.
      if (hanging(e)) e->word &= ~kVxMark3;
    });
    vx_pool_walk(set->edges.blocks, [&](VxEdge* h) {
      if (!hanging(h)) return;
      const bool s_is_start = selected(h->start->word);
      VxCurve curve = hanging_curve(h, s_is_start);
      VxPoint* t = run_follow(set, h, [&](VxEdge* x, bool entered_at_start) {
        vx_curve_merge(&curve, x, entered_at_start ? 0 : 1);
      });
      if (!t) return;
      // Without room in the stream the record goes to scratch; the close reports the count.
      uint8_t scratch[25];
      uint8_t* record = vx_stream_reserve(&stream, 25);
      if (!record) record = scratch;
      record[0] = s_is_start ? 0xFE : 0xFD;
      vx_edge_refit(&curve, h, record, t);
      // With both marks the edge is kept, and later runs no longer pass through it.
      h->word |= kVxMark3;
    });
  }
  uint32_t position = 0;
  for (VxRegionBlock* block = set->regions; block; block = block->next) {
    for (uint32_t i = 0; i < block->count;) {
      VxRegion* region = &block->entries[i];
      if (vx_region_has_chain(region) && chain_remove(set, &stream, region, position, chain)) {
        // The index and position stay, as the next region is now at this place. Removing the first
        // two regions records position 0 twice; undo puts the second back first and then the first
        // before it.
        vx_region_remove(set, position);
        continue;
      }
      ++i;
      ++position;
    }
  }
  std::free(chain);
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) {
    if (!edge_deleted(e)) return;
    vx_stream_put(&stream, VxRecord(0xFF, vx_kept(e->word)).i32(e->dx1).i32(e->dy1).i32(e->dx2).i32(e->dy2)
                               .u32(id_of(e->start)).u32(id_of(e->end)));
  });
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) {
    if (point_deleted(p)) vx_stream_put(&stream, VxRecord(0x1D, vx_kept(p->word)).i32(p->x).i32(p->y));
  });
  // Pointers of the editor into slots about to be given back are dropped.
  if (set->current_point && point_deleted(set->current_point)) set->current_point = nullptr;
  if (set->current_edge && edge_deleted(set->current_edge)) set->current_edge = nullptr;
  for (VxEdge*& e : set->drag_edges) {
    if (e && edge_deleted(e)) e = nullptr;
  }
  // The records above have read the ids of the end points, so edges and then points can be given
  // back.
  vx_edges_release_if(set, edge_deleted);
  vx_points_release_if(set, point_deleted);
  vx_stream_close(&stream, "Vx delete: size error");
  return STATUS_OK;
}
