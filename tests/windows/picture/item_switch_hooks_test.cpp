// What the picture window does when its item switch rebuilds the entry list, driven with XTest
// through the level window's event loop: a drawing sublayer that keeps 16-bit data brings its
// warning once, and the palette of the current palette page becomes the current palette among
// the new item's rows, with its colours.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>
#include <vector>

#include "capture/item_switch.h"
#include "capture/sublayers.h"
#include "image/palette_chunk.h"
#include "scene/attribute_chain.h"
#include "scene/item_delete.h"
#include "windows/level/level_window.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr const char* kItemSwitchHighDepthText = "Warning! The selected picture sublayer contains high color depth image data";

class ItemSwitchHooksTest : public PictureWindowTest {
 protected:
  AttributeRecord* head_of(ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene_, id);
    return slot ? object_head(slot) : nullptr;
  }
  // The item's only 'F' record (the test items have one).
  AttributeRecord* chunk_of(ObjectId id) {
    AttributeRecord* head = head_of(id);
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next))
      if (r->tag == 'F') return r;
    return nullptr;
  }
  // A 4 x 4 item whose one sublayer is on `layer`; with `deep` a 'K' record of that layer
  // follows it, as the 16-bit data of a sublayer does.
  ObjectId layered_item(const char* name, uint32_t layer, bool deep) {
    const ObjectId id = picture_item(name, std::vector<uint32_t>(16, 0xFF336699), 4, 4);
    AttributeRecord* f = chunk_of(id);
    EXPECT_NE(f, nullptr);
    if (!f) return id;
    f->subtag = uint8_t(layer << kChunkLayerShift);
    if (deep) {
      AttributeRecord* k = attribute_add(&f->next, 16);
      k->tag = 'K';
      k->subtag = uint8_t(layer << kChunkLayerShift);
    }
    return id;
  }
  // A palette record of the page linked in at `link` (a chain head or a record's next word).
  void palette_in(MemHandle* link, const std::vector<uint32_t>& colours, const char* name, uint32_t page) {
    MemHandle handle = 0;
    uint8_t* record =
        palette_chunk_build(colours.data(), name, nullptr, nullptr, &handle, page, uint32_t(colours.size()));
    ASSERT_NE(record, nullptr);
    reinterpret_cast<AttributeRecord*>(record)->next = *link;
    *link = handle;
  }
  // The item strip's row that shows the item named, or -1.
  int32_t strip_row(const char* name) {
    int32_t n = 0;
    for (const NameNode* node = level_->strip_head; node; node = node->next, ++n)
      if (node->name && std::string(node->name) == name) return n;
    return -1;
  }
  // The user clicks the item's row in the strip; the step ends when the window shows the item
  // and its idle pass has run.
  std::vector<Step> step_to(const char* name, ObjectId id) {
    return {{[this, name] {
               const int32_t row = strip_row(name);
               EXPECT_GE(row, 0) << name;
               if (row < 0) return true;
               int x = 0, y = 0;
               list_row_point(level_->item_strip, uint32_t(row), &x, &y);
               xtest_move_to(observer_, xid(), x, y);
               button(true);
               button(false);
               return true;
             }, 10},
            until([this, id] {
              const PictureWindowState& s = window()->state;
              return s.current_item_id == id && (s.flags & kDisplayEnclosePass) && !(s.flags & kDisplayRefreshDue);
            }, 5)};
  }
  static int high_depth_messages() {
    int n = 0;
    for (const SeenMessage& m : seen_messages()) n += m.text.rfind(kItemSwitchHighDepthText, 0) == 0;
    return n;
  }
};

// Stepping to an item warns when its drawing sublayer (layer 0 here) has a 'K' record after its
// 'F': once, though both the list's refresh and the switch look at the row. An 8-bit item, or
// 16-bit data on a sublayer other than the drawing one, brings no warning.
TEST_F(ItemSwitchHooksTest, SteppingToAnItemWithSixteenBitDrawingDataWarnsOnce) {
  const struct {
    const char* name;
    uint32_t layer;
    bool deep;
    int warnings;
  } cases[] = {
      {"deep", 0, true, 1},
      {"flat", 0, false, 0},
      {"deep_other", 3, true, 0},
  };
  std::vector<ObjectId> ids;
  for (const auto& c : cases) ids.push_back(layered_item(c.name, c.layer, c.deep));
  PictureWindow* w = open_on_item(picture_);
  ASSERT_NE(w, nullptr);
  w->top.sheet_mode_value.choice = 0;
  int seen[std::size(cases)] = {};
  uint32_t row_kind[std::size(cases)] = {};
  std::vector<Step> steps = focused();
  for (size_t i = 0; i < std::size(cases); ++i) {
    steps.push_back(act([] { messages_clear(); }, 0));
    for (const Step& s : step_to(cases[i].name, ids[i])) steps.push_back(s);
    // A few more idle passes: the warning is not repeated by them.
    steps.push_back(act([] {}, 10));
    steps.push_back(act([&, i] {
      seen[i] = high_depth_messages();
      const SublayerEntry* e = sublayer_row_at(&w->state, w->state.sublayer_index);
      row_kind[i] = e ? e->kind : 0;
    }, 0));
  }
  EXPECT_TRUE(run_steps(steps));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(seen[i], cases[i].warnings) << cases[i].name;
    if (cases[i].warnings) {
      EXPECT_EQ(row_kind[i] & (kSublayerHighDepth | kSublayerWarned), kSublayerHighDepth | kSublayerWarned)
          << cases[i].name << ": the selected row is the 16-bit sublayer, marked as warned";
    }
  }
}

// A click on a 16-bit sublayer row of the entry list (not the drawing layer's, so opening the
// item warned of nothing) shows the same warning, and a second click on the marked row does not.
TEST_F(ItemSwitchHooksTest, ClickingASixteenBitSublayerRowWarnsOnce) {
  const ObjectId id = layered_item("deep_row", 2, true);
  PictureWindow* w = open_on_item(id);
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  int32_t row = -1, n = 0;
  for (const SublayerEntry* e = w->state.sublayers; e; e = e->next, ++n)
    if (row_is_sublayer(e) && e->stored_data) row = n;
  ASSERT_GE(row, 0);
  ListGadget& list = w->panel.entry_list.gadget;
  int opened = -1, first = -1, second = -1;
  uint32_t kind = 0;
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return (list.gadget.flags & GADGET_VISIBLE) && list.row_height > 0; }, 10));
  steps.push_back(act([&] {
    opened = high_depth_messages();
    list_scroll_to(&list, uint32_t(row), 0, 0);
  }, 5));
  steps.push_back(list_row_click(list, uint32_t(row), 1));
  steps.push_back(until([&] { return w->entry_menu.entry_row == row; }, 2));
  steps.push_back(act([&] {
    first = high_depth_messages();
    const SublayerEntry* e = sublayer_row_at(&w->state, row);
    kind = e ? e->kind : 0;
    // The first warning closed: only the row's mark keeps a second one away.
    messages_clear();
    w->entry_menu.entry_row = 0;
  }, 0));
  steps.push_back(list_row_click(list, uint32_t(row), 1));
  steps.push_back(until([&] { return w->entry_menu.entry_row == row; }, 2));
  steps.push_back(act([&] { second = high_depth_messages(); }, 0));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(opened, 0) << "the drawing layer (0) has no 16-bit data";
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(kind & kSublayerWarned);
  EXPECT_EQ(second, 0) << "the marked row is not warned about again";
}

// Palettes of pages 3 and 4 on the scene and an item "shaded" whose one sublayer (layer 0) has a
// palette of page 4 of its own, with colours of its own.
class ItemSwitchPaletteTest : public ItemSwitchHooksTest {
 protected:
  void SetUp() override {
    ItemSwitchHooksTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    palette_in(&scene_->attributes, {0xFF000000, 0xFF111111}, "Four", 4);
    palette_in(&scene_->attributes, {0xFF102030, 0xFF405060, 0xFF00FF00}, "Three", 3);
    shaded_ = layered_item("shaded", 0, false);
    AttributeRecord* f = chunk_of(shaded_);
    ASSERT_NE(f, nullptr);
    palette_in(&f->next, kOwnColours, "Own four", 4);
  }
  // The entry list's row of the palette of the page: the scene's, or the one under a sublayer.
  int32_t palette_row(uint32_t page, bool under_sublayer) {
    int32_t n = 0;
    for (const SublayerEntry* e = window()->state.sublayers; e; e = e->next, ++n)
      if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == page &&
          ((e->kind & kRowSublayer) != 0) == under_sublayer)
        return n;
    return -1;
  }
  // What the window holds as its current palette, read inside the steps.
  struct Current {
    int32_t row = -2, expected_row = -1;
    bool row_holds_palette = false;  // the current row's record is the current palette's
    uint32_t page = 0;
    std::vector<uint32_t> colours;
  };
  Current current(uint32_t page, bool under_sublayer) {
    PictureWindow* w = window();
    Current c;
    c.row = w->palette.entry_row;
    c.expected_row = palette_row(page, under_sublayer);
    const SublayerEntry* e = sublayer_row_at(&w->state, c.row);
    c.row_holds_palette = e && w->palette.handle_ref && e->stored_data == w->palette.handle_ref;
    c.page = w->state.palette_page;
    c.colours.assign(w->palette.colours, w->palette.colours + std::max(w->palette.count, 0));
    return c;
  }
  const std::vector<uint32_t> kOwnColours = {0xFFAA0000, 0xFF00AA00, 0xFF0000AA, 0xFFAAAAAA};
  ObjectId shaded_ = 0;
};

// With page 4 current, stepping from a picture without palettes of its own to "shaded" makes
// the palette under its drawing sublayer the current one: the entry list marks its row and the
// colours are its own.
TEST_F(ItemSwitchPaletteTest, SteppingToAnItemTakesThePalettePageUnderItsSublayer) {
  PictureWindow* w = open_on_item(picture_);
  ASSERT_NE(w, nullptr);
  w->top.sheet_mode_value.choice = 0;
  Current before, after;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    palette_row_clicked(w, palette_row(4, false));
    before = current(4, false);
  }, 0));
  for (const Step& s : step_to("shaded", shaded_)) steps.push_back(s);
  steps.push_back(act([&] { after = current(4, true); }, 0));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(before.row, before.expected_row) << "the scene's page 4 was current";
  ASSERT_GE(after.expected_row, 0);
  EXPECT_EQ(after.row, after.expected_row);
  EXPECT_TRUE(after.row_holds_palette);
  EXPECT_EQ(after.page, 4u);
  EXPECT_EQ(after.colours, kOwnColours);
}

// The window follows its item again (as it does after a store) and finds it gone from the
// scene: the list keeps the owners only, and the current palette, which was the item's own, is
// the scene's palette of the same page, with its colours; no row or reference is left pointing
// into the deleted item.
TEST_F(ItemSwitchPaletteTest, AnItemGoneFromTheSceneLeavesTheOwnersPaletteOfThePageCurrent) {
  PictureWindow* w = open_on_item(shaded_);
  ASSERT_NE(w, nullptr);
  w->top.sheet_mode_value.choice = 0;
  Current before, after;
  int32_t left = 0;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    palette_row_clicked(w, palette_row(4, true));
    before = current(4, true);
    ASSERT_EQ(scene_item_delete(scene_, shaded_), STATUS_OK);
    picture_item_switch(&w->state, 2);
    after = current(4, false);
    left = palette_row(4, true);
  }, 0));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(before.row, before.expected_row);
  EXPECT_EQ(before.colours, kOwnColours);
  EXPECT_EQ(left, -1) << "no row of the deleted item is left";
  ASSERT_GE(after.expected_row, 0);
  EXPECT_EQ(after.row, after.expected_row);
  EXPECT_TRUE(after.row_holds_palette);
  EXPECT_EQ(after.page, 4u);
  EXPECT_EQ(after.colours, (std::vector<uint32_t>{0xFF000000, 0xFF111111}));
}

// A stroke stores the drawing sublayer anew (its record replaced, and a 16-bit sublayer's extra
// records dropped): the palette under it stays the current one, its row and the window's current
// palette naming the link of the record now before it, with its colours.
TEST_F(ItemSwitchPaletteTest, AStrokeOnASublayerKeepsThePaletteUnderItCurrent) {
  for (const bool deep : {false, true}) {
    const ObjectId item = deep ? layered_item("deep shaded", 0, true) : shaded_;
    if (deep) {
      AttributeRecord* k = attribute_record(chunk_of(item)->next);
      ASSERT_TRUE(k && k->tag == 'K');
      palette_in(&k->next, kOwnColours, "Own four", 4);
    }
    PictureWindow* w = open_on_item(item);
    ASSERT_NE(w, nullptr);
    w->top.sheet_mode_value.choice = 0;
    tool_page_switch(w, kToolDraw, 0);
    const AttributeRecord* drawn_before = chunk_of(item);
    Current after;
    const void* row_link = nullptr;
    const void* chunk_link = nullptr;
    bool stored = false;
    std::vector<Step> steps = focused();
    steps.push_back(act([&] { palette_row_clicked(w, palette_row(4, true)); }, 0));
    steps.push_back(act([&] {
      int32_t x = 0, y = 0;
      canvas_point(w, 1, 1, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      button(true);
      canvas_point(w, 2, 2, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      button(false);
    }, 10));
    steps.push_back(until([&] {
      AttributeRecord* f = chunk_of(item);
      stored = f && f != drawn_before;
      if (!stored) return false;
      after = current(4, true);
      const SublayerEntry* e = sublayer_row_at(&w->state, after.expected_row);
      row_link = e ? e->stored_data : nullptr;
      chunk_link = &f->next;
      return true;
    }, 5));
    EXPECT_TRUE(run_steps(steps)) << deep;
    ASSERT_TRUE(stored) << "the stroke stored the sublayer; 16-bit: " << deep;
    EXPECT_EQ(row_link, chunk_link) << "the palette row names the new record's link; 16-bit: " << deep;
    EXPECT_EQ(after.row, after.expected_row) << deep;
    EXPECT_TRUE(after.row_holds_palette) << deep;
    EXPECT_EQ(after.colours, kOwnColours) << deep;
  }
}

}  // namespace

namespace {

class ItemDeleteFollowTest : public ItemSwitchHooksTest {};

// Deleting the item the window edits from the level window's strip: the window leaves it at
// once for the level window's current item (or none), so its entry list and palettes no longer
// point into the deleted item's records.
TEST_F(ItemDeleteFollowTest, DeletingTheCurrentItemLeavesItForTheLevelWindowsItem) {
  const ObjectId id = layered_item("doomed", 0, false);
  PictureWindow* w = open_on_item(id);
  ASSERT_NE(w, nullptr);
  uint32_t before = 0, after = id, record_after = 0, record_wanted = 1;
  bool rows_of_deleted = true;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    before = w->state.current_item_id;
    const MemHandle deleted_head = object_slot_find(scene_, id)->head;
    ObjectId ids[1] = {id};
    EXPECT_EQ(level_strip_items_delete(level_, ids, 1), 1u);
    after = w->state.current_item_id;
    record_after = w->state.item_record;
    const ObjectSlot* slot = after ? object_slot_find(scene_, after) : nullptr;
    record_wanted = slot ? slot->head : 0;
    rows_of_deleted = record_after == deleted_head;
  }, 20));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(before, id);
  EXPECT_NE(after, id) << "the deleted item is left";
  EXPECT_EQ(record_after, record_wanted) << "the record is the new current item's";
  EXPECT_FALSE(rows_of_deleted);
}

}  // namespace
