// The random shake against a model of its generator computed in Python (tables/shake_model.py):
// every stored word of a path mover's keys and a direct mover's frames, bit for bit, for each
// position, scale and angle mode; and the properties the shake promises.
#include "camera/mover_shake.h"

#include "tests/camera/mover_fixture.h"
#include "tests/camera/tables/shake_cases.h"

namespace {

class MoverShake : public MoverTest {
 protected:
  // A path of the model's keys joined by a line, an arc, a spline and a line, so that the walk
  // over the records steps every record length.
  static std::unique_ptr<MoverItem> model_path() {
    std::vector<KeySpec> keys(kShakePathKeys);
    for (int k = 0; k < kShakePathKeys; ++k) {
      keys[k].x = kShakePathBefore[k][0] / kFixed17One;
      keys[k].y = kShakePathBefore[k][1] / kFixed17One;
      keys[k].angle = kShakePathBefore[k][2] / kFixed17One;
      keys[k].scale = kShakePathBefore[k][3] / kFixed17One;
    }
    keys[1].flags = kSegmentLine;
    keys[2].flags = kSegmentArc;
    keys[2].extra = {1.5};
    keys[3].flags = kSegmentSpline;
    keys[3].extra = {0.25, 0, -0.25, 0.5};
    keys[4].flags = kSegmentLine;
    return path_mover(keys[0], {keys.begin() + 1, keys.end()});
  }
  // The model's frames in two 'M' 2 records of 7 and 5 entries.
  static std::unique_ptr<MoverItem> model_frames() {
    auto item = mover_item(kMoverKindDirect);
    std::vector<uint8_t> bytes = word_table(kShakeFramesBefore, kShakeFrames);
    // attribute_add links in front, so the second record goes in first.
    item->add('M', kMoverKeyValues, {bytes.begin() + 7 * 16, bytes.end()});
    item->add('M', kMoverKeyValues, {bytes.begin(), bytes.begin() + 7 * 16});
    return item;
  }
  static std::vector<uint8_t> word_table(const int32_t (*rows)[4], int n) {
    std::vector<uint32_t> words;
    for (int r = 0; r < n; ++r) {
      for (int k = 0; k < 4; ++k) words.push_back(uint32_t(rows[r][k]));
    }
    return word_bytes(words);
  }
  static ShakeSettings settings_of(const ShakeCase& c) {
    return {c.seed, c.amplitudes[0], c.amplitudes[1], c.amplitudes[2], c.amplitudes[3],
            c.position_mode, c.x_bias, c.y_bias, c.scale_mode, c.scale_bias, c.angle_mode,
            c.angle_bias};
  }
  static int32_t key_word(MoverItem* item, int key, int field) {
    const uint8_t* path = mover_attribute(item->head(), kMoverPath, nullptr, nullptr);
    static const uint32_t kOffsets[kShakePathKeys] = {0, 20, 40, 64, 100};
    static const int kFields[4] = {kKeyX, kKeyY, kKeyAngle, kKeyScale};
    return int32_t(be32_read(path + kOffsets[key] + kFields[field]));
  }
};

TEST_F(MoverShake, PathKeysAndFramesMatchTheModelBitForBit) {
  for (const ShakeCase& c : kShakeCases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << " mode " << int(c.position_mode));
    auto path = model_path();
    ASSERT_EQ(mover_random_shake(path->head(), settings_of(c)), STATUS_OK);
    for (int k = 0; k < kShakePathKeys; ++k) {
      for (int f = 0; f < 4; ++f) EXPECT_EQ(key_word(path.get(), k, f), c.path[k][f]) << k << "," << f;
    }
    auto frames = model_frames();
    ASSERT_EQ(mover_random_shake(frames->head(), settings_of(c)), STATUS_OK);
    for (int n = 0; n < kShakeFrames; ++n) {
      const uint8_t* entry = mover_key_value_data(frames->head(), uint32_t(n));
      for (int f = 0; f < 4; ++f) {
        EXPECT_EQ(int32_t(be32_read(entry + 4 * f)), c.frames[n][f]) << n << "," << f;
      }
    }
  }
}

TEST_F(MoverShake, SameSeedSameShakeAndZeroAmplitudesChangeNothing) {
  ShakeSettings s = settings_of(kShakeCases[1]);
  auto a = model_path(), b = model_path();
  ASSERT_EQ(mover_random_shake(a->head(), s), STATUS_OK);
  ASSERT_EQ(mover_random_shake(b->head(), s), STATUS_OK);
  uint32_t size = 0;
  const uint8_t* pa = mover_attribute(a->head(), kMoverPath, &size, nullptr);
  const uint8_t* pb = mover_attribute(b->head(), kMoverPath, nullptr, nullptr);
  EXPECT_EQ(std::memcmp(pa, pb, size), 0);

  ShakeSettings none = s;
  none.x_amplitude = none.y_amplitude = none.scale_amplitude = none.angle_amplitude = 0;
  auto frames = model_frames();
  std::vector<uint8_t> before = word_table(kShakeFramesBefore, kShakeFrames);
  ASSERT_EQ(mover_random_shake(frames->head(), none), STATUS_OK);
  for (int n = 0; n < kShakeFrames; ++n) {
    EXPECT_EQ(std::memcmp(mover_key_value_data(frames->head(), uint32_t(n)), &before[16 * n], 16), 0);
  }
}

TEST_F(MoverShake, WalkWithBiasZeroStaysWithinTheAmplitudeAbove) {
  ShakeSettings s{31337, 131072, 0, 0, 0, kShakeWalk, 0, 0, 0, 0, 0, 0};
  auto item = direct_mover(40);
  ASSERT_EQ(mover_random_shake(item->head(), s), STATUS_OK);
  double low = 2, high = -1;
  for (uint32_t n = 0; n < 40; ++n) {
    Similarity v;
    mover_key_value(item->head(), n, &v);
    double d = v.tx - n;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  EXPECT_GE(low, -0.5 / kFixed17One);
  EXPECT_LE(high, 1 + 0.5 / kFixed17One);
  EXPECT_GT(high - low, 0.5);
}

TEST_F(MoverShake, DiscModeKeepsItsUnitPointsInTheDisc) {
  // With bias 120 the offset is (U - 2^20) * amplitude / 2^21, so the unit point is the offset
  // scaled back; an amplitude of 2^21 makes offset and unit distance one to one.
  ShakeSettings s{5, 1 << 21, 1 << 21, 0, 0, kShakeDisc, 120, 120, 0, 0, 0, 0};
  auto item = direct_mover(200);
  ASSERT_EQ(mover_random_shake(item->head(), s), STATUS_OK);
  for (uint32_t n = 0; n < 200; ++n) {
    const uint8_t* e = mover_key_value_data(item->head(), n);
    double dx = int32_t(be32_read(e)) - n * kFixed17One, dy = int32_t(be32_read(e + 4));
    EXPECT_LE(dx * dx + dy * dy, std::pow(double(1 << 20) + 1, 2)) << n;
  }
}

TEST_F(MoverShake, RefusedMovers) {
  ShakeSettings s = settings_of(kShakeCases[0]);
  auto three_d = mover_item(kMoverKind3d);
  EXPECT_EQ(mover_random_shake(three_d->head(), s), STATUS_NONE);
  auto empty_direct = mover_item(kMoverKindDirect);
  EXPECT_EQ(mover_random_shake(empty_direct->head(), s), STATUS_NONE);
  auto no_path = mover_item(0);
  EXPECT_EQ(mover_random_shake(no_path->head(), s), STATUS_DENIED);
}

TEST_F(MoverShake, AZeroPairTakesAngleZeroBeforeTheOffset) {
  ShakeSettings s{77, 0, 0, 0, 1 << 16, 0, 0, 0, 0, 0, 0, 0};  // angle offsets 0 to 0.5 rad
  auto item = mover_item(kMoverKindDirect);
  item->add('M', kMoverKeyValues, similarity_bytes({{0, 0, 0, 0}}));
  ASSERT_EQ(mover_random_shake(item->head(), s), STATUS_OK);
  Similarity v;
  mover_key_value(item->head(), 0, &v);
  EXPECT_EQ(v.b, 0);
  EXPECT_EQ(v.a, 0);
}

}  // namespace
