// An x-sheet window worked with real input in the started program: cells clicked, a block
// selected by dragging from the cursor cell, keys moving the cursor and typing an entry, the
// wheel, a run boundary dragged, the cell menu, undo; a pane split off by its corner sizer and
// joined again by dragging the divider down.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/keysym.h>

#include <map>

#include "gui/button.h"
#include "tests/support/log_capture.h"
#include "scene/run_blocks.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetInputTest : public XsheetFixture {
 protected:

  // Two levels of 30 frames: "aabbcc..." and all "d".
  XsheetRecord* two_levels() {
    XsheetRecord* x = new_xsheet(2);
    if (!x) return nullptr;
    for (char letter = 'a'; letter <= 'f'; ++letter) {
      const char name[2] = {letter, 0};
      ids_[letter] = add_object(name, 'P');
    }
    std::vector<ExposureRun> runs;
    for (uint32_t k = 0; k < 15; ++k) runs.push_back({2, item_cell(ids_[char('a' + k % 3)])});
    expose(level_at(x, 0), runs);
    expose(level_at(x, 1), {{30, item_cell(ids_['d'])}});
    return x;
  }

  uint32_t code_at(ColumnEntry* level, uint32_t frame) {
    ColumnCursor cursor;
    if (frame >= level->column->total_length || column_cursor_init(&cursor, level->column, frame) != STATUS_OK)
      return 0xFFFFFFFFu;
    const ExposureRun* run = column_cursor_run(&cursor);
    return run ? run->code : 0xFFFFFFFFu;
  }

  // The window point in the middle of a cell of a table.
  static void cell_point(const XsheetTable* t, const TableColumn* c, uint32_t frame, int* x, int* y) {
    *x = xsheet_table_window_x(t, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4);
    *y = xsheet_table_row_y(t, frame) + t->row_height / 2;
  }

  // A window on two_levels(): its x-sheet, the window, its first table (none when something
  // failed) and its X window.
  struct Opened {
    XsheetRecord* x;
    XsheetWindow* w;
    XsheetTable* t;
    Window xw;
  };
  Opened open_two_levels() {
    XsheetRecord* x = two_levels();
    XsheetWindow* w = x ? xsheet_window_open(nullptr, x, nullptr, 0) : nullptr;
    XsheetTable* t = w && w->panes && w->panes->tables[0].columns ? &w->panes->tables[0] : nullptr;
    return {x, w, t, w ? w->window.platform.x_window : 0};
  }

  // A click in the middle of a cell.
  void click_cell(Window xw, const XsheetTable* t, const TableColumn* c, uint32_t frame) {
    int px, py;
    cell_point(t, c, frame, &px, &py);
    xtest_move_to(observer_, xw, px, py);
    button(true);
    button(false);
  }

  Step focus_step(Window xw) {
    return {[this, xw] {
              xtest_focus(observer_, xw);
              return true;
            }, 20};
  }

  Step release_step(unsigned which, int wait) {
    return {[this, which] {
              button(false, which);
              return true;
            }, wait};
  }

  std::map<char, ObjectId> ids_;
};

TEST_F(XsheetInputTest, CellsAreSelectedEnteredAndUndoneWithThePointerAndKeys) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->panes, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  TableColumn* first = t->columns;
  TableColumn* second = first->next;
  ASSERT_NE(second, nullptr);
  ASSERT_GE(t->last_row, 12u);
  const Window xw = w->window.platform.x_window;
  auto at = [&](TableColumn* c, uint32_t frame) {
    int px, py;
    cell_point(t, c, frame, &px, &py);
    xtest_move_to(observer_, xw, px, py);
  };
  struct Seen {
    TableColumn* cursor_column = nullptr;
    uint32_t cursor_row = 0;
    TableColumn* selection = nullptr;
    uint32_t first = 0, last = 0, clipboard = 0;
    uint32_t after_keys = 0, wheel_row = 0;
    uint32_t entered = 0, undone = 0;
    uint32_t menu_length = 0, restored_length = 0;
    std::vector<uint32_t> pasted;
    uint32_t pasted_length = 0;
    bool editing = false;
    uint32_t ruler_first = 0, table_first = 0;
    long entry_screenshot = -1;
    long screenshot = -1;
  } seen;
  const uint32_t level_length = level_at(x, 1)->column->total_length;
  std::vector<Step> steps = {
      focus_step(xw),
      // A click on a cell moves the cursor there.
      {[&] {
         at(first, 3);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] {
         seen.cursor_column = t->cursor_column;
         seen.cursor_row = t->cursor_row;
         return true;
       }},
      // A press on the cursor cell dragged down selects a block; the release copies it.
      {[&] {
         at(first, 3);
         button(true);
         return true;
       }, 5},
      {[&] {
         at(first, 5);
         return true;
       }, 5},
      {[&] {
         at(first, 6);
         return true;
       }, 5},
      release_step(1, 10),
      {[&] {
         seen.selection = t->selection_column;
         seen.first = t->selection_first;
         seen.last = t->selection_last;
         seen.clipboard = scene_->clipboard.frame_count;
         return true;
       }},
      // The block pasted on the second level at frame 24 with Control+V.
      {[&] {
         at(second, 24);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] {
         key(XK_v, true);
         return true;
       }, 10},
      {[&] {
         for (uint32_t f = 24; f < 28; ++f) seen.pasted.push_back(code_at(level_at(x, 1), f));
         seen.pasted_length = level_at(x, 1)->column->total_length;
         key(XK_z, true);
         return true;
       }, 10},
      // A click on the second level, two presses of the down arrow, then the wheel.
      {[&] {
         at(second, 8);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] {
         key(XK_Down);
         key(XK_Down);
         return true;
       }, 10},
      {[&] {
         seen.after_keys = t->cursor_row;
         return true;
       }},
      {[&] {
         button(true, 5);
         button(false, 5);
         return true;
       }, 10},
      {[&] {
         seen.wheel_row = t->cursor_row;
         return true;
       }},
      // Typing a name and Return enters it at the cursor.
      {[&] {
         key(XK_B);
         return true;
       }, 10},
      {[&] {
         seen.editing = (t->flags & kTableEditorOpen) != 0;
         seen.ruler_first = w->panes->ruler_value[0].first_frame;
         seen.table_first = t->first_row;
         seen.entry_screenshot = screenshot(xw, "xsheet_entry");
         key(XK_Return);
         return true;
       }, 10},
      {[&] {
         seen.entered = code_at(level_at(x, 1), seen.wheel_row);
         return true;
       }},
      // Control+Z takes the entry back.
      {[&] {
         key(XK_Escape);
         key(XK_z, true);
         return true;
       }, 10},
      {[&] {
         seen.undone = code_at(level_at(x, 1), seen.wheel_row);
         return true;
       }},
  };
  // The cell menu's "End level here" on frame 20 of the second level.
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) { cell_point(t, second, 20, px, py); }, w->popup, 2))
    steps.push_back(s);
  steps.push_back({[&] {
                     seen.menu_length = level_at(x, 1)->column->total_length;
                     key(XK_z, true);
                     return true;
                   }, 10});
  steps.push_back({[&] {
    seen.restored_length = level_at(x, 1)->column->total_length;
    seen.screenshot = screenshot(xw, "xsheet_input");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.cursor_column, first);
  EXPECT_EQ(seen.cursor_row, 3u);
  EXPECT_EQ(seen.selection, first);
  EXPECT_EQ(seen.first, 3u);
  EXPECT_EQ(seen.last, 6u);
  EXPECT_EQ(seen.clipboard, 4u);
  // Frames 3 to 6 of the first level (b c c a) went over frames 24 to 27 of the second.
  const std::vector<uint32_t> block = {item_cell(ids_['b']), item_cell(ids_['c']), item_cell(ids_['c']),
                                       item_cell(ids_['a'])};
  EXPECT_EQ(seen.pasted, block);
  EXPECT_EQ(seen.pasted_length, level_length);
  EXPECT_EQ(seen.after_keys, 10u);
  EXPECT_GT(seen.wheel_row, seen.after_keys);
  EXPECT_TRUE(seen.editing);
  // The rulers follow the table that scrolled.
  EXPECT_EQ(seen.ruler_first, seen.table_first);
  EXPECT_GT(seen.entry_screenshot, 0);
  EXPECT_EQ(seen.entered, item_cell(ids_['b']));
  EXPECT_EQ(seen.undone, item_cell(ids_['d']));
  EXPECT_EQ(seen.menu_length, 21u);
  EXPECT_EQ(seen.restored_length, level_length);
  EXPECT_GT(seen.screenshot, 0);
}

TEST_F(XsheetInputTest, ARunBoundaryDraggedDownLengthensTheRunAndOneUndoTakesItBack) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  TableColumn* first = t->columns;
  ASSERT_NE(first, nullptr);
  const Window xw = w->window.platform.x_window;
  // The boundary between frames 3 and 4 (the b run ends, the c run starts at 4).
  const int bx = xsheet_table_window_x(t, (first->x_start + first->x_end) / 2 + 4);
  const int by = xsheet_table_row_y(t, 4) + 1;
  struct Seen {
    uint32_t during = 0, after = 0, undone = 0;
    uint64_t boundary_part = 0;
    TableColumn* cursor_column = nullptr;
    uint32_t cursor_row = 0;
  } seen;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         xtest_move_to(observer_, xw, bx, by);
         return true;
       }, 5},
      {[&] {
         seen.boundary_part = t->hover_part;
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, bx, by + 3 * t->row_height);
         return true;
       }, 5},
      {[&] {
         seen.during = code_at(level_at(x, 0), 5);
         button(false);
         return true;
       }, 10},
      {[&] {
         seen.after = code_at(level_at(x, 0), 6);
         // The cursor goes elsewhere before the undo.
         click_cell(xw, t, first->next, 1);
         return true;
       }, 10},
      {[&] {
         key(XK_z, true);
         return true;
       }, 10},
      {[&] {
         seen.undone = code_at(level_at(x, 0), 5);
         seen.cursor_column = t->cursor_column;
         seen.cursor_row = t->cursor_row;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  // The undo puts the cursor back where the drag began.
  EXPECT_EQ(seen.cursor_column, first);
  EXPECT_EQ(seen.cursor_row, 4u);
  EXPECT_EQ(seen.boundary_part, uint64_t(kPartCell | kPartBoundary));
  EXPECT_EQ(seen.during, item_cell(ids_['b']));
  EXPECT_EQ(seen.after, item_cell(ids_['b']));
  EXPECT_EQ(seen.undone, item_cell(ids_['c']));
}

TEST_F(XsheetInputTest, ThePaneSplitsByItsCornerSizerAndJoinsByTheDivider) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->panes, nullptr);
  const Window xw = w->window.platform.x_window;
  struct Seen {
    int32_t panes_split = 0, panes_joined = 0;
    long screenshot = -1;
  } seen;
  auto count = [w] {
    int32_t n = 0;
    for (XsheetPane* p = w->panes; p; p = p->next) ++n;
    return n;
  };
  int sx = 0, sy = 0, mid = 0;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         const Rect& r = w->panes->corner.gadget.box.rect;
         sx = (r.x1 + r.x2) / 2;
         sy = (r.y1 + r.y2) / 2;
         mid = (w->panes->top + w->panes->bottom) / 2;
         xtest_move_to(observer_, xw, sx, sy);
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, sx, mid);
         return true;
       }, 5},
      release_step(1, 10),
      {[&] {
         seen.panes_split = count();
         seen.screenshot = screenshot(xw, "xsheet_panes");
         return true;
       }},
      {[&] {
         if (!w->panes->next) return true;
         const Rect& r = w->panes->divider.gadget.box.rect;
         xtest_move_to(observer_, xw, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, sx, w->window.height - 2);
         return true;
       }, 5},
      release_step(1, 10),
      {[&] {
         seen.panes_joined = count();
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.panes_split, 2);
  EXPECT_EQ(seen.panes_joined, 1);
  EXPECT_GT(seen.screenshot, 0);
}

// The cell menu's "Select same prefixes" selects the neighbouring runs of items named like the
// cell's; the right sizer's "Insert new level" adds a level after the column.
TEST_F(XsheetInputTest, TheCellAndSizerMenusSelectByPrefixAndInsertALevel) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  const char* names[] = {"run-1", "walk-1", "walk-2", "walk10", "run-2"};
  std::vector<ExposureRun> runs;
  for (const char* n : names) runs.push_back({2, item_cell(add_object(n, 'P'))});
  expose(level_at(x, 0), runs);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  TableColumn* c = t->columns;
  ASSERT_NE(c, nullptr);
  const Window xw = w->window.platform.x_window;
  struct Seen {
    TableColumn* selection = nullptr;
    uint32_t first = 0, last = 0;
    int32_t levels = 0;
  } seen;
  std::vector<Step> steps = {focus_step(xw)};
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) { cell_point(t, c, 4, px, py); }, w->popup, 7))
    steps.push_back(s);
  steps.push_back({[&] {
    seen.selection = t->selection_column;
    seen.first = t->selection_first;
    seen.last = t->selection_last;
    return true;
  }});
  for (Step& s : context_menu_choose(
           xw,
           [&](int* px, int* py) {
             *px = xsheet_table_window_x(t, c->x_end - t->sizer_width / 2 - 1);
             *py = xsheet_table_inner(t).y1 + t->header_height / 2;
           },
           w->popup, 0))
    steps.push_back(s);
  steps.push_back({[&] {
    for (ColumnEntry* l = x->levels; l; l = l->next) ++seen.levels;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.selection, c);
  EXPECT_EQ(seen.first, 2u);
  EXPECT_EQ(seen.last, 7u);
  EXPECT_EQ(seen.levels, 2);
}

// Dragging a level head's right sizer widens the level: its width attribute grows and the
// column after it moves right.
TEST_F(XsheetInputTest, DraggingTheRightSizerWidensTheLevel) {
  const Opened o = open_two_levels();
  ASSERT_NE(o.t, nullptr);
  XsheetRecord* x = o.x;
  XsheetTable* t = o.t;
  const Window xw = o.xw;
  const int32_t before_start = t->columns->next->x_start;
  const int32_t unit = t->column_width;
  int sx = 0, sy = 0;
  struct Seen {
    int32_t width = -1;
    int32_t next_start = 0;
  } seen;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         sx = xsheet_table_window_x(t, t->columns->x_end - t->sizer_width / 2 - 1);
         sy = xsheet_table_inner(t).y1 + t->header_height / 2;
         xtest_move_to(observer_, xw, sx, sy);
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, sx + t->column_width, sy);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, sx + 2 * t->column_width, sy);
         return true;
       }, 5},
      release_step(1, 10),
      {[&] {
         if (const auto* data = static_cast<const uint8_t*>(level_attribute_find(level_at(x, 0), 'A', 1)))
           seen.width = data[0];
         seen.next_start = t->columns->next->x_start;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GE(seen.width, 32 + 60);
  EXPECT_GT(seen.next_start, before_start + unit);
}

// A selection dragged to the bottom row and held there keeps growing: each tick of the press
// timer repeats the step, and the view follows the cursor down.
TEST_F(XsheetInputTest, ASelectionHeldAtTheBottomKeepsScrolling) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  TableColumn* first = t->columns;
  ASSERT_NE(first, nullptr);
  const Window xw = w->window.platform.x_window;
  uint32_t bottom = 0;
  struct Seen {
    uint32_t first_row = 0, last = 0;
  } seen;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         click_cell(xw, t, first, 1);
         return true;
       }, 10},
      {[&] {
         int px, py;
         cell_point(t, first, 1, &px, &py);
         xtest_move_to(observer_, xw, px, py);
         button(true);
         return true;
       }, 5},
      {[&] {
         bottom = t->last_row - 1;
         int px, py;
         cell_point(t, first, bottom, &px, &py);
         xtest_move_to(observer_, xw, px, py);
         return true;
       }, 5},
      {[&, tries = 0]() mutable { return t->selection_last > bottom + 2 || ++tries > 400; }, 5},
      {[&] {
         seen.first_row = t->first_row;
         seen.last = t->selection_last;
         button(false);
         return true;
       }, 5},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(seen.first_row, 0u);
  EXPECT_GT(seen.last, bottom);
}

// The middle button on a level's right sizer moves the level past its right neighbour.
TEST_F(XsheetInputTest, TheSwapButtonOnASizerMovesTheLevelPastItsNeighbour) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  const Window xw = w->window.platform.x_window;
  ColumnEntry* order[2] = {nullptr, nullptr};
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         const int px = xsheet_table_window_x(t, t->columns->x_end - t->sizer_width / 2 - 1);
         const int py = xsheet_table_inner(t).y1 + t->header_height / 2;
         xtest_move_to(observer_, xw, px, py);
         button(true, 2);
         return true;
       }, 10},
      release_step(2, 10),
      {[&] {
         order[0] = level_at(x, 0);
         order[1] = level_at(x, 1);
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(order[0], b);
  EXPECT_EQ(order[1], a);
}

// While a name is typed, the down arrow enters it over the cursor frame and moves on.
TEST_F(XsheetInputTest, AnArrowKeyEntersWhatWasTypedAndMoves) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  TableColumn* second = t->columns ? t->columns->next : nullptr;
  ASSERT_NE(second, nullptr);
  const Window xw = w->window.platform.x_window;
  struct Seen {
    uint32_t code = 0, next = 0, row = 0, length = 0;
    bool open = true;
  } seen;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         click_cell(xw, t, second, 5);
         return true;
       }, 10},
      {[&] {
         key(XK_E);
         return true;
       }, 10},
      {[&] {
         key(XK_Down);
         return true;
       }, 10},
      {[&] {
         seen.code = code_at(level_at(x, 1), 5);
         seen.next = code_at(level_at(x, 1), 6);
         seen.row = t->cursor_row;
         seen.length = level_at(x, 1)->column->total_length;
         seen.open = (t->flags & kTableEditorOpen) != 0;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.code, item_cell(ids_['e']));
  EXPECT_EQ(seen.next, item_cell(ids_['d']));
  EXPECT_EQ(seen.length, 30u);
  EXPECT_EQ(seen.row, 6u);
  EXPECT_FALSE(seen.open);
}

// A click in the pane's other table moves the focus there: the first table gives up its focus
// flags and marks, and the vertical bar and the rulers follow the new table.
TEST_F(XsheetInputTest, AClickInTheOtherTableTakesTheFocusAndTheScrollBar) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* a = &w->panes->tables[0];
  XsheetTable* b = &w->panes->tables[1];
  ASSERT_EQ(w->active_table, a);
  const Window xw = w->window.platform.x_window;
  struct Seen {
    XsheetTable* active = nullptr;
    uint64_t a_flags = 0, b_flags = 0;
    uint32_t a_marks = 0;
    bool bar_on_b = false, rulers_on_b = false;
  } seen;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         click_cell(xw, b, b->columns, 2);
         return true;
       }, 10},
      {[&] {
         seen.active = w->active_table;
         seen.a_flags = a->flags;
         seen.b_flags = b->flags;
         seen.a_marks = a->cursor_column ? a->cursor_column->flags : 0;
         seen.bar_on_b = b->vscrollbar == &w->panes->vscroll && !a->vscrollbar;
         seen.rulers_on_b = b->ruler_a == &w->panes->rulers[0] && !a->ruler_a;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.active, b);
  EXPECT_EQ(seen.a_flags & 0x380, 0u);
  EXPECT_EQ(seen.a_flags & kTableActive, 0u);
  EXPECT_EQ(seen.b_flags & (kTableActive | kTableFocused), kTableActive | kTableFocused);
  EXPECT_EQ(seen.a_marks & (kColumnFocusA | kColumnFocusB), 0u);
  EXPECT_TRUE(seen.bar_on_b);
  EXPECT_TRUE(seen.rulers_on_b);
}

// A click on a level's enable box turns the level off, a second one on again.
TEST_F(XsheetInputTest, TheEnableBoxTogglesTheLevel) {
  const Opened o = open_two_levels();
  ASSERT_NE(o.t, nullptr);
  XsheetRecord* x = o.x;
  XsheetTable* t = o.t;
  const Window xw = o.xw;
  ColumnEntry* level = level_at(x, 0);
  bool after_first = true, after_second = false;
  auto box_click = [&] {
    TableColumn* c = t->columns;
    const int px = xsheet_table_window_x(t, c->x_start + (t->sizer_width + t->column_width) / 2);
    const int py = xsheet_table_inner(t).y1 + t->header_height / 2;
    xtest_move_to(observer_, xw, px, py);
    button(true);
    button(false);
    return true;
  };
  std::vector<Step> steps = {
      focus_step(xw),
      {box_click, 10},
      {[&] {
         after_first = level->groups[0] & 1;
         return box_click();
       }, 10},
      {[&] {
         after_second = level->groups[0] & 1;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_FALSE(after_first);
  EXPECT_TRUE(after_second);
}

// Dragging the side panel's sizer widens the panel and narrows the table area, quietly; a
// table command the window cannot carry out yet tells the user so.
TEST_F(XsheetInputTest, TheSidePanelSizerMovesTheEdgeQuietlyAndTheCellMenuLengthensARun) {
  const Opened o = open_two_levels();
  ASSERT_NE(o.t, nullptr);
  XsheetWindow* w = o.w;
  const Window xw = o.xw;
  GadgetRecord* sizer = xsheet_window_gadget(w, kXsSideSizer);
  ASSERT_NE(sizer, nullptr);
  ASSERT_TRUE(sizer->flags & GADGET_ACTIVE);
  const int32_t side_before = w->side_width, table_before = w->table_width;
  int sx = 0, sy = 0;
  std::string after_drag, after_menu;
  int32_t side_after = 0, table_after = 0;
  const uint32_t length_before = o.x->levels->column->total_length;
  uint32_t length_after = 0;
  LogCapture log;
  std::vector<Step> steps = {
      focus_step(xw),
      {[&] {
         sx = (sizer->box.rect.x1 + sizer->box.rect.x2) / 2;
         sy = (sizer->box.rect.y1 + sizer->box.rect.y2) / 2;
         xtest_move_to(observer_, xw, sx, sy);
         button(true);
         return true;
       }, 5},
      {[&] {
         xtest_move_to(observer_, xw, sx - 60, sy);
         return true;
       }, 5},
      release_step(1, 10),
      {[&] {
         after_drag = log.text();
         side_after = w->side_width;
         table_after = w->table_width;
         return true;
       }},
  };
  // "Extend by one frame" of the cell menu is a command of the window.
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) { cell_point(o.t, o.t->columns, 2, px, py); }, w->popup, 0))
    steps.push_back(s);
  steps.push_back({[&] {
    after_menu = log.text();
    length_after = o.x->levels->column->total_length;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(side_after, side_before + 40);
  EXPECT_LT(table_after, table_before - 40);
  EXPECT_EQ(after_drag.find("not available"), std::string::npos) << after_drag;
  // The run of frames 2 and 3 is one frame longer; the column follows.
  EXPECT_EQ(length_after, length_before + 1);
  EXPECT_EQ(code_at(o.x->levels, 4), item_cell(ids_['b']));
  EXPECT_EQ(code_at(o.x->levels, 5), item_cell(ids_['c']));
  EXPECT_EQ(after_menu.find("not available"), std::string::npos) << after_menu;
}

}  // namespace
