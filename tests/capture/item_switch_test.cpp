// Item switching and the fill pattern: the item of the current cell becomes current once (a
// second switch to it neither releases nor swaps it in again), a cell holding no picture keeps
// the key but no item pointer, an unknown id clears both; the pattern from the selected
// sublayer inside a selection with its phase and weighted alpha, the messages for a missing
// item or sublayer, a reference that is no picture, and a failed reference render.
#include <gtest/gtest.h>

#include <vector>

#include "capture/canvas_services.h"
#include "capture/item_switch.h"
#include "tests/capture/canvas_scene_fixture.h"

namespace {

uint32_t g_cell = 0;
int g_item_changes = 0;
int g_bells = 0;
std::vector<uint32_t> g_messages;

class ItemSwitchTest : public CanvasSceneFixture {
 protected:
  void SetUp() override {
    CanvasSceneFixture::SetUp();
    g_cell = 0;
    g_item_changes = 0;
    g_bells = 0;
    g_messages.clear();
    ItemSwitchHooks& h = *item_switch_hooks();
    h.cell_object = [](PictureWindowState*) { return g_cell; };
    h.item_changed = [](PictureWindowState*, uint32_t, uint32_t) {
      ++g_item_changes;
      return false;
    };
    h.message_once = [](PictureWindowState*, uint32_t text_id, const char*) { g_messages.push_back(text_id); };
    h.bell = [](PictureWindowState*) { ++g_bells; };
    window->panel_built = 1;
  }
  void TearDown() override {
    fill_pattern_free(window.get());
    *item_switch_hooks() = ItemSwitchHooks{};
    CanvasSceneFixture::TearDown();
  }
  uint32_t item_id() const { return head->size & ~0xFFFu; }
};

TEST_F(ItemSwitchTest, TheCellsItemBecomesCurrentOnce) {
  window->current_item_id = 0;
  g_cell = item_id();
  picture_item_switch(window.get(), 1);
  EXPECT_EQ(window->current_item_id, item_id());
  EXPECT_NE(window->item_record, 0u);
  EXPECT_EQ(window->swapped_in_id, item_id());
  EXPECT_EQ(g_item_changes, 1);
  picture_item_switch(window.get(), 1);
  EXPECT_EQ(g_item_changes, 1);
  EXPECT_EQ(window->swapped_in_id, item_id());
}

TEST_F(ItemSwitchTest, ANonPictureKeepsTheKeyButNoItemAndAnUnknownIdClearsBoth) {
  PathContext context = path_context_root(scene);
  AttributeRecord* folder = object_create_at_path("folder", &context, 'D', 0);
  ASSERT_NE(folder, nullptr);
  g_cell = folder->size & ~0xFFFu;
  picture_item_switch(window.get(), 1);
  EXPECT_EQ(window->current_item_id, g_cell);
  EXPECT_EQ(window->item_record, 0u);
  g_cell = 0x7FFFF000u;
  picture_item_switch(window.get(), 1);
  EXPECT_EQ(window->current_item_id, 0u);
  EXPECT_EQ(window->item_record, 0u);
}

TEST_F(ItemSwitchTest, APatternInsideASelectionKeepsItsPhaseAndWeighsItsAlpha) {
  std::vector<uint32_t> raw(size_t(kW) * kH);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 0xC8000000u | uint32_t(i);
  chunk(2, raw);
  list(2);
  std::vector<uint8_t> m(static_cast<size_t>(canvas_bytes()), 0);
  for (int32_t y = 5; y < 8; ++y)
    for (int32_t x = 10; x < 14; ++x) m[size_t(y) * kW + x] = x == 11 ? 127 : 255;
  m[size_t(6) * kW + 12] = 0;
  window->selection_mask = mask_of(m);
  window->selection_capacity = canvas_bytes();
  window->selection_rect = {10, 5, 14, 8};
  window->flags |= kPictureFlagSelectionActive;
  reference_picture_load(window.get(), kPatternFromSublayer);
  ASSERT_NE(window->pattern, nullptr);
  EXPECT_EQ(window->pattern[1], 4u | 3u << 16);
  EXPECT_EQ(window->shift_x, 2);  // 4 - 10 mod 4
  EXPECT_EQ(window->shift_y, 1);  // 3 - 5 mod 3
  const uint32_t* p = window->pattern + 2;
  EXPECT_EQ(p[0], raw[size_t(5) * kW + 10]);
  EXPECT_EQ(p[1], (raw[size_t(5) * kW + 11] & 0xFFFFFF) | uint32_t(128 * 0xC8 / 256) << 24);
  EXPECT_EQ(p[1 * 4 + 2], 0xFFFFu);
  EXPECT_TRUE(window->fill_pattern_on);
}

TEST_F(ItemSwitchTest, MissingItemSublayerOrReferenceTellsTheUser) {
  list(4);  // layer 4 has no chunk: the placeholder row
  reference_picture_load(window.get(), kPatternFromSublayer);
  window->current_item_id = 0;
  reference_picture_load(window.get(), kPatternFromSublayer);
  // "The selected picture sublayer does not exist yet. ...", then "No picture selected. ..."
  EXPECT_EQ(g_messages, (std::vector<uint32_t>{0x1001E0, 0x1001DE}));
  EXPECT_EQ(window->pattern, nullptr);
  window->references[0].id = 0;
  reference_picture_load(window.get(), kPatternFromOver);
  EXPECT_EQ(g_bells, 1);
  // A picture reference whose render fails gives a pattern of opaque red.
  window->references[1].id = item_id();
  reference_picture_load(window.get(), kPatternFromUnder);
  ASSERT_NE(window->pattern, nullptr);
  EXPECT_EQ(window->pattern[1], uint32_t(kW) | uint32_t(kH) << 16);
  EXPECT_EQ(window->pattern[2], 0xFFFF0000u);
}

}  // namespace
