/*
 * Exercises the mem4 handle allocator through its public calls and, where a state is hard to
 * reach, by editing the root table directly. A handle is an index split over three levels: the low
 * 12 bits pick a block in a leaf page, the next 11 a leaf page, the top 9 a middle table. Tests on
 * the fixture pair init_mem with exit_mem. Those that depend on exact first handles, a damaged
 * table or the start count run in a fresh process and hand back their collected problems as text.
 */
#include "foundation/handle_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "foundation/class_registry.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"

namespace {
class HandleMemory : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(init_mem(), STATUS_OK); }
  void TearDown() override { exit_mem(); }
};

// Upper-case digits after a lower-case 0x match the form the allocator logs, so the result can be
// pasted into an expected log line: 255 gives 0xFF.
std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}
}  // namespace

TEST(HandleMemoryFresh, FirstHandlesAndPageBoundary) {
  run_in_fresh_process([] {
    Problems p;
    if (init_mem() != STATUS_OK) return std::string("init_mem failed");
    MemHandle h = 0;
    void* first = mem4_alloc(16, &h);
    p.expect(first && h == 1, "first handle " + hex(h));
    // Slot 0 is reserved, so leaf page 0 has 4095 handles to give, 1 to 4095. The loop takes the
    // rest of them and stops at the first wrong one, since those after it would be off as well.
    for (uint32_t expected = 2; expected < 4096; ++expected) {
      mem4_alloc(4, &h);
      if (h != expected) return "handle " + hex(h) + " where " + hex(expected) + " was due";
    }
    mem4_alloc(4, &h);
    p.expect(h == 0x1000, "first handle of leaf page 1 is " + hex(h));
    mem4_free(h);
    MemHandle again = 0;
    // The size differs from the freed block's on purpose: a vacant slot is reused whatever size is
    // asked for.
    mem4_alloc(1000, &again);
    p.expect(again == h, "freed handle not reused: " + hex(again));
    HandleTable* root = nullptr;
    mem4_root(&root);
    p.expect(mem4_block(root, 0) != nullptr, "handle 0 slot must hold the reserved block");
    return p.text;
  });
}

TEST(HandleMemoryFresh, TranslatingAnyValueNeverFaults) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    HandleTable* root = mem4_root(nullptr);
    // Each value misses at a chosen place: the very last slot of the table, the first handle of
    // middle table 1, the first of leaf page 1, the last slot of page 0, and a slot under top
    // index 255.
    for (uint32_t v : {0xFFFFFFFFu, 0x00800000u, 0x00001000u, 0x00000FFFu, 0x7FFFFFFFu})
      p.expect(mem4_block(root, v) == nullptr, "unchecked translation of " + hex(v));
    {
      // The two messages tell the levels apart. 0xFFFFFFFF has no leaf page at all, while 5 lies
      // in page 0, which exists because it holds the reserved block, but its slot is empty.
      LogCapture capture(2);
      p.expect(mem4_translate(0xFFFFFFFF) == nullptr, "guarded translation");
      p.expect(mem4_translate(0x5) == nullptr, "guarded translation of empty slot");
      std::string log = capture.text();
      p.expect(log ==
                   "Error  : MEM4: Access to nonexisting page for 0xFFFFFFFF\n"
                   "Error  : MEM4: Access to nonexisting address 0x5\n",
               "log was " + log);
    }
    return p.text;
  });
}

TEST_F(HandleMemory, DoubleFreeLogsOnceAndChangesNothing) {
  MemHandle h = 0, other = 0;
  ASSERT_NE(mem4_alloc(8, &h), nullptr);
  ASSERT_NE(mem4_alloc(8, &other), nullptr);
  mem4_free(h);
  LogCapture capture(2);
  // The stderr output of the second free is captured and dropped; the assertions read the log
  // capture instead.
  testing::internal::CaptureStderr();
  mem4_free(h);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(capture.text(), "Error  : MEM4: Attempt to free unmapped address " + hex(h) + "\n");
  // Freeing handle 0 must be silent too. Comparing with the same single line again after both
  // calls shows that neither added anything.
  mem4_free(0);
  mem4_free(0xFF800000);  // absent middle table: silent
  EXPECT_EQ(capture.text(), "Error  : MEM4: Attempt to free unmapped address " + hex(h) + "\n");
  EXPECT_NE(mem4_translate(other), nullptr);
  mem4_free(other);
}

// A size of 0 still yields a block and a nonzero handle, and 5 bytes are rounded up to 8.
TEST_F(HandleMemory, SizesAreRoundedToWords) {
  MemHandle zero = 0, five = 0;
  EXPECT_NE(mem4_alloc(0, &zero), nullptr);
  EXPECT_NE(zero, 0u);
  uint8_t* p = static_cast<uint8_t*>(mem4_alloc(5, &five));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 8);  // the rounded size is usable; the sanitizer checks the bound
  mem4_free(zero);
  mem4_free(five);
}

TEST_F(HandleMemory, ImpossibleSizesFailWithoutChangingTheTable) {
  LogCapture capture(2);
  testing::internal::CaptureStderr();
  // The next multiple of four above the first two sizes is 2^64, which does not fit in 64 bits, so
  // a wrapped sum would look like a tiny request. 2^62 needs no rounding and is simply too large
  // to supply.
  for (uint64_t size : {~uint64_t(0), ~uint64_t(0) - 2, uint64_t(1) << 62}) {
    // Starting from a nonzero value shows that a failed allocation writes 0 to the handle.
    MemHandle h = 77;
    EXPECT_EQ(mem4_alloc(size, &h), nullptr) << size;
    EXPECT_EQ(h, 0u);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_NE(capture.text().find("MEM4: No memory for"), std::string::npos);
  MemHandle a = 0, b = 0;
  mem4_alloc(4, &a);
  mem4_free(a);
  mem4_alloc(4, &b);
  EXPECT_EQ(a, b);
  mem4_free(b);
}

TEST_F(HandleMemory, ManyBlocksAcrossPagesSurviveFreesAndReuse) {
  // Three leaf pages' worth of blocks, each holding its own handle; every other one is freed
  // and the gaps are filled again. No block moves and every handle keeps translating.
  const int kCount = 3 * 4096 + 100;
  std::vector<MemHandle> handles(kCount);
  HandleTable* root = mem4_root(nullptr);
  for (int i = 0; i < kCount; ++i) {
    uint32_t* block = static_cast<uint32_t*>(mem4_alloc(8, &handles[i]));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(handles[i], 0u);
    // Each block stores its handle and its index, so a handle that leads to the wrong block, or a
    // block that was overwritten, shows up in the last pass.
    block[0] = handles[i];
    block[1] = uint32_t(i);
  }
  std::map<MemHandle, int> freed;
  for (int i = 0; i < kCount; i += 2) {
    freed[handles[i]] = i;
    mem4_free(handles[i]);
    EXPECT_EQ(mem4_block(root, handles[i]), nullptr);
  }
  for (int i = 0; i < kCount; i += 2) {
    MemHandle h = 0;
    uint32_t* block = static_cast<uint32_t*>(mem4_alloc(12, &h));
    ASSERT_NE(block, nullptr);
    // A handle must be in the freed set, and is erased once seen. This proves that gaps are filled
    // before any fresh slot is used and that no handle is given out twice.
    ASSERT_EQ(freed.count(h), 1u) << "new handle " << hex(h) << " is not a freed one";
    freed.erase(h);
    handles[i] = h;
    block[0] = h;
    block[1] = uint32_t(i);
  }
  // 6194 blocks were freed and as many allocated, so every gap has to be closed here.
  EXPECT_TRUE(freed.empty());
  for (int i = 0; i < kCount; ++i) {
    uint32_t* block = static_cast<uint32_t*>(mem4_block(root, handles[i]));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], handles[i]);
    EXPECT_EQ(block[1], uint32_t(i));
  }
  for (MemHandle h : handles) mem4_free(h);
}

TEST(HandleMemoryFresh, FullMiddleTableAddsTheNextOne) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    HandleTable* root = mem4_root(nullptr);
    // Report middle table 0 as having no room and no vacant leaf slot.
    root->middle0.pages_with_room = 0;
    // Only the counters are changed; the slots of page 0 are still vacant. The allocator must
    // therefore trust the counters and open middle table 1, whose first handle is 1 << 23 =
    // 0x00800000. Slot 0 is reserved only in the first table, so that handle is usable.
    root->middle0.free_leaf_slots = 0;
    MemHandle h = 0;
    void* block = mem4_alloc(4, &h);
    p.expect(block && h == 0x00800000, "handle " + hex(h));
    p.expect(mem4_block(root, h) == block, "translation of the new middle table's block");
    MemHandle next = 0;
    mem4_alloc(4, &next);
    p.expect(next == 0x00800001, "next handle " + hex(next));
    return p.text;
  });
}

TEST(HandleMemoryFresh, ExhaustedTableAnswersFailure) {
  run_in_fresh_process([] {
    Problems p;
    init_mem();
    HandleTable* root = mem4_root(nullptr);
    // Every top slot leads to a full middle table whose every leaf slot holds a full page.
    static HandleLeafPage full_page;
    // One page and one middle table stand in for all of them, since each slot may point to the
    // same object. They are static so that the pointers left in the root stay valid.
    static HandleMiddleTable full_middle;
    static uint32_t dummy;
    for (void*& b : full_page.block) b = &dummy;
    full_page.free_count = 0;
    for (HandleLeafPage*& l : full_middle.leaf) l = &full_page;
    full_middle.free_leaf_slots = 0;
    full_middle.pages_with_room = 0;
    for (HandleMiddleTable*& m : root->middle) m = &full_middle;
    LogCapture capture(2);
    testing::internal::CaptureStderr();
    MemHandle h = 99;
    p.expect(mem4_alloc(4, &h) == nullptr, "allocation succeeded");
    p.expect(h == 0, "handle " + hex(h));
    p.expect(mem4_alloc(4, &h) == nullptr && h == 0, "second allocation");
    testing::internal::GetCapturedStderr();
    std::string log = capture.text();
    p.expect(log.find("Error  : MEM4: No more available address\n") == 0, "log " + log);
    // The test never sets this count itself, so it checks the allocator's own bookkeeping after
    // the failed search.
    p.expect(root->free_top_slots == 0, "free top slots");
    return p.text;
  });
}

TEST_F(HandleMemory, ResizeBufferPolicy) {
  void* buffer = nullptr;
  ASSERT_NE(mem4_resize_buffer(&buffer, 100), nullptr);
  std::memset(buffer, 1, 100);
  void* original = buffer;
  // With a capacity of 100 the buffer is kept for any size from 25, a quarter of it, up to 100. At
  // 24 it is replaced. Kept steps do not lower the capacity, which is why 100 still fits after 30.
  struct Step {
    uint64_t size;
    bool kept;
  } steps[] = {{30, true}, {100, true}, {25, true}, {24, false}};
  for (const Step& s : steps) {
    void* before = buffer;
    void* now = mem4_resize_buffer(&buffer, s.size);
    EXPECT_EQ(now, buffer);
    EXPECT_EQ(now == before, s.kept) << s.size;
    if (!s.kept) break;
  }
  EXPECT_NE(buffer, nullptr);
  mem4_resize_buffer(&buffer, 100);
  // One byte over the capacity forces a larger buffer, and the fill below touches its last byte.
  void* grown = mem4_resize_buffer(&buffer, 101);
  ASSERT_NE(grown, nullptr);
  std::memset(grown, 2, 101);
  // Size 0 releases the buffer and clears the caller's pointer.
  EXPECT_EQ(mem4_resize_buffer(&buffer, 0), nullptr);
  EXPECT_EQ(buffer, nullptr);
  (void)original;
}

TEST_F(HandleMemory, ScratchBufferIsEightKilobytes) {
  uint8_t* scratch = static_cast<uint8_t*>(scratch_buffer());
  ASSERT_NE(scratch, nullptr);
  std::memset(scratch, 0x5A, kScratchBufferSize);
}

// init_mem counts its starts: only the exit that matches the first start releases the scratch
// buffer and removes the MEMO and OPER classes.
TEST(HandleMemoryFresh, StartCountAndScratchLifetime) {
  run_in_fresh_process([] {
    Problems p;
    p.expect(init_mem() == STATUS_OK && init_mem() == STATUS_OK, "init twice");
    p.expect(class_handler_find(make_tag("MEMO"), make_tag("BASE"), nullptr) != nullptr, "MEMO");
    exit_mem();
    p.expect(scratch_buffer() != nullptr, "scratch gone after the first exit");
    exit_mem();
    p.expect(scratch_buffer() == nullptr, "scratch kept after the last exit");
    p.expect(class_handler_find(make_tag("MEMO"), make_tag("BASE"), nullptr) == nullptr, "MEMO kept");
    p.expect(class_handler_find(make_tag("OPER"), make_tag("BASE"), nullptr) == nullptr, "OPER kept");
    return p.text;
  });
}

TEST(HandleMemoryFresh, FailedRegistrationTakesEverythingDown) {
  run_in_fresh_process([] {
    Problems p;
    static const char descriptor[1] = {0};
    // Takes the MEMO/BASE place before init_mem can, so its own registration collides. init_mem
    // must then undo what it had set up, leaving no root table, and later allocations fail cleanly
    // with handle 0.
    static ClassRecord squatter = {nullptr, nullptr, nullptr, make_tag("MEMO"), make_tag("BASE"),
                                   nullptr, descriptor};
    registry_init();
    class_register(nullptr, &squatter);
    p.expect(init_mem() == STATUS_EXISTS, "init_mem should answer 4");
    p.expect(mem4_root(nullptr) == nullptr, "table kept");
    MemHandle h = 5;
    p.expect(mem4_alloc(4, &h) == nullptr && h == 0, "allocation without a table");
    return p.text;
  });
}

TEST(MemCopyWords, CopiesForwardsAndReplicatesOnOverlap) {
  uint32_t words[6] = {1, 2, 3, 4, 5, 6};
  // The arguments are source, destination and word count. With the destination one word above the
  // source, each word read is the one just written, so the first value spreads over the array.
  mem_copy_words(words, words + 1, 5);
  for (uint32_t w : words) EXPECT_EQ(w, 1u);
  uint32_t src[3] = {7, 8, 9}, dst[3] = {};
  mem_copy_words(src, dst, 3);
  EXPECT_EQ(dst[2], 9u);
  uint32_t down[5] = {1, 2, 3, 4, 5};
  // With the destination below the source a forward copy is correct even on overlap: 1 2 3 4 5
  // becomes 2 3 4 5 5.
  mem_copy_words(down + 1, down, 4);
  EXPECT_EQ(down[0], 2u);
  EXPECT_EQ(down[3], 5u);
}
