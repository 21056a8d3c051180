// The pixel map pool: reuse of held and pooled buffers, best fits, the 2,500,000-word budget and
// allocation failure.
#include "image/pixel_map.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

// The pool outlives a single test, so it is emptied before and after each one, and totals are read
// as differences from the value that is left once it is empty.
class PixelMapPool : public ::testing::Test {
 protected:
  void SetUp() override {
    pixel_pool_free_all();
    base_ = pixel_pool()->total;
  }
  void TearDown() override { pixel_pool_free_all(); }

  // The request travels in map->requested, so it is set before the call. Writing the first and
  // last word touches both ends of the buffer; a request of one word writes the same place twice.
  uint32_t* reserve(PixelMap* map, int64_t words) {
    map->requested = words;
    uint32_t* b = pixmap_reserve(map);
    if (b) {
      b[0] = 1;
      b[words > 0 ? words - 1 : 0] = 2;  // the whole request is writable
    }
    return b;
  }
  int64_t total() const { return pixel_pool()->total - base_; }
  // The distance from the start of the entries array is the index. A map without an entry, empty
  // or unpooled, gives -1.
  int entry_index(const PixelMap& map) const {
    return map.entry ? int(map.entry - pixel_pool()->entries) : -1;
  }

  int64_t base_ = 0;
};

TEST_F(PixelMapPool, ReleasedBufferIsReusedBySmallerAndReplacedForLargerRequests) {
  PixelMap a, b;
  pixmap_init(&a);
  pixmap_init(&b);
  uint32_t* first = reserve(&a, 100000);
  ASSERT_NE(first, nullptr);
  // Taken while a still holds its entry, because releasing clears the pointer and the index would
  // then be -1.
  int slot = entry_index(a);
  EXPECT_EQ(total(), 100000);
  pixmap_release(&a);
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.requested, 0);
  EXPECT_EQ(total(), 100000);  // idle in the pool
  EXPECT_EQ(reserve(&b, 90000), first);  // any idle buffer large enough
  pixmap_release(&b);
  ASSERT_NE(reserve(&a, 150000), nullptr);  // the idle one is too small: replaced in its entry
  EXPECT_EQ(entry_index(a), slot);
  EXPECT_EQ(pixel_pool()->entries[slot].size, 150000);
  EXPECT_EQ(total(), 150000);
  pixmap_release(&a);
}

TEST_F(PixelMapPool, HeldPooledBufferIsKeptOnlyWithinItsSlack) {
  PixelMap a;
  pixmap_init(&a);
  uint32_t* held = reserve(&a, 300000);
  // The slack is a sixteenth of the request plus 99,999 words, so 290,000 allows a held buffer of
  // up to 408,124 words and 100,000 only up to 206,249.
  EXPECT_EQ(reserve(&a, 290000), held);        // 300,000 <= 290,000 + 18,125 + 99,999
  ASSERT_NE(reserve(&a, 100000), nullptr);     // 300,000 > 100,000 + 6,250 + 99,999
  EXPECT_EQ(pixel_pool()->entries[entry_index(a)].size, 100000);
  EXPECT_EQ(total(), 100000);
  pixmap_release(&a);
}

TEST_F(PixelMapPool, EqualIdleBuffersGiveTheHigherEntry) {
  PixelMap a, b, c;
  pixmap_init(&a);
  pixmap_init(&b);
  pixmap_init(&c);
  reserve(&a, 5000);
  reserve(&b, 5000);
  int higher = entry_index(b);
  // Both buffers are idle with 5,000 words each, so size cannot decide which one c gets and only
  // the tie rule is left.
  pixmap_release(&a);
  pixmap_release(&b);
  reserve(&c, 4000);
  EXPECT_EQ(entry_index(c), higher);
  pixmap_release(&c);
}

TEST_F(PixelMapPool, SeventeenthMapIsUnpooledAndFreedOnRelease) {
  PixelMap maps[17];
  for (PixelMap& m : maps) {
    pixmap_init(&m);
    ASSERT_NE(reserve(&m, 1000), nullptr);
  }
  EXPECT_EQ(maps[16].entry, nullptr);
  EXPECT_EQ(maps[16].allocated, 1000);
  EXPECT_EQ(total(), 17000);
  pixmap_release(&maps[16]);
  EXPECT_EQ(total(), 16000);
  // This releases maps[16] a second time, which relies on release doing nothing for a map without
  // a buffer.
  for (PixelMap& m : maps) pixmap_release(&m);
}

TEST_F(PixelMapPool, UnpooledBufferIsKeptBelowTwiceTheRequest) {
  PixelMap maps[16];
  // Sixteen small buffers occupy every entry, which forces the next map to go unpooled.
  for (PixelMap& m : maps) {
    pixmap_init(&m);
    reserve(&m, 10);
  }
  PixelMap extra;
  pixmap_init(&extra);
  uint32_t* held = reserve(&extra, 1000);
  // 1,000 is below 2 * 501 = 1,002, so the buffer stays. For 500 the limit is exactly 1,000 and it
  // is replaced; the allocator may hand out the same address again, so allocated is compared and
  // not the pointer.
  EXPECT_EQ(reserve(&extra, 501), held);
  EXPECT_NE(reserve(&extra, 500), nullptr);
  EXPECT_EQ(extra.allocated, 500);
  pixmap_release(&extra);
  for (PixelMap& m : maps) pixmap_release(&m);
}

TEST_F(PixelMapPool, OverTheBudgetReleasesFreeAndReservesEmptyTheIdleEntries) {
  PixelMap a, b, c;
  pixmap_init(&a);
  pixmap_init(&b);
  pixmap_init(&c);
  reserve(&a, 1000000);
  reserve(&b, 200000);
  pixmap_release(&b);  // idle: total 1,200,000 is within the budget
  EXPECT_EQ(total(), 1200000);
  reserve(&c, 2000000);  // 200,000 idle is too small: replaced; total 3,000,000 > budget
  EXPECT_EQ(total(), 3000000);
  pixmap_release(&a);  // over the budget: freed, not kept
  EXPECT_EQ(total(), 2000000);
  PixelMap d;
  pixmap_init(&d);
  // 2,000,000 + 600,000 = 2,600,000 words, so releasing d frees its buffer as well.
  reserve(&d, 600000);  // pushes the total above the budget again
  pixmap_release(&d);
  EXPECT_EQ(total(), 2000000);
  pixmap_release(&c);
  EXPECT_EQ(total(), 2000000);  // within the budget again: kept idle
}

TEST_F(PixelMapPool, PicturesLargerThanTheBudgetStillGetTheirBuffer) {
  PixelMap big;
  pixmap_init(&big);
  const int64_t words = int64_t(32768) * 100;  // above 2,500,000 words
  ASSERT_NE(reserve(&big, words), nullptr);
  EXPECT_EQ(total(), words);
  pixmap_release(&big);
  EXPECT_EQ(total(), 0);
}

TEST_F(PixelMapPool, FailedReserveLogsAndLeavesNothingBehind) {
  PixelMap a, idle;
  pixmap_init(&a);
  pixmap_init(&idle);
  // Leaves an idle buffer in the pool, so that the failing request has something to give back.
  reserve(&idle, 1000);
  pixmap_release(&idle);
  LogCapture log(2);
  // 2^42 words of four bytes are 16 TiB, a size chosen to make the allocation fail.
  a.requested = int64_t(1) << 42;
  EXPECT_EQ(pixmap_reserve(&a), nullptr);
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.entry, nullptr);
  EXPECT_EQ(a.requested, 0);
  EXPECT_NE(log.text().find("No memory for pixelmap"), std::string::npos);
  EXPECT_EQ(total(), 0);  // the idle buffer was given back before the retry
  for (const PixelPoolEntry& e : pixel_pool()->entries) EXPECT_EQ(e.owner, nullptr);
}

TEST_F(PixelMapPool, SwapMovesOwnershipAndReleaseOfAnEmptyMapDoesNothing) {
  PixelMap a, b;
  pixmap_init(&a);
  pixmap_init(&b);
  uint32_t* buffer = reserve(&a, 100);
  // b has a request but no buffer, which shows that the swap exchanges requested too.
  b.requested = 55;
  pixmap_swap(&a, &b);
  EXPECT_EQ(b.buffer, buffer);
  EXPECT_EQ(a.requested, 55);
  // The entry points back at its map, so a swap has to update owner as well as the maps' own
  // fields.
  EXPECT_EQ(b.entry->owner, &b);
  // a holds no buffer now, so its request stays 55, whereas releasing a held buffer sets requested
  // to 0.
  pixmap_release(&a);
  EXPECT_EQ(a.requested, 55);
  pixmap_release(&b);
  EXPECT_EQ(b.entry, nullptr);
}

TEST_F(PixelMapPool, FreeAllDetachesMapsThatStillOwnABuffer) {
  PixelMap a;
  pixmap_init(&a);
  reserve(&a, 100);
  // Called while a still owns its buffer: the pool reaches the map through the entry's owner and
  // clears its pointers, which would otherwise dangle.
  pixel_pool_free_all();
  EXPECT_EQ(a.buffer, nullptr);
  EXPECT_EQ(a.entry, nullptr);
  EXPECT_EQ(total(), 0);
}

}  // namespace
