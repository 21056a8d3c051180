// A window holding every button look, check box state and label alignment, driven by real
// pointer input (XTest) through the engine's loop: values and change notices are checked, and a
// screenshot with an open choice menu is kept for review.
#include "tests/gui/widget_test_support.h"

#include <array>
#include <memory>

#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/label.h"

namespace {

// Pairs a button constructor with the caption its button gets. The constructors share one
// signature, so a single loop in build can make each look.
struct Look {
  ButtonConstructor make;
  const char* text;
};

// The order matters: build switches entry 9 ("Toggle") on by its index, and the click test takes
// entry 0 ("Push") and expects its value word, 100 + 0, in the notices. Insert new looks at the
// end, or adjust those indices.
const Look kLooks[] = {
    {button_init, "Push"},          {button_exit_init, "Exit"},
    {button_help_init, "Help"},     {button_file_init, "File"},
    {button_edit_init, "Edit"},     {button_cancel_init, "Cancel"},
    {button_danger_init, "Danger"}, {button_menu_init, "Menu"},
    {button_menu_toggle_init, "MenuTgl"}, {button_toggle_init, "Toggle"},
    {button_connect_init, "Connect"}, {button_conntgl_init, "ConnTgl"},
    {button_tab_init, "Tab"},
};

// The texts of a VALUE_ARRAY value, ended by nullptr in place of a count. A choice is an index
// into them, so choice 2 is "Blue".
const char* const kChoices[] = {"Red", "Green", "Blue", nullptr};

class WidgetWindow : public WidgetFixture {
 protected:
  // Gadgets and their values in fixed arrays, side by side. The constructors and the window are
  // handed pointers to the elements, so these must not move once build has run; a growing vector
  // would not do here.
  struct Parts {
    std::array<ButtonGadget, std::size(kLooks)> looks;
    std::array<GadgetValue, std::size(kLooks)> look_values;
    std::array<ButtonGadget, 5> choices;
    std::array<GadgetValue, 5> choice_values;
    std::array<CheckBoxGadget, 4> checks;
    std::array<GadgetValue, 4> check_values;
    std::array<LabelGadget, 3> labels;
    std::array<GadgetValue, 3> label_values;
  };

  // Lays out four groups from top to bottom: looks, choices, check boxes, labels. The value words
  // are grouped by hundreds (100 looks, 200 choices, 300 check boxes) so that a notice tells which
  // gadget sent it; labels carry 0.
  void build(TestWindow* w) {
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    int x = 10, y = 10;
    for (size_t i = 0; i < std::size(kLooks); ++i) {
      p.look_values[i] = GadgetValue{uint32_t(100 + i), 0, VALUE_TEXT, kLooks[i].text};
      ButtonGadget* b = kLooks[i].make(&p.looks[i], &p.look_values[i], &w->window);
      // The constructor has already set the minimum size, so the rect follows from it and no pixel
      // sizes are fixed here. That is also why tests compute click points from the rects.
      int bw = b->gadget.box.min_width + 8, bh = b->gadget.box.min_height + 4;
      // The comma joins both assignments under the if: a button that would pass x = 630 starts a
      // new row 34 lower. One ending exactly at 630 stays on its row.
      if (x + bw > 630) x = 10, y += 34;
      place(&b->gadget, w, {x, y, x + bw, y + bh});
      x += bw + 6;
    }
    // The on flag is set only when the constructor gave this button a state to hold.
    if (p.looks[9].button_flags & BUTTON_STATE) p.looks[9].button_flags |= BUTTON_ON;
    ButtonConstructor choice_makers[] = {button_choice_init, button_danger_choice_init,
                                         button_file_choice_init, button_optgl_choice_init,
                                         button_conntgl_choice_init};
    x = 10;
    y += 40;
    for (size_t i = 0; i < p.choices.size(); ++i) {
      // The starting choices run 0, 1, 2, 0, 1, each a valid index into the three texts. The first
      // button starts at "Red", so the click test can see it change to "Blue".
      p.choice_values[i] = GadgetValue{uint32_t(200 + i), uint32_t(i % 3), VALUE_ARRAY, kChoices};
      ButtonGadget* b = choice_makers[i](&p.choices[i], &p.choice_values[i], &w->window);
      int bw = b->gadget.box.min_width + 10, bh = b->gadget.box.min_height + 4;
      place(&b->gadget, w, {x, y, x + bw, y + bh});
      x += bw + 8;
    }
    y += 40;
    const char* check_texts[] = {"Off", "On", "Half", "Inactive"};
    // One state per caption: 0 is off, 1 on, 2 half. The last box is on as well, but gets the
    // inactive look below.
    uint32_t states[] = {0, 1, 2, 1};
    x = 10;
    for (size_t i = 0; i < p.checks.size(); ++i) {
      p.check_values[i] = GadgetValue{uint32_t(300 + i), states[i], VALUE_TEXT, check_texts[i]};
      CheckBoxGadget* c = control_init(&p.checks[i], &p.check_values[i], &w->window);
      if (i == 2) c->check_flags |= CHECK_THREE_STATE;
      if (i == 3) c->gadget.flags |= GADGET_INACTIVE_LOOK;
      int cw = c->gadget.box.min_width + 4, ch = c->gadget.box.min_height;
      place(&c->gadget, w, {x, y, x + cw, y + ch});
      x += cw + 20;
    }
    y += 40;
    uint32_t aligns[] = {LABEL_LEFT | LABEL_VCENTRE, LABEL_HCENTRE | LABEL_VCENTRE,
                         LABEL_RIGHT | LABEL_VCENTRE};
    const char* label_texts[] = {"Left", "Centre", "Right"};
    for (size_t i = 0; i < p.labels.size(); ++i) {
      p.label_values[i] = GadgetValue{0, 0, VALUE_TEXT, label_texts[i]};
      LabelGadget* l = label_init(&p.labels[i], &p.label_values[i], &w->window);
      l->align = aligns[i];
      // Each label is 300 wide and 24 high, at a pitch of 26. The rects are far wider than the
      // short texts, so the three alignments give clearly different positions.
      place(&l->gadget, w, {10, y + int(i) * 26, 310, y + int(i) * 26 + 24});
    }
    // The updates come last because the on flag, the check flags and the label alignments above
    // are written straight into the records after construction.
    for (auto& b : p.looks) button_update(&b);
    for (auto& b : p.choices) button_update(&b);
    for (auto& c : p.checks) control_update(&c);
    for (auto& l : p.labels) label_update(&l);
  }

  static int centre_x(const GadgetRecord& g) { return (g.box.rect.x1 + g.box.rect.x2) / 2; }
  static int centre_y(const GadgetRecord& g) { return (g.box.rect.y1 + g.box.rect.y2) / 2; }
  // The box edges are relative to the gadget, so its left edge is added to their midpoint. With
  // the gadget at 10 and a box from 2 to 16, the result is 10 + 9 = 19.
  static int box_x(const CheckBoxGadget& c) {
    return c.gadget.box.rect.x1 + (c.box_x0 + c.box_x1) / 2;
  }
  static int box_y(const CheckBoxGadget& c) {
    return c.gadget.box.rect.y1 + (c.box_y0 + c.box_y1) / 2;
  }

  // Still alive while TearDown removes the windows, since fixture members are destroyed only after
  // it; the attached gadgets therefore outlast their window.
  std::unique_ptr<Parts> parts_;
};

TEST_F(WidgetWindow, LabelsAlignInTheirRects) {
  TestWindow* w = open_window("W", 20, 20, 640, 420);
  build(w);
  Parts& p = *parts_;
  for (LabelGadget& l : p.labels) {
    Rect r = l.gadget.box.rect;
    int width = r.x2 - r.x1;
    EXPECT_LE(l.text_right, width);
  }
  // Left: the ink starts at the margin; right: it ends at the far margin; centre: between.
  LabelGadget& left = p.labels[0];
  LabelGadget& centre = p.labels[1];
  LabelGadget& right = p.labels[2];
  int width = left.gadget.box.rect.x2 - left.gadget.box.rect.x1;
  // The label's text positions count from its own left edge, so the far margin lies at width -
  // hmargin, not at a window coordinate.
  EXPECT_EQ(right.text_right, width - right.hmargin);
  EXPECT_GT(centre.text_x, left.text_x);
  EXPECT_LT(centre.text_right, right.text_right);
  // The text is drawn: dark ink inside each label's rect.
  for (LabelGadget& l : p.labels) {
    int found = 0;
    Rect r = l.gadget.box.rect;
    // Scans only the columns the label reports for its text. One pixel of exact black is enough,
    // so the check does not depend on glyph shapes.
    for (int y = r.y1; y < r.y2; ++y)
      for (int x = r.x1 + l.text_x; x < r.x1 + l.text_right; ++x)
        if (pixel(w, x, y) == 0x000000) ++found;
    EXPECT_GT(found, 0);
  }
}

// The callback is a state machine run once per loop pass: each case sends input or waits for its
// effect, then advances. A condition that never comes true leaves the script in its case until the
// 20000 pass limit, and the checks after the loop then fail.
TEST_F(WidgetWindow, ClicksToggleValuesAndNotifyTheWindow) {
  TestWindow* w = open_window("W", 20, 20, 640, 420);
  build(w);
  Parts& p = *parts_;
  CheckBoxGadget& off = p.checks[0];
  CheckBoxGadget& half = p.checks[2];
  ButtonGadget& push = p.looks[0];
  ButtonGadget& choice = p.choices[0];
  int step = 0, wait = 0;
  long shot = 0;
  uint32_t choice_highlight = 0;
  // A timer due on every 4 ms tick keeps the loop coming round while the script waits for input.
  TimerRecord ticker;
  timer_init(&ticker, nullptr, nullptr, 64000);
  timer_start(&ticker);
  auto click_at = [&](int x, int y) {
    move_to(w, x, y);
    button(true);
    button(false);
  };
  run_loop(
      [&](int) {
        // Counts loop passes, not milliseconds. It gives injected input time to arrive where no
        // notice would show that it had.
        if (wait > 0) {
          --wait;
          return false;
        }
        switch (step) {
          case 0:
            focus(w);
            ++step;
            break;
          case 1:
            if (w->window.flags & WINDOW_ACTIVE) {
              click_at(box_x(off), box_y(off));
              ++step;
            }
            break;
          case 2:
            // The count must match exactly: a surplus notice would hold the script here instead of
            // slipping by.
            if (notices("W").size() == 1) {
              click_at(box_x(half), box_y(half));
              ++step;
            }
            break;
          case 3:
            if (notices("W").size() == 2) {
              // Press on the box and release away from it: the toggle is undone.
              move_to(w, box_x(off), box_y(off));
              button(true);
              ++step;
              wait = 200;
            }
            break;
          case 4:
            move_to(w, 600, 400);
            wait = 200;
            ++step;
            break;
          case 5:
            button(false);
            // An undone press should send nothing, so there is no notice to wait for. A stray one
            // would still show up in the list compared at the end.
            wait = 400;
            ++step;
            break;
          case 6:
            click_at(centre_x(push.gadget), centre_y(push.gadget));
            ++step;
            break;
          case 7:
            if (notices("W").size() == 3) {
              move_to(w, centre_x(choice.gadget), centre_y(choice.gadget));
              button(true);
              wait = 100;
              ++step;
            }
            break;
          case 8:
            // Dragged off the button, the list opens below it.
            move_to(w, centre_x(choice.gadget), choice.gadget.box.rect.y2 + 40);
            wait = 100;
            ++step;
            break;
          case 9:
            if (choice.button_flags & BUTTON_POPUP_OPEN) {
              // Onto the second entry of the list, the third text ("Blue").
              Rect r = w->window.overlay_rect;
              int row = choice.popup_row_height;
              // Aims at the middle of the second row. With rows 18 high that is 2 + 18 + 9 = 29
              // below the top of the overlay.
              move_to(w, (r.x1 + r.x2) / 2, r.y1 + 2 + row + row / 2);
              wait = 300;
              ++step;
            }
            break;
          case 10:
            // Read while the button is still held, and the screenshot is taken for the same
            // reason: the release makes the choice.
            choice_highlight = uint32_t((choice.button_flags & BUTTON_HIGHLIGHT) >>
                                        kButtonHighlightShift);
            shot = screenshot(w, "widget_window_open_menu");
            button(false);
            ++step;
            break;
          case 11:
            // The only case that can return true, ending the loop once the choice has sent its
            // notice.
            return notices("W").size() == 4;
        }
        return false;
      },
      20000);
  // The record is a local of this test, so it must be stopped before it goes out of scope.
  timer_stop(&ticker);
  EXPECT_EQ(p.check_values[0].choice, 1u);  // off -> on, and the second press was undone
  EXPECT_EQ(p.check_values[2].choice, 1u);  // half -> on with a plain click
  // In order: the first check box, the half box, Push, and the menu's new choice 2. The choice
  // button's own word 200 does not appear, because choosing overwrites the value word too, as
  // checked below.
  std::vector<uint32_t> want = {300, 302, 100, 2};  // a choice notifies its new choice
  EXPECT_EQ(notices("W"), want);
  EXPECT_EQ(choice_highlight, 3u);
  EXPECT_EQ(p.choice_values[0].choice, 2u);
  EXPECT_EQ(p.choice_values[0].value, 2u);
  EXPECT_GT(shot, 0);
}

}  // namespace

namespace {

// A menu button chosen from its popup by real input: the choice changes and the notice carries
// the owner's value word (which tells the owner's gadgets apart), for the first entry as for
// any other.
TEST_F(WidgetWindow, MenuChoiceFromItsPopupKeepsTheOwnersValueWord) {
  TestWindow* w = open_window("W", 20, 20, 400, 300);
  const char* texts[] = {"Off", "Window", "Fullscreen", "Video", nullptr};
  // Starts at choice 2, so both picks, 0 and then 3, are real changes. The word 77 matches no
  // index and cannot be mistaken for a choice.
  GadgetValue value{77, 2, VALUE_ARRAY, texts};
  ButtonGadget menu;
  button_menu_init(&menu, &value, &w->window);
  place(&menu.gadget, w, {40, 100, 200, 100 + menu.gadget.box.min_height});
  button_update(&menu);
  std::vector<Step> steps = activate(w);
  for (Step& s : popup_choose(xid(w), menu, 0)) steps.push_back(s);
  // Waiting for the first notice keeps the second popup from being opened before the first choice
  // has been handled.
  steps.push_back({[&] { return notices("W").size() == 1; }, 5});
  for (Step& s : popup_choose(xid(w), menu, 3)) steps.push_back(s);
  steps.push_back({[&] { return notices("W").size() == 2; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(value.choice, 3u);
  EXPECT_EQ(value.value, 77u);
  std::vector<uint32_t> want = {77, 77};
  EXPECT_EQ(notices("W"), want);
  button_release(&menu);
}

}  // namespace
