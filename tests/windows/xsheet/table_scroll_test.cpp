// Vertical state of the x-sheet table: the rows shown always follow from the first row, its
// offset and the cell area's height, and the partner table carries the same four values, under
// random scrolls, resizes, cursor moves and reveals; scrolling by blitting shows exactly what a
// full repaint shows; the keys move the cursor as the table of moves says.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <X11/keysym.h>

#include <random>

#include "gui/message_codes.h"
#include "windows/xsheet/table/table_input.h"

namespace {

class TableScrollTest : public XsheetFixture {
 protected:
  // A table pair side by side on an x-sheet of two levels of `frames` frames in runs of 3.
  void pair_on(TestWindow* w, int32_t height, uint32_t frames) {
    XsheetRecord* x = new_xsheet(2);
    ASSERT_NE(x, nullptr);
    for (int i = 0; i < 2; ++i) {
      std::vector<ExposureRun> runs;
      for (uint32_t f = 0; f < frames; f += 3) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d-%u", i, f);
        runs.push_back({3, item_cell(add_object(name, 'P'))});
      }
      expose(level_at(x, i), runs);
    }
    a_ = table_on(w, x, {0, 0, 200, height}, kTableCursorShown | kTableActive);
    b_ = table_on(w, x, {200, 0, 400, height}, kTableCursorShown);
    a_->partner = b_;
    b_->partner = a_;
  }

  // The invariant of the rows shown; empty when it holds.
  static std::string invariant(const XsheetTable* t) {
    const Rect in = xsheet_table_inner(t);
    const int32_t V = in.y2 - in.y1 - t->header_height, rh = t->row_height;
    uint32_t last;
    int32_t cut;
    if (V > 0) {
      const int32_t n = (V + t->first_row_offset + rh - 1) / rh;
      last = t->first_row + uint32_t(n) - 1;
      cut = n * rh - V - t->first_row_offset;
    } else {
      last = t->first_row;
      cut = rh - t->first_row_offset;
    }
    char text[160] = "";
    if (t->first_row_offset < 0 || t->first_row_offset >= rh || t->last_row != last || t->last_row_cut != cut)
      std::snprintf(text, sizeof text, "first %u offset %d: last %u cut %d, wanted %u %d", t->first_row,
                    t->first_row_offset, t->last_row, t->last_row_cut, last, cut);
    return text;
  }

  XsheetTable* a_ = nullptr;
  XsheetTable* b_ = nullptr;
};

TEST_F(TableScrollTest, TheRowsShownFollowTheScrollStateAndThePartnerKeepsStep) {
  TestWindow* w = open_window("pair", 0, 0, 400, 300);
  pair_on(w, 300, 600);
  ASSERT_FALSE(HasFatalFailure());
  const int32_t rh = a_->row_height;
  ASSERT_GT(rh, 0);
  std::mt19937 random(20261217);
  for (int step = 0; step < 400; ++step) {
    const uint32_t op = random() % 4;
    const char* what = "";
    switch (op) {
      case 0:
        what = "scroll";
        xsheet_table_scroll_rows(a_, uint32_t(random() % 580), int32_t(random() % uint32_t(rh)));
        break;
      case 1: {
        what = "resize";
        // Heights from below the head band up to the window's.
        const int32_t h = int32_t(random() % 300);
        for (XsheetTable* t : {a_, b_}) {
          t->gadget.box.rect.y2 = t->gadget.box.rect.y1 + h;
          xsheet_table_relayout(t);
        }
        break;
      }
      case 2:
        what = "cursor";
        xsheet_table_set_cursor(a_, random() % 2 ? a_->columns : a_->columns->next, uint32_t(random() % 600));
        break;
      default: {
        what = "reveal";
        a_->cursor_row = uint32_t(random() % 600);
        if (xsheet_table_reveal_cursor(a_) != STATUS_OK) {
          b_->first_row = a_->first_row;
          b_->first_row_offset = a_->first_row_offset;
          b_->last_row = a_->last_row;
          b_->last_row_cut = a_->last_row_cut;
        }
        break;
      }
    }
    SCOPED_TRACE(std::string(what) + " at step " + std::to_string(step));
    EXPECT_EQ(invariant(a_), "");
    EXPECT_EQ(invariant(b_), "");
    EXPECT_EQ(b_->first_row, a_->first_row);
    EXPECT_EQ(b_->first_row_offset, a_->first_row_offset);
    EXPECT_EQ(b_->last_row, a_->last_row);
    EXPECT_EQ(b_->last_row_cut, a_->last_row_cut);
    if (HasFailure()) break;
  }
}

TEST_F(TableScrollTest, VerticalScrollingKeepsTheCursorOnScreenAndNeverScrollsSideways) {
  TestWindow* w = open_window("pair", 0, 0, 400, 300);
  pair_on(w, 300, 600);
  ASSERT_FALSE(HasFatalFailure());
  xsheet_table_set_cursor(a_, a_->columns, 4);
  a_->scroll_x = 7;
  const uint32_t screen_row = a_->cursor_row - a_->first_row;
  xsheet_table_scroll_rows(a_, 10, 0);
  EXPECT_EQ(a_->scroll_x, 7);
  EXPECT_EQ(a_->cursor_row - a_->first_row, screen_row);
  EXPECT_TRUE(a_->flags & kTableCursorRowChanged);
}

// The pixels of the table pair after a scroll drawn by blitting equal those of a full repaint.
TEST_F(TableScrollTest, ABlittedScrollShowsWhatAFullRepaintShows) {
  TestWindow* w = open_window("blit", 0, 0, 400, 300);
  pair_on(w, 300, 600);
  ASSERT_FALSE(HasFatalFailure());
  xsheet_table_set_cursor(a_, a_->columns, 2);
  const Rect in = xsheet_table_inner(a_);
  auto grab = [&] { return region_pixels(w, in); };
  const int32_t rh = a_->row_height;
  const uint32_t visible = a_->last_row - a_->first_row;
  struct Move {
    const char* what;
    uint32_t first;
    int32_t offset;
  } moves[] = {
      {"less than half the view, whole rows", 3, 0},
      {"less than half, with an offset", 5, rh / 3},
      {"back up by a pixel offset", 5, rh / 2},
      {"more than half the view", 5 + visible, 1},
  };
  std::vector<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> seen;
  std::vector<Step> steps = {{[] { return true; }, 20}};
  for (const Move& m : moves) {
    steps.push_back({[&, m] {
                       xsheet_table_scroll_rows(a_, m.first, m.offset);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       seen.push_back({grab(), {}});
                       xsheet_table_repaint(a_, nullptr);
                       return true;
                     }, 20});
    steps.push_back({[&] {
                       seen.back().second = grab();
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), std::size(moves));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(moves[i].what);
    ASSERT_FALSE(seen[i].first.empty());
    size_t differing = 0;
    for (size_t k = 0; k < seen[i].first.size(); ++k) differing += seen[i].first[k] != seen[i].second[k];
    EXPECT_EQ(differing, 0u);
  }
}

struct KeyCase {
  const char* what;
  KeySym key;
  bool right_to_left;
  int32_t column;     // expected cursor column index
  uint32_t row;       // expected cursor row
};

// From the cursor on column 1, row 10 of three columns, a key press through the real loop.
TEST_F(TableScrollTest, KeysMoveTheCursorAsTheTableOfMovesSays) {
  const KeyCase cases[] = {
      {"down", XK_Down, false, 1, 11},
      {"up", XK_Up, false, 1, 9},
      {"left", XK_Left, false, 0, 10},
      {"right", XK_Right, false, 2, 10},
      {"left, right to left, moves to the column on the right", XK_Left, true, 2, 10},
      {"right, right to left", XK_Right, true, 0, 10},
      {"home: the first frame", XK_Home, false, 1, 0},
      // Page Down stands for "next run" in the x-sheet: the first frame after the 400-frame run.
      {"page down: the next run", XK_Next, false, 1, 400},
  };
  TestWindow* w = open_window("keys", 0, 0, 500, 300);
  XsheetRecord* x = new_xsheet(3);
  ASSERT_NE(x, nullptr);
  for (int i = 0; i < 3; ++i)
    expose(level_at(x, i), {{400, item_cell(add_object(("k" + std::to_string(i)).c_str(), 'P'))}});
  XsheetTable* t = table_on(w, x, {0, 0, 500, 300}, kTableCursorShown | kTableActive);
  TableColumn* columns[3] = {t->columns, t->columns->next, t->columns->next->next};
  std::vector<std::pair<TableColumn*, uint32_t>> seen;
  std::vector<Step> steps = activate(w);
  for (const KeyCase& c : cases) {
    steps.push_back({[&, c] {
                       if (c.right_to_left) t->flags |= kTableRightToLeft;
                       else t->flags &= ~kTableRightToLeft;
                       xsheet_table_relayout(t);
                       xsheet_table_set_cursor(t, columns[1], 10);
                       // The table holds the keyboard as after a click on it.
                       w->window.focus_gadget = &t->gadget;
                       t->gadget.flags |= GADGET_GRAB;
                       key(c.key);
                       return true;
                     }, 10});
    steps.push_back({[&] {
      seen.push_back({t->cursor_column, t->cursor_row});
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(seen[i].first, columns[cases[i].column]);
    EXPECT_EQ(seen[i].second, cases[i].row);
  }
}

// The window box of a column under its head, in both directions, and none for a column
// scrolled out of view.
TEST_F(TableScrollTest, AColumnBoxIsItsVisiblePartFromHeadToBottom) {
  TestWindow* w = open_window("box", 0, 0, 400, 300);
  pair_on(w, 300, 30);
  ASSERT_FALSE(HasFatalFailure());
  TableColumn* c = a_->columns;
  const Rect& g = a_->gadget.box.rect;
  ASSERT_LE(c->x_end, g.x2 - g.x1 - 2 * a_->margin_x);
  Rect box{};
  ASSERT_EQ(xsheet_table_column_box(a_, c, &box), STATUS_OK);
  EXPECT_EQ(box.x1, g.x1 + a_->margin_x + c->x_start - a_->scroll_x);
  EXPECT_EQ(box.x2 - box.x1, c->x_end - c->x_start);
  EXPECT_EQ(box.y1, g.y1 + a_->margin_y);
  EXPECT_EQ(box.y2, g.y2 - a_->margin_y);
  a_->flags |= kTableRightToLeft;
  ASSERT_EQ(xsheet_table_column_box(a_, c, &box), STATUS_OK);
  EXPECT_EQ(box.x2, g.x2 - a_->margin_x + a_->scroll_x - c->x_start);
  EXPECT_EQ(box.x2 - box.x1, c->x_end - c->x_start);
  a_->scroll_x = c->x_end + 1;
  EXPECT_EQ(xsheet_table_column_box(a_, c, &box), STATUS_NONE);
}

// Forgetting an item's sound clears the cache slots on its id page and no other.
TEST_F(TableScrollTest, ForgettingASoundClearsOnlyTheSlotsOfItsPage) {
  TestWindow* w = open_window("cache", 0, 0, 400, 300);
  pair_on(w, 300, 30);
  ASSERT_FALSE(HasFatalFailure());
  const uint32_t codes[3] = {0x80001000u, 0x80001005u, 0x80002000u};
  for (int i = 0; i < 3; ++i) {
    a_->wave_cache[i].cell_code = codes[i];
    a_->wave_cache[i].marker_frame = 7;
  }
  xsheet_table_sound_cache_forget(a_, 0x80001abcu);
  EXPECT_EQ(a_->wave_cache[0].cell_code, 0u);
  EXPECT_EQ(a_->wave_cache[1].cell_code, 0u);
  EXPECT_EQ(a_->wave_cache[1].marker_frame, 0u);
  EXPECT_EQ(a_->wave_cache[2].cell_code, codes[2]);
  xsheet_table_sound_cache_forget(a_, 0);
  EXPECT_EQ(a_->wave_cache[2].cell_code, 0u);
}

}  // namespace
