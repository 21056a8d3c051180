// Mask columns on a target: the mask kinds and matte combinations in one table, empty and
// missing pictures, the key-mask call, level sets, the unfocus map, oversized pictures, and
// equal results for any thread count.
#include "tests/renderer/column_fixture.h"  // first: gtest before the X headers

#include "renderer/compositor_step.h"
#include "renderer/render_column.h"
#include "tests/renderer/test_pictures.h"

namespace {

// Both sides are even, so the halves split between pixels: left_half holds for x 0 to 7 and
// top_half for y 0 to 5.
constexpr int32_t kColumnW = 16, kColumnH = 12;
constexpr uint32_t kOpaque = 0xFF000000;
constexpr uint8_t kMaskGroup = 9;

bool left_half(int32_t x, int32_t) { return x < kColumnW / 2; }
bool top_half(int32_t, int32_t y) { return y < kColumnH / 2; }

class RenderColumn : public ColumnTest {
 public:
  // An opaque grey target.
  std::vector<Pixel16> grey_target(int64_t w = kColumnW, int64_t h = kColumnH) {
    // Alpha starts at its maximum, so a mask can only lower it, and 65535 afterwards means
    // untouched. The mid-grey colour words would show a change in either direction.
    return std::vector<Pixel16>(size_t(w * h), Pixel16{0xFFFF, 0x8000, 0x8000, 0x8000});
  }
  // Runs the pass over the target with the mask group in the level set.
  void run(std::vector<Pixel16>& target, int32_t group = -1, int64_t w = kColumnW, int64_t h = kColumnH) {
    // One bit for each group, 32 to a word. Group 9 is bit 9 of word 0, and no other group is in
    // the set, so a level takes part only through that group.
    uint32_t set[4] = {};
    set[kMaskGroup / 32] |= 1u << (kMaskGroup % 32);
    PixelMap work;
    pixmap_init(&work);
    // The entry comes from first(), so prepare has to run before this. A group of -1 makes the
    // normal call, while kKeyMaskGroup selects the key-mask call. The pixel map is working memory
    // for this one call.
    render_column(first(), &context, &work, target.data(), set, uint32_t(w), uint32_t(h), aspect_fraction(w, h),
                  group, 0, 0);
    pixmap_release(&work);
  }
  // Levels 0, 1 ... show the given pictures as mask columns of the given kinds.
  std::vector<ObjectId> masks(const std::vector<std::pair<int, std::vector<uint32_t>>>& columns) {
    // The position in the list is the level number, so the first column is the one the pass meets
    // first. The returned ids keep that order, which lets a test add another sublayer to a given
    // mask picture.
    std::vector<ObjectId> ids;
    int index = 0;
    for (const auto& [kind, raw] : columns) {
      const std::string name = "mask" + std::to_string(index);
      const ObjectId id = shown(name.c_str(), raw, kColumnW, kColumnH);
      level_set_up(index, kind, kMaskGroup);
      expose(index, {{4, id}});
      ids.push_back(id);
      ++index;
    }
    return ids;
  }
  static std::vector<uint16_t> alphas(const std::vector<Pixel16>& p) {
    std::vector<uint16_t> a;
    for (const Pixel16& q : p) a.push_back(q.a);
    return a;
  }
};

// The resampling softens the edges of the mask pictures: pixels within two of the halves'
// edges are not compared.
bool near_edge(int32_t x, int32_t y) {
  // Compares doubled pixel centres with the size to stay in integers. For a width of 16, x = 6
  // gives |13 - 16| = 3 and is skipped, while x = 5 gives 5 and is compared. Columns 6 to 9 and
  // rows 4 to 7 drop out.
  return std::abs(2 * x + 1 - kColumnW) <= 4 || std::abs(2 * y + 1 - kColumnH) <= 4;
}

// Where the target's alpha differs from 65535 for `kept` pixels and 0 for the others.
std::string alpha_faults(const std::vector<Pixel16>& target, const std::function<bool(int32_t, int32_t)>& kept) {
  // Faults are collected in a string, not checked one by one, so a failing case prints every wrong
  // pixel at once. An empty string means a full match.
  std::string faults;
  for (int32_t y = 0; y < kColumnH; ++y)
    for (int32_t x = 0; x < kColumnW; ++x) {
      if (near_edge(x, y)) continue;
      const uint16_t want = kept(x, y) ? 0xFFFF : 0;
      // The index assumes a target kColumnW wide; a target of another size can't be checked with
      // this function.
      const uint16_t got = target[size_t(y * kColumnW + x)].a;
      if (got != want) faults += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(got);
    }
  return faults;
}

// One row of the table: the (kind, picture) pairs go to levels 0, 1 and so on, and `kept` says
// which pixels should still be opaque afterwards.
struct MaskCase {
  const char* what;
  std::vector<std::pair<int, std::vector<uint32_t>>> columns;
  std::function<bool(int32_t, int32_t)> kept;
};

// The order within a row matters where the operation isn't symmetric. With {14, top} after {5,
// left} the result is left without top; the other way round it would be top without left. Rows
// whose `kept` is true everywhere expect the alpha to stay as it was.
std::vector<MaskCase> mask_cases() {
  const auto left = raw_picture(kColumnW, kColumnH, kOpaque, left_half);
  const auto top = raw_picture(kColumnW, kColumnH, kOpaque, top_half);
  const auto not_left = [](int32_t x, int32_t y) { return !left_half(x, y); };
  return {
      {"positive mask keeps what it covers", {{1, left}}, left_half},
      {"negative mask keeps what it misses", {{2, left}}, not_left},
      {"separation mask keeps what it misses", {{25, left}}, not_left},
      {"union mask alone is the matte", {{5, left}}, left_half},
      {"exclusion mask alone is the matte", {{6, left}}, left_half},
      {"negative union alone is the inverted matte", {{12, left}}, not_left},
      {"eraser union before any matte is ignored", {{13, left}}, [](int32_t, int32_t) { return true; }},
      {"negative eraser before any matte is ignored", {{14, left}}, [](int32_t, int32_t) { return true; }},
      {"union of two", {{5, left}, {5, top}}, [](int32_t x, int32_t y) { return left_half(x, y) || top_half(x, y); }},
      {"exclusion of two", {{5, left}, {6, top}}, [](int32_t x, int32_t y) { return left_half(x, y) != top_half(x, y); }},
      {"eraser union cuts to both", {{5, left}, {13, top}},
       [](int32_t x, int32_t y) { return left_half(x, y) && top_half(x, y); }},
      {"negative eraser cuts the second away", {{5, left}, {14, top}},
       [](int32_t x, int32_t y) { return left_half(x, y) && !top_half(x, y); }},
      {"negative union after a union", {{5, left}, {12, top}},
       [](int32_t x, int32_t y) { return left_half(x, y) || !top_half(x, y); }},
      {"matte, then a positive mask", {{5, left}, {1, top}},
       [](int32_t x, int32_t y) { return left_half(x, y) && top_half(x, y); }},
      {"inter-scene mask never acts in a normal call", {{10, left}}, [](int32_t, int32_t) { return true; }},
      {"unfocus map keeps the alpha of an opaque target", {{3, left}}, [](int32_t, int32_t) { return true; }},
  };
}

// The parameter is an index into mask_cases(), not the case itself.
class MaskTable : public RenderColumn, public testing::WithParamInterface<size_t> {};

TEST_P(MaskTable, KindsAndCombinations) {
  // Copied by value because mask_cases() returns a temporary; a reference to its element would
  // dangle after this line.
  const MaskCase c = mask_cases()[GetParam()];
  SCOPED_TRACE(c.what);
  masks(c.columns);
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target);
  EXPECT_EQ(alpha_faults(target, c.kept), "");
  // Pixel 0 lies in the left half, so a negative mask takes its alpha to 0 and its red must still
  // be 0x8000: these masks act on alpha alone. Kind 3 is left out because it blurs the colours.
  if (c.columns[0].first != 3) {
    EXPECT_EQ(target[0].r, 0x8000) << "colour words stay";
  }
}

// The count is taken from the table itself, so a new row is run without any change here.
INSTANTIATE_TEST_SUITE_P(Cases, MaskTable, testing::Range<size_t>(0, mask_cases().size()));

TEST_F(RenderColumn, AnEmptyEntryChangesNothing) {
  prepare(kColumnW, kColumnH);
  // Done after prepare, since the entry has to exist before its layer list can be taken away.
  first()->layers = nullptr;
  auto target = grey_target();
  run(target);
  EXPECT_TRUE(same_pixels(target, grey_target()));
}

TEST_F(RenderColumn, OpacityZeroClearsForAPositiveMaskAndLeavesANegativeOne) {
  const auto left = raw_picture(kColumnW, kColumnH, kOpaque, left_half);
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    masks({{kind, left}});
    // Byte 0 is the level's opacity. At 0 the picture covers nothing, so a positive mask keeps
    // nothing and a negative one keeps everything.
    level(0)->settings[0] = 0;
    prepare(kColumnW, kColumnH);
    auto target = grey_target();
    run(target);
    if (kind == 1) {
      // Unlike a partial mask, which leaves the colour words alone, an empty positive mask zeroes
      // colour as well as alpha.
      EXPECT_TRUE(same_pixels(target, std::vector<Pixel16>(target.size(), Pixel16{0, 0, 0, 0})))
          << "every word of the target cleared";
    } else {
      EXPECT_TRUE(same_pixels(target, grey_target()));
    }
    // Each round prepares a new context, so the old one is freed here and marked as no longer
    // live, and the entries that belonged to it are dropped.
    compositor_free(&context);
    context_live = false;
    entries.clear();
  }
}

TEST_F(RenderColumn, AFadeOfGroupZeroDoesNotReachAMask) {
  masks({{1, raw_picture(kColumnW, kColumnH, kOpaque, left_half)}});
  // The mask level joins group 0 as well, so the fade would reach it if the pass took any notice
  // of group fades.
  level(0)->groups[0] |= 1;
  level_set_up(3, 0, 0);
  expose(3, {{4, effect_cell(0x40, 0, 0)}});  // "Fade" to nothing for group 0
  prepare(kColumnW, kColumnH);
  // Without these two checks the test could pass merely because no fade had been set up.
  ASSERT_TRUE(first()->flags & kEntryFade);
  ASSERT_TRUE(group_set_has(first()->effects.fade_groups, 0));
  auto target = grey_target();
  run(target);
  EXPECT_EQ(alpha_faults(target, left_half), "") << "the mask keeps its full opacity";
}

// A mask picture of two sublayers (the left half in sublayer 0, the top half in sublayer 1) under
// each matte byte: both shown and merged, the second as a matte or an inverted matte, or the
// matte asked for a sublayer the picture lacks.
TEST_F(RenderColumn, SublayersMergeOrServeAsTheMatte) {
  struct Case {
    uint8_t matte_byte;
    std::function<bool(int32_t, int32_t)> kept;
  } cases[] = {
      {0x88, [](int32_t x, int32_t y) { return left_half(x, y) || top_half(x, y); }},
      {0x81, [](int32_t x, int32_t y) { return left_half(x, y) && top_half(x, y); }},
      {0x09, [](int32_t x, int32_t y) { return left_half(x, y) && !top_half(x, y); }},
      {0x85, [](int32_t, int32_t) { return false; }},  // no sublayer 5: the mask is empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.matte_byte));
    const ObjectId id = masks({{1, raw_picture(kColumnW, kColumnH, kOpaque, left_half)}})[0];
    // The last argument, 1 << 3, stores the top half as sublayer 1 beside the left half in
    // sublayer 0.
    data_record(id, raw_picture(kColumnW, kColumnH, kOpaque, top_half), kColumnW, kColumnH, 1 << 3);
    level(0)->settings[10] = c.matte_byte;
    prepare(kColumnW, kColumnH);
    auto target = grey_target();
    run(target);
    // An empty mask clears whole pixels, as at opacity 0, so all four words are compared and not
    // just alpha.
    if (c.matte_byte == 0x85) {
      EXPECT_TRUE(same_pixels(target, std::vector<Pixel16>(target.size(), Pixel16{0, 0, 0, 0})));
    } else {
      EXPECT_EQ(alpha_faults(target, c.kept), "");
    }
    compositor_free(&context);
    context_live = false;
    entries.clear();
  }
}

TEST_F(RenderColumn, APositiveMaskWithoutAPictureIsPassedOver) {
  level_set_up(0, 1, kMaskGroup);
  // Level 1 shows an ordinary picture so that the entry still has something in it. A mask level
  // with no picture at all is skipped, whereas one whose picture covers nothing clears the target.
  expose(1, {{4, shown("plain", raw_picture(kColumnW, kColumnH, kOpaque, left_half), kColumnW, kColumnH)}});
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target);
  EXPECT_TRUE(same_pixels(target, grey_target()));
}

TEST_F(RenderColumn, ALoneNegativeUnionWithoutAVisibleBlockAppliesNoMatte) {
  masks({{12, raw_picture(kColumnW, kColumnH, kOpaque, left_half)}});
  // With its picture visible, this same column would keep only the right half, as the table shows.
  level(0)->settings[5] = 0;  // no visible sublayer
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target);
  EXPECT_TRUE(same_pixels(target, grey_target()));
}

TEST_F(RenderColumn, TheKeyMaskCallTakesOnlyInterSceneMasks) {
  const auto left = raw_picture(kColumnW, kColumnH, kOpaque, left_half);
  const auto top = raw_picture(kColumnW, kColumnH, kOpaque, top_half);
  masks({{10, left}, {1, top}});
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target, kKeyMaskGroup);
  // A pixel such as (2, 10) decides it: it is in the left half but not the top, so it would lose
  // its alpha if the positive mask acted too.
  EXPECT_EQ(alpha_faults(target, left_half), "") << "the positive mask of the top half does not act";
}

TEST_F(RenderColumn, ALevelOutsideTheLevelSetIsNotApplied) {
  masks({{1, raw_picture(kColumnW, kColumnH, kOpaque, left_half)}});
  // The level now belongs to group 10, while run() puts only group 9 in the level set.
  level(0)->settings[kLevelOwnGroupByte] = kMaskGroup + 1;
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target);
  EXPECT_TRUE(same_pixels(target, grey_target()));
}

TEST_F(RenderColumn, APictureTooLargeToRenderIsRefusedAsOutOfMemory) {
  // The stated size is what counts: 65535 x 65535 pixels at 8 bytes each come to about 34 GB. The
  // stored data is only 4 x 4, so the test itself needs little memory.
  const ObjectId id = picture("huge", 65535, 65535, 32767);
  data_record(id, std::vector<uint32_t>(16, kTransparentWord), 4, 4);
  level_set_up(0, 1, kMaskGroup);
  expose(0, {{4, id}});
  prepare(kColumnW, kColumnH);
  auto target = grey_target();
  run(target);
  EXPECT_TRUE(context.flags & kContextOutOfMemory);
  EXPECT_TRUE(same_pixels(target, grey_target())) << "nothing applied";
}

// A target of black and white stripes under an unfocus map that covers its left half: the
// stripes soften on the left only, alpha stays; the same with 1 and several threads.
TEST_F(RenderColumn, AnUnfocusMapBlursWhereItCoversTheSameForAnyThreadCount) {
  constexpr int64_t w = 96, h = 72;
  const auto map = raw_picture(int32_t(w), int32_t(h), kOpaque, [](int32_t x, int32_t) { return x < w / 2; });
  const ObjectId id = shown("map", map, int32_t(w), int32_t(h));
  level_set_up(0, 3, kMaskGroup);
  expose(0, {{4, id}});
  prepare(int32_t(w), int32_t(h));
  std::vector<Pixel16> stripes(size_t(w * h));
  for (int64_t i = 0; i < w * h; ++i) {
    // Stripes one pixel wide, black on even columns and white on odd ones, so even a small blur
    // changes them strongly.
    const uint16_t v = (i % w) % 2 ? 0xFFFF : 0;
    stripes[size_t(i)] = {0xFFFF, v, v, v};
  }
  std::vector<std::vector<Pixel16>> results;
  for (int threads : {1, 3, 8}) {
    Threads scope(threads);
    // The pass writes over its target, so each thread count starts from a fresh copy of the
    // stripes.
    auto target = stripes;
    run(target, -1, w, h);
    results.push_back(target);
  }
  EXPECT_TRUE(same_pixels(results[0], results[1]));
  EXPECT_TRUE(same_pixels(results[0], results[2]));
  const auto& t = results[0];
  // Only the middle row, 36, is examined, away from the top and bottom edges.
  const int64_t row = h / 2 * w;
  int change_left = 0, change_right = 0;
  for (int64_t x = 0; x < w; ++x) {
    const Pixel16 &got = t[size_t(row + x)], &was = stripes[size_t(row + x)];
    EXPECT_EQ(got.a, 0xFFFF);
    const int change = std::abs(int(got.r) - int(was.r));
    // Only the outer quarters count, x below 24 and x from 72 up. The map's edge is at 48, and the
    // columns around it may be partly blurred.
    if (x < w / 4) change_left = std::max(change_left, change);
    if (x >= 3 * w / 4) change_right = std::max(change_right, change);
  }
  // A stripe blurred fully to mid-grey would change by about 32767, so 20000 asks for a strong
  // blur without fixing its exact amount.
  EXPECT_GT(change_left, 20000) << "the covered half's stripes turn nearly grey";
  EXPECT_LT(change_right, change_left / 4) << "map level 0 only touches the uncovered half";
}

}  // namespace
