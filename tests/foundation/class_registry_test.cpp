/*
 * Tests a registry that files records by tag and base tag and hands back a record's descriptor
 * together with the record itself. The fixture starts the registry before each TEST_F and stops it
 * afterwards. The records belong to the tests and are linked in place, so a test unregisters what
 * it linked before they go out of scope. Lists are inspected directly through the slot found for a
 * base, and the start count is tested apart in a fresh process.
 */
#include "foundation/class_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fresh_process.h"

namespace {
// Only the address matters: the tests compare descriptor pointers and do not read the byte.
const char kDescriptor[1] = {0};

// The char[5] references admit only four letters plus the terminator, so a tag of the wrong length
// does not compile.
ClassRecord record(const char (&tag)[5], const char (&base)[5], const void* descriptor) {
  return ClassRecord{nullptr, nullptr, nullptr, make_tag(tag), make_tag(base), nullptr, descriptor};
}

class ClassRegistry : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(registry_init(), STATUS_OK); }
  void TearDown() override { registry_exit(); }
};
}  // namespace

TEST_F(ClassRegistry, RegisterTwiceAndDuplicateTags) {
  ClassRecord first = record("PRFB", "HWFB", kDescriptor);
  ClassRecord second = record("PRFB", "HWFB", kDescriptor);
  ASSERT_EQ(class_register(nullptr, &first), STATUS_OK);
  EXPECT_EQ(class_register(nullptr, &first), STATUS_OK);  // already linked: nothing changes
  // A different record with the same tag and base is refused while the first has a descriptor, and
  // its link stays null, so it needs no unregistering.
  EXPECT_EQ(class_register(nullptr, &second), STATUS_EXISTS);
  EXPECT_EQ(second.link, nullptr);
  ClassRecord* found = nullptr;
  EXPECT_EQ(class_handler_find(make_tag("PRFB"), make_tag("HWFB"), &found), kDescriptor);
  EXPECT_EQ(found, &first);
  class_unregister(&first);
  EXPECT_EQ(class_find(make_tag("HWFB")), nullptr);
}

// A record without a descriptor does not block a later one with the same tags. The newer one is
// found first, and removing it brings the older one back into view.
TEST_F(ClassRegistry, NullDescriptorIsShadowedByNewerRecord) {
  ClassRecord dead = record("DEAD", "FHND", nullptr);
  ClassRecord live = record("DEAD", "FHND", kDescriptor);
  ASSERT_EQ(class_register(nullptr, &dead), STATUS_OK);
  ASSERT_EQ(class_register(nullptr, &live), STATUS_OK);
  ClassRecord* found = nullptr;
  EXPECT_EQ(class_handler_find(make_tag("DEAD"), make_tag("FHND"), &found), kDescriptor);
  EXPECT_EQ(found, &live);
  class_unregister(&live);
  // The null result alone could also mean that nothing was found; the record written to found
  // tells the two apart.
  EXPECT_EQ(class_handler_find(make_tag("DEAD"), make_tag("FHND"), &found), nullptr);
  EXPECT_EQ(found, &dead);
  class_unregister(&dead);
  EXPECT_EQ(class_find(make_tag("FHND")), nullptr);
}

TEST_F(ClassRegistry, NewestFirstAndUnlinkFromEveryPosition) {
  ClassRecord a = record("AAAA", "VDIG", kDescriptor);
  ClassRecord b = record("BBBB", "VDIG", kDescriptor);
  ClassRecord c = record("CCCC", "VDIG", kDescriptor);
  for (ClassRecord* r : {&a, &b, &c}) ASSERT_EQ(class_register(nullptr, r), STATUS_OK);
  // The slot pointer is used across the removals below, which holds only while one record is still
  // linked under the base.
  ClassSlot* slot = class_find(make_tag("VDIG"));
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->head, &c);
  EXPECT_EQ(c.next, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.previous, &b);

  class_unregister(&b);  // middle
  EXPECT_EQ(c.next, &a);
  EXPECT_EQ(a.previous, &c);
  EXPECT_EQ(b.link, nullptr);
  class_unregister(&c);  // head
  EXPECT_EQ(slot->head, &a);
  EXPECT_EQ(a.previous, nullptr);
  ClassRecord* found = nullptr;
  EXPECT_EQ(class_record_find(make_tag("AAAA"), slot, &found), kDescriptor);
  EXPECT_EQ(found, &a);
  class_unregister(&b);  // not registered: ignored
  class_unregister(&a);  // last
  EXPECT_EQ(class_find(make_tag("VDIG")), nullptr);
}

TEST_F(ClassRegistry, MissingBaseWritesNull) {
  // Starts as a non-null dummy, so that a null afterwards proves the call wrote it.
  ClassRecord* found = reinterpret_cast<ClassRecord*>(1);
  EXPECT_EQ(class_handler_find(make_tag("XXXX"), make_tag("NONE"), &found), nullptr);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(class_slot_get(0), nullptr);
}

TEST(ClassRegistryLifecycle, StartCountKeepsOwnRecord) {
  run_in_fresh_process([] {
    Problems p;
    p.expect(registry_init() == STATUS_OK, "first init");
    // Two starts need two exits: the registry's own OPER record must outlast the first exit and go
    // with the second.
    p.expect(registry_init() == STATUS_OK, "second init");
    registry_exit();
    p.expect(class_handler_find(make_tag("OPER"), make_tag("BASE"), nullptr) != nullptr,
             "OPER gone after one exit");
    registry_exit();
    p.expect(class_handler_find(make_tag("OPER"), make_tag("BASE"), nullptr) == nullptr,
             "OPER still there after last exit");
    return p.text;
  });
}

TEST_F(ClassRegistry, ManyBasesAcrossPagesComeAndGo) {
  // 70 bases take three pages of 32 slots; unregistering frees slots and releases pages, and
  // the freed slots are found again.
  std::vector<ClassRecord> records(70);
  // Tens go into the second-lowest byte and units into the lowest: 37 adds 3 << 8 and 7. With at
  // most 6 and 9 added nothing carries, so the 70 tags differ.
  auto tag_of = [](int i) { return make_tag("Q000") + uint32_t((i / 10) << 8) + uint32_t(i % 10); };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 70; ++i) {
      records[i] = ClassRecord{nullptr, nullptr, nullptr, make_tag("ITEM"), tag_of(i), nullptr, kDescriptor};
      ASSERT_EQ(class_register(nullptr, &records[i]), STATUS_OK);
    }
    for (int i = 0; i < 70; ++i) {
      ClassRecord* found = nullptr;
      ASSERT_EQ(class_handler_find(make_tag("ITEM"), tag_of(i), &found), kDescriptor);
      ASSERT_EQ(found, &records[i]);
    }
    // Round 0 removes 0, 3, ... 69 here and the rest below, leaving gaps in the pages; round 1
    // removes from 69 down to 0.
    for (int i = (round == 0 ? 0 : 69); round == 0 ? i < 70 : i >= 0; i += (round == 0 ? 3 : -1)) {
      class_unregister(&records[i]);
      ASSERT_EQ(class_find(tag_of(i)), nullptr) << i;
    }
    if (round == 0) {
      for (int i = 0; i < 70; ++i) {
        if (i % 3 != 0) class_unregister(&records[i]);
      }
    }
    for (int i = 0; i < 70; ++i) ASSERT_EQ(class_find(tag_of(i)), nullptr);
  }
  EXPECT_NE(class_handler_find(make_tag("OPER"), make_tag("BASE"), nullptr), nullptr);
}
