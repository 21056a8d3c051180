// The render-ahead frame cache: pictures found by any frame of their hold, the count and byte
// bounds, and a clean give-up (everything freed) when memory runs short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "player/frame_cache.h"

namespace {

int g_allocations_left = 0;
void* failing_allocate(size_t bytes) {
  if (g_allocations_left-- <= 0) return nullptr;
  return std::malloc(bytes);
}

TEST(FrameCache, FindsPicturesByEveryFrameOfTheirHold) {
  FrameCache cache;
  frame_cache_init(&cache, kCacheDefaultBudget);
  const std::vector<uint32_t> words(12, 7);
  ASSERT_EQ(frame_cache_add(&cache, 0, 3, 4, 3, words.data(), 12), STATUS_OK);
  ASSERT_EQ(frame_cache_add(&cache, 3, 1, 4, 3, words.data(), 12), STATUS_OK);
  ASSERT_EQ(frame_cache_add(&cache, 4, 6, 4, 3, words.data(), 12), STATUS_OK);
  struct Case {
    uint32_t frame;
    int want;  // first frame of the picture, -1 none
  } cases[] = {{0, 0}, {2, 0}, {3, 3}, {4, 4}, {9, 4}, {10, -1}};
  for (const Case& c : cases) {
    const CachedPicture* p = frame_cache_find(&cache, c.frame);
    if (c.want < 0) {
      EXPECT_EQ(p, nullptr) << c.frame;
    } else {
      ASSERT_NE(p, nullptr) << c.frame;
      EXPECT_EQ(p->frame, uint32_t(c.want)) << c.frame;
    }
  }
  EXPECT_EQ(cache.bytes, 3u * 48);
  frame_cache_free(&cache);
  EXPECT_EQ(frame_cache_find(&cache, 0), nullptr);
}

TEST(FrameCache, TheBudgetAndShortMemoryEndItCleanly) {
  const std::vector<uint32_t> words(100, 1);
  FrameCache cache;
  frame_cache_init(&cache, 1000);  // two pictures of 400 bytes fit, a third does not
  EXPECT_EQ(frame_cache_add(&cache, 0, 1, 10, 10, words.data(), 100), STATUS_OK);
  EXPECT_EQ(frame_cache_add(&cache, 1, 1, 10, 10, words.data(), 100), STATUS_OK);
  EXPECT_EQ(frame_cache_add(&cache, 2, 1, 10, 10, words.data(), 100), STATUS_NONE);
  EXPECT_TRUE(cache.gave_up);
  EXPECT_EQ(cache.count, 0u) << "nothing half-filled is kept";
  EXPECT_EQ(cache.bytes, 0u);
  EXPECT_EQ(frame_cache_add(&cache, 3, 1, 10, 10, words.data(), 100), STATUS_NONE);
  frame_cache_free(&cache);

  frame_cache_init(&cache, kCacheDefaultBudget);
  cache.allocate = failing_allocate;
  g_allocations_left = 3;  // the table and two pictures
  EXPECT_EQ(frame_cache_add(&cache, 0, 1, 10, 10, words.data(), 100), STATUS_OK);
  EXPECT_EQ(frame_cache_add(&cache, 1, 1, 10, 10, words.data(), 100), STATUS_OK);
  EXPECT_EQ(frame_cache_add(&cache, 2, 1, 10, 10, words.data(), 100), STATUS_NO_MEMORY);
  EXPECT_TRUE(cache.gave_up);
  EXPECT_EQ(cache.count, 0u);
  EXPECT_EQ(frame_cache_find(&cache, 0), nullptr);
  frame_cache_free(&cache);
}

}  // namespace
