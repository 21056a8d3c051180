// Masks filed in the undo journal and taken back: the byte-run code and its limits, every mode,
// geometry checks, damaged records, word records that never read past their 15 words, and a
// swap file that cannot be written.
#include "scene/bitmask_storing.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/graphics_options.h"
#include "foundation/handle_memory.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "tests/scene/temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test fresh handle memory, a scene with an empty journal, an empty mask and an unused
// key. The order of the teardown matters: the journal is cleared while its scene exists, and
// handle memory goes last because the records live in it.
class MaskStoreTest : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    test_temp_folder();
    scene = scene_record_new();
    ASSERT_NE(scene, nullptr);
    stored_mask_init(&stored);
    bitmask_init(&mask);
  }
  void TearDown() override {
    bitmask_free(&mask);
    undo_journal_clear(scene);
    scene_record_free(scene);
    exit_mem();
  }

  // The journal's first handle is its newest record. The handle is resolved through the table on
  // each call, and an empty journal gives null.
  UndoRecord* newest() {
    HandleTable* table = nullptr;
    mem4_root(&table);
    return scene->undo.first ? static_cast<UndoRecord*>(mem4_block(table, scene->undo.first)) : nullptr;
  }
  Bytes newest_data() {
    // A record's size counts its head, so the data length is what remains after kUndoHeadSize. The
    // journal must not be empty here.
    UndoRecord* r = newest();
    uint8_t* d = undo_record_data(r);
    return Bytes(d, d + (r->size - kUndoHeadSize));
  }
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(mask.buffer); }
  int count() {
    int n = 0;
    HandleTable* table = nullptr;
    mem4_root(&table);
    for (MemHandle h = scene->undo.first; h; h = static_cast<UndoRecord*>(mem4_block(table, h))->next) ++n;
    return n;
  }

  SceneRecord* scene = nullptr;
  StoredMask stored{};
  Bitmask mask{};
};

// In this code the count follows its bytes, so groups can only be told apart from the end. A count
// below 128 means count + 1 literal bytes before it; from 128 up it means one byte repeated count
// - 125 times, which is 3 to 130. The 1000 zeros therefore become seven repeats of 130 and one of
// 90, whose count is 215.
TEST(ByteRunCode, GroupsAndLimits) {
  Bytes zeros(1000, 0), out(1000);
  ASSERT_EQ(byte_run_encode(zeros.data(), 1000, out.data()), 16);
  Bytes expect;
  for (int i = 0; i < 7; ++i) expect.insert(expect.end(), {0, 255});
  expect.insert(expect.end(), {0, 215});
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), expect);

  struct Case {
    Bytes in, code;
  };
  // In the first case the two fives become literals with count 1, and the fourteen ones become 1,
  // 139. In the second, three sevens are just enough for a repeat, with count 128.
  const Case cases[] = {
      {{5, 5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {5, 5, 1, 1, 128 + 11}},  // two equal are literals
      {{7, 7, 7, 1, 2, 3, 9, 9, 9, 9, 9}, {7, 128, 1, 2, 3, 2, 9, 130}},
  };
  for (const Case& c : cases) {
    Bytes o(c.in.size());
    int64_t n = byte_run_encode(c.in.data(), int64_t(c.in.size()), o.data());
    ASSERT_EQ(n, int64_t(c.code.size()));
    EXPECT_EQ(Bytes(o.begin(), o.begin() + n), c.code);
  }
  // 200 distinct-neighbour bytes and zeros after them: literal groups of 128 and 72.
  Bytes mixed(256, 0);
  for (int i = 0; i < 200; ++i) mixed[i] = uint8_t(i + 1);
  Bytes o(256);
  const int64_t n = byte_run_encode(mixed.data(), 256, o.data());
  // The 56 zeros at the end take two bytes, 0 and 181, which makes 204 bytes in all.
  ASSERT_EQ(n, 128 + 1 + 72 + 1 + 2);
  EXPECT_EQ(o[128], 127);
  EXPECT_EQ(o[128 + 1 + 72], 71);
  // Never-repeating bytes do not code shorter.
  Bytes distinct(200);
  for (int i = 0; i < 200; ++i) distinct[i] = uint8_t(i);
  // 200 literals would need two count bytes, 202 in all, so the encoder answers -1 and the caller
  // has to keep the bytes as they are.
  EXPECT_EQ(byte_run_encode(distinct.data(), 200, o.data()), -1);
}

TEST_F(MaskStoreTest, CodeOfClearMaskRestoresAndXors) {
  ASSERT_EQ(bitmask_alloc(&mask, 250, 32), STATUS_OK);  // stride 32 bytes, 1024 bytes
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  EXPECT_EQ(newest()->step, kMaskStoreMaskCode);
  EXPECT_EQ(newest()->values[0], 32u);
  EXPECT_EQ(newest()->values[1], 1024u);
  EXPECT_EQ(stored.size, 1024);
  EXPECT_EQ(stored.row_stride, 32);
  // With the buffer gone, the load has to allocate a clear one itself. XOR onto zeros then gives
  // exactly the stored mask.
  bitmask_free(&mask);
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 250, 32), STATUS_OK);
  ASSERT_NE(mask.buffer, nullptr);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(bytes()[i], 0);
  // A load uses up its record, so the journal is empty again and its byte total is back to 0.
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(scene->undo.bytes, 0u);

  // A code of a mask with a pattern, loaded onto a mask that is not clear, XORs.
  for (int i = 0; i < 1024; ++i) bytes()[i] = i < 100 ? 0xF0 : 0;
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  // Loading XORs the code into whatever the mask holds: 0xFF ^ 0xF0 is 0x0F in the first 100
  // bytes, and the zeros after them leave 0xFF alone.
  for (int i = 0; i < 1024; ++i) bytes()[i] = 0xFF;
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 250, 32), STATUS_OK);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(bytes()[i], i < 100 ? 0x0F : 0xFF) << i;
}

TEST_F(MaskStoreTest, WholeBytesWhenTheCodeIsNotShorter) {
  ASSERT_EQ(bitmask_alloc(&mask, 64, 25), STATUS_OK);  // 200 bytes
  // Neighbouring bytes all differ, so there is no run to shorten. The store then changes the step
  // it was asked for to kMaskStoreMaskWhole, and the load must go by the step in the record.
  for (int i = 0; i < 200; ++i) bytes()[i] = uint8_t(i);
  Bytes saved(bytes(), bytes() + 200);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  EXPECT_EQ(newest()->step, kMaskStoreMaskWhole);
  EXPECT_EQ(newest_data(), saved);
  // The fill shows that a whole record replaces the mask: XOR with 0x55 would not give the saved
  // bytes.
  std::memset(bytes(), 0x55, 200);
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 64, 25), STATUS_OK);
  EXPECT_EQ(Bytes(bytes(), bytes() + 200), saved);
}

TEST_F(MaskStoreTest, OtherStateRoundTrip) {
  // The other state is what the mask will become; the record brings the mask back from it.
  ASSERT_EQ(bitmask_alloc(&mask, 96, 20), STATUS_OK);
  for (int i = 0; i < 240; ++i) bytes()[i] = i % 40 < 10 ? 0x0F : 0;
  std::vector<uint32_t> other(60);
  auto* ob = reinterpret_cast<uint8_t*>(other.data());
  // The mask uses only the low four bits, so the two states differ by 0xF0 from byte 121 on. Their
  // XOR is two runs, 121 zeros and 119 bytes of 0xF0, which codes very short.
  for (int i = 0; i < 240; ++i) ob[i] = bytes()[i] | (i > 120 ? 0xF0 : 0);
  ASSERT_EQ(bitmask_store(&mask, other.data(), &stored, scene, nullptr, kMaskStoreOtherCode), STATUS_OK);
  EXPECT_EQ(newest()->step, kMaskStoreOtherCode);
  // The record is only right for a mask that holds the other state, so the edit must be made
  // before the load.
  std::memcpy(bytes(), ob, 240);  // the edit
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 96, 20), STATUS_OK);
  for (int i = 0; i < 240; ++i) ASSERT_EQ(bytes()[i], i % 40 < 10 ? 0x0F : 0) << i;
}

TEST_F(MaskStoreTest, FreeAndInvertRecords) {
  ASSERT_EQ(bitmask_alloc(&mask, 40, 3), STATUS_OK);
  mask.buffer[1] = 0x12345678;
  // Storing an invert record does not change the mask; it files a head without data, and the
  // inversion happens on load. Two records therefore flip the word once and then back.
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreInvert), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreInvert), STATUS_OK);
  EXPECT_EQ(newest()->size, kUndoHeadSize);
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 40, 3), STATUS_OK);
  EXPECT_EQ(mask.buffer[1], ~0x12345678u);
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 40, 3), STATUS_OK);
  EXPECT_EQ(mask.buffer[1], 0x12345678u);
  // Loading a free record releases the mask's buffer, which takes back an edit that created the
  // mask. With no record left under the key, the next load is refused.
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreFree), STATUS_OK);
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 40, 3), STATUS_OK);
  EXPECT_EQ(mask.buffer, nullptr);
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 40, 3), STATUS_REFUSED);
}

TEST_F(MaskStoreTest, GeometryMismatchDropsTheKey) {
  ASSERT_EQ(bitmask_alloc(&mask, 64, 4), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreInvert), STATUS_OK);
  // The first field is the key, so this record belongs to another mask and must survive what
  // happens to the first one.
  StoredMask other_key{7, 0, 0};
  ASSERT_EQ(bitmask_store(&mask, nullptr, &other_key, scene, nullptr, kMaskStoreInvert), STATUS_OK);
  EXPECT_EQ(count(), 3);
  // A width of 96 needs rows of 12 bytes while the records were filed for rows of 8. The older
  // records of the key build on the one that cannot be loaded, so they are dropped with it.
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 96, 4), STATUS_DAMAGED);
  EXPECT_EQ(count(), 1) << "both records of the key are gone, the other key's stays";
  EXPECT_EQ(scene->undo.bytes, kUndoHeadSize);
  // The right geometry no longer helps, because nothing is filed under the key any more.
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 64, 4), STATUS_REFUSED);
  EXPECT_EQ(bitmask_load(&mask, nullptr, nullptr, nullptr, 64, 4), STATUS_DENIED);
}

TEST_F(MaskStoreTest, DamagedCodesAreRefused) {
  ASSERT_EQ(bitmask_alloc(&mask, 64, 4), STATUS_OK);  // 32 bytes
  struct Case {
    const char* what;
    Bytes code;
  };
  // Read from the end: 255 asks for 130 bytes where the mask has 32, 40 asks for 41 literals where
  // two are there, 200 has no byte before it to repeat, and 128 yields only 3 of the 32 bytes.
  const Case cases[] = {
      {"repeat longer than the mask", {0, 255}},
      {"literal count beyond the data", {1, 2, 40}},
      {"repeat without its byte", {200}},
      {"code short of the mask", {0, 128}},
  };
  for (const Case& c : cases) {
    // The damaged code filed under the mask's key (4 while the journal has no base key).
    uint32_t swap = 0;
    const uint32_t key = 4;
    // Row stride 8 and size 32 agree with the mask, so the load gets past the geometry check and
    // it is the code itself that is refused.
    auto* d = static_cast<uint8_t*>(undo_record(scene, key, 8, 32, 0, 0, 0, kMaskStoreMaskCode,
                                                uint32_t(c.code.size()), 0xFFFFFFFFu, -1, &swap));
    ASSERT_NE(d, nullptr);
    std::memcpy(d, c.code.data(), c.code.size());
    // The pattern would show a partly applied code. A refused load must leave every byte as it
    // was, yet still remove the damaged record.
    std::memset(mask.buffer, 0xA5, 32);
    EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 64, 4), STATUS_DAMAGED) << c.what;
    for (int i = 0; i < 32; ++i) ASSERT_EQ(bytes()[i], 0xA5) << c.what << ": the mask is left as it was";
    EXPECT_EQ(count(), 0);
  }
}

TEST_F(MaskStoreTest, WordRecords) {
  // The first word is the count and up to 14 words follow it, so the claimed 20 is cut to 14.
  uint32_t words[15];
  for (uint32_t i = 0; i < 15; ++i) words[i] = 100 + i;
  words[0] = 20;  // claims more words than the record holds: only 15 are read
  ASSERT_EQ(bitmask_store(nullptr, nullptr, &stored, scene, words, kMaskStoreWords), STATUS_OK);
  // The data is 36 bytes, nine words; the other five of the 14 travel in the record's head.
  EXPECT_EQ(newest()->size, kUndoHeadSize + 36);
  uint32_t back[15] = {};
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 8, 8), STATUS_REFUSED);
  EXPECT_EQ(count(), 1) << "a word record without a place to go stays filed";
  // Word records answer STATUS_CONTINUE instead of STATUS_OK, so a caller must not treat that
  // status as a failure.
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, back, 8, 8), STATUS_CONTINUE);
  EXPECT_EQ(back[0], 14u);
  for (int i = 1; i < 15; ++i) EXPECT_EQ(back[i], 100u + i) << i;

  uint32_t few[15] = {3, 1, 2, 3, 4, 5};
  ASSERT_EQ(bitmask_store(nullptr, nullptr, &stored, scene, few, kMaskStoreWords), STATUS_OK);
  uint32_t got[15] = {};
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, got, 8, 8), STATUS_CONTINUE);
  // A count of 3 comes back as 5, because the five words kept in the head are always returned. The
  // receiving array needs room for them even when fewer were stored.
  EXPECT_EQ(got[0], 5u);
  EXPECT_EQ(got[5], 5u);
}

TEST_F(MaskStoreTest, NothingFiledWithoutSceneOrBuffers) {
  // Each call lacks something it needs: the scene, the mask's buffer, the other state, the words.
  // All answer STATUS_OK, so that status alone does not prove that a record was filed.
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, nullptr, nullptr, kMaskStoreMaskCode), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  ASSERT_EQ(bitmask_alloc(&mask, 32, 2), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreOtherCode), STATUS_OK);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreWords), STATUS_OK);
  EXPECT_EQ(count(), 0);
}

// Cache sizes in effect make large records go to swap files.
class SwapScope {
 public:
  // The limit is a global option. Restoring it in the destructor keeps it from reaching later
  // tests even when an ASSERT leaves the test early.
  explicit SwapScope(uint32_t limit) : saved_(graphics_options().sizes_in_effect[1]) {
    graphics_options().sizes_in_effect[1] = limit;
  }
  ~SwapScope() { graphics_options().sizes_in_effect[1] = saved_; }

 private:
  uint32_t saved_;
};

TEST_F(MaskStoreTest, SwappedRecordsAndFailedSwapWrites) {
  SwapScope swapping(1000);
  ASSERT_EQ(bitmask_alloc(&mask, 2048, 64), STATUS_OK);  // 16,384 bytes
  // Neighbouring bytes always differ, by 7 or 8, so the record cannot be coded shorter and stays
  // at 16,384 bytes, far over the limit of 1000.
  for (int i = 0; i < 16384; ++i) bytes()[i] = uint8_t(i * 7 + (i >> 8));
  Bytes saved(bytes(), bytes() + 16384);
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode), STATUS_OK);
  ASSERT_NE(newest()->swap_number, 0u) << "the record went to a swap file";
  std::memset(bytes(), 0, 16384);
  ASSERT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 2048, 64), STATUS_OK);
  EXPECT_EQ(Bytes(bytes(), bytes() + 16384), saved);
  EXPECT_TRUE(test_temp_files().empty()) << "the swap file is removed with its record";

  // A swap file that cannot be written (the file size limit stops it) is reported, and the
  // key's records, the earlier good one included, are dropped rather than left unloadable.
  ASSERT_EQ(bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreInvert), STATUS_OK);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
  // makes the write fail with an error that the store can report.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the old value can be set again without special rights.
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The status is kept and checked only after limit and signal are restored, so no check can leave
  // the test with the small limit still in force.
  const Status status = bitmask_store(&mask, nullptr, &stored, scene, nullptr, kMaskStoreMaskCode);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(status, STATUS_IO);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(scene->undo.bytes, 0u);
  EXPECT_TRUE(test_temp_files().empty());
  EXPECT_EQ(bitmask_load(&mask, &stored, scene, nullptr, 2048, 64), STATUS_REFUSED);
}

}  // namespace
