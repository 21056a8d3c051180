// Mover evaluation: mover time along a run, in-between stepping, key-list entries, the path
// cache, unusable paths, and the continuity of every speed, scale and rate form of a path.
#include "camera/mover_eval.h"

#include <algorithm>

#include "camera/path_cache.h"
#include "camera/path_trace.h"
#include "tests/camera/mover_fixture.h"

namespace {
using MoverEval = MoverTest;

const uint32_t kAtoB = mover_cell(0, 1);

// A line of length 12 at speed 1: key 1 (marked) at mover time 12.
std::unique_ptr<MoverItem> twelve_line() { return path_mover({}, {line_to(12, 0, kKeyMark)}); }

TEST_F(MoverEval, RunMovesLinearlyInMoverTimeAndReachesTheKeyAfterTheRun) {
  auto item = twelve_line();
  ColumnLayer* layer = layer_for(item.get(), 0, 6);
  for (uint32_t o = 0; o < 6; ++o) {
    EXPECT_NEAR(eval_at(layer, kAtoB, o).tx, 2.0 * o, 1e-9) << o;
    EXPECT_NEAR(eval_at(layer, kAtoB, o, -32768).tx, 2.0 * o + 1, 1e-9) << o;
  }
  EXPECT_NEAR(eval_at(layer, kAtoB, 6).tx, 12, 1e-9);
  // Key pair 0 holds key 0 for the whole run.
  EXPECT_NEAR(eval_at(layer, 0, 4).tx, 0, 1e-12);
}

TEST_F(MoverEval, InBetweenSteppingOfPathAndKeyListMovers) {
  auto item = twelve_line();
  ColumnLayer* layer = layer_for(item.get(), 0, 6);
  const double held[6] = {0, 0, 4, 4, 8, 8};  // mode 2: g = 4, offsets 0 0 2 2 4 4
  for (uint32_t o = 0; o < 6; ++o) {
    EXPECT_NEAR(eval_at(layer, mover_cell(0, 1, 2), o).tx, held[o], 1e-9) << o;
  }
  const uint32_t three[6] = {0, 1, 1, 3, 4, 4};  // mode 1: g = 3
  for (uint32_t o = 0; o < 6; ++o) {
    eval_at(layer, mover_cell(0, 1, 1), o);
    EXPECT_EQ(layer->step_offset, three[o]) << o;
  }
  // Twos in the id form.
  eval_at(layer, 0x80000080u | (3u << 8), 5);
  EXPECT_EQ(layer->step_offset, 4u);

  auto keys = direct_mover(20);
  ColumnLayer* direct = layer_for(keys.get(), 0, 8);
  const uint32_t steps[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (uint32_t o = 0; o < 8; ++o) {
    eval_at(direct, mover_cell(0, 0, 2), o);
    EXPECT_EQ(direct->step_offset, steps[o]);
    EXPECT_EQ(direct->step_length, 4u);
  }
}

TEST_F(MoverEval, KeyListEntriesForwardAndBackward) {
  // Keys 1, 2, 3 at entries 4, 7, 10.
  auto item = direct_mover(30, {4, 7, 10});
  struct Case {
    uint32_t from, to, length;
    std::vector<double> entries;
  } cases[] = {
      {3, 1, 6, {10, 9, 8, 7, 6, 5}},
      {1, 3, 6, {4, 5, 6, 7, 8, 9}},
      {1, 3, 8, {4, 5, 6, 7, 8, 9, 10, 10}},
      {3, 1, 8, {10, 10, 10, 9, 8, 7, 6, 5}},
      {2, 2, 3, {7, 7, 7}},
      {0, 0, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    ColumnLayer* layer = layer_for(item.get(), 0, c.length);
    for (uint32_t o = 0; o < c.length; ++o) {
      EXPECT_EQ(eval_at(layer, mover_cell(c.from, c.to), o).tx, c.entries[o])
          << c.from << "->" << c.to << " over " << c.length << " at " << o;
    }
  }
}

TEST_F(MoverEval, KeyListReadingEdges) {
  // A key list shorter than one word is empty: key 1 is missing and its entry is past the end.
  auto item = direct_mover(5);
  item->add('M', kMoverKeyList, {0, 0});
  uint32_t keys[15];
  EXPECT_EQ(mover_keys_read(item->head(), keys), 0u);
  EXPECT_EQ(keys[0], kNoKey);
  ColumnLayer* layer = layer_for(item.get(), 0, 1);
  EXPECT_EQ(eval_at(layer, mover_cell(1, 1), 0).tx, 4);  // the last entry
  // Key 0 is entry 0 whatever the list holds; entries continue across 'M' 2 records.
  auto split = direct_mover(3, {2});
  split->add('M', kMoverKeyValues, similarity_bytes({{100, 0, 0, 1}, {101, 0, 0, 1}}));
  ColumnLayer* second = layer_for(split.get(), 0, 1);
  EXPECT_EQ(eval_at(second, mover_cell(0, 0), 0).tx, 100);  // newest record first in the chain
  second->step_offset = 3;
  EXPECT_EQ(mover_keys_eval(split->head(), second, 1), 3u);
  EXPECT_EQ(second->result.tx, 1);
  // No entries at all: the identity.
  auto empty = mover_item(kMoverKindDirect);
  ColumnLayer* none = layer_for(empty.get(), 0, 1);
  none->result = {5, 5, 5, 5};
  EXPECT_EQ(mover_keys_eval(empty->head(), none, 0), 0u);
  expect_similarity(none->result, kSimilarityIdentity, 0);
}

TEST_F(MoverEval, CacheDurationsEasingAndArcLengths) {
  KeySpec start;
  start.speed = 1;
  KeySpec end = line_to(4, 0, kEaseIn);
  end.speed = 1;
  KeySpec arc_end = arc_to(6, 0, 0.25);
  arc_end.speed = 1;
  auto item = path_mover(start, {end, arc_end});
  ColumnLayer* layer = layer_for(item.get(), 0, 2);
  eval_at(layer, kAtoB, 1);
  const double* line = layer->path_cache + kPathCacheHead;
  EXPECT_NEAR(line[kSegDuration], 2, 1e-12);
  EXPECT_NEAR(line[kSegSlotTime], 4, 1e-12);
  // Key 1 is unmarked: it stands at the end of the path.
  const double* arc = line + 15;
  EXPECT_NEAR(arc[kSegLength], M_PI, 1e-12);  // the half circle over a chord of 2
  EXPECT_NEAR(layer->path_cache[kCacheKeyTimes + 1], layer->path_cache[kCacheTotalTime], 0);
  EXPECT_NEAR(layer->path_cache[kCacheTotalTime], 4 + M_PI / 2, 1e-12);
  // Half the slot time of the eased line covers a quarter of its length.
  layer->key_pair = 0x01;
  layer->path_cache[kCacheKeyTimes + 1] = 4;
  layer->step_offset = 1;
  mover_path_eval(item->head(), layer, 0);
  EXPECT_NEAR(layer->result.tx, 1, 1e-12);
}

TEST_F(MoverEval, SplineEndAnswersItsOwnFlagByte) {
  auto item = path_mover({}, {spline_to(2, 1, 0.5, 0.5, -0.5, 0.5, kKeyMark)});
  ColumnLayer* layer = layer_for(item.get(), 0, 4);
  uint32_t groups[4] = {};
  layer->run_offset = 4;
  camera_frame_state(layer, 0, groups, kAtoB, 0);
  EXPECT_EQ(mover_path_eval(item->head(), layer, 0), kSegmentSpline | kKeyMark | kPathLast);
  EXPECT_NEAR(layer->result.tx, 2, 1e-9);
  EXPECT_NEAR(layer->result.ty, 1, 1e-9);
}

TEST_F(MoverEval, StaticHeadAndScaleFloor) {
  KeySpec head;
  head.x = 0.5;
  head.y = -0.25;
  head.angle = M_PI / 2;
  head.scale = 2;
  auto item = path_mover(head, {});
  ColumnLayer* layer = layer_for(item.get(), 0, 3);
  expect_similarity(eval_at(layer, kAtoB, 2), {0.5, -0.25, 2, 0}, 1e-5);
  EXPECT_EQ(mover_path_eval(item->head(), layer, 0), 0);
  KeySpec flat;
  flat.scale = -3;
  auto shrunk = path_mover(flat, {});
  ColumnLayer* second = layer_for(shrunk.get(), 0, 1);
  EXPECT_EQ(eval_at(second, 0, 0).a, kMinScale);
}

std::vector<uint8_t> with_flags(std::vector<uint8_t> bytes, size_t at, uint8_t flags) {
  bytes[at + kKeyFlags] = flags;
  return bytes;
}

TEST_F(MoverEval, UnusablePathsAreNeverExpanded) {
  std::vector<uint8_t> good = path_bytes({}, {line_to(1, 0), line_to(2, 0)});
  std::vector<uint8_t> cut(good.begin(), good.end() - 4);
  std::vector<std::vector<uint8_t>> paths = {
      std::vector<uint8_t>(good.begin(), good.begin() + 20),  // only a head without end bit
      cut,                                                   // last record runs past the end
      with_flags(good, 20, 0x00),                            // a record of kind 0
      with_flags(good, 40, kSegmentLine),                    // ends at the end without bit 7
      with_flags(good, 20, kSegmentArc),                     // an arc needs 24 bytes
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    auto item = mover_item(0);
    item->add('M', kMoverPath, paths[i]);
    ColumnLayer* layer = layer_for(item.get(), 0, 2);
    uint32_t groups[4] = {};
    camera_frame_state(layer, 0, groups, kAtoB, 0);
    EXPECT_FALSE(layer->layer_flags & kLayerEvaluated) << i;
    EXPECT_EQ(groups[0], 0u) << i;
    EXPECT_EQ(layer->path_cache, nullptr) << i;
    layer->result = {9, 9, 9, 9};
    EXPECT_EQ(mover_path_eval(item->head(), layer, 0), kEvalNoPath) << i;
    expect_similarity(layer->result, kSimilarityIdentity, 0);
  }
}

TEST_F(MoverEval, WithoutACacheTheHeadIsUsed) {
  KeySpec head;
  head.x = 1;
  head.scale = 0.5;
  auto item = path_mover(head, {line_to(3, 0)});
  ColumnLayer* layer = layer_for(item.get(), 0, 2);
  EXPECT_EQ(mover_path_eval(item->head(), layer, 0), kEvalNoPath);
  expect_similarity(layer->result, {1, 0, 0, 0.5}, 1e-9);
}

TEST_F(MoverEval, FrameStateMarksChangesGroupsAndRebuildsPerRun) {
  auto item = twelve_line();
  ColumnLayer* layer = layer_for(item.get(), 0, 6);
  uint32_t groups[4] = {};
  camera_frame_state(layer, 10, groups, mover_cell(0, 1, 0, 37), 5);
  EXPECT_TRUE(layer->layer_flags & kLayerEvaluated);
  EXPECT_TRUE(layer->layer_flags & kLayerChanged);
  EXPECT_EQ(layer->group_bit, 37);
  EXPECT_EQ(groups[1], 1u << 5);
  double* cache = layer->path_cache;
  mover_path_eval_changed(item->head(), layer, 0);
  EXPECT_FALSE(layer->layer_flags & kLayerChanged);
  // The same frame again: nothing changed, the cache stays.
  camera_frame_state(layer, 10, groups, mover_cell(0, 1), 5);
  EXPECT_FALSE(layer->layer_flags & kLayerChanged);
  EXPECT_EQ(layer->group_bit, 5);
  EXPECT_EQ(mover_path_eval_changed(item->head(), layer, 0), 0);
  layer->run_offset = 1;
  camera_frame_state(layer, 10, groups, mover_cell(0, 1), 5);
  EXPECT_TRUE(layer->layer_flags & kLayerChanged);
  EXPECT_EQ(layer->path_cache, cache);
  // A 3D mover is not prepared.
  auto solid = path_mover({}, {line_to(1, 0)}, kMoverKind3d);
  ColumnLayer* third = layer_for(solid.get(), 0, 1);
  camera_frame_state(third, 0, groups, kAtoB, 0);
  EXPECT_FALSE(third->layer_flags & kLayerEvaluated);
  EXPECT_EQ(mover_evaluate(third, 0), STATUS_DENIED);
}

// A two-segment path with every scale and rate form: the motion starts and ends on its keys,
// never jumps, keeps its scale between the keys' scales, and the point evaluation of the
// camera window finds the same placement at the located point.
TEST_F(MoverEval, EverySpeedAndScaleFormMovesWithoutJumps) {
  for (uint8_t head_flags : {0, 0x10, 0x20, 0x30}) {
    for (bool rates : {false, true}) {
      KeySpec head;
      head.scale = 1;
      head.flags = head_flags;
      KeySpec first = line_to(4, 0, kKeyMark);
      first.scale = 2.5;
      first.angle = 1;
      KeySpec second = arc_to(4, 3, 2, kKeyMark);
      second.scale = 0.5;
      second.angle = -0.5;
      if (rates) {
        first.speed = 3;
        first.angle_rate = 5;
        first.scale_rate = 7;
        second.speed = 1;
      }
      auto item = path_mover(head, {first, second});
      const uint32_t n = 400;
      ColumnLayer* layer = layer_for(item.get(), 0, n);
      std::string what = "flags " + std::to_string(head_flags) + (rates ? " rates" : "");
      Similarity previous = eval_at(layer, mover_cell(0, 2), 0);
      expect_similarity(previous, {0, 0, 0, 1}, 1e-9, what.c_str());
      double largest = 0;
      for (uint32_t o = 1; o <= n; ++o) {
        Similarity s = eval_at(layer, mover_cell(0, 2), o);
        double z = std::hypot(s.a, s.b);
        ASSERT_TRUE(z >= 0.5 - 1e-9 && z <= 2.5 + 1e-9) << what << " at " << o << ": " << z;
        largest = std::max(largest, std::hypot(s.tx - previous.tx, s.ty - previous.ty));
        previous = s;
        if (o % 37 == 0 && !rates) {
          // The located point, evaluated as a point, gives the frame's placement.
          ColumnLayer* point = layer_for(item.get(), o, n);
          point->key_pair = 0x02;
          point->path_cache = nullptr;
          uint32_t groups[4] = {};
          camera_frame_state(point, 0, groups, mover_cell(0, 2), 0);
          ASSERT_EQ(mover_path_locate(point), STATUS_OK);
          mover_path_eval(item->head(), point, 2);
          expect_similarity(point->result, s, 1e-6, what.c_str());
        }
      }
      expect_similarity(previous, {4, 3, 0.5 * std::sin(-0.5), 0.5 * std::cos(-0.5)}, 1e-9,
                        what.c_str());
      // The path is 4 + an arc of about 3.2 long: no frame may move more than a few times the
      // average step.
      EXPECT_LT(largest, 8 * 7.5 / n) << what;
    }
  }
}

}  // namespace
