// The GRAF settings chunk: placements written and read back with screen scaling, the bound of
// the length byte, and the accessors.
#include "gui/graf_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/handle_memory.h"
#include "gui/input_task.h"

namespace {

class GrafChunk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    window_placements_free();
    std::memset(gui_options(), 0, kGuiOptionBytes);
  }
  void TearDown() override {
    gui_tips_option_set(1);
    window_placements_free();
    exit_mem();
  }
  // A copy of the chunk as the file would store it: L + 6 bytes.
  static std::vector<uint8_t> save() {
    uint8_t* chunk = graf_chunk(nullptr, 8, 8);
    return std::vector<uint8_t>(chunk, chunk + chunk[4] + 6);
  }
};

}  // namespace

TEST_F(GrafChunk, RoundTripWithScale) {
  gui_tips_option_set(1);
  gui_options()[31] = 0x77;
  WindowPlacement* a = window_placement_get(7);
  a->x = -5;
  a->y = 40;
  a->width = 300;
  a->height = 200;
  a->state = 0x8001;
  WindowPlacement* b = window_placement_get(-3);
  b->state = 0x0042;  // width -1: no position stored
  auto stored = save();
  ASSERT_EQ(stored.size(), size_t(6 + 31 + 24));
  EXPECT_EQ(stored[4], 31 + 24);
  // Newest first: key -3, then key 7 with x = -5 as sign and magnitude.
  EXPECT_EQ(stored[37], 0xFF);
  EXPECT_EQ(stored[38], 0xFD);
  EXPECT_EQ(stored[37 + 8], 0xFF);
  EXPECT_EQ(stored[49 + 4], 0x80);
  EXPECT_EQ(stored[49 + 5], 0x05);

  window_placements_free();
  std::memset(gui_options(), 0, kGuiOptionBytes);
  graf_chunk(stored.data(), 16, 8);  // the saved screen was half as wide
  EXPECT_EQ(gui_options()[2], kGuiOptionTips);
  EXPECT_TRUE(gui_tips_option());
  EXPECT_EQ(gui_options()[31], 0x77);
  WindowPlacement* ra = window_placement_get(7);
  EXPECT_EQ(ra->x, -10);
  EXPECT_EQ(ra->y, 40);
  EXPECT_EQ(ra->width, 600);
  EXPECT_EQ(ra->height, 200);
  EXPECT_EQ(ra->state, 0x8001);
  WindowPlacement* rb = window_placement_get(-3);
  EXPECT_EQ(rb->width, -1);
  EXPECT_EQ(rb->state, 0x0042);
}

TEST_F(GrafChunk, OnlyTheEighteenNewestAreWritten) {
  for (int key = 1; key <= 20; ++key) {
    WindowPlacement* p = window_placement_get(int16_t(key));
    p->width = key;
  }
  auto stored = save();
  EXPECT_EQ(stored[4], 31 + 12 * 18);
  EXPECT_EQ(stored[37 + 1], 20);               // newest first
  EXPECT_EQ(stored[37 + 12 * 17 + 1], 3);      // keys 1 and 2 are left out
}

TEST_F(GrafChunk, ShortChunksSetOnlyWhatTheyCover) {
  // A chunk whose length byte covers the options but no placement record: the bytes after
  // it are never read, even when they look like a record.
  std::vector<uint8_t> chunk(6 + 31 + 12, 0);
  chunk[4] = 31;
  chunk[5 + 3] = 9;
  chunk[37] = 0;
  chunk[38] = 5;  // a would-be record for key 5
  graf_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(gui_options()[3], 9);
  EXPECT_EQ(graf_chunk(nullptr, 8, 8)[4], 31);  // no placement was made

  // Length 30 or less: ignored entirely.
  std::memset(gui_options(), 0, kGuiOptionBytes);
  chunk[4] = 30;
  graf_chunk(chunk.data(), 8, 8);
  EXPECT_EQ(gui_options()[3], 0);

  // A length byte that covers one and a half records reads one.
  std::vector<uint8_t> two(6 + 31 + 18, 0);
  two[4] = 31 + 18;
  two[38] = 1;
  two[45] = 0xFF;
  two[50] = 2;  // half a record: not read
  graf_chunk(two.data(), 8, 8);
  uint8_t* again = graf_chunk(nullptr, 8, 8);
  EXPECT_EQ(again[4], 31 + 12);
  EXPECT_EQ(again[38], 1);
}

TEST(GuiAccessors, KeywordLookupTakesTheFirstPrefix) {
  const KeywordEntry table[] = {{"button_menu", 1}, {"button", 2}, {"label", 3}, {nullptr, 0}};
  EXPECT_EQ(keyword_lookup("button_menulist", table)->value, 1u);
  EXPECT_EQ(keyword_lookup("button_x", table)->value, 2u);
  EXPECT_EQ(keyword_lookup("labels", table)->value, 3u);
  EXPECT_EQ(keyword_lookup("lab", table), nullptr);
}

TEST(GuiAccessors, PathEqualsDir) {
  EXPECT_EQ(path_equals_dir("/tmp/cache", "/tmp/cache"), STATUS_OK);
  EXPECT_EQ(path_equals_dir("/tmp/cache", "/tmp/cache/"), STATUS_OK);
  EXPECT_EQ(path_equals_dir("/tmp/cache", "/tmp/cache\\"), STATUS_OK);
  EXPECT_EQ(path_equals_dir("/tmp/cache", "/tmp/cache//"), STATUS_NONE);
  EXPECT_EQ(path_equals_dir("/tmp/cache", "/tmp/caches"), STATUS_NONE);
  EXPECT_EQ(path_equals_dir("/tmp/cache/", "/tmp/cache"), STATUS_NONE);
  gui_config_settings()->cache_folder_set = false;
  EXPECT_EQ(path_equals_dir("/tmp", nullptr), STATUS_NONE);
}

TEST(GuiAccessors, SettingsAndCacheLimit) {
  GuiConfigSettings* s = gui_config_settings();
  *s = GuiConfigSettings{};
  s->pegbar = 7;
  s->xsheet_order = 3;
  EXPECT_EQ(pegbar_setting(), 3u);
  EXPECT_EQ(xsheet_order_setting(), 1u);
  s->cache_limits[1] = 50;
  cache_limit_clear();
  EXPECT_EQ(s->cache_limits[1], 50u);  // no CACHE line was given
  s->cache_given = true;
  cache_limit_clear();
  EXPECT_EQ(s->cache_limits[1], 0u);
}
