/*
 * Checks how objects get their ids and slots, and how lookup, removal and the name order behave
 * around them. An id consists of a page key in the top 12 bits, a slot number in steps of 0x1000
 * and 12 low bits for modifiers. Pages form a list sorted by key, each with 256 slots and its own
 * list of free ones. Adding an object touches both the slot table and the sorted name list, so a
 * failed add must leave both as they were. The expected ids are literal and depend on the order of
 * the adds and removals in a test.
 */
#include "scene/object_store.h"

#include "tests/scene/scene_fixture.h"

namespace {
using ObjectStore = SceneTest;

TEST_F(ObjectStore, EmptySceneRangeAndFirstId) {
  EXPECT_EQ(object_id_first(scene), 0x80000000u);
  // The end is the id after the highest one in use, so equal ends mean an empty range.
  EXPECT_EQ(object_id_end(scene), 0x80000000u);
  EXPECT_EQ(add_object("a", 'P'), 0x80000000u);
  EXPECT_EQ(scene->pages->key, 0x80000000u);
  EXPECT_EQ(object_id_end(scene), 0x80001000u);
  EXPECT_EQ(scene->object_count, 1u);
}

TEST_F(ObjectStore, TheObjectAfterAFullPageOpensPage801) {
  char name[16];
  ObjectId last = 0;
  for (int i = 0; i < 257; ++i) {
    std::snprintf(name, sizeof name, "d%03d", i);
    last = add_object(name, 'P');
  }
  // 256 slots of 0x1000 fill 0x100000 ids, so the 257th object is the first one on the next page.
  EXPECT_EQ(last, 0x80100000u);
  ASSERT_NE(scene->pages->next, nullptr);
  EXPECT_EQ(scene->pages->next->key, 0x80100000u);
  EXPECT_EQ(object_id_end(scene), 0x80101000u);
  // Emptying the first page frees it; the next new page takes key 0x800 again.
  for (int i = 0; i < 256; ++i) remove_object(0x80000000u + uint32_t(i) * 0x1000);
  EXPECT_EQ(scene->pages->key, 0x80100000u);
  EXPECT_EQ(scene->pages->next, nullptr);
  EXPECT_EQ(object_id_first(scene), 0x80100000u);
  // Key 0 lets the function choose, and it takes the lowest free key.
  EXPECT_EQ(id_page_new(scene, 0)->key, 0x80000000u);
  EXPECT_EQ(scene->pages->key, 0x80000000u);
}

TEST_F(ObjectStore, AFreedSlotIsGivenOutAgainFirst) {
  char name[16];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(name, sizeof name, "n%d", i);
    add_object(name, 'P');
  }
  remove_object(0x80006000u);
  remove_object(0x80003000u);
  // The free list works last in, first out: slot 3 was freed after slot 6, so it is given out
  // first. Unused slot 8 comes after both.
  EXPECT_EQ(add_object("again", 'P'), 0x80003000u);
  EXPECT_EQ(add_object("then", 'P'), 0x80006000u);
  EXPECT_EQ(add_object("fresh", 'P'), 0x80008000u);
}

TEST_F(ObjectStore, KeptIdsMakeTheirPageInKeyOrder) {
  add_object("first", 'P');
  EXPECT_EQ(add_object("kept", 'S', 0x80504000u), 0x80504000u);
  ASSERT_NE(scene->pages->next, nullptr);
  EXPECT_EQ(scene->pages->next->key, 0x80500000u);
  EXPECT_EQ(add_object("kept early", 'S', 0x80203000u), 0x80203000u);
  EXPECT_EQ(scene->pages->next->key, 0x80200000u);
  EXPECT_EQ(scene->pages->next->next->key, 0x80500000u);
  // A kept id is not moved elsewhere when its slot is in use; the add fails with 0 and the reason
  // is in last_insert.
  EXPECT_EQ(add_object("other", 'S', 0x80504000u), 0u);
  EXPECT_EQ(last_insert, STATUS_SLOT_TAKEN);
  // Pages 0x800 and 0x802 exist; a new page without a key goes into the first gap.
  EXPECT_EQ(id_page_new(scene, 0)->key, 0x80100000u);
}

TEST_F(ObjectStore, ATakenNameLeavesTheTableAsItWas) {
  ObjectId a = add_object("Walk", 'P');
  // Names are compared without regard to case, so "walk" clashes with "Walk".
  EXPECT_EQ(add_object("walk", 'P'), 0u);
  EXPECT_EQ(last_insert, STATUS_NAME_PRESENT);
  EXPECT_EQ(scene->object_count, 1u);
  EXPECT_EQ(object_id_end(scene), a + 0x1000);
  // A kept id on a new page whose name is taken releases the page again.
  EXPECT_EQ(add_object("WALK", 'P', 0x80900000u), 0u);
  EXPECT_EQ(id_page_find(scene, 0x80900000u), nullptr);
  // The refused adds used up no slot, so the next object follows directly after the first.
  EXPECT_EQ(add_object("run", 'P'), a + 0x1000);
}

TEST_F(ObjectStore, RootListIsSortedByName) {
  add_object("c", 'P');
  add_object("A", 'P');
  add_object("b", 'D');
  std::string order;
  for (NameNode* node = scene->root_objects; node; node = node->next) order += node->name;
  // The order ignores case; by character codes "A" would also come first, but the ids show that
  // the list does not follow creation order.
  EXPECT_EQ(order, "Abc");
  ObjectSlot* container = object_slot_find(scene, 0x80002000u);
  ASSERT_NE(container, nullptr);
  // A container is marked in its parent field, so an empty one can be told from an object without
  // children.
  EXPECT_EQ(container->parent, kParentIsContainer);
  EXPECT_EQ(container->children, nullptr);
}

TEST_F(ObjectStore, LookupsIgnoreModifierBitsAndFreeSlots) {
  ObjectId a = add_object("a", 'P');
  add_object("b", 'P');
  EXPECT_EQ(object_slot_find(scene, a | 0xABC), object_slot_find(scene, a));
  // Slot 5 lies on an existing page but is free: the find refuses it, while the address function
  // returns it regardless. Without a page there is no address either.
  EXPECT_EQ(object_slot_find(scene, 0x80005000u), nullptr);
  EXPECT_NE(object_slot_address(scene, 0x80005000u), nullptr);
  EXPECT_EQ(object_slot_address(scene, 0x80300000u), nullptr);
  EXPECT_EQ(object_remove(0x12345000u, scene), STATUS_DAMAGED);
  // Removing an id whose page is absent counts as already done, while a free slot on an existing
  // page is an error.
  EXPECT_EQ(object_remove(0x80300000u, scene), STATUS_OK);
  EXPECT_EQ(object_remove(0x80005000u, scene), STATUS_DAMAGED);
  // The page cache follows lookups and is dropped with its page.
  remove_object(a);
  remove_object(a + 0x1000);
  EXPECT_EQ(scene->pages, nullptr);
  // A stale cache entry would lead the next lookup into the freed page.
  EXPECT_EQ(scene->cached_key, 0u);
  EXPECT_EQ(object_slot_find(scene, a), nullptr);
}

TEST_F(ObjectStore, FullIdSpaceFailsWithoutWrapping) {
  for (uint32_t key = 0x800; key <= 0xFFF; ++key) ASSERT_NE(id_page_new(scene, key << 20), nullptr);
  // Clearing the free lists makes every page look full without adding half a million objects.
  for (IdTablePage* page = scene->pages; page; page = page->next) page->free_head = nullptr;
  EXPECT_EQ(id_page_new(scene, 0), nullptr);
  EXPECT_EQ(add_object("one too many", 'P'), 0u);
  EXPECT_EQ(last_insert, STATUS_NONE);
}

TEST_F(ObjectStore, MarkStoresSevenBitsWithTheTopBit) {
  AttributeRecord head = {0, 0, 'P', 0, 0, 0x80000000u};
  EXPECT_EQ(object_mark_set(&head, 0x80), STATUS_OK);
  // Setting an empty mark changes nothing, so the top bit is not stored yet.
  EXPECT_EQ(head.owner, 0);
  EXPECT_EQ(object_mark_set(&head, 0x05), STATUS_NONE);
  EXPECT_EQ(object_mark_set(&head, 0x05), STATUS_OK);
  EXPECT_EQ(object_mark_get(&head), 0x85);
  head.owner = 0x12;
  // Without the top bit the byte is not a mark, and 0 is returned instead of 0x12.
  EXPECT_EQ(object_mark_get(&head), 0);
}

TEST_F(ObjectStore, AttributeOfTheFirstObjectOfAKind) {
  ObjectId sound = add_object("s", 'S');
  ObjectId picture = add_object("p", 'P');
  ObjectId second = add_object("q", 'P');
  AttributeRecord* head = object_head(object_slot_find(scene, second));
  auto* data = static_cast<uint8_t*>(attribute_data(attribute_add(&head->next, 4)));
  attribute_header(data)->tag = 'P';
  attribute_header(data)->subtag = 101;
  // The first picture has no such attribute, so the search has to go on to the second one.
  EXPECT_EQ(object_attribute_find_kind(scene, 'P', 'P', 101), data);
  EXPECT_EQ(object_attribute_find_kind(scene, 'P', 0, 0), object_head(object_slot_find(scene, picture)));
  EXPECT_EQ(object_attribute_find_kind(scene, 'S', 'P', 0), nullptr);
  EXPECT_EQ(object_attribute_find_kind(scene, 'M', 0, 0), nullptr);
  MemHandle sound_head = object_slot_find(scene, sound)->head;
  ASSERT_EQ(object_remove(sound, scene), STATUS_OK);
  // The test frees this chain itself, so its handle leaves the fixture's list first.
  std::erase(objects, sound_head);
  EXPECT_EQ(chain_free_at(sound_head), sound);
}
}  // namespace
