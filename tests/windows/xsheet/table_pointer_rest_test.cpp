// The pointer resting over an x-sheet table, through the real event loop: over a level head the
// table's own tip appears, over a cell the window's cell information record receives the cell
// under the pointer, the engine's timer restarting at each move; and after the in-place editor
// closes the engine tests the pointer again without it moving.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "windows/xsheet/table/table_input.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

std::vector<uint32_t>& rest_codes() {
  static std::vector<uint32_t> codes;
  return codes;
}

// The cell information as the table handed it to the window's cell tip (which clears an item's
// code once its tip is shown).
CellInfo& rest_tip_info() {
  static CellInfo info;
  return info;
}

void rest_tip_recording(XsheetTable* t) {
  if (t->info_out->cell_code) rest_tip_info() = *t->info_out;
  xsheet_table_cell_tip(t);
}

// The table's handler with every message code it is called with recorded.
int rest_recording_handler(MessageRecord* m, GadgetRecord* g) {
  rest_codes().push_back(m->code);
  return xsheet_table_handler(m, g);
}

class TablePointerRestTest : public XsheetFixture {
 protected:
  // One level named "walk": runs of 2 frames of "a", 3 of "b" and 4 of "c".
  XsheetRecord* walk_level() {
    XsheetRecord* x = new_xsheet(1);
    if (!x) return nullptr;
    ids_[0] = add_object("a", 'P');
    ids_[1] = add_object("b", 'P');
    ids_[2] = add_object("c", 'P');
    expose(level_at(x, 0), {{2, item_cell(ids_[0])}, {3, item_cell(ids_[1])}, {4, item_cell(ids_[2])}});
    name_buffer_set(&level_at(x, 0)->name, "walk");
    return x;
  }

  // The window point in the middle of a frame's cell, away from the run boundaries.
  static void rest_cell_point(const XsheetTable* t, uint32_t frame, int* x, int* y) {
    const TableColumn* c = t->columns;
    *x = xsheet_table_window_x(t, (c->x_start + c->x_end) / 2);
    *y = xsheet_table_row_y(t, frame) + t->row_height / 2;
  }

  // The window point in the middle of the first level's name zone.
  static void rest_name_point(const XsheetTable* t, int* x, int* y) {
    const TableColumn* c = t->columns;
    const int32_t width = c->x_end - c->x_start;
    *x = xsheet_table_window_x(t, c->x_start + (c->id_end + width - t->sizer_width) / 2);
    *y = xsheet_table_inner(t).y1 + t->header_height / 2;
  }

  ObjectId ids_[3] = {};
};

TEST_F(TablePointerRestTest, RestingOverANameShowsTheTablesTip) {
  gui_tips_option_set(1);
  XsheetRecord* x = walk_level();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  ASSERT_NE(t->info_out, nullptr) << "the program's theme gives the tables their tips";
  const Window xw = w->window.platform.x_window;
  std::string shown;
  const bool done = run_steps({
      focus_step(w),
      {[&] {
         int px, py;
         rest_name_point(t, &px, &py);
         xtest_move_to(observer_, xw, px, py);
         return true;
       }},
      // The tip comes once the pointer has rested, with nothing else happening.
      {[&] {
         if (!(w->window.flags & WINDOW_OVERLAY) || !w->window.overlay_data) return false;
         shown = static_cast<const char*>(w->window.overlay_data);
         return true;
       }},
  });
  ASSERT_TRUE(done) << "no tip appeared over the level's name";
  EXPECT_EQ(shown, "walk, a Normal level") << "the help text tells the name and the mode";
}

TEST_F(TablePointerRestTest, RestingOverACellFillsTheCellInformation) {
  gui_tips_option_set(1);
  XsheetRecord* x = walk_level();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  ASSERT_NE(t->info_out, nullptr);
  ASSERT_GE(t->last_row, 8u);
  const Window xw = w->window.platform.x_window;
  w->cell_info = CellInfo{};
  rest_tip_info() = CellInfo{};
  t->cell_tip = rest_tip_recording;
  int bx = 0, by = 0;
  CellInfo seen{};
  const bool done = run_steps({
      focus_step(w),
      // Onto the first run, then on to the middle of the third, where the pointer rests.
      {[&] {
         int px, py;
         rest_cell_point(t, 0, &px, &py);
         xtest_move_to(observer_, xw, px, py);
         return true;
       }, 5},
      {[&] {
         rest_cell_point(t, 7, &bx, &by);
         xtest_move_to(observer_, xw, bx, by);
         return true;
       }},
      {[&] {
         if (rest_tip_info().cell_code == 0) return false;
         seen = rest_tip_info();
         return true;
       }},
  });
  ASSERT_TRUE(done) << "no cell information arrived while the pointer rested";
  EXPECT_EQ(seen.cell_code, item_cell(ids_[2]));
  EXPECT_EQ(seen.run_offset, 2u) << "frame 7 is the third of the run from frame 5";
  EXPECT_EQ(seen.run_length, 4u);
  EXPECT_EQ(seen.level, level_at(x, 0));
  EXPECT_EQ(seen.x, bx);
  EXPECT_EQ(seen.y, by);
  // The timer was started again where the pointer came to rest, not where it entered.
  EXPECT_EQ(drag_record()->tip_x, bx);
  EXPECT_EQ(drag_record()->tip_y, by);
}

// Renaming a level: after Return closes the editor, the table is asked for the pointer shape and
// gets the pointer again although the pointer did not move.
TEST_F(TablePointerRestTest, ClosingTheEditorTestsThePointerAgain) {
  XsheetRecord* x = walk_level();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->columns, nullptr);
  t->gadget.handler = rest_recording_handler;
  const Window xw = w->window.platform.x_window;
  std::vector<uint32_t> after_return;
  bool still_open = true;
  const bool done = run_steps({
      focus_step(w),
      {[&] {
         int px, py;
         rest_name_point(t, &px, &py);
         xtest_move_to(observer_, xw, px, py);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] { return (t->flags & kTableEditorOpen) != 0; }},
      {[&] {
         key(XK_r);
         key(XK_u);
         key(XK_n);
         return true;
       }, 10},
      {[&] {
         rest_codes().clear();
         key(XK_Return);
         return true;
       }, 20},
      {[&] {
         after_return = rest_codes();
         still_open = (t->flags & kTableEditorOpen) != 0;
         return true;
       }},
  });
  ASSERT_TRUE(done);
  EXPECT_FALSE(still_open);
  EXPECT_EQ(std::string(level_at(x, 0)->name ? level_at(x, 0)->name : ""), "walkrun") << "typing goes on after the name";
  auto received_code = [&](uint32_t code) {
    return std::find(after_return.begin(), after_return.end(), code) != after_return.end();
  };
  EXPECT_TRUE(received_code(MSG_CURSOR)) << "the pointer shape was not asked again";
  EXPECT_TRUE(received_code(MSG_MOTION)) << "the table did not get the pointer again";
}

}  // namespace
