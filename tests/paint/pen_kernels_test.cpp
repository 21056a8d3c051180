// Stamp kernels, the random stream, the keyword table and the pen preview.
#include "paint/pen_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "paint/stroke_segment.h"
#include "tests/paint/pen_shapes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A mask with the stamp window at (ox, oy) and guard bytes around it.
struct StampCanvas {
  // The width is also the distance between rows, so it is what the kernels get as the mask stride.
  int32_t w, h;
  Bytes mask;
  StampCanvas(int32_t width, int32_t height, uint8_t fill = 0)
      : w(width), h(height), mask(size_t(width * height), fill) {}
  // Row-major address with no bounds check. The caller must keep the whole stamp window on the
  // canvas, since a kernel writes onward from this pointer.
  uint8_t* at(int32_t x, int32_t y) { return mask.data() + y * w + x; }
};

// Runs a kernel on a window of the stamp placed at (x, y) of the canvas.
void stamp(pen_stamp_kernel kernel, const Bytes& s, int32_t sw, int32_t sh, StampCanvas& c, int32_t x, int32_t y,
           uint8_t v) {
  // The stamp bytes are packed without padding, so sw serves as both width and stamp stride. The
  // position goes in twice, once inside the mask pointer and once as plain numbers, because some
  // kernels derive their texture from it.
  kernel(s.data(), c.at(x, y), sw, sh, sw, c.w, v, x, y);
}

class PenKernels : public ::testing::Test {
 protected:
  // The kernel state is one object shared by all kernels and outlives a test. Zeroing it keeps a
  // seed or direction left by one test from changing the next.
  void SetUp() override { std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState)); }
};

TEST(PenRandom, StreamFromZero) {
  const uint32_t expected[] = {1789597, 1886270, 1515571, 1710092, 625817, 804586};
  uint32_t r = 0;
  for (uint32_t e : expected) {
    // Each value is fed back as the next state, so one wrong step spoils the rest of the sequence.
    r = pen_random_step(r);
    EXPECT_EQ(r, e);
  }
}

TEST(PenRandom, PositionSeedAndRoughRoot) {
  // The x coordinate is stepped and the result multiplied by y: 1789597 >> 5 is 55924, times 7 is
  // 391468, which fits the 21-bit mask uncut.
  EXPECT_EQ(pen_position_seed(0, 7), ((1789597u >> 5) * 7u) & 0x1FFFFFu);
  EXPECT_EQ(pen_position_seed(3, 0), 0u);
  // A negative x enters the generator as its unsigned 32-bit pattern.
  EXPECT_EQ(pen_position_seed(-1, 1), pen_random_step(0xFFFFFFFFu) >> 5);
  // The result is about half the square root: 65536 gives exactly 128, while 100 gives 6 rather
  // than 5.
  const std::pair<uint32_t, uint32_t> roots[] = {{0, 0}, {1, 0}, {4, 1}, {16, 2}, {100, 6}, {65536, 128}};
  for (auto [n, root] : roots) EXPECT_EQ(pen_rough_root(n), root) << n;
  EXPECT_EQ(pen_direction_length(32, 0, 1), 32);
  EXPECT_EQ(pen_direction_length(0, -32, 12), 32);
}

TEST(PenKeywords, ShapesThenModes) {
  const char* shapes[] = {"SQARE", "ROUND", "SMOOTH", "FUZZY", "SOFT", "PENCIL", "AIRBRUSH", "SHADE", "GRADIENT",
                          "DRYBRUSH", "SOFTCHALK", "FUR", "CHALK", "HACHURES", "SPOTS", "BLOBS", "SMOKE", "GRASS",
                          "BRANCH", "LEAVES", "KNOTTY", "FRACTURED", "TRUNK", "STRIPES", "LITTER", "SPLASH",
                          "SPONGE", "PLASTER", "HARDCHALK", "CONICAL"};
  const PenKeyword* k = pen_keyword_table;
  for (int i = 0; i < 30; ++i, ++k) {
    EXPECT_EQ(k->letter, 'P');
    EXPECT_EQ(k->number, i);
    EXPECT_STREQ(k->name, shapes[i]);
  }
  std::vector<std::pair<std::string, int>> modes;
  // The walk goes on where the shapes ended and relies on a closing entry with letter 0. Mode
  // numbers are no indices: OVERLAY and LIGHTNESS share 10, and MASK jumps from 15 to 22.
  for (; k->letter == 'Q'; ++k) modes.emplace_back(k->name, k->number);
  EXPECT_EQ(k->letter, 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {"WRITE", 0},    {"OVER", 1},    {"BEHIND", 2},     {"RECOLOR", 3},    {"REMAP", 4},     {"ERASER", 5},
      {"CHROMAKEY", 6}, {"CUTALPHA", 7}, {"HARDCUT", 8},   {"GAMMA", 9},      {"OVERLAY", 10},  {"LIGHTNESS", 10},
      {"HUE", 11},     {"SHARPNESS", 12}, {"THICKNESS", 13}, {"SMUDGE", 14},  {"CLONE", 15},    {"MASK", 22}};
  EXPECT_EQ(modes, expected);
}

TEST_F(PenKernels, MaximumIsIdempotentAndAddSaturates) {
  const Bytes s = {0, 100, 200, 255, 40, 0};
  StampCanvas c(5, 4, 30);
  stamp(pen_kernel_max, s, 3, 2, c, 1, 1, 255);
  const Bytes once = c.mask;
  stamp(pen_kernel_max, s, 3, 2, c, 1, 1, 255);
  EXPECT_EQ(c.mask, once);
  EXPECT_EQ(*c.at(1, 1), 30);   // stamp 0 leaves the mask
  EXPECT_EQ(*c.at(3, 1), 200);
  EXPECT_EQ(*c.at(1, 2), 255);
  StampCanvas d(5, 4, 30);
  for (int i = 0; i < 3; ++i) stamp(pen_kernel_add, s, 3, 2, d, 1, 1, 255);
  EXPECT_EQ(*d.at(1, 1), 30);  // add skips zero stamp bytes
  // 30 + 3 * 100 would be 330, so the sum is held at 255 instead of wrapping; the cell below gets
  // 30 + 3 * 40 = 150.
  EXPECT_EQ(*d.at(2, 1), 255);
  EXPECT_EQ(*d.at(2, 2), 150);
  EXPECT_EQ(*d.at(0, 0), 30);
}

TEST_F(PenKernels, ShapesAboveTheTableStampTheMaximum) {
  EXPECT_EQ(pen_stamp_kernel_for(30), pen_kernel_max);
  EXPECT_EQ(pen_stamp_kernel_for(31), pen_kernel_max);
  // The 0x80 bit must not affect the choice of kernel.
  EXPECT_EQ(pen_stamp_kernel_for(0x80 | kAirbrush), pen_kernel_spray);
}

TEST_F(PenKernels, AirbrushOnOnePixelDrawsOnlyTheRandomBonus) {
  for (uint32_t seed : {0u, 12345u, 2000000u}) {
    pen_kernel_state().seed = seed;
    const Bytes s = {255};
    StampCanvas c(1, 1);
    stamp(pen_kernel_spray, s, 1, 1, c, 0, 0, 255);
    const uint32_t first = pen_random_step(seed);
    // The top two bits of the 21-bit value give the number of dots, and each dot uses two more
    // steps. From seed 0 the first value is 1789597, which means 3 dots and six further steps.
    const uint32_t dots = first >> 19;  // 0 ... 3
    uint32_t r = first;
    for (uint32_t i = 0; i < 2 * dots; ++i) r = pen_random_step(r);
    EXPECT_EQ(pen_kernel_state().seed, r) << seed;
    EXPECT_EQ(c.mask[0], dots ? 255 : 0) << seed;
  }
}

TEST_F(PenKernels, ChalkRepeatsAtOnePlaceAndLeavesTheStream) {
  // The grain must come from the position alone, so a repeated stamp adds nothing new and later
  // random kernels see an undisturbed stream.
  const Bytes s(20 * 16, 200);
  for (auto kernel : {pen_kernel_chalk, pen_kernel_hard_chalk}) {
    pen_kernel_state().seed = 777;
    StampCanvas a(40, 30), b(40, 30);
    stamp(kernel, s, 20, 16, a, 7, 5, 200);
    stamp(kernel, s, 20, 16, b, 7, 5, 200);
    EXPECT_EQ(a.mask, b.mask);
    EXPECT_NE(a.mask, StampCanvas(40, 30).mask);
    EXPECT_EQ(pen_kernel_state().seed, 777u);
    StampCanvas moved(40, 30);
    stamp(kernel, s, 20, 16, moved, 8, 5, 200);
    EXPECT_NE(moved.mask, a.mask) << "the texture follows the position";
  }
}

TEST_F(PenKernels, GradientJumpDrawsNothingAndResetsTheDirection) {
  const Bytes s(9 * 9, 255);
  PenKernelState& st = pen_kernel_state();
  st.prev_cx = 0;
  st.prev_cy = 0;
  // A direction is planted here so that its reset by the jump can be seen.
  st.dir_x = 32;
  StampCanvas c(30, 20);
  stamp(pen_kernel_gradient, s, 9, 9, c, 5, 5, 255);  // centre (9, 9): a jump
  EXPECT_EQ(c.mask, StampCanvas(30, 20).mask);
  EXPECT_EQ(st.dir_x, kPenNoDirection);
  EXPECT_EQ(st.prev_cx, 9);
  stamp(pen_kernel_gradient, s, 9, 9, c, 6, 5, 255);  // one pixel right: the raw step
  // The jump left no old direction to blend with, so one pixel counts as the full 32 units.
  EXPECT_EQ(st.dir_x, 32);
  EXPECT_EQ(st.dir_y, 0);
  // Moving right ramps across the stroke: rows differ, columns of one row do not.
  EXPECT_NE(*c.at(10, 6), *c.at(10, 12));
  EXPECT_EQ(*c.at(7, 12), *c.at(13, 12));
  stamp(pen_kernel_gradient, s, 9, 9, c, 7, 6, 255);  // diagonal: smoothed 7/8 toward the old
  // The new step is (32, 32) and the old direction (32, 0), so the blend gives 32 across and 32 >>
  // 3 = 4 down.
  EXPECT_EQ(st.dir_x, (32 + 7 * 32) >> 3);
  EXPECT_EQ(st.dir_y, (32 + 0) >> 3);
}

TEST_F(PenKernels, ShadeCreepsTowardTheStamp) {
  const Bytes s = {255, 200, 64, 10};
  StampCanvas c(2, 2, 0);
  for (int pass = 0; pass < 40; ++pass) {
    const Bytes before = c.mask;
    stamp(pen_kernel_shade, s, 2, 2, c, 0, 0, 255);
    for (int i = 0; i < 4; ++i) {
      // A pass adds at most 1/64 of the remaining gap plus one: from 0 toward 255 that is 3 + 1 =
      // 4, so 40 passes cannot reach 255.
      EXPECT_LE(c.mask[i] - before[i], (s[i] - before[i]) / 64 + 1);
      EXPECT_LE(c.mask[i], s[i]);
    }
  }
  EXPECT_LT(c.mask[0], 255);
  EXPECT_GT(c.mask[0], 0);
}

TEST_F(PenKernels, DrybrushNeedsThreeByThree) {
  const Bytes s(2 * 8, 255);
  pen_kernel_state().seed = 99;
  StampCanvas c(10, 10);
  stamp(pen_kernel_drybrush, s, 2, 8, c, 0, 0, 255);
  EXPECT_EQ(c.mask, StampCanvas(10, 10).mask);
  // A stamp that is too narrow must not use up random numbers either.
  EXPECT_EQ(pen_kernel_state().seed, 99u);
  const Bytes t(3 * 3, 255);
  stamp(pen_kernel_drybrush, t, 3, 3, c, 0, 0, 255);
  EXPECT_EQ(*c.at(1, 1), 255);  // the only 3 x 3 block fits at the top-left
  EXPECT_NE(pen_kernel_state().seed, 99u);
}

TEST_F(PenKernels, SomeTexturesIgnoreTheFootprint) {
  // With an all-zero footprint, any mark on the mask must come from the texture itself.
  const Bytes empty(24 * 24, 0);
  for (int32_t shape : {kGrass, kKnotty, kPlaster}) {
    std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState));
    pen_direction_seed(nullptr, shape);
    StampCanvas c(64, 64);
    // A few stamps along a line, so the direction-aware plaster gets under way.
    for (int32_t x = 4; x < 36; ++x) stamp(pen_stamp_table[shape], empty, 24, 24, c, x, 20, 255);
    EXPECT_NE(c.mask, StampCanvas(64, 64).mask) << shape;
  }
}

TEST_F(PenKernels, SpongeAndPlasterWaitForMovement) {
  const Bytes s(20 * 20, 255);
  for (int32_t shape : {kSponge, kPlaster}) {
    std::memset(&pen_kernel_state(), 0, sizeof(PenKernelState));
    pen_direction_seed(nullptr, shape);
    // This is the centre of a 20 x 20 stamp at (10, 10), so the first stamp sees no movement. It
    // is set after the seeding call so that the values stand.
    pen_kernel_state().prev_cx = 20;
    pen_kernel_state().prev_cy = 20;
    StampCanvas c(60, 60);
    stamp(pen_stamp_table[shape], s, 20, 20, c, 10, 10, 255);  // no movement: nothing
    EXPECT_EQ(c.mask, StampCanvas(60, 60).mask) << shape;
    pen_direction_seed(nullptr, shape);
    stamp(pen_stamp_table[shape], s, 20, 20, c, 11, 10, 255);  // 32 units: 1024 > 256, dab at once
    EXPECT_NE(c.mask, StampCanvas(60, 60).mask) << shape;
    // The dab starts a countdown, so the next one-pixel step leaves the mask alone.
    EXPECT_GT(pen_kernel_state().dab_countdown, 0u);
    const Bytes after_dab = c.mask;
    stamp(pen_stamp_table[shape], s, 20, 20, c, 12, 10, 255);  // countdown still running
    EXPECT_EQ(c.mask, after_dab) << shape;
  }
}

TEST_F(PenKernels, PreviewLeavesTheStreamAndDirection) {
  const Bytes s(12 * 12, 255);
  for (int32_t shape = 0; shape < kPenShapeCount; ++shape) {
    PenKernelState& st = pen_kernel_state();
    // Distinct non-zero values show whether the preview puts back each field it borrows.
    st.seed = 4242;
    st.prev_cx = 3;
    st.prev_cy = 4;
    st.dir_x = 5;
    st.dir_y = 6;
    StampCanvas a(40, 16), b(40, 16);
    pen_preview_draw(s.data(), a.at(0, 1), 12, 12, 12, 40, shape);
    EXPECT_EQ(st.seed, 4242u) << shape;
    EXPECT_EQ(st.prev_cx, 3);
    EXPECT_EQ(st.prev_cy, 4);
    EXPECT_EQ(st.dir_x, 5);
    EXPECT_EQ(st.dir_y, 6);
    pen_preview_draw(s.data(), b.at(0, 1), 12, 12, 12, 40, shape);
    EXPECT_EQ(a.mask, b.mask) << "the preview uses fixed seeds, shape " << shape;
    // Even shapes that wait for movement, such as the sponge, must leave a mark in the preview.
    EXPECT_NE(a.mask, StampCanvas(40, 16).mask) << shape;
  }
}

TEST_F(PenKernels, PreviewStaysInItsRows) {
  // Hatching smears 32 stamps two pixels apart: on a mask eight bytes wider than the stamp most
  // of them would run off the row into the rows below.
  const Bytes s(12 * 12, 255);
  for (int32_t shape = 0; shape < kPenShapeCount; ++shape) {
    // The 12 stamp rows occupy rows 1 to 12, which leaves rows 0 and 13 as guards against writes
    // above or below.
    StampCanvas c(20, 14);
    pen_preview_draw(s.data(), c.at(0, 1), 12, 12, 12, 20, shape);
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(*c.at(x, 0), 0) << "shape " << shape;
      EXPECT_EQ(*c.at(x, 13), 0) << "shape " << shape;
    }
  }
}

}  // namespace
