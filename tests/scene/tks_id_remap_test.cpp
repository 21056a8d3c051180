// Translation of stored object ids through the remap pages, in the current and the older form.
#include "scene/tks_id_remap.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kBase = 0x00042000u;

TEST(TksIdRemap, CurrentFormKeepsNaturalPlacesAndModifierBits) {
  TksIdRemap remap{nullptr, kBase, 3};
  EXPECT_EQ(tks_id_remap_lookup(kBase, 3, remap.pages, 0x80001007u), 0x80043007u);
  // Recorded in reverse key order: the pages must stay sorted for every lookup to find its own.
  ASSERT_EQ(tks_id_remap_set(&remap, 0x80F01000u, 0x80777000u, 'P'), STATUS_OK);
  ASSERT_EQ(tks_id_remap_set(&remap, 0x80001000u, 0x80555000u, 'P'), STATUS_OK);
  ASSERT_EQ(tks_id_remap_set(&remap, 0x80081000u, 0x80666000u, 'D'), STATUS_OK);
  ASSERT_EQ(tks_id_remap_set(&remap, 0x80002000u, 0u, 'S'), STATUS_OK);  // a skipped item
  struct Case {
    uint32_t stored, expected;
  };
  const Case cases[] = {
      {0x80001000u, 0x80555000u}, {0x80001ABCu, 0x80555ABCu},  // moved, modifiers kept
      {0x80081001u, 0x80666001u}, {0x80F01FFFu, 0x80777FFFu},
      {0x80002003u, 0x80000003u},                              // skipped: 0 with its bits
      {0x80003004u, 0x80045004u},                              // same page, natural place
      {0x81000000u, 0x81042000u},                              // no page, natural place
  };
  for (const Case& c : cases)
    EXPECT_EQ(tks_id_remap_lookup(kBase, 3, remap.pages, c.stored), c.expected)
        << std::hex << c.stored;
  tks_id_remap_free(&remap);
  EXPECT_EQ(remap.pages, nullptr);
}

TEST(TksIdRemap, OlderFormConvertsIdsAndMoverBits) {
  EXPECT_EQ(tks_old_head_id(0x01000305u, 'A'), 0x80003005u);
  EXPECT_EQ(tks_old_head_id(0x01000365u, 'M'), 0x80003305u);  // bits 5-6 to bits 8-9
  EXPECT_EQ(tks_old_head_id(0x010003E5u, 'M'), 0x80003385u);  // bit 7 stays

  TksIdRemap remap{nullptr, kBase, 1};
  ASSERT_EQ(tks_id_remap_set(&remap, 0x01000300u, 0x80123000u, 'A'), STATUS_OK);
  ASSERT_EQ(tks_id_remap_set(&remap, 0x01000400u, 0x80124000u, 'M'), STATUS_OK);
  EXPECT_EQ(tks_id_remap_lookup(kBase, 1, remap.pages, 0x01000365u), 0x80123065u);
  EXPECT_EQ(tks_id_remap_lookup(kBase, 1, remap.pages, 0x01000465u), 0x80124305u);
  tks_id_remap_free(&remap);
}

TEST(TksIdRemap, OlderIdsWithALowPartLandOnTheSameSlotWithOrWithoutAPage) {
  // The low byte belongs to the low part only; a page made for a neighbour must not change
  // where an unmoved id lands, and the low byte must not spill into the slot bits.
  TksIdRemap remap{nullptr, kBase, 2};
  uint32_t without_page = tks_id_remap_lookup(kBase, 2, remap.pages, 0x010005F5u);
  EXPECT_EQ(without_page, 0x80047000u | 0xF5u);
  ASSERT_EQ(tks_id_remap_set(&remap, 0x01000600u, 0x80999000u, 'A'), STATUS_OK);
  EXPECT_EQ(tks_id_remap_lookup(kBase, 2, remap.pages, 0x010005F5u), without_page);
  tks_id_remap_free(&remap);
}

}  // namespace
