// Bitmasks: strides, reuse of a block of the same size, whole-mask operations and the empty mask.
#include "image/bitmask.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/log_capture.h"

namespace {

// Checks that a mask's stride, size and words follow from its allocation and stay consistent
// through the operations on them. Each test runs between init_mem and exit_mem, and initialises a
// mask before its first bitmask_alloc. The tests read and write buffer, row_stride and size
// directly, so a change to the layout of those fields shows here at once.
class BitmaskTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

TEST_F(BitmaskTest, RowsArePaddedToWholeWords) {
  const std::pair<int32_t, int32_t> strides[] = {{1, 4}, {32, 4}, {33, 8}, {64, 8}, {65, 12}};
  for (auto [width, stride] : strides) {
    Bitmask m;
    bitmask_init(&m);
    ASSERT_EQ(bitmask_alloc(&m, width, 3), STATUS_OK);
    EXPECT_EQ(m.row_stride, stride) << width;
    EXPECT_EQ(m.size, int64_t(stride) * 3);
    for (int64_t i = 0; i < m.size / 4; ++i) EXPECT_EQ(m.buffer[i], 0u);
    bitmask_free(&m);
    EXPECT_EQ(m.buffer, nullptr);
  }
}

TEST_F(BitmaskTest, SameSizeReallocationReusesAndClearsTheBlock) {
  Bitmask m;
  bitmask_init(&m);
  ASSERT_EQ(bitmask_alloc(&m, 100, 10), STATUS_OK);  // 16 x 10 = 160 bytes
  uint32_t* block = m.buffer;
  MemHandle handle = m.handle;
  // Word 7 is dirtied so that the reallocation has something to clear; a block still at zero would
  // pass the check below without being cleared.
  m.buffer[7] = 0xFFFFFFFF;
  ASSERT_EQ(bitmask_alloc(&m, 50, 20), STATUS_OK);  // 8 x 20 = 160 bytes
  EXPECT_EQ(m.buffer, block);
  EXPECT_EQ(m.handle, handle);
  EXPECT_EQ(m.row_stride, 8);
  EXPECT_EQ(m.buffer[7], 0u);
  ASSERT_EQ(bitmask_alloc(&m, 50, 21), STATUS_OK);
  EXPECT_EQ(m.size, 168);
  bitmask_free(&m);
}

TEST_F(BitmaskTest, ClearInvertOrAndSwap) {
  Bitmask a, b, c;
  bitmask_init(&a);
  bitmask_init(&b);
  bitmask_init(&c);
  ASSERT_EQ(bitmask_alloc(&a, 64, 4), STATUS_OK);  // 8 words
  ASSERT_EQ(bitmask_alloc(&b, 64, 4), STATUS_OK);
  ASSERT_EQ(bitmask_alloc(&c, 32, 4), STATUS_OK);
  bitmask_invert(&a);
  // The second argument counts words from the start: 3 clears words 0 to 2 and leaves word 3 set,
  // while 0, used further down, clears the whole mask.
  bitmask_clear(&a, 3);
  EXPECT_EQ(a.buffer[2], 0u);
  EXPECT_EQ(a.buffer[3], 0xFFFFFFFFu);
  b.buffer[0] = 0x10;
  b.buffer[7] = 0x1;
  // The first mask is merged into the second, so a is the one that changes.
  bitmask_or(&b, &a);
  EXPECT_EQ(a.buffer[0], 0x10u);
  EXPECT_EQ(a.buffer[7], 0xFFFFFFFFu);
  bitmask_or(&a, &c);  // different sizes: nothing
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c.buffer[i], 0u);
  uint32_t* a_block = a.buffer;
  // The block moves together with its stride and size, so each mask still frees exactly one block
  // at the end.
  bitmask_swap(&a, &c);
  EXPECT_EQ(c.buffer, a_block);
  EXPECT_EQ(a.row_stride, 4);
  EXPECT_EQ(c.size, 32);
  bitmask_clear(&c, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.buffer[i], 0u);
  bitmask_free(&a);
  bitmask_free(&b);
  bitmask_free(&c);
}

TEST_F(BitmaskTest, FailedAllocationLeavesAnEmptyMaskThatOperationsLeaveAlone) {
  Bitmask m;
  bitmask_init(&m);
  ASSERT_EQ(bitmask_alloc(&m, 64, 2), STATUS_OK);
  LogCapture log(2);
  // This would need about 2^59 bytes. The failure also takes away the 16-byte block the mask held
  // before.
  EXPECT_EQ(bitmask_alloc(&m, 0x7FFFFFFF, 0x7FFFFFFF), STATUS_NO_MEMORY);
  EXPECT_EQ(m.buffer, nullptr);
  EXPECT_NE(log.text().find("No memory for bitmask"), std::string::npos);
  bitmask_invert(&m);
  bitmask_clear(&m, 0);
  bitmask_free(&m);
  EXPECT_EQ(m.buffer, nullptr);
  StoredMask stored{5, 6, 7};
  stored_mask_init(&stored);
  EXPECT_EQ(stored.key_offset, 0);
  EXPECT_EQ(stored.size, 0);
  EXPECT_EQ(stored.row_stride, 0);
}

}  // namespace
