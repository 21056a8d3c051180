// The x-sheet table's record, metrics and binding: the class registration counts its starts,
// the layout takes its insets from the theme, the columns follow the levels' width attributes
// and enable states, row notes are found frame by frame, the cursor survives the levels
// changing under it, and release leaves the window's focus slot as it should.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "foundation/byte_order.h"
#include "foundation/class_registry.h"
#include "gui/gadget_measure.h"
#include "scene/scene_notify.h"

namespace {

// The started program holds one start of the table's class: a case that counts the starts from
// none ends the program's start first and gives it back as it ends.
class XsheetTableTest : public XsheetFixture {
 protected:
  void program_start_ended() {
    xsheet_table_class_exit();
    ASSERT_EQ(class_handler_find(make_tag("SHBT"), make_tag("BASE"), nullptr), nullptr);
    ended_ = true;
  }
  void TearDown() override {
    if (ended_) EXPECT_EQ(xsheet_table_class_init(), STATUS_OK);
    XsheetFixture::TearDown();
  }
  bool ended_ = false;
};

TEST_F(XsheetTableTest, ClassStartsAreCountedAndTheLastEndUnregisters) {
  program_start_ended();
  ASSERT_EQ(xsheet_table_class_init(), STATUS_OK);
  ASSERT_EQ(xsheet_table_class_init(), STATUS_OK);
  EXPECT_NE(class_handler_find(make_tag("SHBT"), make_tag("BASE"), nullptr), nullptr);
  xsheet_table_class_exit();
  EXPECT_NE(class_handler_find(make_tag("SHBT"), make_tag("BASE"), nullptr), nullptr);
  xsheet_table_class_exit();
  EXPECT_EQ(class_handler_find(make_tag("SHBT"), make_tag("BASE"), nullptr), nullptr);
}

TEST_F(XsheetTableTest, ARecordAlreadyRegisteredFailsTheStartAndUndoesIt) {
  program_start_ended();
  static const uint8_t descriptor[16] = {};
  ClassRecord other{};
  other.tag = make_tag("SHBT");
  other.base = make_tag("BASE");
  other.descriptor = descriptor;
  ASSERT_EQ(class_register(nullptr, &other), STATUS_OK);
  EXPECT_EQ(xsheet_table_class_init(), STATUS_EXISTS);
  class_unregister(&other);
  // Nothing was left counted: a start now registers and one end takes it away again.
  ASSERT_EQ(xsheet_table_class_init(), STATUS_OK);
  xsheet_table_class_exit();
  EXPECT_EQ(class_handler_find(make_tag("SHBT"), make_tag("BASE"), nullptr), nullptr);
}

struct InsetCase {
  int32_t list_frame, cursor_frame, sheet_frame;
  int32_t margin_x, min_width, pad_x;
};

TEST_F(XsheetTableTest, LayoutTakesItsInsetsAndPaddingsFromTheTheme) {
  TestWindow* w = open_window("table", 0, 0, 300, 200);
  const InsetCase cases[] = {
      {0, 0, 0, 3, 20, 2},   // no list frame: the fixed minimum
      {2, 0, 0, 6, 32, 2},   // 3f and 12f + 8
      {1, 1, 3, 3, 20, 5},   // a cursor frame thinner than the sheet's: the sheet's + 2
      {1, 7, 3, 3, 20, 7},   // a wider cursor frame wins
  };
  // The frames are the program's theme: they go back as they were for the cases after this one,
  // whose lists and tables measure their rows by them.
  const uint32_t codes[] = {0x3a0, 0x4c0 | 0x10, 0x4a0 | 0x10};
  int32_t kept[3];
  for (int i = 0; i < 3; ++i) kept[i] = theme_frame(codes[i]);
  for (const InsetCase& c : cases) {
    theme_frame_set(0x3a0, c.list_frame);
    theme_frame_set(0x4c0 | 0x10, c.cursor_frame);
    theme_frame_set(0x4a0 | 0x10, c.sheet_frame);
    XsheetTable t{};
    xsheet_table_create(&t, nullptr, &w->window);
    EXPECT_EQ(t.margin_x, c.margin_x) << c.list_frame;
    EXPECT_EQ(t.gadget.box.min_width, c.min_width) << c.list_frame;
    EXPECT_EQ(t.cell_pad_x, c.pad_x) << c.cursor_frame << " " << c.sheet_frame;
    const int32_t s = gui_scale(t.margin_x);
    EXPECT_EQ(t.margin_y, s ? s : 1);
    EXPECT_EQ(t.gadget.box.min_height, s ? 4 * s + 8 : 12);
    xsheet_table_release(&t);
  }
  for (int i = 0; i < 3; ++i) {
    theme_frame_set(codes[i], kept[i]);
    EXPECT_EQ(theme_frame(codes[i]), kept[i]);
  }
}

struct WidthCase {
  const char* what;
  bool attribute;
  uint8_t width, space;
  int32_t units_32nds;  // expected width in 32nds of a unit
  int32_t space_32nds;  // expected leading space in 32nds
};

TEST_F(XsheetTableTest, ColumnExtentsFollowTheWidthAttribute) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  const WidthCase cases[] = {
      {"missing", false, 0, 0, 96, 0},
      {"narrowest", true, 0, 0, 64, 0},
      {"plain with half a unit before", true, 32, 16, 96, 16},
      {"wide", true, 200, 0, 264, 0},
  };
  for (bool rtl : {false, true}) {
    for (const WidthCase& c : cases) {
      XsheetRecord* x = new_xsheet(2);
      ASSERT_NE(x, nullptr);
      if (c.attribute) width_attribute(level_at(x, 1), c.width, c.space);
      XsheetTable* t = table_on(w, x, {0, 0, 600, 300}, rtl ? kTableRightToLeft : 0);
      const int32_t U = t->column_width;
      ASSERT_GT(U, 0);
      TableColumn* first = t->columns;
      ASSERT_NE(first, nullptr);
      TableColumn* second = first->next;
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(first->x_start, t->column_gap) << c.what;
      EXPECT_EQ(first->x_end - first->x_start, 3 * U) << c.what;
      EXPECT_EQ(second->x_start, first->x_end + ((c.space_32nds * U) >> 5) + t->column_gap) << c.what;
      EXPECT_EQ(second->x_end - second->x_start, (c.units_32nds * U) >> 5) << c.what;
      // Right to left, the first column stands at the right edge of the inner box.
      const Rect in = xsheet_table_inner(t);
      if (rtl) EXPECT_EQ(xsheet_table_window_x(t, first->x_start), in.x2 - first->x_start);
      else EXPECT_EQ(xsheet_table_window_x(t, first->x_start), in.x1 + first->x_start);
      xsheet_table_release(t);
      tables_.clear();
      scene_destroy(scene_);
      scene_ = nullptr;
    }
  }
}

TEST_F(XsheetTableTest, DisabledLevelsTakeNoWidthWhenTheTableHidesThem) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(3);
  ASSERT_NE(x, nullptr);
  level_at(x, 1)->groups[0] &= ~1u;
  XsheetTable* t = table_on(w, x, {0, 0, 600, 300}, kTableHideDisabled);
  TableColumn* a = t->columns;
  TableColumn* b = a->next;
  TableColumn* c = b->next;
  EXPECT_EQ(b->x_start, b->x_end);
  EXPECT_EQ(b->x_start, a->x_end);
  EXPECT_EQ(c->x_start, a->x_end + t->column_gap);
  // Enabling the level lays the table out again: the column takes its room.
  level_at(x, 1)->groups[0] |= 1u;
  level_at(x, 1)->flags |= 0x2;
  xsheet_table_column_changed(b);
  level_at(x, 1)->flags &= ~0x2u;
  EXPECT_EQ(b->x_end - b->x_start, 3 * t->column_width);
  EXPECT_EQ(c->x_start, b->x_end + t->column_gap);
}

TEST_F(XsheetTableTest, RowNotesAreFoundOnlyOnTheirFrames) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ExposureColumn* e = x->levels->column;
  EXPECT_EQ(level_row_note(e, 3), nullptr);
  const char texts[] = "three\0seven";
  auto* data = static_cast<uint8_t*>(column_attribute_add(e, 12 + sizeof texts, 'A', 2));
  ASSERT_NE(data, nullptr);
  be32_write(data, 2);
  be32_write(data + 4, 3);
  be32_write(data + 8, 7);
  std::memcpy(data + 12, texts, sizeof texts);
  const struct {
    uint32_t frame;
    const char* note;
  } cases[] = {{0, nullptr}, {3, "three"}, {4, nullptr}, {7, "seven"}, {8, nullptr}};
  for (const auto& c : cases) {
    const char* found = level_row_note(e, c.frame);
    if (c.note) {
      ASSERT_NE(found, nullptr) << c.frame;
      EXPECT_STREQ(found, c.note);
    } else {
      EXPECT_EQ(found, nullptr) << c.frame;
    }
  }
  EXPECT_EQ(level_row_note(nullptr, 3), nullptr);
}

TEST_F(XsheetTableTest, ARowNoteListCutShortFindsNothingPastItsEnd) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ExposureColumn* e = x->levels->column;
  // A count of 1000 notes in a record that holds two frame numbers and no texts.
  auto* data = static_cast<uint8_t*>(column_attribute_add(e, 12, 'A', 2));
  ASSERT_NE(data, nullptr);
  be32_write(data, 1000);
  be32_write(data + 4, 3);
  be32_write(data + 8, 7);
  EXPECT_EQ(level_row_note(e, 3), nullptr);
  EXPECT_EQ(level_row_note(e, 7), nullptr);
}

TEST_F(XsheetTableTest, RelayoutClampsAnOffsetOfAWholeRow) {
  TestWindow* w = open_window("table", 0, 0, 400, 300);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetTable* t = table_on(w, x, {0, 0, 400, 300});
  ASSERT_GT(t->row_height, 1);
  t->first_row_offset = t->row_height;
  xsheet_table_relayout(t);
  EXPECT_EQ(t->first_row_offset, t->row_height - 1);
}

struct RevealCase {
  int32_t rows;      // rows the cell area shows
  uint32_t margin;   // rows kept between the cursor and the edge
};

TEST_F(XsheetTableTest, RevealKeepsAMarginThatGrowsWithTheView) {
  TestWindow* w = open_window("table", 0, 0, 400, 600);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  expose(x->levels, {{200, 0}});
  const RevealCase cases[] = {{3, 0}, {5, 1}, {10, 2}};
  for (const RevealCase& c : cases) {
    XsheetTable* t = table_on(w, x, {0, 0, 300, 100}, kTableActive | kTableCursorShown);
    const int32_t height = 2 * t->margin_y + t->header_height + c.rows * t->row_height;
    t->gadget.box.rect = {0, 0, 300, height};
    xsheet_table_relayout(t);
    t->first_row = 50;
    t->first_row_offset = 0;
    xsheet_table_rows_fit(t);
    // Upwards: the cursor far above goes `margin` rows below the top.
    t->cursor_row = 20;
    EXPECT_EQ(xsheet_table_reveal_cursor(t), STATUS_NONE) << c.rows;
    EXPECT_EQ(t->first_row, 20 - c.margin) << c.rows;
    EXPECT_EQ(t->first_row_offset, 0);
    // Downwards: the cursor far below ends `margin` rows above the bottom.
    t->cursor_row = 120;
    EXPECT_EQ(xsheet_table_reveal_cursor(t), STATUS_NONE) << c.rows;
    EXPECT_EQ(t->last_row, 120 + c.margin) << c.rows;
    EXPECT_EQ(t->last_row_cut, 0) << c.rows;
    // A cursor already in view with its margin moves nothing.
    const uint32_t first = t->first_row;
    t->cursor_row = t->first_row + c.margin;
    EXPECT_EQ(xsheet_table_reveal_cursor(t), STATUS_OK) << c.rows;
    EXPECT_EQ(t->first_row, first);
    xsheet_table_release(t);
    tables_.clear();
  }
}

TEST_F(XsheetTableTest, RevealScrollsTheCursorColumnIntoView) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(8);
  ASSERT_NE(x, nullptr);
  for (bool rtl : {false, true}) {
    XsheetTable* t = table_on(w, x, {0, 0, 200, 300}, kTableActive | kTableCursorShown | (rtl ? kTableRightToLeft : 0));
    const Rect in = xsheet_table_inner(t);
    const int32_t W = in.x2 - in.x1;
    TableColumn* last = t->columns;
    while (last->next) last = last->next;
    xsheet_table_move_cursor(t, last, 0);
    xsheet_table_reveal_cursor(t);
    if (!rtl) EXPECT_EQ(t->scroll_x, std::min(last->x_end - W, last->x_start));
    else EXPECT_EQ(t->scroll_x, last->x_end - W);
    xsheet_table_move_cursor(t, t->columns, 0);
    xsheet_table_reveal_cursor(t);
    if (!rtl) EXPECT_EQ(t->scroll_x, t->columns->x_start);
    else EXPECT_EQ(t->scroll_x, std::max(t->columns->x_end - W, t->columns->x_start));
    xsheet_table_release(t);
    tables_.clear();
  }
}

TEST_F(XsheetTableTest, DeletingTheCursorLevelMovesTheCursorRightElseLeft) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(3);
  ASSERT_NE(x, nullptr);
  XsheetTable* t = table_on(w, x, {0, 0, 600, 300}, kTableActive | kTableCursorShown);
  ColumnEntry* middle = level_at(x, 1);
  ColumnEntry* last = level_at(x, 2);
  TableColumn* c = t->columns->next;
  xsheet_table_move_cursor(t, c, 7);
  level_free(middle);
  ASSERT_NE(t->cursor_column, nullptr);
  EXPECT_EQ(column_level(t->cursor_column), last);
  EXPECT_EQ(t->cursor_row, 7u);
  // The table rebuilt its columns when the x-sheet told it of the change; the cursor stayed.
  level_free(last);
  ASSERT_NE(t->cursor_column, nullptr);
  EXPECT_EQ(column_level(t->cursor_column), x->levels);
  EXPECT_EQ(t->cursor_row, 7u);
}

TEST_F(XsheetTableTest, LevelsAddedByTheTableKeepTheCursorOnTheNewLevel) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetTable* t = table_on(w, x, {0, 0, 600, 300}, kTableActive | kTableCursorShown);
  t->flags |= kTableAddingLevels;
  ColumnEntry* added = xsheet_levels_create(x, level_at(x, 0), 1);
  ASSERT_NE(added, nullptr);
  xsheet_notify_levels(x, added);
  t->flags &= ~kTableAddingLevels;
  ASSERT_NE(t->cursor_column, nullptr);
  EXPECT_EQ(column_level(t->cursor_column), added);
  EXPECT_EQ(added->flags & 0x80u, 0u);
  // Without the flag the cursor stays on the level it was on.
  xsheet_table_move_cursor(t, t->columns, 0);
  ColumnEntry* before = column_level(t->cursor_column);
  ColumnEntry* other = xsheet_levels_create(x, level_at(x, 1), 1);
  xsheet_notify_levels(x, other);
  EXPECT_EQ(column_level(t->cursor_column), before);
}

TEST_F(XsheetTableTest, ReleaseEmptiesTheFocusSlotOnlyForTheFocusedTable) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetTable* focused = table_on(w, x, {0, 0, 300, 300});
  XsheetTable* other = table_on(w, x, {300, 0, 600, 300});
  XsheetTable* slot = focused;
  focused->focus_slot = &slot;
  other->focus_slot = &slot;
  focused->flags |= kTableFocused;
  xsheet_table_release(other);
  EXPECT_EQ(slot, focused);
  xsheet_table_release(focused);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(focused->columns, nullptr);
  tables_.clear();
  // The x-sheet no longer tells the released tables anything.
  EXPECT_EQ(x->watchers, nullptr);
}

TEST_F(XsheetTableTest, AnEntryInsertedBeforeASelectionMovesItDown) {
  TestWindow* w = open_window("table", 0, 0, 600, 300);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  expose(x->levels, {{20, 0}});
  XsheetTable* t = table_on(w, x, {0, 0, 600, 300}, kTableActive | kTableCursorShown);
  TableColumn* c = t->columns;
  c->flags |= kColumnSelected;
  t->selection_column = c;
  t->selection_first = 5;
  t->selection_last = 8;
  ExposureColumn* e = x->levels->column;
  e->flags |= kColumnWindowSet;
  e->window = ChangeWindow{2, 3, 3, 0};
  xsheet_table_column_changed(c);
  EXPECT_EQ(t->selection_first, 8u);
  EXPECT_EQ(t->selection_last, 11u);
  // Deleting frames that cover the whole selection drops it.
  e->window = ChangeWindow{2, 0, 0, 15};
  xsheet_table_column_changed(c);
  EXPECT_EQ(t->selection_column, nullptr);
  EXPECT_NE(t->flags & kTableSelectionChanged, 0u);
  e->flags &= ~kColumnWindowSet;
}

}  // namespace
