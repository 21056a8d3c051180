// Editing movers: the key list, the pan-and-scan range, every property of path keys and
// segments and of direct-mover frames, the getters with key numbers, and the value a key takes
// between its neighbours.
#include "camera/mover_edit.h"

#include "camera/path_cache.h"
#include "tests/camera/mover_fixture.h"

namespace {
using MoverEdits = MoverTest;

// The setter is given fifteen words, with -1 for an empty place, so short lists are padded to that
// length.
std::vector<int32_t> list_of(std::vector<int32_t> head) {
  head.resize(15, -1);
  return head;
}

// Returns the words exactly as stored, including the -1 places, so the record's length can be
// tested too. A missing record gives an empty vector.
std::vector<int32_t> stored_list(MoverItem* item) {
  uint32_t size = 0;
  const uint8_t* data = mover_attribute(item->head(), kMoverKeyList, &size, nullptr);
  std::vector<int32_t> words;
  for (uint32_t i = 0; data && i < size / 4; ++i) words.push_back(int32_t(be32_read(data + 4 * i)));
  return words;
}

TEST_F(MoverEdits, KeyListSet) {
  auto item = direct_mover(30);
  mover_key_list_set(item->head(), list_of({5, -1, 7}).data());
  // Trailing empty places are not stored, but the one between two keys is, since a key's number is
  // its place in the list.
  EXPECT_EQ(stored_list(item.get()), std::vector<int32_t>({5, -1, 7}));
  mover_key_list_set(item->head(), list_of({5}).data());
  // The record keeps its three words when a shorter list is set; the unused ones become -1. It
  // grows when more are needed, as the ten-key list below shows.
  EXPECT_EQ(stored_list(item.get()), std::vector<int32_t>({5, -1, -1}));
  mover_key_list_set(item->head(), list_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).data());
  EXPECT_EQ(stored_list(item.get()).size(), 10u);
  mover_key_list_set(item->head(), list_of({1, 2, 3, 4}).data());
  EXPECT_EQ(stored_list(item.get()), std::vector<int32_t>({1, 2, 3, 4, -1, -1, -1, -1, -1, -1}));
  mover_key_list_set(item->head(), list_of({}).data());
  // A list without keys removes the record altogether.
  EXPECT_EQ(mover_attribute(item->head(), kMoverKeyList, nullptr, nullptr), nullptr);
}

// The setter hands back the mover kind and the previous range. In these calls STATUS_OK comes with
// switching the range on or off, and STATUS_CONTINUE with leaving that state as it was.
TEST_F(MoverEdits, PanScanSet) {
  auto item = direct_mover(2);
  uint32_t out[2] = {9, 9};
  EXPECT_EQ(mover_pan_scan_set(item->head(), 37449, 41943, out), STATUS_OK);
  EXPECT_EQ(out[0], kMoverKindDirect);
  EXPECT_EQ(out[1], 0u);
  EXPECT_TRUE(item->head()->subtag & kMoverPanScan);
  EXPECT_EQ(mover_pan_scan_set(item->head(), 37449, 41943, out), STATUS_CONTINUE);
  // 37449 is 0x9249 and 41943 is 0xA3D7. The bytes are compared in memory order because out[1]
  // receives the stored high-byte-first form, not a number in the machine's order.
  uint8_t stored[4] = {0x92, 0x49, 0xA3, 0xD7};
  EXPECT_EQ(std::memcmp(&out[1], stored, 4), 0);
  EXPECT_EQ(mover_pan_scan_set(item->head(), 0, 0, nullptr), STATUS_OK);
  EXPECT_FALSE(item->head()->subtag & kMoverPanScan);
  // Switching off clears only the flag; the range record stays in the chain.
  EXPECT_NE(mover_attribute(item->head(), kMoverRamp, nullptr, nullptr), nullptr);
  EXPECT_EQ(mover_pan_scan_set(item->head(), 0, 5, nullptr), STATUS_CONTINUE);
  // A short range record is replaced by a whole one.
  auto other = direct_mover(2);
  // Two bytes hold only half a range, so the setter cannot simply overwrite them with the two
  // 16-bit values.
  other->add('M', kMoverRamp, {1, 2});
  EXPECT_EQ(mover_pan_scan_set(other->head(), 100, 200, nullptr), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* ramp = mover_attribute(other->head(), kMoverRamp, &size, nullptr);
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(be16_read(ramp), 100);
  EXPECT_EQ(be16_read(ramp + 2), 200);
}

// A path: head, a line, an arc, a spline.
std::unique_ptr<MoverItem> edit_path() {
  KeySpec head;
  head.speed = 2;
  return path_mover(head, {line_to(1, 0), arc_to(2, 0, 0.75), spline_to(3, 1, 0.5, 0, 0, -0.5)});
}

const uint8_t* key_record(MoverItem* item, uint32_t index) {
  const uint8_t* data = mover_attribute(item->head(), kMoverPath, nullptr, nullptr);
  // The head and the line take 20 bytes each and the arc 24, which puts the spline at 64. Edits
  // replace the path record, so fetch the pointer again after each one instead of keeping it.
  const uint32_t offsets[4] = {0, 20, 40, 64};
  return data + offsets[index];
}

TEST_F(MoverEdits, PathPropertiesAnswerWhetherTheyChanged) {
  auto item = edit_path();
  ColumnLayer* layer = layer_for(item.get());
  // The cases share one mover and run in order, so later ones rely on earlier edits: setting the
  // mark on key 3 answers STATUS_OK once and STATUS_NONE the second time. STATUS_NONE also answers
  // a property the key does not have, such as the radius, 17, on a line. Index 9 is past the end
  // and reaches the last key, 3. Property 4 set through key 2 is already set when tried through
  // key 0, so it belongs to the whole mover.
  struct Case {
    int32_t value;
    uint32_t index, property;
    Status status;
  } cases[] = {
      {2, 0, 7, STATUS_NONE},         {3, 0, 7, STATUS_OK},          {0, 0, 25, STATUS_NONE},
      {0x20000, 1, 11, STATUS_NONE},  {5, 1, 11, STATUS_OK},         {5, 1, 17, STATUS_NONE},
      {5, 0, 17, STATUS_NONE},        {0x30000, 2, 17, STATUS_OK},   {1, 2, 18, STATUS_OK},
      {1, 1, 21, STATUS_NONE},        {7, 3, 21, STATUS_OK},         {9, 3, 30, STATUS_OK},
      {1, 3, 19, STATUS_OK},          {1, 3, 19, STATUS_NONE},       {1, 9, 20, STATUS_OK},
      {1, 2, 4, STATUS_OK},           {1, 0, 4, STATUS_NONE},        {1, 0, 1, STATUS_OK},
      {1, 0, 1, STATUS_NONE},         {4, 1, 10, STATUS_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mover_set_property(layer, c.value, c.index, c.property), c.status)
        << "property " << c.property << " of " << c.index;
  }
  EXPECT_EQ(key_record(item.get(), 0)[kKeySpeed], 3);
  EXPECT_EQ(int32_t(be32_read(key_record(item.get(), 1))), 5);
  // Lengths have 17 fraction bits, so 0x20000 is 1 and this radius is 1.5.
  EXPECT_EQ(int32_t(be32_read(key_record(item.get(), 2) + kArcRadius)), 0x30000);
  EXPECT_TRUE(key_record(item.get(), 2)[kKeyFlags] & kArcLongWay);
  EXPECT_EQ(int32_t(be32_read(key_record(item.get(), 3) + kSplineC1)), 7);
  EXPECT_EQ(int32_t(be32_read(key_record(item.get(), 3) + kSplineC2 + 4)), 9);
  // The anchor was set through index 9 and the mark through index 3, yet both land in the same
  // key.
  EXPECT_EQ(key_record(item.get(), 3)[kKeyFlags] & (kKeyMark | kKeyAnchor), kKeyMark | kKeyAnchor);
  EXPECT_TRUE(key_record(item.get(), 0)[kKeyFlags] & kPathRelativeRotation);
  EXPECT_TRUE(item->head()->subtag & kMoverFieldMotion);
  const uint8_t* line = key_record(item.get(), 1);
  // Property 10 writes its value to the three rates together: 4 + 4 + 4 = 12.
  EXPECT_EQ(line[kKeySpeed] + line[kKeyAngleRate] + line[kKeyScaleRate], 12);
  // The path stays usable and the next frame state rebuilds the cache.
  PathView path;
  EXPECT_TRUE(mover_path_view(item->head(), &path));
  // This run end marks the cache as out of date, so the edited path is not evaluated with old
  // segment data.
  EXPECT_EQ(layer->cached_run_end, 0xFFFFFFFFu);
}

TEST_F(MoverEdits, PathEditsReplaceTheWholeRecord) {
  auto item = edit_path();
  ColumnLayer* layer = layer_for(item.get());
  // The handle is noted before the edit because a new record takes the old one's place in the
  // chain, even for a single changed word.
  MemHandle before = item->head()->next;
  ASSERT_EQ(mover_set_property(layer, 0x10000, 1, 12), STATUS_OK);
  EXPECT_NE(item->head()->next, before);
  EXPECT_EQ(int32_t(be32_read(key_record(item.get(), 1) + kKeyY)), 0x10000);
}

TEST_F(MoverEdits, PairPropertiesOfAPathKey) {
  auto item = edit_path();
  ColumnLayer* layer = layer_for(item.get());
  // Key 1: angle 0, scale 1, so (b, a) = (0, 1); b = 1 gives angle pi/4 and scale sqrt 2.
  ASSERT_EQ(mover_set_property(layer, 0x20000, 1, 15), STATUS_OK);
  const uint8_t* key = key_record(item.get(), 1);
  // The expected words are rounded to the nearest unit of 1/131072: pi/4 gives 102944 and the
  // square root of 2 gives 185364.
  EXPECT_EQ(int32_t(be32_read(key + kKeyAngle)), int32_t(std::floor(M_PI / 4 * 131072 + 0.5)));
  EXPECT_EQ(int32_t(be32_read(key + kKeyScale)), int32_t(std::floor(std::sqrt(2.0) * 131072 + 0.5)));
  // Setting the same b again is recognised as no change, although b is not stored but worked out
  // from the rounded angle and scale.
  EXPECT_EQ(mover_set_property(layer, 0x20000, 1, 15), STATUS_NONE);
  // With b still 1, a = 0 leaves the pair (1, 0): scale 1 and angle pi/2.
  ASSERT_EQ(mover_set_property(layer, 0, 1, 16), STATUS_OK);
  key = key_record(item.get(), 1);
  EXPECT_EQ(int32_t(be32_read(key + kKeyScale)), 0x20000);
  EXPECT_EQ(int32_t(be32_read(key + kKeyAngle)), int32_t(std::floor(M_PI / 2 * 131072 + 0.5)));
}

TEST_F(MoverEdits, DirectMoverFrames) {
  auto item = mover_item(kMoverKindDirect);
  // A frame is stored as tx, ty, b, a, so the second one is moved by (1, 2), unturned, at scale 2.
  item->add('M', kMoverKeyValues, similarity_bytes({{0, 0, 0, 1}, {1, 2, 0, 2}}));
  ColumnLayer* layer = layer_for(item.get());
  EXPECT_EQ(mover_set_property(layer, 0x20000, 1, 11), STATUS_NONE);
  EXPECT_EQ(mover_set_property(layer, 0x30000, 1, 11), STATUS_OK);
  EXPECT_EQ(mover_set_property(layer, 0x10000, 5, 14), STATUS_OK);  // past the end: the last
  Similarity s;
  mover_key_value(item->head(), 1, &s);
  // Only x and the scale were edited: 0x30000 is 1.5 and 0x10000 is 0.5, while ty and the angle
  // keep their values.
  expect_similarity(s, {1.5, 2, 0, 0.5}, 1e-12);
  // Each edit builds the frame table's record anew in its place.
  MemHandle before = item->head()->next;
  EXPECT_EQ(mover_set_property(layer, fixed17_from_double(M_PI / 2), 1, 13), STATUS_OK);
  EXPECT_NE(item->head()->next, before);
  EXPECT_EQ(mover_key_value_count(item->head()), 2u);
  mover_key_value(item->head(), 1, &s);
  // A quarter turn at scale 0.5 moves the whole scale from a to b. The tolerance is wider here
  // because the angle was given in steps of 1/131072.
  expect_similarity(s, {1.5, 2, 0.5, 0}, 1e-5);
  EXPECT_EQ(mover_set_property(layer, 0, 0, 25), STATUS_NONE);
  EXPECT_EQ(mover_set_property(layer, 0, 1, 25), STATUS_OK);
  // Speed and the arc's long way exist only on paths, so a direct mover answers that nothing
  // changed.
  EXPECT_EQ(mover_set_property(layer, 1, 1, 7), STATUS_NONE);
  EXPECT_EQ(mover_set_property(layer, 1, 1, 18), STATUS_NONE);
  int32_t out = 0;
  // A frame has no segments around it, so the value between neighbours is denied. Keys 17 and 3
  // are refused because this mover has no key list to name them.
  EXPECT_EQ(mover_get_property(layer, &out, 0, 13 | kPropertyBetween), STATUS_DENIED);
  EXPECT_EQ(mover_get_property(layer, &out, 17, 11 | kPropertyByKey), STATUS_REFUSED);
  EXPECT_EQ(mover_get_property(layer, &out, 3, 11 | kPropertyByKey), STATUS_REFUSED);
  EXPECT_EQ(mover_get_property(layer, &out, 0, 10), STATUS_DENIED);
}

TEST_F(MoverEdits, DirectMoverKeyMarks) {
  auto item = direct_mover(30, {10, 20});
  ColumnLayer* layer = layer_for(item.get());
  // On a direct mover, property 19 adds the frame to the key list or takes it out. The list stays
  // in rising order, and a removal closes the gap and leaves -1 at the end.
  EXPECT_EQ(mover_set_property(layer, 1, 12, 19), STATUS_OK);
  EXPECT_EQ(stored_list(item.get()), std::vector<int32_t>({10, 12, 20}));
  EXPECT_EQ(mover_set_property(layer, 1, 12, 19), STATUS_NONE);
  EXPECT_EQ(mover_set_property(layer, 0, 12, 19), STATUS_OK);
  EXPECT_EQ(stored_list(item.get()), std::vector<int32_t>({10, 20, -1}));
  EXPECT_EQ(mover_set_property(layer, 0, 12, 19), STATUS_NONE);
  // Frame 0 cannot be added to the list; key 0 already stands for it.
  EXPECT_EQ(mover_set_property(layer, 1, 0, 19), STATUS_NONE);
  // Key 2 is frame 20, read by key number.
  int32_t out = 0;
  ASSERT_EQ(mover_get_property(layer, &out, 2, 11 | kPropertyByKey), STATUS_OK);
  EXPECT_EQ(out, 20 * 131072);
  // A full list loses its fifteenth entry to an insertion.
  std::vector<int32_t> full;
  for (int i = 1; i <= 15; ++i) full.push_back(2 * i);
  mover_key_list_set(item->head(), full.data());
  EXPECT_EQ(mover_set_property(layer, 1, 3, 19), STATUS_OK);
  // The list held 2 to 30 in steps of 2. Inserting 3 moves the later entries up by one and pushes
  // out 30.
  std::vector<int32_t> want = {2, 3, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28};
  EXPECT_EQ(stored_list(item.get()), want);
  // Frame 29 sorts behind 28, the last of fifteen entries, so it takes that place and 28 is lost.
  EXPECT_EQ(mover_set_property(layer, 1, 29, 19), STATUS_OK);
  want.back() = 29;
  EXPECT_EQ(stored_list(item.get()), want);
}

TEST_F(MoverEdits, GettersByRecordAndByKey) {
  auto item = path_mover({}, {line_to(1, 0), line_to(2, 0, kKeyMark), line_to(3, 0)});
  ColumnLayer* layer = layer_for(item.get());
  int32_t out = 0;
  // By key number, only marked keys count: key 1 is the second line's end at x = 2, not the first
  // line's.
  ASSERT_EQ(mover_get_property(layer, &out, 1, 11 | kPropertyByKey), STATUS_OK);
  EXPECT_EQ(out, 2 * 131072);
  ASSERT_EQ(mover_get_property(layer, &out, 2, 11 | kPropertyByKey), STATUS_OK);
  EXPECT_EQ(out, 3 * 131072);  // fewer marks: the last key
  // Without the key flag the number is a record index, and one past the end is held to the last
  // record.
  ASSERT_EQ(mover_get_property(layer, &out, 99, 11), STATUS_OK);
  EXPECT_EQ(out, 3 * 131072);
  ASSERT_EQ(mover_get_property(layer, &out, 0, 14), STATUS_OK);
  EXPECT_EQ(out, 131072);
  auto bare = mover_item(0);
  // This mover has no path record to read from.
  EXPECT_EQ(mover_get_property(layer_for(bare.get()), &out, 0, 11), STATUS_DENIED);
}

// The value between two keys equals what a single segment from the first to the third key
// gives at the second key's distance, for every scale form.
TEST_F(MoverEdits, KeyValueBetweenAgreesWithThePathItSmoothes) {
  for (uint8_t flags : {0, 0x10, 0x20, 0x30}) {
    for (bool rates : {false, true}) {
      KeySpec head;
      head.flags = flags;
      head.angle = 0.2;
      head.scale = 0.5;
      KeySpec middle = line_to(1, 0);
      KeySpec end = line_to(3, 0);
      end.angle = 0.9;
      end.scale = 2;
      if (rates) {
        end.angle_rate = 3;
        end.scale_rate = 5;
      }
      auto three = path_mover(head, {middle, end});
      ColumnLayer* layer = layer_for(three.get());
      uint32_t groups[4] = {};
      // The frame state builds the path cache, which the between getter below needs for its
      // segment lengths.
      camera_frame_state(layer, 0, groups, 0, 0);
      auto two = path_mover(head, {end});
      ColumnLayer* straight = layer_for(two.get());
      camera_frame_state(straight, 0, groups, 0, 0);
      straight->step_offset = 0;
      // The middle key is 1 along a path of length 3, so a third of the single segment is the same
      // point.
      straight->path_param = 1.0 / 3;
      mover_path_eval(two->head(), straight, 2);
      // The evaluation gives a and b, so scale and angle are recovered from them for comparison
      // with the getter's separate values.
      double z = std::hypot(straight->result.a, straight->result.b);
      double theta = std::atan2(straight->result.b, straight->result.a);
      std::string what = "flags " + std::to_string(flags) + (rates ? " rates" : "");
      int32_t out = 0;
      // Index 0 asks for the key that ends the first segment. The middle key's own scale and angle
      // must not matter, since the two-key path does not contain them.
      ASSERT_EQ(mover_get_property(layer, &out, 0, 14 | kPropertyBetween), STATUS_OK);
      // A stored unit is about 7.6e-6, so the tolerance allows fewer than three units of rounding.
      EXPECT_NEAR(fixed17_to_double(out), z, 2e-5) << what;
      ASSERT_EQ(mover_get_property(layer, &out, 0, 13 | kPropertyBetween), STATUS_OK);
      EXPECT_NEAR(fixed17_to_double(out), theta, 2e-5) << what;
    }
  }
}

TEST_F(MoverEdits, KeyValueBetweenAtTheEnds) {
  auto item = path_mover({}, {line_to(1, 0), line_to(2, 0)});
  const uint8_t* data = mover_attribute(item->head(), kMoverPath, nullptr, nullptr);
  // The returned pointer leads into the path data itself when a key's own word is the answer. Here
  // that is the head's scale, and no cache is needed.
  EXPECT_EQ(mover_key_value_between(data, nullptr, 0, 0, 14), data + kKeyScale);
  ColumnLayer* layer = layer_for(item.get());
  uint32_t groups[4] = {};
  camera_frame_state(layer, 0, groups, 0, 0);
  // The key after the first segment is the last: its own word.
  EXPECT_EQ(mover_key_value_between(data + 20, layer->path_cache, kPathCacheHead, 0, 13),
            data + 40 + kKeyAngle);
  // Each segment takes 15 values in the cache, so the second starts 15 after the first. The last
  // record has no key after it and answers with its own angle.
  EXPECT_EQ(mover_key_value_between(data + 40, layer->path_cache, kPathCacheHead + 15, 0, 13),
            data + 40 + kKeyAngle);
}

}  // namespace
