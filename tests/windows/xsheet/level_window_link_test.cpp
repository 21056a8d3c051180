// An x-sheet window and the level window it opened on one scene: moving the x-sheet cursor onto
// another item's cell shows that item in the level window, and an item chosen in the level
// window goes into the x-sheet's cursor cell.
#include "tests/windows/xsheet/level_window_fixture.h"

#include <cstring>

#include "scene/object_paths.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/level_link_hook.h"
#include "windows/xsheet/sheet_pane.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelWindowLinkTest : public LevelWindowFixture {
 protected:
  // An x-sheet of two levels, each exposing one picture item for its length, open in an x-sheet
  // window (with a second picture `other` at the root when named); no window when any part of it
  // cannot be made.
  struct TwoLevels {
    XsheetWindow* window;
    XsheetTable* table;
    ObjectId item;
    ColumnEntry* level[2];
    TableColumn* column[2];
  };
  TwoLevels open_two_levels(const char* name, uint32_t first_length, uint32_t second_length,
                            const char* other = nullptr) {
    TwoLevels o{};
    XsheetRecord* x = new_xsheet(2);
    PathContext root = path_context_root(scene_);
    AttributeRecord* head = x ? object_create_at_path(name, &root, 'P', 0) : nullptr;
    if (!head || !x->levels->next || (other && !object_create_at_path(other, &root, 'P', 0))) return o;
    o.item = head->size & ~0xFFFu;
    o.level[0] = x->levels;
    o.level[1] = x->levels->next;
    expose(o.level[0], {{first_length, item_cell(o.item)}});
    expose(o.level[1], {{second_length, item_cell(o.item)}});
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (!w || !w->active_table) return o;
    for (TableColumn* c = w->active_table->columns; c; c = c->next)
      for (int i = 0; i < 2; ++i)
        if (column_level(c) == o.level[i]) o.column[i] = c;
    if (!o.column[0] || !o.column[1]) return o;
    o.window = w;
    o.table = w->active_table;
    return o;
  }
  // A step clicking, with the real pointer, the cell of the table's column at the frame (right of
  // the column's middle).
  Step cell_click_step(XsheetWindow* w, XsheetTable* t, TableColumn* c, uint32_t frame) {
    const Window xw = w->window.platform.x_window;
    return Step{[this, xw, t, c, frame] {
                  xtest_move_to(observer_, xw, xsheet_table_window_x(t, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4),
                                xsheet_table_row_y(t, frame) + t->row_height / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  }
  // A step clicking a gadget of the x-sheet window.
  Step gadget_click_step(XsheetWindow* w, uint32_t code) {
    return Step{[this, w, code] {
                  click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, code));
                  return true;
                }, 10};
  }
};

TEST_F(LevelWindowLinkTest, BothWindowsFollowEachOthersCursor) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  PathContext root = path_context_root(scene_);
  ObjectId ids[3] = {};
  const char* names[3] = {"walk1", "walk2", "walk3"};
  for (int i = 0; i < 3; ++i) {
    AttributeRecord* head = object_create_at_path(names[i], &root, 'P', 0);
    ASSERT_NE(head, nullptr);
    ids[i] = head->size & ~0xFFFu;
  }
  ColumnEntry* level = x->levels;
  expose(level, {{2, item_cell(ids[0])}, {2, item_cell(ids[1])}});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  xsheet_table_set_cursor(t, t->columns, 0);
  ASSERT_EQ(xsheet_level_window_open(w, ids[0] | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  PictureWindow* pw = picture_window_of(l);
  ASSERT_NE(pw, nullptr);
  pw->top.sheet_mode_value.choice = 1;
  ObjectId shown_before = l->current_item & ~0xFFFu, shown_after = 0;
  uint32_t entered = 0;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         // The cursor moves onto walk2's cell; the window's next message tells the level window.
         xsheet_table_set_cursor(t, t->columns, 2);
         click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, kXsTabItems));
         return true;
       }, 20},
      {[&, tries = 0]() mutable {
         shown_after = l->current_item & ~0xFFFu;
         return shown_after == ids[1] || ++tries > 200;
       }, 10},
      {[&] {
         // walk3 chosen in the level window goes into the cursor cell (frame 2).
         sheet_pane_item_select(l, ids[2] | 0x80000000u);
         ColumnCursor c;
         column_cursor_init(&c, level->column, 2);
         const ExposureRun* run = column_cursor_run(&c);
         entered = run ? run->code & ~0xFFFu : 0;
         screenshot(l->window.platform.x_window, "xsheet_level_window_following");
         return true;
       }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(shown_before, ids[0]);
  EXPECT_EQ(shown_after, ids[1]) << "the level window follows the x-sheet cursor";
  EXPECT_EQ(entered, ids[2]) << "the level window's choice enters the cursor cell";
}

// With both windows open on one scene of two levels, the level window's one-column pane follows
// the x-sheet cursor (its level and row), and a row chosen in the pane moves the x-sheet cursor.
TEST_F(LevelWindowLinkTest, SheetPaneFollowsAndPushesItsRowBack) {
  const TwoLevels o = open_two_levels("run1", 6, 3);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  XsheetTable* t = o.table;
  const ObjectId id = o.item;
  ColumnEntry *first = o.level[0], *second = o.level[1];
  TableColumn *first_column = o.column[0], *second_column = o.column[1];
  xsheet_table_set_cursor(t, first_column, 1);
  ASSERT_EQ(xsheet_level_window_open(w, id | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->sheet_pane, nullptr) << "the level window makes its pane with the picture content";
  XsheetTable* pane = &l->sheet_pane->table;
  EXPECT_EQ(l->sheet_pane_gadgets, &pane->gadget);
  EXPECT_EQ(pane->gadget.next, &l->sheet_pane->scroll.gadget);
  GadgetRecord* last = l->window.gadgets;
  while (last && last->next) last = last->next;
  EXPECT_EQ(last, &l->sheet_pane->scroll.gadget) << "the pane's gadgets end the window's list";
  EXPECT_TRUE(pane->columns && column_level(pane->columns) == first && pane->cursor_row == 1)
      << "the pane opens on the level and row of the x-sheet cursor";

  struct Seen {
    ColumnEntry* level;
    uint32_t row;
    int32_t width;
  } seen[3] = {};
  int32_t push_same = -1, push_moved = -1;
  uint32_t xsheet_row_after = 0;
  bool one_column = false, cursor_on_second = false;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         sheet_pane_control(l, 0, kSheetPaneFollow);
         seen[0] = {pane->cursor_column ? column_level(pane->cursor_column) : nullptr, pane->cursor_row,
                    l->sheet_pane_width};
         // Along the same level only the row changes.
         xsheet_table_set_cursor(t, first_column, 4);
         sheet_pane_control(l, 0, kSheetPaneFollow);
         seen[1] = {pane->columns ? column_level(pane->columns) : nullptr, pane->cursor_row, 0};
         // Onto the other level the pane's one column is replaced.
         xsheet_table_set_cursor(t, second_column, 2);
         sheet_pane_control(l, 0, kSheetPaneFollow);
         seen[2] = {pane->columns ? column_level(pane->columns) : nullptr, pane->cursor_row, 0};
         push_same = sheet_pane_control(l, 0, kSheetPanePushRow);
         xsheet_table_set_cursor(pane, pane->columns, 0);
         push_moved = sheet_pane_control(l, 0, kSheetPanePushRow);
         xsheet_row_after = t->cursor_row;
         one_column = pane->columns && !pane->columns->next;
         cursor_on_second = t->cursor_column == second_column;
         return true;
       }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen[0].level, first);
  EXPECT_EQ(seen[0].row, 1u);
  EXPECT_GT(seen[0].width, 0) << "the pane asks room for its column";
  EXPECT_EQ(seen[1].level, first);
  EXPECT_EQ(seen[1].row, 4u);
  EXPECT_EQ(seen[2].level, second);
  EXPECT_EQ(seen[2].row, 2u);
  EXPECT_TRUE(one_column) << "the pane shows one column only";
  EXPECT_EQ(push_same, 0) << "the same row pushes nothing";
  EXPECT_EQ(push_moved, kSheetPaneChanged);
  EXPECT_EQ(xsheet_row_after, 0u) << "the pane's row moves the x-sheet cursor";
  EXPECT_TRUE(cursor_on_second) << "the x-sheet cursor keeps its column";
}

// Deleting the level the pane shows leaves the pane without a column (no dangling record) and
// wanting no room; it follows the x-sheet cursor again afterwards. The picture content's "level
// under the x-sheet cursor" is the cursor column's level.
TEST_F(LevelWindowLinkTest, SheetPaneDropsADeletedLevel) {
  const TwoLevels o = open_two_levels("hop1", 4, 4);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  XsheetTable* t = o.table;
  const ObjectId id = o.item;
  ColumnEntry *keep = o.level[0], *doomed = o.level[1];
  TableColumn* doomed_column = o.column[1];
  xsheet_table_set_cursor(t, doomed_column, 3);
  ASSERT_EQ(xsheet_level_window_open(w, id | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->sheet_pane, nullptr);
  XsheetTable* pane = &l->sheet_pane->table;
  ColumnEntry* queried = nullptr;
  bool followed = false, emptied = false, refollowed = false, selection_gone = false;
  bool work_marked = false, polled = false, work_done = false, left_polled = false;
  int32_t width_after = -1;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         ColumnEntry* (*cursor_level)(LevelWindow*) = sheet_pane_queries()->cursor_level;
         queried = cursor_level ? cursor_level(l) : nullptr;
         sheet_pane_control(l, 0, kSheetPaneFollow);
         followed = pane->columns && column_level(pane->columns) == doomed;
         // A block selected in the pane's column goes with it.
         pane->selection_column = pane->columns;
         pane->selection_first = 0;
         pane->selection_last = 1;
         window_add(&l->window);
         l->flags &= ~(kLevelSheetWork | kLevelLeavePolled);
         level_free(doomed);
         emptied = !pane->columns && !pane->cursor_column;
         selection_gone = pane->selection_column == nullptr;
         width_after = l->sheet_pane_width;
         // The watcher only marks the work and asks for the level window's idle pass.
         work_marked = (l->flags & kLevelSheetWork) != 0;
         polled = l->window.list_kind == 2;
         return true;
       }, 10},
      {[&, tries = 0]() mutable {
         // The idle pass does the work and takes the window off the polled list again.
         if ((l->flags & kLevelSheetWork) && ++tries < 300) return false;
         work_done = !(l->flags & kLevelSheetWork);
         left_polled = l->window.list_kind != 2;
         sheet_pane_control(l, 0, kSheetPaneFollow);
         refollowed = pane->columns && column_level(pane->columns) == keep;
         return true;
       }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(queried, doomed);
  EXPECT_TRUE(followed);
  EXPECT_TRUE(emptied) << "the deleted level's column is gone from the pane";
  EXPECT_TRUE(selection_gone);
  EXPECT_EQ(width_after, 0);
  EXPECT_TRUE(work_marked) << "the level window is asked to follow again";
  EXPECT_TRUE(polled);
  EXPECT_TRUE(work_done);
  EXPECT_TRUE(left_polled);
  EXPECT_TRUE(refollowed) << "the pane follows the cursor onto the remaining level";
}

// A frame the x-sheet's player shows moves the table's cursor and, at once, the pane of the
// level window opened from the x-sheet window; the frame already under the cursor changes
// nothing.
TEST_F(LevelWindowLinkTest, ThePlayedFrameMovesThePaneAtOnce) {
  const TwoLevels o = open_two_levels("play1", 8, 8);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  XsheetTable* t = o.table;
  xsheet_table_set_cursor(t, o.column[0], 1);
  ASSERT_EQ(xsheet_level_window_open(w, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->sheet_pane, nullptr);
  XsheetTable* pane = &l->sheet_pane->table;
  bool playing = false;
  uint32_t table_row = 0, pane_row = 0, pane_row_again = 0;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         xsheet_play(w, t);
         playing = (w->state & kXsheetWindowPlayerOpen) != 0;
         level_play_follow(w, 6);
         table_row = t->cursor_row;
         pane_row = pane->cursor_row;
         level_play_follow(w, 6);
         pane_row_again = pane->cursor_row;
         return true;
       }, 20},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(playing);
  EXPECT_EQ(table_row, 6u);
  EXPECT_EQ(pane_row, 6u) << "the level window's pane follows the played frame";
  EXPECT_EQ(pane_row_again, 6u);
}

// The pane table following an x-sheet table: nothing to follow, the same level at the same row,
// a row along the same level (not pushed back as the pane's own move) and another level (its one
// column replaced); a pane left without a column is made active by a follow that asks for it,
// while a pane that had a column keeps its state.
TEST_F(LevelWindowLinkTest, ThePaneTableFollowsTheCursorOfATable) {
  const TwoLevels o = open_two_levels("tab1", 6, 3);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  XsheetTable* t = o.table;
  xsheet_table_set_cursor(t, o.column[0], 1);
  ASSERT_EQ(xsheet_level_window_open(w, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->sheet_pane, nullptr);
  XsheetTable* pane = &l->sheet_pane->table;
  ASSERT_TRUE(pane->columns && column_level(pane->columns) == o.level[0]);
  ASSERT_EQ(pane->cursor_row, 1u);

  EXPECT_EQ(pane_table_follow(nullptr, t, 0), kSheetPaneNoTable);
  EXPECT_EQ(pane_table_follow(pane, nullptr, 0), 0);
  EXPECT_EQ(pane_table_follow(pane, t, 0), 0) << "the same level at the same row";

  xsheet_table_set_cursor(t, o.column[0], 4);
  EXPECT_EQ(pane_table_follow(pane, t, 0), kSheetPaneRowMoved);
  EXPECT_EQ(pane->cursor_row, 4u);
  EXPECT_EQ(column_level(pane->columns), o.level[0]);
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPanePushRow), 0) << "a followed row is not pushed back";

  pane->flags &= ~uint64_t(kTableActive);
  xsheet_table_set_cursor(t, o.column[1], 2);
  EXPECT_EQ(pane_table_follow(pane, t, 1), kSheetPaneChanged);
  ASSERT_NE(pane->columns, nullptr);
  EXPECT_EQ(column_level(pane->columns), o.level[1]);
  EXPECT_EQ(pane->columns->next, nullptr) << "one column only";
  EXPECT_EQ(pane->cursor_column, pane->columns);
  EXPECT_EQ(pane->cursor_row, 2u);
  EXPECT_EQ(pane->row_count, 3u) << "the rows of the level's length";
  EXPECT_FALSE(pane->flags & kTableActive) << "a pane that had a column is left as it was";

  level_free(o.level[1]);
  ASSERT_EQ(pane->columns, nullptr);
  ASSERT_TRUE(t->cursor_column && column_level(t->cursor_column) == o.level[0]);
  EXPECT_EQ(pane_table_follow(pane, t, 1), kSheetPaneChanged);
  EXPECT_TRUE(pane->flags & kTableActive) << "a pane without a column is made active";
  EXPECT_TRUE(pane->columns && column_level(pane->columns) == o.level[0]);
}

}  // namespace

namespace {

// Opened with Edit from the x-sheet window, the level window in Paint with "Exposure sheet mode"
// switched on shows its one-column pane at the left of the pane region with the lists beside it.
// Clicks on the x-sheet move the pane's row along one level and change its column on the other;
// a click on a row of the pane moves the x-sheet cursor back. Screenshots at two sizes.
TEST_F(LevelWindowLinkTest, ThePaneBesideTheListsFollowsTheXsheetCursorThroughClicks) {
  const TwoLevels o = open_two_levels("pane1", 8, 8);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  XsheetTable* t = o.table;
  const Window xw = w->window.platform.x_window;
  auto click_cell = [this, w, t](TableColumn* c, uint32_t frame) { return cell_click_step(w, t, c, frame); };
  auto click = [this, w](uint32_t code) { return gadget_click_step(w, code); };
  LevelWindow* l = nullptr;
  PictureWindow* pw = nullptr;
  XsheetTable* pane = nullptr;
  struct Placed {
    bool shown;
    Rect table, scroll, entry, colour, region;
  } placed{};
  uint32_t rows[3] = {};
  ColumnEntry* levels[3] = {};
  uint32_t pushed = 0;
  bool kept_column = false;
  long shots[2] = {-1, -1};
  // Each click is sent once the one before has had its effect: on a loaded machine the Actions
  // page may not be up yet when Edit would be clicked, and the click would go to nothing.
  std::vector<Step> steps = {focus_step(w), click_cell(o.column[0], 2),
                             {[&] { return t->cursor_column == o.column[0] && t->cursor_row == 2; }}};
  steps.push_back({[&] {
    std::strcpy(w->item_text, "pane1");
    return true;
  }});
  steps.push_back(click(kXsTabActions));
  steps.push_back({[&] { return (w->state & kXsheetWindowActionsTab) != 0; }});
  steps.push_back(click(kXsEdit));
  steps.push_back({[&] {
    l = w->level_window;
    pw = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
    if (!pw || !l->sheet_pane) return false;
    pane = &l->sheet_pane->table;
    xtest_focus(observer_, l->window.platform.x_window);
    return true;
  }, 20});
  steps.push_back({[&] { return (l->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // "Exposure sheet mode" clicked on in the level window's top bar.
  steps.push_back({[&] {
    const CheckBoxGadget& c = pw->top.sheet_mode;
    xtest_move_to(observer_, l->window.platform.x_window, c.gadget.box.rect.x1 + (c.box_x0 + c.box_x1) / 2,
                  c.gadget.box.rect.y1 + (c.box_y0 + c.box_y1) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (!(l->flags & kLevelPaneShown)) return false;
    placed = {(l->flags & kLevelPaneShown) != 0, pane->gadget.box.rect, l->sheet_pane->scroll.gadget.box.rect,
              pw->panel.entry_list.gadget.gadget.box.rect, pw->panel.colour_list.gadget.gadget.box.rect,
              l->pane_region};
    rows[0] = pane->cursor_row;
    levels[0] = pane->columns ? column_level(pane->columns) : nullptr;
    // The x-sheet window comes to the front, where the level window covered it.
    XRaiseWindow(observer_, xw);
    xtest_focus(observer_, xw);
    return true;
  }, 10});
  steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back(click_cell(o.column[0], 5));
  steps.push_back({[&] {
    if (pane->cursor_row != 5) return false;
    rows[1] = pane->cursor_row;
    levels[1] = pane->columns ? column_level(pane->columns) : nullptr;
    return true;
  }, 10});
  steps.push_back(click_cell(o.column[1], 3));
  steps.push_back({[&] {
    if (!(pane->columns && column_level(pane->columns) == o.level[1] && pane->cursor_row == 3)) return false;
    rows[2] = pane->cursor_row;
    levels[2] = column_level(pane->columns);
    XRaiseWindow(observer_, l->window.platform.x_window);
    xtest_focus(observer_, l->window.platform.x_window);
    return true;
  }, 10});
  steps.push_back({[&] { return (l->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // A row of the pane clicked: the x-sheet cursor follows it.
  steps.push_back({[&] {
    TableColumn* c = pane->columns;
    xtest_move_to(observer_, l->window.platform.x_window,
                  xsheet_table_window_x(pane, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4),
                  xsheet_table_row_y(pane, 6) + pane->row_height / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    if (t->cursor_row != 6) return false;
    pushed = t->cursor_row;
    kept_column = t->cursor_column == o.column[1];
    return true;
  }, 10});
  const struct {
    int width, height;
    const char* name;
  } sizes[] = {{900, 640, "level_window_sheet_pane_small"}, {1200, 860, "level_window_sheet_pane_large"}};
  for (int i = 0; i < 2; ++i) {
    steps.push_back({[&, i] {
      XResizeWindow(observer_, l->window.platform.x_window, sizes[i].width, sizes[i].height);
      XFlush(observer_);
      return true;
    }});
    steps.push_back({[&, i] {
      if (l->window.width != sizes[i].width || l->window.height != sizes[i].height) return false;
      shots[i] = screenshot(l->window.platform.x_window, sizes[i].name);
      EXPECT_TRUE(l->flags & kLevelPaneShown) << sizes[i].name;
      return true;
    }, 20});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(pw, nullptr) << "Edit opened the level window in Paint";
  EXPECT_TRUE(placed.shown);
  EXPECT_GE(placed.table.x1, placed.region.x1);
  EXPECT_GE(placed.table.y1, placed.region.y1);
  EXPECT_LE(placed.table.y2, placed.region.y2);
  EXPECT_GT(placed.table.x2, placed.table.x1);
  EXPECT_LE(placed.table.x2, placed.scroll.x1) << "the scroll bar stands right of the table";
  EXPECT_LT(placed.scroll.x2, placed.entry.x1) << "the lists stand beside the pane";
  EXPECT_LT(placed.scroll.x2, placed.colour.x1);
  EXPECT_EQ(placed.entry.x2, placed.region.x2);
  EXPECT_EQ(levels[0], o.level[0]);
  EXPECT_EQ(rows[0], 2u) << "the pane opens on the x-sheet cursor";
  EXPECT_EQ(levels[1], o.level[0]);
  EXPECT_EQ(rows[1], 5u) << "along one level only the row moves";
  EXPECT_EQ(levels[2], o.level[1]) << "on the other level the pane shows that level";
  EXPECT_EQ(rows[2], 3u);
  EXPECT_EQ(pushed, 6u) << "a row chosen in the pane moves the x-sheet cursor";
  EXPECT_TRUE(kept_column) << "the x-sheet cursor stays in its column";
  EXPECT_GT(shots[0], 0);
  EXPECT_GT(shots[1], 0);
}

}  // namespace

namespace {

// The pane's control codes: an item change forgets what the pane keeps of sound items (all of it
// for an id it does not know, nothing for a picture), the busy query, the frame rate check,
// revealing the cursor cell's item and the cell information tip.
TEST_F(LevelWindowLinkTest, ThePanesControlCodes) {
  const TwoLevels o = open_two_levels("pic1", 5, 3);
  ASSERT_NE(o.window, nullptr);
  XsheetWindow* w = o.window;
  xsheet_table_set_cursor(o.table, o.column[0], 1);
  ASSERT_EQ(xsheet_level_window_open(w, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = w->level_window;
  ASSERT_TRUE(l && l->sheet_pane);
  SheetPane* p = l->sheet_pane;
  XsheetTable* pane = &p->table;
  const ObjectId sound_a = add_object("sa", 'S'), sound_b = add_object("sb", 'S');
  ASSERT_TRUE(sound_a && sound_b);
  const uint32_t picture = o.item | 0x80000000u;
  const struct {
    const char* what;
    int32_t code;
    uint32_t argument;
    bool a_kept, b_kept;
  } cache_cases[] = {
      {"a picture changed", kSheetPaneItemChanged, picture, true, true},
      {"sound a changed", kSheetPaneItemChanged, sound_a | 0x80000000u, false, true},
      {"an unknown id", kSheetPaneItemChanged, 0x7FFFF000u | 0x80000000u, false, false},
      {"not an item id", kSheetPaneItemChanged, 5, false, false},
      {"sound b forgotten", kSheetPaneSoundForget, sound_b | 0x80000000u, true, false},
  };
  for (const auto& c : cache_cases) {
    pane->wave_cache[0].cell_code = sound_a | 0x80000000u;
    pane->wave_cache[1].cell_code = sound_b | 0x80000000u | 0x5;
    EXPECT_EQ(sheet_pane_control(l, int32_t(c.argument), c.code), 0) << c.what;
    EXPECT_EQ(pane->wave_cache[0].cell_code != 0, c.a_kept) << c.what;
    EXPECT_EQ(pane->wave_cache[1].cell_code != 0, c.b_kept) << c.what;
  }
  // Busy: the pane in a drag, the x-sheet table in a drag, neither.
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneBusy), 0);
  pane->gadget.flags |= GADGET_GRAB;
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneBusy), kSheetPaneChanged);
  pane->gadget.flags &= ~GADGET_GRAB;
  o.table->gadget.flags |= GADGET_GRAB;
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneBusy), kSheetPaneOwnerBusy);
  o.table->gadget.flags &= ~GADGET_GRAB;
  // The frame rate: a changed rate is taken once.
  const int32_t rate = int32_t(xsheet_frame_rate(o.table->xsheet));
  p->frame_rate = rate + 256;
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneRateCheck), kSheetPaneChanged);
  EXPECT_EQ(p->frame_rate, rate);
  EXPECT_TRUE((l->flags & 0xC0000) == 0xC0000);
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneRateCheck), 0);
  // Reveal: the cursor cell's item is selected in the item strip; past the level's end nothing.
  l->current_item = 0;
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneReveal), kSheetPaneChanged);
  EXPECT_EQ(l->current_item & ~0xFFFu, picture & ~0xFFFu);
  pane->cursor_row = 40;
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneReveal), 0);
  // The cell information: an item's info shows its tip about the info's level and is cleared.
  p->info = CellInfo{item_cell(o.item), picture, 0, 5, o.level[0], 10, 10};
  EXPECT_EQ(sheet_pane_control(l, 0, kSheetPaneCellInfo), 0);
  EXPECT_EQ(l->strip_binding.tip_column, o.level[0]);
  EXPECT_EQ(p->info.cell_code, 0u);
  EXPECT_EQ(p->info.resolved_code, 0u);
}

// The pane has its own cell editor and menus: the cell menu opens on the pane's popup with the
// pane's fixed entries and the level menu offers moving to the next or previous level.
TEST_F(LevelWindowLinkTest, ThePanesMenusAndEditor) {
  const TwoLevels o = open_two_levels("pic2", 4, 4);
  ASSERT_NE(o.window, nullptr);
  xsheet_table_set_cursor(o.table, o.column[0], 1);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_TRUE(l && l->sheet_pane);
  SheetPane* p = l->sheet_pane;
  XsheetTable* pane = &p->table;
  ASSERT_NE(pane->columns, nullptr);
  EXPECT_EQ(pane->edit_field, &p->editor.gadget);
  EXPECT_FALSE(p->editor.gadget.flags & GADGET_ACTIVE) << "inactive until an entry opens it";
  EXPECT_EQ(pane->menu_cell, &p->cell_menu);
  EXPECT_EQ(pane->menu_level, &p->level_menu);
  ASSERT_NE(l->window.popup_menu, nullptr);
  xsheet_table_open_menu(pane, pane->columns, kPartCell, 1, 20, 20);
  EXPECT_TRUE(pane->flags & kTableMenuOpen);
  auto* value = static_cast<GadgetValue*>(reinterpret_cast<ButtonGadget*>(l->window.popup_menu)->gadget.value);
  EXPECT_EQ(value->source, static_cast<const void*>(p->cell_menu_texts));
  EXPECT_NE(p->cell_menu_texts[5], nullptr) << "the table adds the cell's entries";
}

}  // namespace

namespace {

// The level window's requests through its link: moves by frames, by runs and to given places,
// the current level and row, and the pane's scroll request.
TEST_F(LevelWindowLinkTest, TheLinkMovesTheXsheetCursor) {
  const TwoLevels o = open_two_levels("pic3", 1, 4);
  ASSERT_NE(o.window, nullptr);
  // With the run it had, runs of 1, 2, 3 and 4 frames on the first level: starts 0, 1, 3 and 6.
  expose(o.level[0], {{2, item_cell(o.item)}, {3, item_cell(o.item) | 1}, {4, item_cell(o.item) | 2}});
  xsheet_table_set_cursor(o.table, o.column[0], 0);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_NE(l, nullptr);
  XsheetTable* t = o.table;
  const struct {
    const char* what;
    uint32_t from;
    uint8_t flags;
    int32_t values[2];
    bool other_level;
    uint32_t row;
    bool on_second;
  } cases[] = {
      {"5 frames back from 3 stop at 0", 3, 0x40 | 5, {0, 0}, false, 0, false},
      {"2 frames on", 3, 2, {0, 0}, false, 5, false},
      {"the next run's start", 1, 0x20, {0, 0}, false, 3, false},
      {"back to the run's start", 4, 0x60, {0, 0}, false, 3, false},
      {"back from past the end: the last run", 12, 0x60, {0, 0}, false, 6, false},
      {"forward on the last run stays", 7, 0x20, {0, 0}, false, 7, false},
      {"to a given row", 3, 0x80, {-1, 7}, false, 7, false},
      {"from a row that is not the cursor's", 3, 0x80, {1, 7}, false, 3, false},
      {"to another level's column", 3, 0x80, {3, 1}, true, 1, true},
  };
  for (const auto& c : cases) {
    xsheet_table_set_cursor(t, o.column[0], c.from);
    ColumnEntry* level = c.other_level ? o.level[1] : nullptr;
    int32_t values[2] = {c.values[0], c.values[1]};
    uint8_t flags = c.flags;
    level_link_hook(l, &level, nullptr, values, &flags);
    EXPECT_EQ(t->cursor_row, c.row) << c.what;
    EXPECT_EQ(t->cursor_column == o.column[1], c.on_second) << c.what;
  }
  // No flags: the current level and row.
  xsheet_table_set_cursor(t, o.column[1], 2);
  ColumnEntry* current = nullptr;
  int32_t values[2] = {};
  uint8_t flags = 0;
  EXPECT_EQ(level_link_hook(l, &current, nullptr, values, &flags), STATUS_OK);
  EXPECT_EQ(current, o.level[1]);
  EXPECT_EQ(values[0], 2);
  // The pane's scroll request puts its column's right edge at the table's right.
  ASSERT_TRUE(l->sheet_pane && l->sheet_pane->table.columns);
  XsheetTable* pane = &l->sheet_pane->table;
  pane->scroll_x = 999;
  flags = 0x90 | kLinkPaneScroll;
  level_link_hook(l, nullptr, nullptr, nullptr, &flags);
  EXPECT_EQ(pane->scroll_x,
            pane->columns->x_end + pane->gadget.box.rect.x1 + 2 * pane->margin_x - pane->gadget.box.rect.x2);
}

// A typed reference: the level named by the longest prefix ("?" standing for "/"), runs counted
// from the cursor row, the key letters and sublayer digits after it.
TEST_F(LevelWindowLinkTest, TypedCellReferences) {
  const TwoLevels o = open_two_levels("pic4", 4, 1);
  ASSERT_NE(o.window, nullptr);
  level_set_name(o.level[0], "bg");
  level_set_name(o.level[1], "bg/2");
  expose(o.level[1], {{1, item_cell(o.item)}, {2, item_cell(o.item) | 1}, {1, item_cell(o.item) | 2},
                      {3, item_cell(o.item) | 3}});
  xsheet_table_set_cursor(o.table, o.column[0], 1);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_NE(l, nullptr);
  const struct {
    const char* text;
    ColumnEntry* level;
    int32_t frame;
    uint32_t letter_bits;
    int32_t digits;  // the flags byte's digit bits, -1 not checked
  } cases[] = {
      {"bg?2+2", o.level[1], 4, 0, -1},       // runs at 0, 1, 2, 4, 5: from row 1 two runs on
      {"bg+1", o.level[0], 0, 0, -1},         // one run only: its start
      {"bg?2-5", o.level[1], 0, 0, -1},       // stops at the first run
      {"bg?2+9/", o.level[1], 5, 0, -1},      // stops at the last run
      {"bg?2B 13", o.level[1], 1, 0x100, 0x5},
      {"bg?2+1-C", o.level[1], 2, 0x200 | 0x400, -1},
      {"bg?2AR 8", o.level[1], 1, 0x800, 0x80},
  };
  for (const auto& c : cases) {
    ColumnEntry* level = nullptr;
    int32_t values[2] = {};
    uint8_t flags = 0;
    ASSERT_EQ(level_link_hook(l, &level, c.text, values, &flags), STATUS_OK) << c.text;
    EXPECT_EQ(level, c.level) << c.text;
    EXPECT_EQ(values[1], c.frame) << c.text;
    EXPECT_EQ(uint32_t(values[0]) & 0xF00, c.letter_bits) << c.text;
    if (c.digits >= 0) EXPECT_EQ(flags, c.digits) << c.text;
  }
  ColumnEntry* none = nullptr;
  int32_t values[2] = {};
  EXPECT_NE(level_link_hook(l, &none, "zz+1", values, nullptr), STATUS_OK) << "no level of that name";
}

// Entering a code through the link in overwrite mode replaces the run at the cursor over its
// whole length as one step.
TEST_F(LevelWindowLinkTest, TheLinkEntersACellOverTheRun) {
  const TwoLevels o = open_two_levels("pic5", 1, 2);
  ASSERT_NE(o.window, nullptr);
  const ObjectId other = add_object("other", 'P');
  expose(o.level[0], {{2, item_cell(o.item)}, {3, item_cell(o.item) | 1}, {1, item_cell(o.item) | 2}});
  xsheet_table_set_cursor(o.table, o.column[0], 3);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_NE(l, nullptr);
  int32_t values[2] = {int32_t(item_cell(other)), 0};
  uint8_t flags = kLinkPlace | kLinkEnter;
  EXPECT_EQ(level_link_hook(l, nullptr, nullptr, values, &flags), STATUS_OK);
  // With the run it had: runs at 0, 1, 3 and 6; the cursor's run is frames 3 to 5.
  for (uint32_t f = 0; f < 7; ++f)
    EXPECT_EQ(cell_code_at(o.level[0], f) & ~0xFFFu, (f >= 3 && f < 6 ? item_cell(other) : item_cell(o.item)) & ~0xFFFu)
        << f;
  EXPECT_EQ(o.level[0]->column->total_length, 7u);
  xsheet_table_undo(o.table, 1);
  EXPECT_EQ(cell_code_at(o.level[0], 3) & ~0xFFFu, item_cell(o.item) & ~0xFFFu) << "one undo step";
  EXPECT_EQ(o.level[0]->column->total_length, 7u);
}

// The playlist moves the table to the played level and frame; with a negative mode the window
// reveals the cursor cell's item in the side list. A hidden table, or a level window editing in
// its pane, stays.
TEST_F(LevelWindowLinkTest, PlaylistFollowingMovesTheTable) {
  const TwoLevels o = open_two_levels("pic6", 6, 6);
  ASSERT_NE(o.window, nullptr);
  XsheetTable* t = o.table;
  xsheet_table_set_cursor(t, o.column[0], 0);
  xsheet_table_follow(t, o.level[1], 4, 0);
  EXPECT_EQ(t->cursor_column, o.column[1]);
  EXPECT_EQ(t->cursor_row, 4u);
  xsheet_table_follow(t, nullptr, 2, 0);
  EXPECT_EQ(t->cursor_column, o.column[1]) << "without a level the column stays";
  EXPECT_EQ(t->cursor_row, 2u);
  // An item before the played one in the list, selected.
  ASSERT_NE(add_object("aaa", 'P'), 0u);
  side_list_reload(o.window);
  side_list_row_select(o.window, 0);
  ASSERT_NE(side_entry_id(side_list_entry(o.window, o.window->side_row)) & ~0xFFFu, o.item & ~0xFFFu);
  xsheet_table_follow(t, o.level[0], 3, -1);
  EXPECT_EQ(t->cursor_column, o.column[0]);
  NameNode* entry = side_list_entry(o.window, o.window->side_row);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(side_entry_id(entry) & ~0xFFFu, o.item & ~0xFFFu) << "the played cell's item revealed";
  t->gadget.flags &= ~GADGET_ACTIVE;
  xsheet_table_follow(t, nullptr, 5, 0);
  EXPECT_EQ(t->cursor_row, 3u) << "a hidden table stays";
  t->gadget.flags |= GADGET_ACTIVE;
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_TRUE(l && l->sheet_pane);
  l->sheet_pane->table.flags |= kTableEditorOpen;
  xsheet_table_follow(t, nullptr, 5, 0);
  EXPECT_EQ(t->cursor_row, 3u) << "the pane is editing";
  l->sheet_pane->table.flags &= ~kTableEditorOpen;
  xsheet_table_follow(t, nullptr, 5, 0);
  EXPECT_EQ(t->cursor_row, 5u);
}

}  // namespace

namespace {

// With real input in the level window: "Exposure sheet mode" shows the pane; a right click on a
// cell of the pane opens the pane's own cell menu, whose "End level here" makes that row the
// level's last.
TEST_F(LevelWindowLinkTest, ThePanesCellMenuWorksOnItsLevel) {
  const TwoLevels o = open_two_levels("pane9", 8, 8);
  ASSERT_NE(o.window, nullptr);
  xsheet_table_set_cursor(o.table, o.column[0], 2);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_TRUE(l && l->sheet_pane);
  PictureWindow* pw = picture_window_of(l);
  ASSERT_NE(pw, nullptr);
  ASSERT_NE(l->window.popup_menu, nullptr);
  auto& popup = *reinterpret_cast<ButtonGadget*>(l->window.popup_menu);
  XsheetTable* pane = &l->sheet_pane->table;
  const Window lw = l->window.platform.x_window;
  bool shown = false, menu_was_cell = false;
  long shot = 0;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, lw);
         return true;
       }, 20},
      {[&] {
         const CheckBoxGadget& c = pw->top.sheet_mode;
         xtest_move_to(observer_, lw, c.gadget.box.rect.x1 + (c.box_x0 + c.box_x1) / 2,
                       c.gadget.box.rect.y1 + (c.box_y0 + c.box_y1) / 2);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&, tries = 0]() mutable {
         shown = (l->flags & kLevelPaneShown) != 0 && pane->columns;
         return shown || ++tries > 300;
       }, 10},
  };
  for (Step& s : context_menu_choose(
           lw,
           [&](int* px, int* py) {
             menu_was_cell = true;
             *px = xsheet_table_window_x(pane, (pane->columns->x_start + pane->columns->x_end) / 2);
             *py = xsheet_table_row_y(pane, 5) + pane->row_height / 2;
           },
           popup, 2))
    steps.push_back(s);
  steps.push_back({[&] {
    shot = screenshot(lw, "level_window_pane");
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_TRUE(shown);
  EXPECT_TRUE(menu_was_cell);
  EXPECT_EQ(o.level[0]->column->total_length, 6u) << "the clicked row is the level's last";
  EXPECT_EQ(o.level[1]->column->total_length, 8u);
  EXPECT_GT(shot, 0);
}

}  // namespace

// The x-sheet window links the level window it opens: the picture content's frame and run steps
// in exposure-sheet mode move the x-sheet cursor, the pane's width request answers the width, the
// "transfer" request answers the selected item, and a level window opened by anyone else has no
// link.
TEST_F(LevelWindowLinkTest, TheOpenedLevelWindowAsksThroughItsLink) {
  const TwoLevels o = open_two_levels("pic7", 1, 2);
  ASSERT_NE(o.window, nullptr);
  expose(o.level[0], {{2, item_cell(o.item)}, {3, item_cell(o.item) | 1}, {4, item_cell(o.item) | 2}});
  XsheetTable* t = o.table;
  xsheet_table_set_cursor(t, o.column[0], 3);
  ASSERT_EQ(xsheet_level_window_open(o.window, o.item | 0x80000000u, kLevelModeChoose), STATUS_OK);
  LevelWindow* l = o.window->level_window;
  ASSERT_NE(l, nullptr);
  ASSERT_NE(l->xsheet_callback, nullptr) << "the x-sheet window sets the link";
  EXPECT_EQ(l->link.owner, o.window);
  PictureWindow* pw = picture_window_of(l);
  ASSERT_NE(pw, nullptr);
  pw->top.sheet_mode_value.choice = 1;
  const struct {
    const char* action;
    uint32_t row;
  } steps[] = {
      {"pic_prev_frame", 2}, {"pic_next_frame", 3}, {"pic_next", 6},
      {"pic_next_frame", 7}, {"pic_prev", 6}, {"pic_prev", 6},
  };
  for (const auto& s : steps) {
    MessageRecord m{};
    m.target = &l->window;
    m.code = MSG_KEY;
    top_bar_key_action(l, &m, action_by_name(s.action));
    EXPECT_EQ(t->cursor_row, s.row) << s.action;
    EXPECT_EQ(t->cursor_column, o.column[0]) << s.action;
  }
  EXPECT_EQ(l->xsheet_callback(l, 5, 0x80), STATUS_OK);
  EXPECT_EQ(t->cursor_row, 5u) << "a move to a given row";
  const Status width = l->xsheet_callback(l, 0, 144);
  EXPECT_GT(width, 0) << "the pane shows the level";
  EXPECT_EQ(width, l->sheet_pane_width);
  side_list_reload(o.window);
  side_list_row_select(o.window, 0);
  const ObjectId selected = side_entry_id(side_list_entry(o.window, o.window->side_row));
  ASSERT_NE(selected, 0u);
  EXPECT_EQ(ObjectId(l->xsheet_callback(l, 0, 0)), selected);
  level_window_close(l, 0);
  ASSERT_EQ(level_window_open(l, o.window, o.level[0], o.level[0]->xsheet, scene_, 0, kLevelModePicture, 1, 0),
            STATUS_OK);
  EXPECT_EQ(l->xsheet_callback, nullptr) << "an opening by anyone else clears the link";
  EXPECT_EQ(level_window_link_request(l, 1, 1), STATUS_NONE);
  level_window_close(l, 0);
}

namespace {

// Edit with the level window already open, driven through the x-sheet window's buttons and table
// with real clicks: the level window is opened with Edit on the first level, the table cursor is
// clicked onto the second level, and Edit is clicked again.
class EditCommandLevelTest : public LevelWindowLinkTest {
 protected:
  struct EditSeen {
    bool opened = false, reopened = false;
    ColumnEntry* first_column = nullptr;
    ColumnEntry* second_column = nullptr;
    Window first_window = 0, second_window = 0;
    ObjectId chosen = 0, shown = 0;
  };
  // `second_folder` is the folder the side list shows for the second level (0 the root); the
  // `choose` steps run after the cursor reached the second level, before the second Edit.
  EditSeen edit_on_two_levels(const TwoLevels& o, ObjectId second_folder, std::vector<Step> choose) {
    EditSeen seen;
    XsheetWindow* w = o.window;
    XsheetTable* t = o.table;
    o.level[1]->browsed_folder = second_folder;
    const Window xw = w->window.platform.x_window;
    auto click_cell = [this, w, t](TableColumn* c, uint32_t frame) { return cell_click_step(w, t, c, frame); };
    auto click = [this, w](uint32_t code) { return gadget_click_step(w, code); };
    auto level_window_up = [w](bool* up) {
      return Step{[w, up, tries = 0]() mutable {
                    LevelWindow* l = w->level_window;
                    *up = l && (l->window.flags & WINDOW_OPEN);
                    return *up || ++tries > 300;
                  }, 20};
    };
    std::vector<Step> steps = {focus_step(w), click_cell(o.column[0], 2)};
    steps.push_back({[&] {
      std::strcpy(w->item_text, "edit1");
      return true;
    }});
    steps.push_back(click(kXsTabActions));
    steps.push_back(click(kXsEdit));
    steps.push_back(level_window_up(&seen.opened));
    steps.push_back({[&] {
      LevelWindow* l = w->level_window;
      if (!seen.opened) return true;
      seen.first_column = l->column;
      seen.first_window = l->window.platform.x_window;
      // The x-sheet window comes to the front, where the level window covered it.
      XRaiseWindow(observer_, xw);
      xtest_focus(observer_, xw);
      return true;
    }, 10});
    steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    steps.push_back(click_cell(o.column[1], 3));
    steps.push_back({[&, tries = 0]() mutable {
      const bool followed = t->cursor_column == o.column[1] && w->side_folder == second_folder;
      return followed || ++tries > 300;
    }, 10});
    for (Step& s : choose) steps.push_back(s);
    steps.push_back({[&] {
      seen.chosen = w->side_select;
      return true;
    }});
    steps.push_back(click(kXsEdit));
    steps.push_back(level_window_up(&seen.reopened));
    steps.push_back({[&] {
      LevelWindow* l = w->level_window;
      if (!seen.reopened) return true;
      seen.second_column = l->column;
      seen.second_window = l->window.platform.x_window;
      seen.shown = l->current_item & ~0xFFFu;
      return true;
    }, 20});
    EXPECT_TRUE(run_steps(steps));
    return seen;
  }
  // The id of the picture "other" at the scene's root; 0 without one.
  ObjectId other_id() {
    PathContext root = path_context_root(scene_);
    ObjectSlot* slot = path_context_find(&root, "other");
    return slot ? object_id_of(slot) : 0;
  }
  // The second Edit showed the item in the level window opened by the first, in place.
  static void expect_shown_in_place(const EditSeen& seen, const TwoLevels& o, ObjectId item) {
    ASSERT_TRUE(seen.opened);
    ASSERT_TRUE(seen.reopened);
    EXPECT_EQ(seen.second_window, seen.first_window) << "not opened again";
    EXPECT_EQ(seen.second_column, o.level[0]);
    EXPECT_EQ(seen.shown, item & ~0xFFFu) << "the item is shown";
  }
};

// With no item chosen (the second level's side list shows an empty folder, where the "Item:" text
// of the first Edit names nothing), Edit closes the level window and opens it again on the level
// of the column the cursor moved to.
TEST_F(EditCommandLevelTest, EditWithoutAnItemReopensOnTheCursorsLevel) {
  const TwoLevels o = open_two_levels("edit1", 6, 6);
  ASSERT_NE(o.window, nullptr);
  PathContext root = path_context_root(scene_);
  AttributeRecord* folder = object_create_at_path("empty", &root, 'D', 0);
  ASSERT_NE(folder, nullptr);
  const EditSeen seen = edit_on_two_levels(o, folder->size & ~0xFFFu, {});
  ASSERT_TRUE(seen.opened);
  EXPECT_EQ(seen.first_column, o.level[0]);
  EXPECT_EQ(seen.chosen, 0u) << "the empty folder leaves no item selected";
  ASSERT_TRUE(seen.reopened);
  EXPECT_EQ(seen.second_column, o.level[1]) << "the level window shows the second column's level";
  EXPECT_NE(seen.second_window, seen.first_window) << "the level window was opened afresh";
}

// An item named in "Item:" is shown in the open level window in place: the same window, on the
// level it was opened on.
TEST_F(EditCommandLevelTest, EditWithAnItemShowsItInPlace) {
  const TwoLevels o = open_two_levels("edit1", 6, 6, "other");
  ASSERT_NE(o.window, nullptr);
  const ObjectId other = other_id();
  ASSERT_NE(other, 0u);
  XsheetWindow* w = o.window;
  const EditSeen seen = edit_on_two_levels(o, 0, {{[w] {
                                                     std::strcpy(w->item_text, "other");
                                                     return true;
                                                   }}});
  expect_shown_in_place(seen, o, other);
}

// So is an item clicked in the side list, "Item:" emptied before.
TEST_F(EditCommandLevelTest, EditWithAnItemClickedInTheListShowsItInPlace) {
  const TwoLevels o = open_two_levels("edit1", 6, 6, "other");
  ASSERT_NE(o.window, nullptr);
  const ObjectId other = other_id();
  ASSERT_NE(other, 0u);
  XsheetWindow* w = o.window;
  auto* list = reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
  ASSERT_NE(list, nullptr);
  const Step click_other{[this, w, list] {
                           // "Item:" emptied, then the row of "other" clicked.
                           w->item_text[0] = 0;
                           uint32_t row = 0;
                           for (NameNode* n = w->side_entries; n && std::strcmp(n->name, "other") != 0; n = n->next)
                             ++row;
                           xtest_move_to(observer_, w->window.platform.x_window, list->view.x1 + 20,
                                         list->view.y1 + int32_t(row - list->top_row) * list->row_height -
                                             list->top_offset + list->row_height / 2);
                           button(true);
                           button(false);
                           return true;
                         }, 10};
  const Step wait_taken{[w, tries = 0]() mutable {
                          return std::strcmp(w->item_text, "other") == 0 || ++tries > 200;
                        }, 10};
  const EditSeen seen = edit_on_two_levels(o, 0, {click_other, wait_taken});
  EXPECT_EQ(seen.chosen, other & ~0xFFFu) << "the clicked entry is the selected item";
  expect_shown_in_place(seen, o, other);
}

}  // namespace
