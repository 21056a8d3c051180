// Lists in a real window, driven by XTest through the engine's loop: clicked rows reach the
// owning window as its choice (a check-column click once, with its own row), the list's own
// scrollbars take their presses, a scroll to a half-visible row leaves no stale cursor behind,
// view mode reports the positions outside the rows once each, a list too small for its
// margins selects nothing, and the context-menu button reports its row and lets the window's
// popup menu take the rest of the click.
#include "tests/gui/widget_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "foundation/key_map.h"
#include "gui/button.h"
#include "gui/input_task.h"
#include "gui/list_view.h"

namespace {

constexpr uint32_t kListWord = 18;

class ListWindow : public WidgetFixture {
 protected:
  void TearDown() override {
    if (list_) list_release(&list_->gadget);
    WidgetFixture::TearDown();
  }

  struct Parts {
    ListGadget gadget{};
    GadgetValue value{kListWord, 0, VALUE_ARRAY_RAW, nullptr};
    std::vector<std::string> rows;
    std::vector<const char*> texts;
  };

  // Opens the window "W" with a list of rows at rect.
  ListGadget& open_list(uint32_t rows, Rect rect, uint64_t list_flags = 0) {
    window_ = open_window("W", 20, 20, 420, 320);
    list_ = std::make_unique<Parts>();
    for (uint32_t i = 0; i < rows; ++i) list_->rows.push_back("Take " + std::to_string(i));
    for (const std::string& s : list_->rows) list_->texts.push_back(s.c_str());
    list_->texts.push_back(nullptr);
    list_->value.source = list_->texts.data();
    ListGadget& l = list_->gadget;
    list_init(&l, &list_->value, &window_->window);
    l.list_flags |= list_flags;
    l.gadget.box.rect = rect;
    l.gadget.flags |= GADGET_ACTIVE;
    gadgets_attach(&l.gadget, &window_->window);
    list_update(&l);
    return l;
  }

  // The window y of the middle of a row where the list is scrolled now.
  static int32_t row_y(const ListGadget& l, uint32_t row) {
    return l.view.y1 + int32_t(row - l.top_row) * l.row_height - l.top_offset + l.row_height / 2;
  }

  // The change notices of the list as {row, flags}.
  std::vector<std::pair<uint32_t, uint32_t>> list_notices() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const Received& r : received_by("W", MSG_CHANGED)) {
      uint32_t word, row;
      std::memcpy(&word, r.payload, 4);
      std::memcpy(&row, r.payload + 4, 4);
      if (word == kListWord) out.push_back({row, r.flags});
    }
    return out;
  }

  static void append(std::vector<Step>& to, const std::vector<Step>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }

  TestWindow* window_ = nullptr;
  std::unique_ptr<Parts> list_;
};

TEST_F(ListWindow, ClickedRowsBecomeTheWindowsChoice) {
  ListGadget& l = open_list(30, {20, 20, 220, 220});
  std::vector<Step> steps = activate(window_);
  int x = l.view.x1 + 20;
  size_t before = 0;
  for (uint32_t row : {2u, 5u, 5u}) {
    append(steps, {{[&, row] {
                      before = list_notices().size();
                      click(window_, x, row_y(l, row));
                      return true;
                    }},
                   {[&] { return list_notices().size() > before; }, 30}});
  }
  EXPECT_TRUE(run_steps(steps));
  std::vector<std::pair<uint32_t, uint32_t>> got = list_notices();
  ASSERT_EQ(got.size(), 3u) << "one notice for each click";
  uint32_t want[] = {2, 5, 5};
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i]);
    EXPECT_TRUE(got[i].second & MESSAGE_RELEASE) << "a pointer choice carries flag 0x10000";
  }
  EXPECT_EQ(list_->value.choice, 5u);
  EXPECT_EQ(l.current_row, 5u);
}

TEST_F(ListWindow, ACheckColumnClickReportsItsRowOnce) {
  ListGadget& l = open_list(30, {20, 20, 220, 220});
  l.check_width = 16;
  std::vector<Step> steps = activate(window_);
  steps.push_back({[&] {
                     click(window_, l.view.x1 + 5, row_y(l, 4));
                     return true;
                   }});
  steps.push_back({[&] { return !list_notices().empty(); }, 100});
  EXPECT_TRUE(run_steps(steps));
  std::vector<std::pair<uint32_t, uint32_t>> got = list_notices();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 4u);
  EXPECT_TRUE(l.list_flags & LIST_CHECK_PRESS);
  EXPECT_EQ(list_->value.choice, 4u);
}

TEST_F(ListWindow, ItsScrollbarsTakeTheirOwnPresses) {
  ListGadget& l = open_list(100, {20, 20, 220, 220});
  ScrollerGadget& bar = l.vscroll;
  ASSERT_TRUE(bar.gadget.flags & GADGET_ACTIVE);
  RangeValue& v = l.vvalue;
  int bar_x = (bar.gadget.box.rect.x1 + bar.gadget.box.rect.x2) / 2;
  uint32_t after_arrow = 0, after_drag = 0, after_trough = 0;
  int32_t knob_middle = 0;
  std::vector<Step> steps = activate(window_);
  append(steps,
         {// The down arrow steps one line.
          {[&] {
             click(window_, bar_x, bar.gadget.box.rect.y2 - 3);
             return true;
           }},
          {[&] { return v.position > 0; }, 30},
          {[&] {
             after_arrow = v.position;
             knob_middle = bar.knob_start + bar.knob_length / 2;
             move_to(window_, bar_x, knob_middle);
             button(true);
             return true;
           }, 30},
          // The knob follows the pointer down.
          {[&] {
             move_to(window_, bar_x, knob_middle + 40);
             return true;
           }, 60},
          {[&] {
             button(false);
             return true;
           }, 30},
          {[&] {
             after_drag = v.position;
             // The trough below the knob pages forward.
             click(window_, bar_x, (bar.knob_start + bar.knob_length + bar.track_end) / 2);
             return true;
           }},
          {[&] { return v.position > after_drag; }, 30},
          {[&] {
             after_trough = v.position;
             // The up arrow steps back.
             click(window_, bar_x, bar.gadget.box.rect.y1 + 3);
             return true;
           }},
          {[&] { return v.position < after_trough; }, 30}});
  EXPECT_TRUE(run_steps(steps));
  // Arrows and the trough step by a line and by seven eighths of the view (more than once when
  // the auto-repeat came in before the release).
  uint32_t line = v.visible / 16 + 1, page = v.visible - v.visible / 8;
  EXPECT_GT(after_arrow, 0u);
  EXPECT_EQ(after_arrow % line, 0u);
  EXPECT_GT(after_drag, after_arrow + 100) << "dragging the knob scrolled the list";
  EXPECT_GT(after_trough, after_drag);
  if (after_trough != v.total - v.visible) {
    EXPECT_EQ((after_trough - after_drag) % page, 0u);
  }
  // The rows followed the scrollbar; the current row stayed where it was.
  EXPECT_EQ(uint64_t(l.top_row) * l.row_height + l.top_offset, v.position);
  EXPECT_EQ(l.current_row, 0u);
  EXPECT_TRUE(list_notices().empty());
}

TEST_F(ListWindow, ScrollingToAHalfVisibleRowLeavesNoStaleCursor) {
  ListGadget& l = open_list(20, {20, 20, 220, 220});
  // Four and a half rows in the view.
  int32_t frame_y = (l.view.y1 - l.gadget.box.rect.y1) + (l.gadget.box.rect.y2 - l.view.y2);
  l.gadget.box.rect.y2 = l.gadget.box.rect.y1 + frame_y + 4 * l.row_height + l.row_height / 2;
  list_update(&l);
  ASSERT_EQ(l.view.y2 - l.view.y1, 4 * l.row_height + l.row_height / 2);
  int x = l.view.x2 - 3;  // right of the texts
  uint32_t cursor = 0, plain = 0, old_row = 0, new_row = 0;
  std::vector<Step> steps = activate(window_);
  append(steps, {{[&] {
                    plain = pixel(window_, x, row_y(l, 3));
                    click(window_, l.view.x1 + 10, row_y(l, 3));
                    return true;
                  }},
                 {[&] { return l.current_row == 3; }, 40},
                 {[&] {
                    cursor = pixel(window_, x, row_y(l, 3));
                    // Row 4 shows only its upper half: choosing it scrolls by half a row.
                    click(window_, l.view.x1 + 10, l.view.y2 - 3);
                    return true;
                  }},
                 {[&] { return l.current_row == 4; }, 40},
                 {[&] {
                    old_row = pixel(window_, x, row_y(l, 3));
                    new_row = pixel(window_, x, row_y(l, 4));
                    screenshot(window_, "list_half_row_scrolled");
                    return true;
                  }}});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(cursor, plain) << "the current row is drawn in a colour of its own";
  EXPECT_EQ(l.top_offset, l.row_height / 2 + l.row_height % 2);
  EXPECT_EQ(new_row, cursor);
  EXPECT_EQ(old_row, plain) << "the old row kept its cursor through the scroll";
}

// A last row of its own height (a 1-pixel marker behind the entries): choosing the space below
// the rows chooses it, and its cursor band is 1 pixel high with the list's background below it.
TEST_F(ListWindow, AShortLastRowTakesOnlyItsOwnHeight) {
  ListGadget& l = open_list(4, {20, 20, 220, 220});
  l.last_row_height = 1;
  list_update(&l);
  const int x = l.view.x2 - 3;
  const int32_t marker_top = l.view.y1 + 3 * l.row_height;
  uint32_t below = 0, band = 0, plain = 0;
  std::vector<Step> steps = activate(window_);
  append(steps, {{[&] {
                    plain = pixel(window_, x, l.view.y2 - 3);
                    // Well below the rows: the marker row is chosen.
                    click(window_, l.view.x1 + 10, marker_top + l.row_height / 2);
                    return true;
                  }},
                 {[&] { return l.current_row == 3; }, 40},
                 {[&] {
                    band = pixel(window_, x, marker_top);
                    below = pixel(window_, x, marker_top + 2);
                    return true;
                  }}});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(band, plain) << "the marker row carries the cursor";
  EXPECT_EQ(below, plain) << "the marker row is drawn 1 pixel high";
}

// Many rows in a view of four and a half with a 1-pixel last row: the scroll range ends at the
// marker's bottom.
TEST_F(ListWindow, AShortLastRowEndsTheScrollRange) {
  ListGadget& m = open_list(20, {20, 20, 220, 220});
  m.last_row_height = 1;
  const int32_t frame_y = (m.view.y1 - m.gadget.box.rect.y1) + (m.gadget.box.rect.y2 - m.view.y2);
  m.gadget.box.rect.y2 = m.gadget.box.rect.y1 + frame_y + 4 * m.row_height + m.row_height / 2;
  list_update(&m);
  const int32_t view = m.view.y2 - m.view.y1;
  EXPECT_EQ(m.vvalue.total, uint32_t(19 * m.row_height + 1));
  list_select_row(&m, 19);
  const int64_t position = int64_t(m.top_row) * m.row_height + m.top_offset;
  EXPECT_EQ(position, 19 * m.row_height + 1 - view) << "showing the marker scrolls to its bottom only";
  list_scroll_to(&m, 100, 0, 0);
  EXPECT_EQ(int64_t(m.top_row) * m.row_height + m.top_offset, 19 * m.row_height + 1 - view)
      << "the view stops at the marker's bottom";
}

TEST_F(ListWindow, ViewModeReportsEachEndOnce) {
  ListGadget& l = open_list(30, {20, 20, 220, 220}, LIST_VIEW_MODE);
  // Which wheel button means "increment" (towards the top) in the key map.
  KeyInput back{kKeyWheel, 0, -1, MESSAGE_WHEEL};
  unsigned up = keymap_lookup(back, 0) == action_by_name("increment") ? 4 : 5;
  unsigned down = up == 4 ? 5 : 4;
  auto count = [&](uint32_t edge) {
    int n = 0;
    for (auto& [row, flags] : list_notices()) n += row == edge;
    return n;
  };
  auto turns = [&](unsigned which, int times) {
    std::vector<Step> out;
    for (int i = 0; i < times; ++i)
      out.push_back({[this, which] {
                       button(true, which);
                       button(false, which);
                       return true;
                     },
                     15});
    return out;
  };
  std::vector<Step> steps = activate(window_);
  append(steps, {{[&] {
                   move_to(window_, l.view.x1 + 20, row_y(l, 2));
                   return true;
                 }, 30}});
  append(steps, turns(up, 3));
  uint32_t end_position = 0;
  append(steps, {{[&] { return count(0xFFFFFFFEu) > 0; }, 30},
                 {[&] {
                    end_position = l.vvalue.total - l.vvalue.visible;
                    return true;
                  }}});
  append(steps, turns(down, 40));
  append(steps, {{[&] { return count(0xFFFFFFFFu) > 0; }, 30}});
  append(steps, turns(down, 3));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(l.vvalue.position, end_position);
  EXPECT_EQ(count(0xFFFFFFFEu), 1);
  EXPECT_EQ(count(0xFFFFFFFFu), 1);
}

TEST_F(ListWindow, TooSmallForItsMarginsSelectsNothing) {
  ListGadget& l = open_list(10, {20, 20, 24, 24});
  ASSERT_TRUE(l.gadget.flags & GADGET_TOO_SMALL);
  uint32_t small_row = 99;
  std::vector<Step> steps = activate(window_);
  append(steps,
         {// Keys and the wheel reach the list through the focus chain.
          {[&] { return drag_start(&l.gadget) == STATUS_OK; }, 20},
          {[&] {
             move_to(window_, 300, 250);
             key(XK_Down);
             button(true, 5);
             button(false, 5);
             return true;
           }, 150},
          {[&] {
             small_row = l.current_row;
             // Grown to a usable size, the same key moves the current row.
             l.gadget.box.rect = {20, 20, 220, 220};
             list_update(&l);
             key(XK_Down);
             return true;
           }},
          {[&] { return l.current_row > 0; }, 10}});
  EXPECT_TRUE(run_steps(steps, 5000));
  EXPECT_EQ(small_row, 0u);
  EXPECT_GT(l.current_row, 0u) << "keys reached the list once it had room";
}

// The right button is bound to "context_menu" in the default key map: with context reports a
// right click names the row under the pointer without moving the current row, whichever button
// context the list looks its other presses up in; a left click after it is a plain choice again.
TEST_F(ListWindow, TheContextMenuButtonReportsTheRowUnderThePointer) {
  ListGadget& l = open_list(30, {20, 20, 220, 220}, LIST_CONTEXT_REPORTS);
  int x = l.view.x1 + 20;
  struct Case {
    uint64_t buttons;
    uint32_t menu_row, plain_row;
    uint64_t after_right = 0;
    size_t first = 0;
  };
  std::vector<Case> cases = {{0, 6, 2}, {LIST_BUTTONS_5800, 9, 3}};
  std::vector<Step> steps = activate(window_);
  for (Case& c : cases) {
    append(steps, {{[&] {
                      l.list_flags = (l.list_flags & ~LIST_BUTTONS_5800) | c.buttons;
                      c.first = list_notices().size();
                      click(window_, x, row_y(l, c.menu_row), 3);
                      return true;
                    }},
                   {[&] { return list_notices().size() > c.first; }, 40},
                   {[&] {
                      c.after_right = l.list_flags;
                      click(window_, x, row_y(l, c.plain_row));
                      return true;
                    }},
                   {[&] { return list_notices().size() > c.first + 1; }, 30}});
  }
  EXPECT_TRUE(run_steps(steps));
  std::vector<std::pair<uint32_t, uint32_t>> got = list_notices();
  ASSERT_EQ(got.size(), 2 * cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    EXPECT_EQ(got[c.first].first, c.menu_row);
    EXPECT_FALSE(got[c.first].second & MESSAGE_RELEASE) << "the report comes with the press";
    EXPECT_TRUE(c.after_right & LIST_MENU_REQUESTED);
    EXPECT_EQ(got[c.first + 1].first, c.plain_row);
    EXPECT_TRUE(got[c.first + 1].second & MESSAGE_RELEASE);
  }
  EXPECT_FALSE(l.list_flags & LIST_MENU_REQUESTED) << "a left click is no menu request";
  EXPECT_EQ(l.current_row, cases.back().plain_row);
}

// The window answers the list's menu request by opening its popup menu at the pointer and
// marking the list as served; the user, still holding the right button, moves onto an entry and
// lets go there: the window receives the popup's notice with the entry as its choice.
TEST_F(ListWindow, APopupServedThroughTheListTakesTheChosenEntry) {
  ListGadget& l = open_list(30, {20, 20, 220, 220}, LIST_CONTEXT_REPORTS);
  const char* entries[] = {"Hide", "Original resolution", "Reveal this item", nullptr};
  GadgetValue menu_value{77, 99, VALUE_ARRAY, entries};
  ButtonGadget popup;
  button_init(&popup, &menu_value, &window_->window);
  popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&popup, &menu_value, &window_->window);
  std::vector<uint32_t> chosen;
  uint32_t menu_row = 0;
  window_->behaviour = [&](MessageRecord* m) {
    if (m->code != MSG_CHANGED) return 0;
    const void* record;
    std::memcpy(&record, m->payload + 8, sizeof record);
    if (record == &menu_value) {
      chosen.push_back(menu_value.choice);
    } else if (record == &list_->value && (l.list_flags & LIST_MENU_REQUESTED)) {
      l.list_flags &= ~LIST_MENU_REQUESTED;
      menu_row = list_->value.choice;
      menu_value.choice = 99;
      if (choice_button_reinit(&popup, m->x, m->y) == STATUS_OK) l.list_flags |= LIST_MENU_SERVED;
    }
    return 0;
  };
  std::vector<Step> steps = activate(window_);
  append(steps, context_menu_choose(
                    xid(window_),
                    [&](int* x, int* y) {
                      *x = l.view.x1 + 20;
                      *y = row_y(l, 4);
                    },
                    popup, 1));
  steps.push_back({[&] { return !chosen.empty(); }, 20});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(menu_row, 4u);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], 1u);
  EXPECT_FALSE(popup.button_flags & BUTTON_POPUP_OPEN);
  EXPECT_EQ(l.current_row, 0u) << "the menu click chose no row";
  window_->behaviour = nullptr;
  button_release(&popup);
  window_->window.popup_menu = nullptr;
}

// Two clicks of the real pointer on one row, the second pressed soon after the first, are a
// double click: the second release reports the row with the open flag 0x40000. A second press
// that comes late, or on another row, is a click of its own.
TEST_F(ListWindow, TwoQuickClicksOnARowAreADoubleClick) {
  ListGadget& l = open_list(30, {20, 20, 220, 220});
  struct Case {
    unsigned gap_ms;
    uint32_t second_row;
    bool double_click;
  };
  const Case cases[] = {{30, 4, true}, {150, 4, true}, {900, 4, false}, {30, 6, false}};
  std::vector<Step> steps = activate(window_);
  int x = l.view.x1 + 20;
  size_t before = 0;
  std::vector<std::pair<uint32_t, uint32_t>> seconds;
  for (const Case& c : cases) {
    append(steps, {{[&] {
                      // A click elsewhere first, so that each case starts apart from the last.
                      before = list_notices().size();
                      click(window_, x, row_y(l, 8));
                      return true;
                    }},
                   {[&] { return list_notices().size() > before; }, 60},
                   {[&, c] {
                      before = list_notices().size();
                      move_to(window_, x, row_y(l, 4));
                      XTestFakeButtonEvent(observer_, 1, True, CurrentTime);
                      XTestFakeButtonEvent(observer_, 1, False, CurrentTime);
                      int sx, sy;
                      Window child;
                      XTranslateCoordinates(observer_, xid(window_), DefaultRootWindow(observer_), x,
                                            row_y(l, c.second_row), &sx, &sy, &child);
                      XTestFakeMotionEvent(observer_, -1, sx, sy, CurrentTime);
                      XTestFakeButtonEvent(observer_, 1, True, c.gap_ms);
                      XTestFakeButtonEvent(observer_, 1, False, CurrentTime);
                      XFlush(observer_);
                      return true;
                    }},
                   {[&] {
                      if (list_notices().size() < before + 2) return false;
                      seconds.push_back(list_notices().back());
                      return true;
                    }, 60}});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(seconds.size(), std::size(cases));
  for (size_t i = 0; i < seconds.size(); ++i) {
    EXPECT_EQ(seconds[i].first, cases[i].second_row) << cases[i].gap_ms;
    EXPECT_EQ((seconds[i].second & 0x40000) != 0, cases[i].double_click)
        << "gap " << cases[i].gap_ms << " ms, row " << cases[i].second_row;
  }
}

}  // namespace
