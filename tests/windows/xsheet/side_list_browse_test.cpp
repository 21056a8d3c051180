// The items page of the x-sheet window's side list: it shows the scene's root, a double click on
// a folder row steps into it, Parent comes back with the folder selected; the list follows the
// scene when an entry comes or goes, a shifted click selects a range between the anchors, and a
// revealed item brings its folder up with it selected.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/keysym.h>

#include <cstring>

#include "scene/item_delete.h"
#include "scene/item_delete.h"
#include "scene/object_paths.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class SideListBrowseTest : public XsheetFixture {
 protected:
  ObjectId make_at(const char* path, uint8_t kind) {
    PathContext context = path_context_root(scene_);
    AttributeRecord* head = object_create_at_path(path, &context, kind, 0);
    return head ? head->size & ~0xFFFu : 0;
  }
  // A scene of a folder "chars" with two pictures and a sound, and two pictures at the root.
  XsheetWindow* open_browser() {
    XsheetRecord* x = new_xsheet(1);
    if (!x) return nullptr;
    chars_ = make_at("chars", 'D');
    walk_ = make_at("chars/walk", 'P');
    make_at("chars/run", 'P');
    make_at("chars/voice", 'S');
    make_at("bg", 'P');
    make_at("sky", 'P');
    return xsheet_window_open(nullptr, x, nullptr, 0);
  }
  static ListGadget* list_of(XsheetWindow* w) {
    return reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
  }
  static std::vector<std::string> rows(XsheetWindow* w) {
    std::vector<std::string> out;
    for (NameNode* n = w->side_entries; n; n = n->next) out.push_back(n->name);
    return out;
  }
  static int32_t row_y(const ListGadget& l, uint32_t row) {
    return l.view.y1 + int32_t(row - l.top_row) * l.row_height - l.top_offset + l.row_height / 2;
  }
  static uint32_t row_named(XsheetWindow* w, const char* name) {
    uint32_t row = 0;
    for (NameNode* n = w->side_entries; n; n = n->next, ++row)
      if (std::strcmp(n->name, name) == 0) return row;
    return ~0u;
  }
  static bool greyed(XsheetWindow* w, uint32_t code) {
    return (xsheet_window_gadget(w, code)->flags & GADGET_INACTIVE_LOOK) != 0;
  }
  // Moves the real pointer over a row of the side list.
  void to_row(XsheetWindow* w, uint32_t row) {
    const ListGadget& l = *list_of(w);
    xtest_move_to(observer_, w->window.platform.x_window, l.view.x1 + 20, row_y(l, row));
  }
  ObjectId chars_ = 0, walk_ = 0;
};

// Browsing with the real pointer: a double click on the folder row shows its items with the
// path and Parent enabled; a click on an item puts its path into "Item:"; Parent goes back to
// the root with the folder selected and greys itself.
TEST_F(SideListBrowseTest, ADoubleClickStepsIntoAFolderAndParentComesBack) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  ListGadget* list = list_of(w);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"bg", "chars", "sky"}));
  EXPECT_STREQ(w->path_text, "/");
  EXPECT_TRUE(greyed(w, kXsParent)) << "no folder above the root";
  const Window xw = w->window.platform.x_window;
  struct Seen {
    std::vector<std::string> inside, back;
    std::string path_inside, item, path_back;
    bool parent_inside = false, parent_back = true;
    uint32_t row_back = ~0u;
  } seen;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         // Two quick clicks on the folder row.
         to_row(w, row_named(w, "chars"));
         button(true);
         button(false);
         button(true);
         button(false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->side_folder == chars_ || ++tries > 200; }, 10},
      {[&] {
         seen.inside = rows(w);
         seen.path_inside = w->path_text;
         seen.parent_inside = !greyed(w, kXsParent);
         screenshot(xw, "xsheet_side_list_folder");
         to_row(w, row_named(w, "walk"));
         button(true);
         button(false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->item_text[0] || ++tries > 200; }, 10},
      {[&] {
         seen.item = w->item_text;
         click_gadget(xw, *xsheet_window_gadget(w, kXsParent));
         return true;
       }},
      {[&, tries = 0]() mutable { return w->side_folder == 0 || ++tries > 200; }, 10},
      {[&] {
         seen.back = rows(w);
         seen.path_back = w->path_text;
         seen.parent_back = !greyed(w, kXsParent);
         seen.row_back = list->current_row;
         return true;
       }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.inside, (std::vector<std::string>{"run", "voice", "walk"}));
  EXPECT_STREQ(seen.path_inside.c_str(), "/chars/");
  EXPECT_TRUE(seen.parent_inside);
  EXPECT_EQ(seen.item, "chars/walk") << "the path from the root";
  EXPECT_EQ(seen.back, (std::vector<std::string>{"bg", "chars", "sky"}));
  EXPECT_EQ(seen.path_back, "/");
  EXPECT_FALSE(seen.parent_back);
  EXPECT_EQ(seen.row_back, 1u) << "the folder left is selected";
}

// The list follows the scene: a new entry shows at the next refresh, a removed shown folder
// takes the list to the root, and an empty folder greys the buttons that need entries.
TEST_F(SideListBrowseTest, TheListFollowsTheSceneAndAnEmptyFolderGreysItsButtons) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(greyed(w, kXsDeleteItem));
  make_at("arm", 'P');
  EXPECT_EQ(side_list_refresh(w), STATUS_NONE);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"arm", "bg", "chars", "sky"}));
  EXPECT_EQ(side_list_refresh(w), STATUS_OK) << "nothing changed since";
  EXPECT_EQ(list_row_count(list_of(w)), 4u);

  const ObjectId empty = make_at("empty", 'D');
  ASSERT_NE(empty, 0u);
  side_list_refresh(w);
  w->side_row = row_named(w, "empty");
  ASSERT_TRUE(side_list_enter_folder(w));
  EXPECT_STREQ(w->path_text, "/empty/");
  EXPECT_TRUE(rows(w).empty());
  for (uint32_t code : {kXsDeleteItem, kXsRename, kXsRevert, kXsMark})
    EXPECT_TRUE(greyed(w, code)) << code;
  EXPECT_FALSE(greyed(w, kXsParent));

  // The shown folder goes: the list falls back to the root.
  ObjectSlot* slot = object_slot_find(scene_, empty);
  ASSERT_NE(slot, nullptr);
  MemHandle head = slot->head;
  object_remove_id(empty, scene_);
  chain_free_at(head);
  EXPECT_EQ(side_list_refresh(w), STATUS_NONE);
  EXPECT_STREQ(w->path_text, "/");
  EXPECT_EQ(w->side_folder, 0u);
  EXPECT_FALSE(greyed(w, kXsDeleteItem));
  EXPECT_TRUE(greyed(w, kXsParent));
}

// A drag over the rows spans a range from the row pressed; a plain click afterwards drops it.
TEST_F(SideListBrowseTest, ADragOverTheRowsSelectsARange) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  uint32_t first = 0, end = 0, after_click = 9;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         to_row(w, 0);
         button(true);
         return true;
       }, 5},
      {[&] {
         to_row(w, 1);
         return true;
       }, 5},
      {[&] {
         to_row(w, 2);
         return true;
       }, 5},
      {[&] {
         button(false);
         return true;
       }, 10},
      {[&] {
         first = w->range_first;
         end = w->range_end;
         to_row(w, 0);
         button(true);
         button(false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->range_end == w->range_first || ++tries > 200; }, 10},
      {[&] {
         after_click = w->range_end - w->range_first;
         return true;
       }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(end, 3u);
  EXPECT_EQ(after_click, 0u);
}

// Items deleted from the scene leave the list at once, the first entry of a folder as well as
// the selected one, without the window asking.
TEST_F(SideListBrowseTest, DeletedItemsLeaveTheListAtOnce) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->side_entries, nullptr);
  ASSERT_EQ(scene_item_delete(scene_, object_id_of(object_slot_of(w->side_entries))), STATUS_OK);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"chars", "sky"}));
  EXPECT_EQ(list_row_count(list_of(w)), 2u);
  side_list_reveal_item(w, walk_);
  ASSERT_EQ(w->side_row, 2u);
  ASSERT_EQ(scene_item_delete(scene_, walk_), STATUS_OK);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"run", "voice"}));
  EXPECT_STREQ(w->path_text, "/chars/");
  EXPECT_EQ(list_row_count(list_of(w)), 2u);
}

// Revealing an item opens its folder with the item selected; a bad id changes nothing.
TEST_F(SideListBrowseTest, RevealingAnItemShowsItsFolder) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  side_list_reveal_item(w, walk_ | 0x5);
  EXPECT_STREQ(w->path_text, "/chars/");
  EXPECT_EQ(w->side_folder, chars_);
  EXPECT_EQ(w->side_row, 2u);
  EXPECT_EQ(list_of(w)->current_row, 2u);
  side_list_reveal_item(w, 7);
  EXPECT_STREQ(w->path_text, "/chars/");
  EXPECT_EQ(w->side_row, 2u);
}

// Revealing a cell: an effect cell turns to the effects page on its row (a special effect found
// by its number whatever its options), an item cell back to the items page in the item's folder;
// a cell of neither leaves the page and row as they were, and a code the effects do not know
// turns to their page without a row.
TEST_F(SideListBrowseTest, RevealingACellShowsItsEffectOrItem) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  struct Case {
    uint32_t code;
    bool effects;
    uint32_t row;
    const char* path;
  };
  const Case cases[] = {
      {0x5f000f02, true, 30, "/"},        // Inverted with other options
      {0x4012ab34, true, 0, "/"},         // Fade with its own values
      {0x5f0000ff, true, 0, "/"},         // no such special effect: stays
      {walk_, false, 2, "/chars/"},       // an item cell
      {0x2000000, false, 2, "/chars/"},   // a key cell: neither
      {0xfe, false, 2, "/chars/"},        // a plain cell: neither
      {0x100, true, 0, "/chars/"},        // taken for an effect, found in none
      {0x5100ffff, true, 17, "/chars/"},  // Threshold padding
  };
  for (const Case& c : cases) {
    side_list_reveal_cell(w, c.code);
    EXPECT_EQ((w->state & kXsheetWindowEffectsTab) != 0, c.effects) << std::hex << c.code;
    EXPECT_EQ(w->side_row, c.row) << std::hex << c.code;
    EXPECT_STREQ(w->path_text, c.path) << std::hex << c.code;
  }
}

// The wheel over the side list, turned with the real pointer: a plain turn moves the list's
// cursor row by row and the selection follows it into "Item:"; with Shift held each step
// extends a range from the selected row, upwards as well as downwards. A turn over the table
// moves the table's cursor, not the list.
TEST_F(SideListBrowseTest, TheWheelOverTheListMovesItsCursorAndWithShiftSpansARange) {
  XsheetWindow* w = open_browser();
  ASSERT_NE(w, nullptr);
  const Window xw = w->window.platform.x_window;
  KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
  auto turn = [&](bool down, bool shifted) {
    if (shifted) XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    button(true, down ? 5 : 4);
    button(false, down ? 5 : 4);
    if (shifted) XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  };
  struct Seen {
    uint32_t row_down = 0, row_up = 9, range_first = 9, range_end = 9, range_first_up = 9,
             range_end_up = 9, list_rows = 0;
    std::string item;
  } seen;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         to_row(w, 0);
         return true;
       }, 5},
      {[&] {
         turn(true, false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->side_row == 1 || ++tries > 200; }, 5},
      {[&] {
         turn(true, false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->side_row == 2 || ++tries > 200; }, 5},
      {[&] {
         seen.row_down = w->side_row;
         seen.item = w->item_text;
         turn(false, false);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->side_row == 1 || ++tries > 200; }, 5},
      {[&] {
         seen.row_up = w->side_row;
         turn(true, true);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->range_end > w->range_first || ++tries > 200; }, 5},
      {[&] {
         seen.range_first = w->range_first;
         seen.range_end = w->range_end;
         turn(false, true);
         return true;
       }},
      {[&, tries = 0]() mutable { return w->range_end - w->range_first != 2 || ++tries > 200; }, 5},
      {[&] {
         seen.range_first_up = w->range_first;
         seen.range_end_up = w->range_end;
         seen.list_rows = list_row_count(list_of(w));
         screenshot(xw, "xsheet_side_list_wheel");
         return true;
       }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.row_down, 2u) << "two steps down";
  EXPECT_EQ(seen.item, "sky");
  EXPECT_EQ(seen.row_up, 1u);
  EXPECT_EQ(seen.range_first, 1u) << "Shift and a step down: the range from the selected row";
  EXPECT_EQ(seen.range_end, 3u);
  EXPECT_EQ(seen.range_first_up, 1u) << "a step back up shrinks it to the selected row";
  EXPECT_EQ(seen.range_end_up, 2u);
  EXPECT_EQ(seen.list_rows, 3u);
}

}  // namespace
