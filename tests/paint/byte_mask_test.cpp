// Byte masks: the region walk (against scipy's labelling, the comb that overflows the ring, the
// spill queue failing), enclosed regions, small-region marking, line search and preview.
#include "paint/byte_mask.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "mask_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The walk keeps a pointer into m, so m must not be resized or destroyed while it is in use.
// Everything else starts at zero, including area_threshold, which a test sets itself when it needs
// one.
RegionWalk walk_for(Bytes& m, int32_t w, int32_t h) {
  RegionWalk walk{};
  walk.mask = m.data();
  walk.width = w;
  walk.height = h;
  return walk;
}

// Each byte is set to 0x40, a pixel that can be walked, with a chance of percent in 100, and is
// otherwise 0.
Bytes random_mask(std::mt19937& rng, int32_t w, int32_t h, int percent) {
  Bytes m(size_t(w) * h);
  for (auto& b : m) b = int(rng() % 100) < percent ? 0x40 : 0;
  return m;
}

// A comb: one full row with `teeth` one-pixel teeth hanging below it, a gap between teeth.
Bytes comb(int32_t teeth, int32_t length, int32_t& w, int32_t& h) {
  // Teeth stand on the even columns. 1,500 teeth of length 6 give a 3000 x 7 mask with 3,000 +
  // 9,000 = 12,000 set pixels.
  w = 2 * teeth;
  h = length + 1;
  Bytes m(size_t(w) * h, 0);
  for (int32_t x = 0; x < w; ++x) m[x] = 0x40;
  for (int32_t t = 0; t < teeth; ++t)
    for (int32_t y = 1; y <= length; ++y) m[size_t(y) * w + 2 * t] = 0x40;
  return m;
}

TEST(RegionWalk, IneligibleSeedChangesNothing) {
  // A pixel can be walked when 0x40 is set and 0x80 is clear. 0 and 0x3F lack the first bit, 0xC0
  // is already walked, and 0x80 fails on both.
  for (uint8_t seed : {uint8_t(0), uint8_t(0xC0), uint8_t(0x80), uint8_t(0x3F)}) {
    Bytes m(16, 0x40);
    m[5] = seed;
    const Bytes before = m;
    RegionWalk walk = walk_for(m, 4, 4);
    EXPECT_EQ(bytemask_region_walk(&walk, &m[5], 1, 1), STATUS_OK);
    EXPECT_EQ(walk.count, 0);
    // The seed is queued before it is tested, so the peak is 1, and the bounds are the seed's own
    // cell, with x2 and y2 one past it.
    EXPECT_EQ(walk.queue_peak, 1);
    EXPECT_EQ(walk.bounds.x1, 1);
    EXPECT_EQ(walk.bounds.y1, 1);
    EXPECT_EQ(walk.bounds.x2, 2);
    EXPECT_EQ(walk.bounds.y2, 2);
    EXPECT_EQ(m, before);
  }
}

TEST(RegionWalk, DiagonalNeighboursDoNotConnect) {
  Bytes m = {0x40, 0, 0, 0x40};
  RegionWalk walk = walk_for(m, 2, 2);
  bytemask_region_walk(&walk, &m[0], 0, 0);
  EXPECT_EQ(walk.count, 1);
  // Only the seed gains 0x80. The other set pixel touches it at a corner and stays ready to be
  // walked.
  EXPECT_EQ(m, (Bytes{0xC0, 0, 0, 0x40}));
}

TEST(RegionWalk, FilledRectangleKeepsASmallQueue) {
  const int32_t w = 400, h = 300;
  Bytes m(size_t(w) * h, 0x40);
  RegionWalk walk = walk_for(m, w, h);
  bytemask_region_walk(&walk, &m[size_t(150) * w + 200], 200, 150);
  EXPECT_EQ(walk.count, int64_t(w) * h);
  // The area has 120,000 pixels, so a walk that queued every pixel on its edge would go far past
  // this limit.
  EXPECT_LE(walk.queue_peak, 8);
  EXPECT_EQ(walk.bounds.x1, 0);
  EXPECT_EQ(walk.bounds.y1, 0);
  EXPECT_EQ(walk.bounds.x2, w);
  EXPECT_EQ(walk.bounds.y2, h);
}

TEST(RegionWalk, CombOfManyTeethIsFilledWhole) {
  int32_t w = 0, h = 0;
  Bytes m = comb(1500, 6, w, h);
  // The expected count is taken before the walk, which changes the bytes.
  int64_t set = 0;
  for (uint8_t b : m) set += b != 0;
  RegionWalk walk = walk_for(m, w, h);
  EXPECT_EQ(bytemask_region_walk(&walk, &m[0], 0, 0), STATUS_OK);
  EXPECT_EQ(walk.count, set);
  for (uint8_t b : m) ASSERT_TRUE(b == 0 || b == 0xC0);
  // Every tooth waited in the queue at once: the peak counts the entries beyond the ring too.
  EXPECT_GE(walk.queue_peak, 1500);
}

TEST(RegionWalk, SpillQueueThatCannotGrowIsReported) {
  int32_t w = 0, h = 0;
  Bytes m = comb(1500, 6, w, h);
  bytemask_walk_fail_allocations(true);
  RegionWalk walk = walk_for(m, w, h);
  const Status status = bytemask_region_walk(&walk, &m[0], 0, 0);
  // Switched off straight after the walk, so that later tests can grow their spill queue again.
  bytemask_walk_fail_allocations(false);
  EXPECT_EQ(status, STATUS_NO_MEMORY);
  // Without a spill queue no more entries can wait than the ring holds. The walk stops early, but
  // what it had covered is still counted.
  EXPECT_LE(walk.queue_peak, kRegionWalkRingEntries);
  EXPECT_GT(walk.count, 0);
}

TEST(RegionWalk, UsesTheAttachedRing) {
  // The null pointers and -7 values can be told apart from real entries, so the checks below prove
  // that the walk wrote into this ring.
  std::vector<RegionWalkEntry> ring(kRegionWalkRingEntries, RegionWalkEntry{nullptr, -7, -7});
  bytemask_walk_ring_attach(ring.data());
  Bytes m(9, 0x40);
  RegionWalk walk = walk_for(m, 3, 3);
  bytemask_region_walk(&walk, &m[4], 1, 1);
  // Detached before the vector is destroyed; otherwise a later walk would write into freed memory.
  bytemask_walk_ring_attach(nullptr);
  EXPECT_EQ(walk.count, 9);
  EXPECT_EQ(ring[0].pixel, &m[4]);
  EXPECT_EQ(ring[0].x, 1);
  EXPECT_EQ(ring[0].y, 1);
}

TEST(RegionWalk, AgreesWithScipyLabelling) {
  if (!scipy_available()) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  std::mt19937 rng(42);
  for (int round = 0; round < 12; ++round) {
    const int32_t w = 20 + int32_t(rng() % 90), h = 1 + int32_t(rng() % 70);
    // The share of set pixels rises from 45 to 67 percent, across the point near 59 percent where
    // areas joined by their sides begin to span a large grid. The rounds thus cover small islands
    // and large winding areas.
    const Bytes before = random_mask(rng, w, h, 45 + round * 2);
    Bytes m = before;
    // The seed may fall on an unset pixel, so the empty walk is compared as well.
    const int32_t x = int32_t(rng() % w), y = int32_t(rng() % h);
    RegionWalk walk = walk_for(m, w, h);
    bytemask_region_walk(&walk, &m[size_t(y) * w + x], x, y);
    EXPECT_EQ(mask_check("walk", w, h, before, m,
                         {x, y, walk.count, walk.bounds.x1, walk.bounds.y1, walk.bounds.x2, walk.bounds.y2}),
              0)
        << "round " << round;
  }
}

TEST(SmallRegions, AgreeWithScipyComponentSizes) {
  if (!scipy_available()) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  std::mt19937 rng(7);
  for (int round = 0; round < 8; ++round) {
    const int32_t w = 30 + int32_t(rng() % 60), h = 20 + int32_t(rng() % 50);
    const Bytes before = random_mask(rng, w, h, 35 + round * 3);
    Bytes m = before;
    RegionWalk walk = walk_for(m, w, h);
    // Thresholds run from 0 to 11, and the mask is between 35 and 56 percent full, which gives
    // many areas near the limit.
    walk.area_threshold = int64_t(rng() % 12);
    const Status result = bytemask_mark_small_regions(&walk);
    EXPECT_EQ(mask_check("small", w, h, before, m, {walk.area_threshold, result}), 0) << "round " << round;
  }
}

TEST(SmallRegions, AllLargeAnswersZeroAndLabelsOfSetBitsStay) {
  Bytes m(25, 0x40);
  RegionWalk walk = walk_for(m, 5, 5);
  walk.area_threshold = 10;
  EXPECT_EQ(bytemask_mark_small_regions(&walk), STATUS_OK);
  // The 25 pixels reach the threshold of 10, and each byte gains 0x80 and 0x02 on top of its 0x40.
  for (uint8_t b : m) EXPECT_EQ(b, 0xC2);
  // Four pixels are fewer than 10. The bytes gain 0x80 and keep the low bit they came with.
  Bytes odd(4, 0x41);
  walk = walk_for(odd, 2, 2);
  walk.area_threshold = 10;
  EXPECT_EQ(bytemask_mark_small_regions(&walk), STATUS_NONE);
  for (uint8_t b : odd) EXPECT_EQ(b, 0xC1);
}

TEST(EnclosedRegions, AgreeWithScipyComponentsTouchingNoSide) {
  if (!scipy_available()) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  std::mt19937 rng(3);
  for (int round = 0; round < 10; ++round) {
    const int32_t w = 30 + int32_t(rng() % 50), h = 30 + int32_t(rng() % 50);
    const Bytes before = random_mask(rng, w, h, 40 + round * 3);
    Bytes m = before;
    // Each side lies at least one pixel inside the mask, so an area touching it is not enclosed.
    // With w at least 30, x1 is at most 8 and x2 at least 22, so the rectangle is never narrow.
    const Rect r{1 + int32_t(rng() % 8), 1 + int32_t(rng() % 8), w - 1 - int32_t(rng() % 8), h - 1 - int32_t(rng() % 8)};
    RegionWalk walk = walk_for(m, w, h);
    bytemask_enclosed_regions(&walk, m.data(), r);
    EXPECT_EQ(mask_check("enclosed", w, h, before, m, {r.x1, r.y1, r.x2, r.y2, walk.count}), 0) << "round " << round;
  }
}

TEST(EnclosedRegions, NarrowRectangleMarksNothing) {
  Bytes m(100, 0x40);
  RegionWalk walk = walk_for(m, 10, 10);
  // A stale count, so that the 0 below shows the call resets it even when it marks nothing.
  walk.count = 99;
  bytemask_enclosed_regions(&walk, m.data(), Rect{3, 3, 5, 9});
  EXPECT_EQ(walk.count, 0);
  for (uint8_t b : m) EXPECT_EQ(b, 0x40);
}

TEST(EnclosedRegions, BlobAtTheMaskEdgeIsEnclosedButNotAtAnInnerSide) {
  // 8 x 6 mask, rectangle {0, 0, 6, 6}: its left, top and bottom are the mask's own edges.
  const int32_t w = 8, h = 6;
  Bytes m(size_t(w) * h, 0);
  auto set = [&](int32_t x, int32_t y) { m[size_t(y) * w + x] = 0x40; };
  set(0, 0), set(1, 0), set(0, 1);  // touches only the mask's edge: enclosed
  set(5, 3), set(4, 3);             // touches the rectangle's right side: not enclosed
  RegionWalk walk = walk_for(m, w, h);
  bytemask_enclosed_regions(&walk, m.data(), Rect{0, 0, 6, 6});
  // Only the three pixels of the corner area count; the two at the right side are left out of the
  // count and of the bounds.
  EXPECT_EQ(walk.count, 3);
  EXPECT_EQ(walk.bounds.x1, 0);
  EXPECT_EQ(walk.bounds.y1, 0);
  EXPECT_EQ(walk.bounds.x2, 2);
  EXPECT_EQ(walk.bounds.y2, 2);
  EXPECT_EQ(m[0], 0xC0);
  EXPECT_EQ(m[size_t(3) * w + 5], 0x40);       // walked from the side, mark taken off
  EXPECT_EQ(m[size_t(3) * w + 6] & 0x82, 0x82);  // frame and boundary mark right of the rectangle
}

// The rectangle region takes every set pixel inside the rectangle, also of areas that run on
// past its sides, and nothing outside it; marked and cleared bytes stay as they are.
TEST(RectRegion, TakesTheSetPixelsInsideTheRectangleOnly) {
  const int32_t w = 10, h = 8;
  struct Case {
    const char* what;
    Rect rect;
    int64_t count;
    Rect bounds;
  };
  // The first rectangle has 25 pixels less the boundary pixel and the walked one. The second keeps
  // columns 0 to 3 and rows 0 to 2, 12 pixels. A rectangle needs three pixels each way after
  // clipping: rows 6 to 12 clip to rows 6 and 7, which gives nothing.
  const Case cases[] = {
      {"inside the mask", {2, 1, 7, 6}, 5 * 5 - 2, {2, 1, 7, 6}},
      {"clipped to the mask", {-3, -2, 4, 3}, 4 * 3, {0, 0, 4, 3}},
      {"three pixels wide", {0, 0, 3, 8}, 3 * 8, {0, 0, 3, 8}},
      {"two pixels wide", {0, 0, 2, 8}, 0, {}},
      {"two pixels high after clipping", {0, 6, 10, 12}, 0, {}},
  };
  for (const Case& c : cases) {
    Bytes m(size_t(w) * h, 0x40);  // one open area over the whole mask
    m[size_t(3) * w + 4] = 0;      // a boundary pixel inside the first rectangle
    m[size_t(4) * w + 4] = 0xC0;   // a pixel already walked
    const Bytes before = m;
    RegionWalk walk = walk_for(m, w, h);
    walk.count = 99;
    bytemask_rect_region(&walk, m.data(), c.rect);
    EXPECT_EQ(walk.count, c.count) << c.what;
    // With nothing taken the bounds are not compared.
    if (c.count) {
      EXPECT_EQ(walk.bounds.x1, c.bounds.x1) << c.what;
      EXPECT_EQ(walk.bounds.y1, c.bounds.y1) << c.what;
      EXPECT_EQ(walk.bounds.x2, c.bounds.x2) << c.what;
      EXPECT_EQ(walk.bounds.y2, c.bounds.y2) << c.what;
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        // The unclipped rectangle can be used, because x and y stay inside the mask. The test of
        // count rules out the narrow rectangles, where no byte may change.
        const bool in = c.count && x >= c.rect.x1 && x < c.rect.x2 && y >= c.rect.y1 && y < c.rect.y2;
        const uint8_t wanted = in && before[i] == 0x40 ? 0xC0 : before[i];
        EXPECT_EQ(m[i], wanted) << c.what << " at (" << x << ", " << y << ")";
      }
  }
}

TEST(LineSearch, Cases) {
  const int32_t w = 10, h = 10;
  Bytes m(size_t(w) * h, 0);
  // The targets are (7, 5) and (2, 2). The answer is the number of steps from the start: 7 going
  // right from x = 0, but 2 going left from x = 9.
  m[size_t(5) * w + 7] = 0x40;
  m[size_t(2) * w + 2] = 0x40;
  struct Case {
    Rect seg;
    int32_t answer, hx, hy;
  } cases[] = {
      {{0, 5, 9, 5}, 7, 7, 5},           // along x
      {{9, 5, 0, 5}, 2, 7, 5},           // backwards
      {{0, 0, 9, 9}, 2, 2, 2},           // diagonal
      {{2, 2, 2, 2}, kLineSearchMiss, 2, 2},  // one point tests only the low four bits
      {{2, 2, 3, 2}, 0, 2, 2},           // length one: the whole byte
      {{-1, 5, 9, 5}, kLineSearchMiss, 9, 5},  // start outside
      {{0, 6, 12, 6}, kLineSearchMiss, 12, 6},  // leaves the mask
  };
  for (const Case& c : cases) {
    // The search writes the hit into x2 and y2, so it works on a copy. A miss leaves the end point
    // as it was given.
    Rect seg = c.seg;
    EXPECT_EQ(bytemask_line_search(m.data(), &seg, w, h), c.answer) << c.seg.x1 << "," << c.seg.y1;
    EXPECT_EQ(seg.x2, c.hx);
    EXPECT_EQ(seg.y2, c.hy);
  }
  // 0x40 alone has no low bits, so the one-point search missed it above. 0x41 sets one, and the
  // answer becomes 0 steps.
  m[size_t(2) * w + 2] = 0x41;
  Rect point{2, 2, 2, 2};
  EXPECT_EQ(bytemask_line_search(m.data(), &point, w, h), 0);
}

TEST(BytemaskPreview, FourColours) {
  // Only 0x40 and 0x02 affect the colour, which gives four combinations. 0xC0 looks like 0x40,
  // because the walked mark is not shown.
  const Bytes m = {0x40, 0x42, 0x00, 0x02, 0xC0};
  std::vector<uint32_t> words(m.size());
  bytemask_preview(m.data(), words.data(), int64_t(m.size()));
  EXPECT_EQ(words, (std::vector<uint32_t>{0xFF606060u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF8080u, 0xFF606060u}));
  Bytes f(5, 0);
  // Only the low byte of the value is used, so 0x1C3 fills with 0xC3.
  bytemask_fill(f.data(), 0x1C3, 5);
  EXPECT_EQ(f, Bytes(5, 0xC3));
}

}  // namespace
