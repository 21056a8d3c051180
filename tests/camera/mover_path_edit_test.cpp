// Structural edits of movers: splitting segments and frames, deleting keys and frames,
// extending paths and frames at both ends, retyping segments and converting a path into frames.
#include "camera/mover_path_edit.h"

#include <algorithm>

#include "camera/path_cache.h"
#include "tests/camera/mover_fixture.h"

namespace {

// Exercises the structural edits of movers by building a small item, pointing a layer at one key,
// segment or frame, running one edit and reading the stored bytes back. Path tests go through
// edit_state, which evaluates the layer before aiming it; frame tests aim a plain layer through
// step_offset alone. The item's attribute chain is the shared state: an edit rewrites it, and the
// path, keys and frame_x helpers decode what it then holds. Expected values follow from the
// geometry, so byte sizes, flag bits and positions are checked together.
class MoverPathEdit : public MoverTest {
 protected:
  // A layer on the item with its path cache built, pointing at segment `segment`, fraction u.
  ColumnLayer* edit_state(MoverItem* item, uint32_t segment = 0, double u = 0, uint32_t run = 1) {
    // Evaluation has to come first, since the cache it builds is what the spline and arc tests
    // read. The target is set afterwards, so evaluating cannot disturb it. In splits and retypes
    // step_offset counts segments, while in mover_key_delete it counts keys, with 0 as the head.
    ColumnLayer* layer = layer_for(item, 0, run);
    eval_at(layer, mover_cell(0, 1), 0);
    layer->step_offset = segment;
    layer->path_param = u;
    return layer;
  }
  // The pointer leads into the item's own attribute data, so tests fetch it again after an edit,
  // which may change the size of the path.
  static const uint8_t* path(MoverItem* item, uint32_t* size = nullptr) {
    return mover_attribute(item->head(), kMoverPath, size, nullptr);
  }
  // Offsets follow the packed layout of key_bytes: a head or line key takes 20 bytes, an arc key
  // 24 and a spline key 36. The key after the first segment therefore starts at 40, 44 or 56.
  static double at(const uint8_t* p, int offset) { return fixed17_read(p + offset); }
  static std::vector<uint32_t> keys(MoverItem* item) {
    std::vector<uint32_t> k(kMaxKeys);
    mover_keys_read(item->head(), k.data());
    // The list ends at the first kNoKey; a completely full list has none, and then the erase
    // removes nothing.
    k.erase(std::find(k.begin(), k.end(), kNoKey), k.end());
    return k;
  }
  // In a direct_mover frame n starts at x = n, so the x values act as labels that show which
  // frames were copied, dropped or shifted.
  static std::vector<double> frame_x(MoverItem* item) {
    std::vector<double> xs;
    for (uint32_t n = 0; n < mover_key_value_count(item->head()); ++n) {
      Similarity s;
      mover_key_value(item->head(), n, &s);
      xs.push_back(s.tx);
    }
    return xs;
  }
};

TEST_F(MoverPathEdit, SplittingALineInsertsTheKeyAtItsFraction) {
  KeySpec end = line_to(4, 0, kEaseInOut | kKeyMark);
  end.speed = 255;
  auto item = path_mover(key_at(0, 0), {end});
  ASSERT_EQ(mover_path_split(edit_state(item.get(), 0, 0.25)), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* p = path(item.get(), &size);
  ASSERT_EQ(size, 60u);
  EXPECT_NEAR(at(p, 20 + kKeyX), 1, 1e-5);
  // The ease is shared out: the first half keeps the ease-in and the second the ease-out, so no
  // stop appears at the new key. The mark and the end bit stay with the old end key.
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentLine | kEaseIn);
  // The speed byte is scaled by the fraction in 256ths, rounding down: 0.25 gives 64 * 255 / 256 =
  // 63, and 0.5 gives 128 * 255 / 256 = 127.
  EXPECT_EQ(p[20 + kKeySpeed], 64 * 255 / 256);
  EXPECT_EQ(at(p, 40 + kKeyX), 4);
  EXPECT_EQ(p[40 + kKeyFlags], kSegmentLine | kEaseOut | kKeyMark | kPathLast);
  auto half = path_mover(key_at(0, 0), {end});
  ASSERT_EQ(mover_path_split(edit_state(half.get(), 0, 0.5)), STATUS_OK);
  EXPECT_EQ(path(half.get())[20 + kKeySpeed], 127);
}

TEST_F(MoverPathEdit, SplittingASplineKeepsItsCurve) {
  auto item = path_mover(key_at(0, 0), {spline_to(3, 1, 1, 2, -0.5, 1.5)});
  ColumnLayer* layer = edit_state(item.get(), 0, 0.4);
  // The fraction along the segment is not the Bezier parameter, so it is converted here, while the
  // cache still describes the unsplit curve.
  double t = spline_parameter(layer->path_cache + kPathCacheHead, 0.4);
  ASSERT_EQ(mover_path_split(layer), STATUS_OK);
  const uint8_t* p = path(item.get());
  auto bezier = [](const double* q, double s, double* x, double* y) {
    double a = (1 - s) * (1 - s) * (1 - s), b = 3 * (1 - s) * (1 - s) * s, c = 3 * (1 - s) * s * s, d = s * s * s;
    *x = a * q[0] + b * q[2] + c * q[4] + d * q[6];
    *y = a * q[1] + b * q[3] + c * q[5] + d * q[7];
  };
  // Control offsets are stored relative to the nearer end: c1 from the start, c2 from the end.
  // Here c2 is (3 - 0.5, 1 + 1.5) = (2.5, 2.5).
  const double whole[8] = {0, 0, 1, 2, 2.5, 2.5, 3, 1};
  double mx = at(p, 20), my = at(p, 24);
  const double first[8] = {0, 0, at(p, 40), at(p, 44), mx + at(p, 48), my + at(p, 52), mx, my};
  const double second[8] = {mx, my, mx + at(p, 76), my + at(p, 80), 3 + at(p, 84), 1 + at(p, 88), 3, 1};
  // The first piece must trace the old curve over 0 to t and the second over t to 1, hence the
  // parameters s * t and t + s * (1 - t).
  for (double s : {0.0, 0.3, 0.7, 1.0}) {
    double wx, wy, x, y;
    bezier(whole, s * t, &wx, &wy);
    bezier(first, s, &x, &y);
    EXPECT_NEAR(x, wx, 2e-5) << s;
    EXPECT_NEAR(y, wy, 2e-5) << s;
    bezier(whole, t + s * (1 - t), &wx, &wy);
    bezier(second, s, &x, &y);
    EXPECT_NEAR(x, wx, 2e-5) << s;
    EXPECT_NEAR(y, wy, 2e-5) << s;
  }
}

TEST_F(MoverPathEdit, SplittingAnArcPutsTheKeyOnItsCircle) {
  auto item = path_mover(key_at(0, 0), {arc_to(2, 0, 1.25, kArcLongWay)});
  ColumnLayer* layer = edit_state(item.get(), 0, 0.3);
  const double* block = layer->path_cache + kPathCacheHead;
  // Centre and radius are copied out before the split. The radius can be signed, so its absolute
  // value is compared with a distance.
  double cx = block[kArcCentreX], cy = block[kArcCentreY], r = std::fabs(block[kArcRadiusSlot]);
  ASSERT_EQ(mover_path_split(layer), STATUS_OK);
  const uint8_t* p = path(item.get());
  EXPECT_NEAR(std::hypot(at(p, 20) - cx, at(p, 24) - cy), r, 2e-5);
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentArc | kArcLongWay);
  EXPECT_EQ(at(p, 20 + kArcRadius), at(p, 44 + kArcRadius));
}

TEST_F(MoverPathEdit, SplittingAndDeletingFramesKeepsTheKeysOnTheirFrames) {
  auto item = direct_mover(10, {2, 5});
  ColumnLayer* layer = layer_for(item.get());
  layer->step_offset = 3;
  ASSERT_EQ(mover_path_split(layer), STATUS_OK);
  EXPECT_EQ(frame_x(item.get()), (std::vector<double>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
  // Splitting frame 3 duplicates it, so the key on frame 5 moves to 6 and still names the frame
  // with x = 5. Key 2 lies before the split and stays.
  EXPECT_EQ(keys(item.get()), (std::vector<uint32_t>{2, 6}));
  layer->step_offset = 6;
  ASSERT_EQ(mover_key_delete(layer), STATUS_OK);
  EXPECT_EQ(frame_x(item.get()), (std::vector<double>{0, 1, 2, 3, 3, 4, 6, 7, 8, 9}));
  // Deleting frame 6 removes the key that named it as well.
  EXPECT_EQ(keys(item.get()), (std::vector<uint32_t>{2}));
  // Ten frames are left, numbered 0 to 9, so 10 is just past the end.
  layer->step_offset = 10;
  EXPECT_EQ(mover_key_delete(layer), STATUS_DENIED);
  auto single = direct_mover(1);
  ColumnLayer* alone = layer_for(single.get());
  EXPECT_EQ(mover_key_delete(alone), STATUS_DENIED);
  EXPECT_EQ(mover_key_value_count(single->head()), 1u);
}

TEST_F(MoverPathEdit, FramesAreAddedAtBothEnds) {
  auto item = direct_mover(3, {1, 2});
  ColumnLayer* layer = layer_for(item.get());
  ASSERT_EQ(mover_key_append(layer, nullptr, 1), STATUS_OK);
  ASSERT_EQ(mover_key_append(layer, nullptr, 0), STATUS_OK);
  std::vector<double> xs = frame_x(item.get());
  ASSERT_EQ(xs.size(), 5u);
  // Without a point, the new frame continues the motion 0.2 beyond the end: -0.2 before frame 0
  // and 2.2 after frame 2.
  EXPECT_NEAR(xs[0], -0.2, 1e-5);
  EXPECT_NEAR(xs[4], 2.2, 1e-5);
  // Only the insertion at the front renumbers the keys, from 1 and 2 to 2 and 3.
  EXPECT_EQ(keys(item.get()), (std::vector<uint32_t>{2, 3}));
  const double point[2] = {7, 8};
  ASSERT_EQ(mover_key_append(layer, point, 1), STATUS_OK);
  Similarity last;
  mover_key_value(item->head(), 5, &last);
  EXPECT_EQ(last.tx, 7);
  EXPECT_EQ(last.ty, 8);
  // A single frame steps 0.2 outward in x.
  auto one = direct_mover(1);
  ColumnLayer* single = layer_for(one.get());
  ASSERT_EQ(mover_key_append(single, nullptr, 0), STATUS_OK);
  EXPECT_NEAR(frame_x(one.get())[0], -0.2, 1e-5);
}

TEST_F(MoverPathEdit, DeletingKeys) {
  auto three = path_mover(key_at(0, 0), {line_to(1, 0), line_to(1, 1)});
  ASSERT_EQ(mover_key_delete(edit_state(three.get(), 0)), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* p = path(three.get(), &size);
  ASSERT_EQ(size, 40u);
  // With the head deleted, the first segment's end (1, 0) becomes the new head and that segment
  // disappears.
  EXPECT_EQ(at(p, kKeyX), 1);
  EXPECT_EQ(at(p, 20 + kKeyY), 1);
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentLine | kPathLast);

  auto last = path_mover(key_at(0, 0), {line_to(1, 0, kEaseIn), line_to(2, 0, kEaseOut)});
  ASSERT_EQ(mover_key_delete(edit_state(last.get(), 2)), STATUS_OK);
  p = path(last.get(), &size);
  ASSERT_EQ(size, 40u);
  // The remaining segment becomes the last one, so it gains the end bit but keeps its own ease.
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentLine | kEaseIn | kPathLast);

  auto eased = path_mover(key_at(0, 0), {line_to(1, 0, kEaseIn), line_to(2, 0, kEaseOut)});
  ASSERT_EQ(mover_key_delete(edit_state(eased.get(), 1)), STATUS_OK);
  // Removing a middle key joins two segments: the ease-in comes from the first and the ease-out
  // from the second.
  EXPECT_EQ(path(eased.get())[20 + kKeyFlags], kSegmentLine | kEaseInOut | kPathLast);

  auto one = path_mover(key_at(0, 0), {line_to(1, 0)});
  // A path with a single segment refuses, as one key alone would remain.
  EXPECT_EQ(mover_key_delete(edit_state(one.get(), 0)), STATUS_DENIED);
}

TEST_F(MoverPathEdit, DeletingAKeyBetweenSplinesRefitsTheCurveThroughIt) {
  auto item = path_mover(key_at(0, 0), {spline_to(1, 1, 0.3, 0.3, -0.3, 0),
                                         spline_to(2, 0, 0.3, 0, -0.3, 0.3)});
  ASSERT_EQ(mover_key_delete(edit_state(item.get(), 1)), STATUS_OK);
  const uint8_t* p = path(item.get());
  double c1x = at(p, 40), c1y = at(p, 44), c2x = 2 + at(p, 48), c2y = at(p, 52);
  double best = 10;
  for (int i = 0; i <= 200; ++i) {
    double s = i / 200.0;
    // The start is (0, 0), so its Bezier term drops out; the end (2, 0) adds only to x. The loop
    // finds how near the joined curve passes to the deleted key at (1, 1).
    double x = 3 * (1 - s) * (1 - s) * s * c1x + 3 * (1 - s) * s * s * c2x + s * s * s * 2;
    double y = 3 * (1 - s) * (1 - s) * s * c1y + 3 * (1 - s) * s * s * c2y;
    best = std::min(best, std::hypot(x - 1, y - 1));
  }
  EXPECT_LT(best, 0.05);
}

TEST_F(MoverPathEdit, ExtendingPaths) {
  auto item = path_mover(key_at(0, 0), {});
  ASSERT_EQ(mover_key_append(edit_state(item.get()), nullptr, 1), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* p = path(item.get(), &size);
  ASSERT_EQ(size, 40u);
  EXPECT_NEAR(at(p, 20 + kKeyX), 0.2, 1e-5);
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentLine | kPathLast);
  // path_bytes marks a path without segments as static in the head's flags; that bit must go once
  // a segment exists.
  EXPECT_EQ(p[kKeyFlags], 0);  // the head's own options stay off
  PathView view;
  EXPECT_TRUE(mover_path_view(item->head(), &view));

  auto line = path_mover(key_at(0, 0), {line_to(0, 1, kKeyMark)});
  ColumnLayer* layer = edit_state(line.get());
  ASSERT_EQ(mover_key_append(layer, nullptr, 1), STATUS_OK);
  ASSERT_EQ(mover_key_append(layer, nullptr, 0), STATUS_OK);
  p = path(line.get(), &size);
  ASSERT_EQ(size, 80u);
  EXPECT_NEAR(at(p, kKeyY), -0.2, 1e-5);
  // The old head at (0, 0) is now the first segment's end. Both former end keys become anchors,
  // while the new last key copies the mark but not the anchor bit.
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentLine | kKeyMark | kKeyAnchor);
  EXPECT_EQ(p[40 + kKeyFlags], kSegmentLine | kKeyMark | kKeyAnchor);
  EXPECT_NEAR(at(p, 60 + kKeyY), 1.2, 1e-5);
  EXPECT_EQ(p[60 + kKeyFlags], kSegmentLine | kKeyMark | kPathLast);
}

TEST_F(MoverPathEdit, RetypingSegments) {
  auto item = path_mover(key_at(0, 0), {line_to(3, 3, kKeyMark)});
  ColumnLayer* layer = edit_state(item.get());
  EXPECT_EQ(mover_segment_set_kind(layer, kSegmentLine), STATUS_NONE);
  // A kind without segment bits selects a spline. The ease comes from the argument, whereas the
  // mark and end bit are kept from the old key.
  ASSERT_EQ(mover_segment_set_kind(layer, 0 | kEaseOut), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* p = path(item.get(), &size);
  ASSERT_EQ(size, 56u);
  EXPECT_EQ(p[20 + kKeyFlags], kSegmentSpline | kEaseOut | kKeyMark | kPathLast);
  // The controls start at thirds of the chord: (3, 3) / 3 = 1, which is 0x20000 with 17 fraction
  // bits, and the second is -1 from the end.
  EXPECT_EQ(be32_read(p + 20 + kSplineC1), 0x20000u);
  EXPECT_EQ(int32_t(be32_read(p + 20 + kSplineC2 + 4)), -0x20000);
  layer = edit_state(item.get());
  // The same kind with a different ease still counts as a change, unlike the repeated line above.
  ASSERT_EQ(mover_segment_set_kind(layer, kSegmentSpline | kEaseIn), STATUS_OK);
  EXPECT_EQ(path(item.get())[20 + kKeyFlags], kSegmentSpline | kEaseIn | kKeyMark | kPathLast);
  layer = edit_state(item.get());
  ASSERT_EQ(mover_segment_set_kind(layer, kSegmentArc), STATUS_OK);
  p = path(item.get(), &size);
  EXPECT_EQ(size, 44u);
  EXPECT_EQ(be32_read(p + 20 + kArcRadius), 0u);
}

TEST_F(MoverPathEdit, ConvertingAPathGivesOneFrameMoreThanTheRun) {
  auto item = path_mover(key_at(0, 0), {line_to(24, 0, kKeyMark)});
  ColumnLayer* layer = edit_state(item.get(), 0, 0, 24);
  // Selects the move from key 0 to key 1, packed as in mover_cell with the from key in the high
  // four bits.
  layer->key_pair = 0x01;
  ASSERT_EQ(mover_path_to_keys(layer), STATUS_OK);
  EXPECT_EQ(mover_form(item->head()), kMoverKindDirect);
  EXPECT_EQ(path(item.get()), nullptr);
  std::vector<double> xs = frame_x(item.get());
  // A run of 24 frames yields 25 values so that both ends are included: x runs from 0 to 24 in
  // steps of 1.
  ASSERT_EQ(xs.size(), 25u);
  for (size_t n = 0; n < xs.size(); ++n) EXPECT_NEAR(xs[n], double(n), 1e-4) << n;
  EXPECT_EQ(mover_path_to_keys(layer), STATUS_DENIED);
}

TEST_F(MoverPathEdit, EditsThatDoNotApply) {
  auto three_d = mover_item(kMoverKind3d);
  ColumnLayer* layer = layer_for(three_d.get());
  EXPECT_EQ(mover_path_split(layer), STATUS_DENIED);
  EXPECT_EQ(mover_key_append(layer, nullptr, 1), STATUS_DENIED);
  // A path with only a head has no segment to split or retype.
  auto fixed = path_mover(key_at(0, 0), {});
  ColumnLayer* still = edit_state(fixed.get());
  EXPECT_EQ(mover_path_split(still), STATUS_DENIED);
  EXPECT_EQ(mover_segment_set_kind(still, kSegmentLine), STATUS_DENIED);
  auto no_frames = mover_item(kMoverKindDirect);
  EXPECT_EQ(mover_path_split(layer_for(no_frames.get())), STATUS_DENIED);
}

}  // namespace
