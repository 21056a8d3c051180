// Every command and selection operation of the vector editor over tables of small sets (shared
// points, closed paths, a two-edge loop, regions of every kind on several layers) and many
// selections: each step's count agrees with the bytes it wrote, and its undo gives back the set
// byte for byte, word bits included.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "vector/vx_commands.h"
#include "vector/vx_pointer.h"
#include "vx_fixture.h"

namespace {

using VxSweep = VxFixture;

VxEdgeSpec curve(const VxPayload& p, uint32_t a, uint32_t b, int32_t bend) {
  const auto [ax, ay] = p.points[a];
  const auto [bx, by] = p.points[b];
  return {a, b, ax + (bx - ax) / 3 + bend, ay + (by - ay) / 3 - bend, bx - (bx - ax) / 3 + bend,
          by - (by - ay) / 3 - bend};
}

VxRef ref(uint32_t edge, uint8_t a0, uint8_t a1) { return VxRef{a0, uint8_t(a1 ^ 0x5A), a1, uint8_t(a0 | 3), edge}; }

// A closed square 0-1-2-3 around a hub 5 joined to three of its corners, a two-edge loop 1-4-1
// and a tail 4-6; regions of kinds 0 to 3 on several layers.
VxPayload shared_and_closed() {
  VxPayload p;
  p.points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {2000, 500}, {500, 500}, {3000, 0}};
  p.edges.push_back(curve(p, 0, 1, 200));
  p.line(1, 2);
  p.edges.push_back(curve(p, 2, 3, -150));
  p.line(3, 0);
  p.line(5, 0);
  p.edges.push_back(curve(p, 5, 2, 90));
  p.line(1, 5);
  p.edges.push_back(curve(p, 1, 4, 300));
  p.edges.push_back(curve(p, 4, 1, 300));
  p.line(4, 6);
  p.regions.push_back({1, {0xFFFF, 0x01, 0, 0, 0}, {ref(0, 0, 255), ref(1, 10, 20), ref(2, 7, 7), ref(3, 255, 0)}, {}});
  p.regions.push_back({2, {0xFFFF, 0x06, 0x12345678, 0, 0x00010000}, {ref(4, 1, 2), ref(5, 3, 4)}, {}});
  p.regions.push_back({3, {0xFFFF, 0x80, 0, 0, 0}, {}, {-5, 6, 70000, -80000}});
  p.regions.push_back({1, {0xABCD0000, 0x10, 0, 0xFFFF0000, 0}, {ref(7, 9, 90), ref(8, 90, 9), ref(9, 0, 0)}, {}});
  p.regions.push_back({0, {0xFFFF, 0x20, 0, 0, 0}, {}, {}});
  p.regions.push_back({2, {0xFFFF, 0x03, 0, 0, 0x0000FFFF}, {ref(9, 40, 200)}, {}});
  return p;
}

// An open zigzag path 0-1-2-3-4-5 of curves with a branch 2-6 and a closing straight 5-0.
VxPayload long_path() {
  VxPayload p;
  p.points = {{0, 0}, {800, 600}, {1600, 0}, {2400, 600}, {3200, 0}, {4000, 600}, {1600, -900}};
  for (uint32_t k = 0; k < 5; ++k) p.edges.push_back(curve(p, k, k + 1, k % 2 ? 120 : -120));
  p.line(2, 6);
  p.line(5, 0);
  p.regions.push_back({1, {0xFFFF, 0x01, 0, 0, 0}, {ref(0, 0, 255), ref(1, 1, 1), ref(2, 5, 6), ref(3, 0, 9), ref(4, 9, 0)}, {}});
  p.regions.push_back({2, {0xFFFF, 0x40, 0, 0, 0}, {ref(2, 100, 101)}, {}});
  p.regions.push_back({1, {0xFFFF, 0x0C, 0, 0, 0}, {ref(5, 3, 30), ref(6, 30, 3), ref(0, 8, 8)}, {}});
  return p;
}

struct Operation {
  const char* name;
  std::function<Status(PictureWindowState*)> run;
};

TEST_F(VxSweep, EveryStepCountsExactlyAndUndoesToTheBytes) {
  const Operation operations[] = {
      {"delete", [](PictureWindowState* w) { return vx_command(w, kVxDelete); }},
      {"connect", [](PictureWindowState* w) { return vx_command(w, kVxConnect); }},
      {"unify", [](PictureWindowState* w) { return vx_command(w, kVxUnify); }},
      {"split", [](PictureWindowState* w) { return vx_command(w, kVxSplit); }},
      {"separate", [](PictureWindowState* w) { return vx_command(w, kVxSeparate); }},
      {"straighten", [](PictureWindowState* w) { return vx_command(w, kVxStraighten); }},
      {"clear selection", [](PictureWindowState* w) { return vx_selection_clear(w, 15); }},
      {"clear points", [](PictureWindowState* w) { return vx_selection_clear(w, 1 | 8); }},
      {"add", [](PictureWindowState* w) { return vx_add(w); }},
      {"find", [](PictureWindowState* w) { return vx_edge_find(w); }},
      {"press", [](PictureWindowState* w) {
         // Any entry of the position list: shown points first, then two handle ends an edge.
         int32_t entries = 0;
         vx_pool_walk(w->vector_set->points.blocks, [&](VxPoint* p) { entries += (p->word & kVxShown) ? 1 : 0; });
         vx_pool_walk(w->vector_set->edges.blocks, [&](VxEdge* e) { entries += (e->word & kVxShown) ? 2 : 0; });
         if (!entries) return kVxNothingToDo;
         const uint32_t pick = uint32_t(w->pointer_x ^ w->pointer_y);
         return vx_point_press(w, int32_t(pick % uint32_t(entries)), int32_t(pick % 4));
       }},
  };
  const struct {
    const char* name;
    VxPayload payload;
  } sets[] = {{"shared and closed", shared_and_closed()}, {"long path", long_path()}};
  for (const auto& s : sets) {
    const std::vector<uint8_t> bytes = s.payload.bytes();
    for (uint32_t seed = 0; seed < 24; ++seed) {
      for (const Operation& op : operations) {
        SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed) + ", " + op.name);
        ASSERT_EQ(load(bytes, seed + 1), STATUS_OK);
        std::mt19937 random(seed);
        std::vector<VxPoint*> points;
        std::vector<VxEdge*> edges;
        for (uint32_t k = 0; k < s.payload.points.size(); ++k) {
          points.push_back(point(k));
          if (random() % 5 < 2) points[k]->word |= kVxSelected;
          if (random() % 3 == 0) points[k]->word |= kVxShown;
        }
        for (uint32_t k = 0; k < s.payload.edges.size(); ++k) {
          edges.push_back(edge(k));
          if (random() % 10 < 3) edges[k]->word |= kVxSelected;
          if (random() % 4 == 0) edges[k]->word |= kVxShown;
        }
        if (random() % 3) set.current_point = points[random() % points.size()];
        if (random() % 4) {
          set.current_edge = edges[random() % edges.size()];
          set.split_t = (1 + random() % 7) / 8.0;
        }
        if (seed % 3 == 0) vx_region_at(&set, random() % vx_region_count(&set))->kind |= 0x80;
        // The sets lie within a few pixels right of and below the picture's centre.
        window.pointer_x = 200 * 256 - 256 + int32_t(random() % (7 * 256));
        window.pointer_y = 150 * 256 - 256 + int32_t(random() % (4 * 256));
        window.vector_options = seed % 2 ? kVxPathOption : 0;
        window.visible_rect = {0, 0, 400, 300};
        window.view_width = 400;
        window.view_height = 300;
        const Status status = vx_round_trip(this, [&] { return op.run(&window); });
        EXPECT_TRUE(status == STATUS_OK || status == kVxNothingToDo || status == STATUS_DENIED ||
                    status == STATUS_FAILED)
            << status;
      }
    }
  }
}

}  // namespace
