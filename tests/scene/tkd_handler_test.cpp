// The native picture data file: an item's chain survives a save and a load, the head's object
// mark and entries are read as the format says, damaged records are refused, and the save
// module registers both native handlers for as long as it is started.
#include "scene/tkd_handler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "files/stepped_transfer.h"
#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "scene/color_module.h"
#include "scene/save_module.h"
#include "scene/tks_handler.h"
#include "tests/scene/movie_db_folder.h"

namespace {

// Feeds picture data files to the handler and compares the status and the records left on an item.
// A test gets its bytes either by saving a filled chain or by building them with head_bytes and
// record_add, then passes them to load, which steps the handler until it stops. The fixture's item
// is the object of both directions, and its records hang on the item's own next handle. The save
// module test stands apart: it uses no fixture and starts and stops memory and the registry
// itself.
constexpr uint32_t kPictureItem = kFileLevelItem | kFilePicture | kFileNative;

class TkdHandler : public testing::Test {
 protected:
  // Handle memory has to be up before attribute_add can give the item its record.
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    item = attribute_add(&chain, 0);
    ASSERT_NE(item, nullptr);
    item->tag = 'P';
  }
  // The chain is freed while handle memory still runs, as its records live there.
  void TearDown() override {
    chain_free(&chain, 0);
    exit_mem();
  }

  // Adds to the chain behind the item, not to the one that holds it. A new record goes in front,
  // so the last one added is read first.
  void add(uint8_t tag, const std::vector<uint8_t>& data) {
    AttributeRecord* r = attribute_add(&item->next, uint32_t(data.size()));
    r->tag = tag;
    std::memcpy(attribute_data(r), data.data(), data.size());
  }

  // Saves into a memory file and returns its content. The seek to the end gives the size, and
  // pread then reads from offset 0 without needing to seek back.
  std::vector<uint8_t> save(AttributeRecord* object) {
    int file = memfd_create("tkd", 0);
    EXPECT_EQ(save_file_fd(file, kPictureItem, 0, object, nullptr, 255, 0, nullptr,
                           tkd_file_handler(), nullptr),
              STATUS_OK);
    std::vector<uint8_t> bytes(size_t(lseek(file, 0, SEEK_END)));
    EXPECT_EQ(pread(file, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    close(file);
    return bytes;
  }

  // Steps the handler directly: its own final status shows (100 at a following document).
  Status load(AttributeRecord* object, const std::vector<uint8_t>& bytes, uint8_t* head = nullptr) {
    int file = memfd_create("tkd", 0);
    EXPECT_EQ(write(file, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    lseek(file, 0, SEEK_SET);
    FileTransfer t{};
    // The first 12 bytes go into the transfer before the handler is created, so the handler starts
    // with the file at position 12.
    EXPECT_EQ(read(file, t.head, 12), 12);
    t.file = file;
    t.flags = kPictureItem | kFileReads;
    t.object = object;
    Status status = tkd_handler_create(&t);
    if (status == STATUS_OK) {
      // Each run does one step; whatever differs from STATUS_CONTINUE is the final status. Destroy
      // is called only after a create that succeeded.
      while ((status = tkd_handler_run(&t)) == STATUS_CONTINUE) {
      }
      tkd_handler_destroy(&t);
    }
    if (head) std::memcpy(head, t.head, 12);
    close(file);
    return status;
  }

  // Makes a head of 16 bytes and 16 more for each entry, so 3 entries give 64 bytes. The entries
  // hold 0xEE, which would show as damage if they were read as records.
  std::vector<uint8_t> head_bytes(uint8_t version, uint8_t entries, uint32_t count) {
    std::vector<uint8_t> b(16 + 16 * size_t(entries), 0xEE);
    std::memcpy(b.data(), "ZEMBOVDT", 8);
    b[8] = version;
    b[9] = entries;
    b[10] = 'P';
    b[11] = 4;
    be32_write(&b[12], count);
    return b;
  }

  void record_add(std::vector<uint8_t>& b, uint8_t cls, uint8_t tag, std::vector<uint8_t> data) {
    // The length is rounded up to whole words and stored in words below the 3 class bits: 5 data
    // bytes take 12 + 8 = 20 bytes, stored as 5. The exact size goes into bytes 8 to 11.
    const uint32_t length = uint32_t(12 + ((data.size() + 3) & ~size_t(3)));
    size_t at = b.size();
    b.resize(at + length, 0);
    be32_write(&b[at], (uint32_t(cls) << 29) | length / 4);
    b[at + 5] = tag;
    be32_write(&b[at + 8], uint32_t(data.size()));
    std::copy(data.begin(), data.end(), b.begin() + long(at + 12));
  }

  MemHandle chain = 0;
  AttributeRecord* item = nullptr;
};

// Neither 161 nor 5 is a multiple of 4, so the sizes checked after the load also show that padding
// does not become data.
TEST_F(TkdHandler, AnItemsChainSurvivesSaveAndLoad) {
  add('H', std::vector<uint8_t>(161, 7));
  add('F', {1, 2, 3, 4, 5});
  item->owner = 0x83;
  std::vector<uint8_t> bytes = save(item);
  ASSERT_GE(bytes.size(), 16u);
  // The low three bits are the version and the bits above them the mark: owner 0x83 gives mark 3,
  // so the byte is 3 * 8 + 2 = 26.
  EXPECT_EQ(bytes[8], (3 << 3) | 2);
  EXPECT_EQ(be32_read(&bytes[12]), 2u);

  MemHandle other = 0;
  AttributeRecord* target = attribute_add(&other, 0);
  ASSERT_EQ(load(target, bytes), STATUS_OK);
  EXPECT_EQ(target->tag, 'P');
  EXPECT_EQ(target->owner, 0x83);
  AttributeRecord* a = attribute_record(target->next);
  AttributeRecord* b = a ? attribute_record(a->next) : nullptr;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->tag, 'F');  // the newest record of the chain is its first
  EXPECT_EQ(a->size, 5u);
  EXPECT_EQ(std::memcmp(attribute_data(a), "\1\2\3\4\5", 5), 0);
  EXPECT_EQ(b->size, 161u);
  EXPECT_EQ(b->flags & 0x60, 0x60);
  chain_free(&other, 0);
}

// The head counts 0 records, yet the one that follows is still loaded.
TEST_F(TkdHandler, TheHeadsMarkAndEntries) {
  std::vector<uint8_t> file = head_bytes(0x0A, 3, 0);
  record_add(file, 4, 'F', {9, 9});
  item->owner = 0;
  ASSERT_EQ(load(item, file), STATUS_OK);
  EXPECT_EQ(item->owner, 0x81) << "mark 1 of a version-2 head";
  EXPECT_EQ(item->subtag, 4);
  ASSERT_NE(item->next, 0u) << "48 bytes of head entries were skipped";
  EXPECT_EQ(attribute_record(item->next)->size, 2u);

  MemHandle other = 0;
  AttributeRecord* marked = attribute_add(&other, 0);
  // An owner that is already set wins over the head's mark.
  marked->owner = 0x05;
  ASSERT_EQ(load(marked, head_bytes(0x0A, 0, 0)), STATUS_OK);
  EXPECT_EQ(marked->owner, 0x05);
  chain_free(&other, 0);
}

TEST_F(TkdHandler, DamagedRecordsAndFollowingDocuments) {
  std::vector<uint8_t> settings = head_bytes(1, 0, 1);
  // The record itself is well formed; its class 6 is what makes the file damaged.
  record_add(settings, 6, 'F', {1});
  EXPECT_EQ(load(item, settings), STATUS_DAMAGED);

  std::vector<uint8_t> oversize = head_bytes(1, 0, 1);
  record_add(oversize, 4, 'F', {1, 2, 3, 4});
  // The record starts at byte 16 and its size field 8 bytes later. It now claims 9 bytes where the
  // record has room for 4.
  be32_write(&oversize[16 + 8], 9);
  EXPECT_EQ(load(item, oversize), STATUS_DAMAGED);

  std::vector<uint8_t> beyond = head_bytes(1, 0, 1);
  record_add(beyond, 4, 'F', {1, 2, 3, 4});
  // A length of 1000 words is 4000 bytes, in a file of 32.
  be32_write(&beyond[16], (4u << 29) | 1000);
  EXPECT_EQ(load(item, beyond), STATUS_DAMAGED);

  // All 65 entries are present, so the count alone causes the refusal.
  EXPECT_EQ(load(item, head_bytes(1, 65, 0)), STATUS_DAMAGED);

  std::vector<uint8_t> two = head_bytes(1, 0, 1);
  record_add(two, 4, 'F', {1});
  // The top three bits of 0x05 are 0, so these bytes read as a chunk of class 0, which ends this
  // document. The handler leaves them in the transfer's head for whoever reads the next one.
  const std::vector<uint8_t> next = {0x05, 'Z', 'E', 'M', 'B', 'O', 'V', 'M', 'V', 3, 1, 0};
  two.insert(two.end(), next.begin(), next.end());
  uint8_t head[12];
  EXPECT_EQ(load(item, two, head), 100);
  EXPECT_EQ(std::vector<uint8_t>(head, head + 12), next);

  std::vector<uint8_t> sound = head_bytes(1, 0, 0);
  sound[10] = 'S';
  EXPECT_EQ(load(item, sound), STATUS_DENIED) << "a picture item refuses a sound's data";
}

// With no mark to store, byte 8 is the bare version 1.
TEST_F(TkdHandler, AnItemWithoutRecordsSavesItsHeadAlone) {
  std::vector<uint8_t> bytes = save(item);
  ASSERT_EQ(bytes.size(), 16u);
  EXPECT_EQ(bytes[8], 1);
  EXPECT_EQ(be32_read(&bytes[12]), 0u);
}

// Only the low three bits count: 0x12 is mark 2 with version 2 and scores in full, while 0x0B is
// mark 1 with version 3 and scores 100.
TEST_F(TkdHandler, ProbeScoresVersionBytes) {
  FileTransfer t{};
  std::memcpy(t.head, "ZEMBOVDT", 8);
  for (auto [version, score] : std::vector<std::pair<uint8_t, int32_t>>{
           {0, 1000}, {1, 1000}, {0x12, 1000}, {0x03, 100}, {0x0B, 100}}) {
    t.head[8] = version;
    EXPECT_EQ(tkd_probe(&t), score) << int(version);
  }
  EXPECT_EQ(tkd_probe(nullptr), 1000);
}

TEST(SaveModule, TwoStartsAndOneExitKeepBothHandlers) {
  ASSERT_EQ(init_mem(), STATUS_OK);
  ASSERT_EQ(registry_init(), STATUS_OK);
  movie_db_folder();
  // The array reference admits only four-letter tags with their end zero. A record counts as
  // registered when it is found and has its link set.
  auto registered = [](const char (&tag)[5]) {
    ClassRecord* r = nullptr;
    class_handler_find(make_tag(tag), make_tag("FHND"), &r);
    return r && r->link;
  };
  ASSERT_EQ(init_save(), STATUS_OK);
  // Starts are counted: the first exit only undoes this second start, and the handlers go with the
  // last exit.
  ASSERT_EQ(init_save(), STATUS_OK);
  exit_save();
  EXPECT_TRUE(registered("OVMV"));
  EXPECT_TRUE(registered("OVDT"));
  FileTransfer t{};
  std::memcpy(t.head, "ZEMBOVMV\3\1\0\0", 12);
  EXPECT_EQ(file_handler_find(&t, nullptr, kFileReads | kFileScene | kFileNative),
            tks_file_handler());
  exit_save();
  EXPECT_FALSE(registered("OVMV"));
  EXPECT_FALSE(registered("OVDT"));
  EXPECT_EQ(color_module_starts(), 0);
  registry_exit();
  exit_mem();
}

}  // namespace
