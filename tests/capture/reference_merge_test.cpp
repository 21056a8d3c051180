// A reference picture merged into the work picture: rendered at the canvas size and merged over
// or behind, limited by an active selection, nothing merged when the reference cannot be
// rendered, and the same result with one thread or four.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstdlib>
#include <vector>

#include "capture/reference_merge.h"
#include "capture/whole_picture_transforms.h"
#include "image/pixel_map.h"
#include "paint/picture_window_state.h"
#include "tests/scene/picture_fixture.h"

namespace {

// Checks merging at two levels: reference_picture_merge on a small canvas with a stored reference
// picture, and reference_pixels_merge on plain arrays. The fixture's canvas() fills the work
// picture and half_red() stores the reference; after the merge, at() reads single pixels back. The
// map handed to the merge belongs to the fixture and is released with the window state's own
// buffers.
constexpr uint32_t kAllSublayers = 0xFF;
// Alpha is the top byte, so blue and red are opaque and kClear has alpha 0 whatever its colour
// bits say.
constexpr uint32_t kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kClear = 0x0000FFFF;

class ReferenceMergeTest : public PictureTest {
 public:
  void SetUp() override {
    PictureTest::SetUp();
    state.scene = scene;
    pixmap_init(&map);
    pixmap_init(&state.work_map);
  }
  void TearDown() override {
    pixmap_release(&map);
    pixmap_release(&state.work_map);
    // The palette tables and holder hang on the state, which has no cleanup of its own, so they
    // are let go here before the base fixture closes down. Freeing a null table pointer is
    // harmless; the holder is tested first.
    std::free(state.palette_tables);
    if (state.palette_holder) mem4_chain_free(&state.palette_holder);
    PictureTest::TearDown();
  }
  // A canvas of w x h whose work picture is filled with one word.
  void canvas(int32_t w, int32_t h, uint32_t fill) {
    state.canvas_width = w;
    state.canvas_height = h;
    state.picture_aspect = 32767;
    state.work_map.requested = int64_t(w) * h;
    // The helper returns void because ASSERT macros need that; a failure leaves this helper, not
    // the test that called it.
    ASSERT_NE(pixmap_reserve(&state.work_map), nullptr);
    for (int64_t i = 0; i < int64_t(w) * h; ++i) state.work_map.buffer[i] = fill;
  }
  // A w x h reference: its left half red, its right half clear.
  ObjectId half_red(const char* name, int32_t w, int32_t h) {
    std::vector<uint32_t> raw(size_t(w) * h, kClear);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w / 2; ++x) raw[size_t(y) * w + x] = kRed;
    return picture(name, w, h, {stored_picture(raw, w, h)});
  }
  // The canvas width is the row length, so canvas() has to run first and x and y must lie inside
  // the canvas.
  uint32_t at(int32_t x, int32_t y) const { return state.work_map.buffer[y * state.canvas_width + x]; }

  PictureWindowState state{};
  PixelMap map;
};

TEST_F(ReferenceMergeTest, OverAndBehindAnOpaqueWorkPicture) {
  const ObjectId id = half_red("ref", 8, 4);
  struct Case {
    bool over;
    uint32_t left, right;
  } cases[] = {{true, kRed, kBlue}, {false, kBlue, kBlue}};
  for (const Case& c : cases) {
    canvas(8, 4, kBlue);
    ASSERT_EQ(reference_picture_merge(&state, &map, id, nullptr, kAllSublayers, c.over), STATUS_OK);
    EXPECT_EQ(at(1, 2), c.left) << (c.over ? "over" : "behind");
    EXPECT_EQ(at(6, 2), c.right) << (c.over ? "over" : "behind");
    pixmap_release(&state.work_map);
  }
}

TEST_F(ReferenceMergeTest, BehindATransparentWorkPictureTheReferenceShows) {
  const ObjectId id = half_red("ref", 8, 4);
  canvas(8, 4, kClear);
  ASSERT_EQ(reference_picture_merge(&state, &map, id, nullptr, kAllSublayers, false), STATUS_OK);
  EXPECT_EQ(at(0, 0), kRed);
  // Just the alpha is compared: the colour bits of a fully transparent pixel do not matter here.
  EXPECT_EQ(at(7, 3) >> 24, 0u) << "clear stays clear";
}

TEST_F(ReferenceMergeTest, TheSelectionLimitsWhatIsMerged) {
  const ObjectId id = half_red("ref", 8, 4);
  canvas(8, 4, kBlue);
  std::vector<uint8_t> mask(32, 0);
  for (int32_t x = 0; x < 8; ++x) mask[size_t(1) * 8 + x] = 255;  // row 1 fully selected
  for (int32_t x = 0; x < 8; ++x) mask[size_t(2) * 8 + x] = 128;  // row 2 half
  state.selection_mask = mask.data();
  state.flags |= kPictureFlagSelectionActive;
  ASSERT_EQ(reference_picture_merge(&state, &map, id, nullptr, kAllSublayers, true), STATUS_OK);
  EXPECT_EQ(at(1, 0), kBlue) << "unselected: unchanged";
  EXPECT_EQ(at(1, 1), kRed) << "selected: the reference";
  // The mask scales the reference's alpha before the merge: (128 * 255 + 1) / 256 = 127, so the
  // source word is 0x7FFF0000.
  EXPECT_EQ(at(1, 2), reference_pixel_merge(kBlue, (kRed & 0xFFFFFF) | (128u * 255 + 1) / 256 << 24, true))
      << "half selected: the alpha (m a + 1) / 256";
  EXPECT_NE(at(1, 2), kBlue);
  EXPECT_NE(at(1, 2), kRed);
  // The mask is a local vector and ends with this test, before TearDown runs, so the state must
  // not keep its address.
  state.selection_mask = nullptr;
}

TEST_F(ReferenceMergeTest, NothingIsMergedWhenTheReferenceCannotBeRendered) {
  const ObjectId sound = make("voice", 'S');
  for (uint32_t cell : {uint32_t(sound), 0x8FF00000u}) {
    canvas(8, 4, kBlue);
    EXPECT_EQ(reference_picture_merge(&state, &map, cell, nullptr, kAllSublayers, true), STATUS_DENIED);
    // A refusal must leave the work picture as it was.
    EXPECT_EQ(at(3, 3), kBlue);
    pixmap_release(&state.work_map);
  }
}

TEST(ReferencePixelsMerge, OneThreadOrFourGiveTheSamePixels) {
  // 12,365 pixels do not divide evenly by four, so the threads cannot all get equal shares.
  const int64_t n = 3 * 4096 + 77;
  std::vector<uint32_t> source(n), base(n);
  std::vector<uint8_t> mask(n);
  uint32_t seed = 12345;
  // A fixed seed makes a failure repeatable. The mask takes the top byte because the low bits of
  // such a generator repeat after short periods.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int64_t i = 0; i < n; ++i) {
    source[i] = next();
    base[i] = next();
    mask[i] = uint8_t(next() >> 24);
  }
  for (bool over : {true, false}) {
    std::vector<uint32_t> one = base, four = base;
    omp_set_num_threads(1);
    reference_pixels_merge(one.data(), source.data(), mask.data(), n, over);
    omp_set_num_threads(4);
    reference_pixels_merge(four.data(), source.data(), mask.data(), n, over);
    EXPECT_EQ(one, four);
    // Agreement between the runs would not reveal a mistake common to both, so the first pixel,
    // one further in and the last are also worked out singly: limit the alpha by the mask, then
    // merge.
    for (int64_t i : {int64_t(0), int64_t(4096), n - 1}) {
      const uint32_t s = (source[i] & 0xFFFFFF) | selection_limited_alpha(source[i] >> 24, mask[i], over) << 24;
      EXPECT_EQ(one[i], reference_pixel_merge(base[i], s, over)) << i;
    }
  }
}

}  // namespace
