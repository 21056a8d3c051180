// A picture window with a vector working set loaded from a 'v' payload built in the test, an
// undo store double that keeps every step's buffer, and a canonical form of the set (points and
// edges by id, regions in order, references in chain order) that equals the payload it was
// loaded from, so an undo can be compared byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "vector/vx_changes.h"
#include "vector/vx_services.h"
#include "vector/vx_set.h"

struct VxRef {
  uint8_t a_start, b_start, a_end, b_end;
  uint32_t edge;
};
struct VxRegionSpec {
  uint8_t kind;
  uint32_t words[5];
  std::vector<VxRef> refs;
  int32_t values[4];
};
struct VxEdgeSpec {
  uint32_t start, end;
  int32_t c1x, c1y, c2x, c2y;  // absolute control points
};

struct VxPayload {
  std::vector<std::pair<int32_t, int32_t>> points;
  std::vector<VxEdgeSpec> edges;
  std::vector<VxRegionSpec> regions;

  // A straight edge between two points.
  VxPayload& line(uint32_t a, uint32_t b) {
    edges.push_back({a, b, points[a].first, points[a].second, points[b].first, points[b].second});
    return *this;
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
      uint8_t b[4];
      be32_write(b, v);
      out.insert(out.end(), b, b + 4);
    };
    u32(uint32_t(points.size()));
    u32(uint32_t(edges.size()));
    u32(uint32_t(regions.size()));
    for (auto& p : points) {
      u32(uint32_t(p.first));
      u32(uint32_t(p.second));
    }
    for (auto& e : edges) {
      u32(e.start);
      u32(e.end);
      u32(uint32_t(e.c1x));
      u32(uint32_t(e.c1y));
      u32(uint32_t(e.c2x));
      u32(uint32_t(e.c2y));
    }
    for (auto& r : regions) {
      out.push_back(r.kind);
      out.push_back(0x11);
      out.push_back(0x22);
      out.push_back(0x33);
      for (uint32_t w : r.words) u32(w);
      if ((r.kind & 7) == 1 || (r.kind & 7) == 2) {
        u32(uint32_t(r.refs.size()));
        for (auto& f : r.refs) {
          out.push_back(f.a_start);
          out.push_back(f.b_start);
          out.push_back(f.a_end);
          out.push_back(f.b_end);
          u32(f.edge);
        }
      } else if ((r.kind & 7) == 3) {
        for (int32_t v : r.values) u32(uint32_t(v));
      }
    }
    return out;
  }
};

// The set in canonical order: the payload form plus each point's and edge's id and word bits.
inline std::vector<uint8_t> vx_canonical(VxWorkingSet* set, std::vector<uint32_t>* words = nullptr) {
  std::vector<VxPoint*> points;
  std::vector<VxEdge*> edges;
  vx_pool_walk(set->points.blocks, [&](VxPoint* p) { points.push_back(p); });
  vx_pool_walk(set->edges.blocks, [&](VxEdge* e) { edges.push_back(e); });
  std::sort(points.begin(), points.end(), [](auto* a, auto* b) { return (a->word & kVxIdMask) < (b->word & kVxIdMask); });
  std::sort(edges.begin(), edges.end(), [](auto* a, auto* b) { return (a->word & kVxIdMask) < (b->word & kVxIdMask); });
  std::map<const VxPoint*, uint32_t> point_index;
  std::map<const VxEdge*, uint32_t> edge_index;
  VxPayload payload;
  for (auto* p : points) {
    point_index[p] = uint32_t(payload.points.size());
    payload.points.push_back({p->x, p->y});
    if (words) words->push_back(vx_kept(p->word));
  }
  for (auto* e : edges) {
    edge_index[e] = uint32_t(payload.edges.size());
    payload.edges.push_back({point_index.at(e->start), point_index.at(e->end), e->start->x + e->dx1,
                             e->start->y + e->dy1, e->end->x + e->dx2, e->end->y + e->dy2});
    if (words) words->push_back(vx_kept(e->word));
  }
  std::vector<uint8_t> kinds;
  vx_regions_walk(set, [&](VxRegion* r, uint32_t) {
    VxRegionSpec spec{uint8_t(r->kind & 0x3F), {}, {}, {}};
    std::copy(r->words, r->words + 5, spec.words);
    std::copy(r->values, r->values + 4, spec.values);
    if (vx_region_has_chain(r)) {
      for (VxLink* l = r->first; l; l = l->next) {
        spec.refs.push_back({l->ramp_a_start, l->ramp_b_start, l->ramp_a_end, l->ramp_b_end, edge_index.at(l->edge)});
        if (words) words->push_back(l->word);
      }
    }
    if (words) words->push_back(r->kind);
    payload.regions.push_back(spec);
  });
  return payload.bytes();
}

// Marks a point or an edge selected.
inline void select(VxPoint* p) { p->word |= kVxSelected; }
inline void select(VxEdge* e) { e->word |= kVxSelected; }

class VxFixture : public testing::Test {
 public:
  VxWorkingSet set{};
  PictureWindowState window{};
  MemHandle chain = 0;
  std::list<std::vector<uint8_t>> steps;
  bool undo_fails = false;
  int polls = 0;
  static VxFixture* current;

  static uint8_t* undo_double(PictureWindowState*, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t kind,
                              uint32_t count, uint32_t* swap) {
    *swap = 0;
    EXPECT_EQ(kind, kVxUndoKind);
    if (current->undo_fails) return nullptr;
    current->steps.emplace_back(count, 0xEE);
    return current->steps.back().data();
  }
  static void poll_double(PictureWindowState*) { current->polls += 1; }

  void SetUp() override {
    init_mem();
    current = this;
    vx_services()->undo_step_alloc = undo_double;
    vx_services()->level_window_poll_start = poll_double;
    vx_set_init(&set);
    window.vector_set = &set;
    window.picture_width = 400;
    window.picture_height = 300;
  }
  void TearDown() override {
    vx_set_free(&set);
    if (chain) chain_free(&chain, 0);
    std::free(window.vector_positions);
    vx_services_reset();
    current = nullptr;
  }

  Status load(const std::vector<uint8_t>& bytes, uint32_t item = 1) {
    if (chain) chain_free(&chain, 0);
    chain = 0;
    AttributeRecord* h = attribute_add(&chain, 4);
    h->tag = 'H';
    AttributeRecord* v = attribute_add(&chain, uint32_t(bytes.size()));
    v->tag = 'v';
    v->subtag = 3;
    std::copy(bytes.begin(), bytes.end(), attribute_data(v));
    window.item_record = chain;
    window.current_item_id = item;
    window.vector_item_id = 0;
    return vx_set_load(&window);
  }

  VxPoint* point(uint32_t k) { return vx_point_find(&set, 1024 + k); }
  VxEdge* edge(uint32_t k) { return vx_edge_find_id(&set, 1024 + k); }

  // The last step's stream replayed into the set.
  Status undo() {
    EXPECT_FALSE(steps.empty());
    if (steps.empty()) return STATUS_FAILED;
    std::vector<uint8_t> data = steps.back();
    steps.pop_back();
    EXPECT_EQ(data.back(), 0);
    return vx_apply_changes(&window, data.data(), uint32_t(data.size()));
  }
};

inline VxFixture* VxFixture::current = nullptr;

#include <functional>

#include "../support/log_capture.h"

// Runs an operation that writes one undo step, checks that its count agreed with what it wrote
// (no size remark) and that replaying the step gives back the set exactly; answers its status.
// check runs between the operation and the undo.
inline Status vx_round_trip(VxFixture* f, const std::function<Status()>& operation,
                            const std::function<void()>& check = nullptr) {
  VxWorkingSet* set = &f->set;
  std::list<std::vector<uint8_t>>* steps = &f->steps;
  std::vector<uint32_t> words_before, words_after;
  const std::vector<uint8_t> before = vx_canonical(set, &words_before);
  const size_t steps_before = steps->size();
  LogCapture log;
  const Status status = operation();
  EXPECT_EQ(log.text().find("size error"), std::string::npos) << log.text();
  if (check) check();
  if (steps->size() == steps_before) return status;
  EXPECT_EQ(steps->size(), steps_before + 1);
  // A step whose count agreed starts with a record, never with filler.
  EXPECT_NE(steps->back().front(), kVxFiller);
  f->undo();
  const std::vector<uint8_t> after = vx_canonical(set, &words_after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(words_after, words_before);
  return status;
}
