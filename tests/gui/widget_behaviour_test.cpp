// Widget behaviour driven by messages handed straight to the handlers on a real window: check
// box states, context menus, button stepping and acting, popup sizing and the gadget core's
// value texts and measures.
#include "tests/gui/widget_test_support.h"

#include <cstring>
#include <string>
#include <vector>

#include "display/theme_fonts.h"
#include "foundation/key_map.h"
#include "gui/calendar.h"
#include "gui/button.h"
#include "gui/check_box.h"
#include "gui/gadget_measure.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/window_paint.h"

namespace {

// The button flags (with modifiers) whose binding in a context is the action; 0 when none.
uint32_t flags_for(uint32_t action, uint32_t context) {
  // Bindings come from the key map, so tests ask for the buttons of an action instead of fixing
  // them. Plain buttons are tried before modified ones and the first match is returned; as every
  // combination tried contains a button, 0 is free to mean none.
  const uint32_t buttons[] = {kInputLeftButton, kInputRightButton, kInputMiddleButton};
  const uint32_t modifiers[] = {0, kInputShift, kInputControl, kInputAlt,
                                kInputShift | kInputControl, kInputShift | kInputAlt,
                                kInputControl | kInputAlt};
  for (uint32_t b : buttons)
    for (uint32_t m : modifiers)
      if (keymap_lookup_buttons(b | m, context) == action) return b | m;
  return 0;
}

class Widgets : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    window_ = open_window("W", 10, 10, 300, 300);
  }

  // Hands a press or release straight to the gadget's handler and returns the message as the
  // handler left it. Its code is the result: MSG_CHANGED for a notice, 0 when nothing is to be
  // told. A negative x means no position is given.
  MessageRecord grab(GadgetRecord* g, bool press, uint32_t flags = kInputLeftButton, int x = -1,
                     int y = -1) {
    MessageRecord m{};
    m.target = g->window;
    m.code = MSG_GRAB;
    m.flags = flags | (x >= 0 ? MF_POSITION : 0) | (press ? 0 : MF_OFF);
    m.x = x;
    m.y = y;
    // The grab flags are set before a press and cleared before a release, so the handler already
    // finds the new state.
    if (press) g->flags |= GADGET_GRAB | GADGET_PRESS_GRAB;
    else g->flags &= ~(GADGET_GRAB | GADGET_PRESS_GRAB);
    g->handler(&m, g);
    return m;
  }

  // A full click over the gadget (press, then release at the point).
  std::vector<uint32_t> click(GadgetRecord* g, uint32_t flags = kInputLeftButton) {
    // One pixel inside the hit area, which is measured from the gadget's corner. The returned
    // codes are the press's first, then the release's.
    int x = g->box.rect.x1 + g->hit_x0 + 1, y = g->box.rect.y1 + g->hit_y0 + 1;
    std::vector<uint32_t> codes;
    codes.push_back(grab(g, true, flags, x, y).code);
    codes.push_back(grab(g, false, flags, x, y).code);
    return codes;
  }

  TestWindow* window_ = nullptr;
};

TEST_F(Widgets, CheckBoxTwoAndThreeStates) {
  const char* text = "Check";
  GadgetValue value{7, 0, VALUE_TEXT, text};
  CheckBoxGadget box;
  control_init(&box, &value, &window_->window);
  place(&box.gadget, window_, {10, 10, 150, 40});
  control_update(&box);

  std::vector<uint32_t> codes = click(&box.gadget);
  EXPECT_EQ(value.choice, 1u);
  EXPECT_EQ(codes[0], 0u);              // the notice waits for the release
  EXPECT_EQ(codes[1], MSG_CHANGED);

  // Released outside: undone, no notice.
  grab(&box.gadget, true, kInputLeftButton, 12, 12);
  // The press changes the state at once, before the outcome is known; a release away from the box
  // has to put it back.
  EXPECT_EQ(value.choice, 0u);
  MessageRecord away = grab(&box.gadget, false, kInputLeftButton, 290, 290);
  EXPECT_EQ(away.code, 0u);
  EXPECT_EQ(value.choice, 1u);

  // Plain clicks go between 0 and 1 even with three states. From half, which is 2, a plain click
  // gives 1, as if the box had been off.
  box.check_flags |= CHECK_THREE_STATE;
  value.choice = 0;
  click(&box.gadget);
  EXPECT_EQ(value.choice, 1u);
  click(&box.gadget);
  EXPECT_EQ(value.choice, 0u);
  value.choice = 2;
  click(&box.gadget);
  EXPECT_EQ(value.choice, 1u);  // a plain click on half gives on
  // The half_on action sets 2 from a state other than half, and 0 from half: below, 1 goes to 2
  // and then to 0.
  uint32_t half = flags_for(0x4002, 0x4000);
  ASSERT_NE(half, 0u) << "no button binding for half_on";
  click(&box.gadget, half);
  EXPECT_EQ(value.choice, 2u);
  click(&box.gadget, half);
  EXPECT_EQ(value.choice, 0u);
  // Released outside after a half_on press: the saved state comes back.
  value.choice = 1;
  grab(&box.gadget, true, half, 12, 12);
  EXPECT_EQ(value.choice, 2u);
  // Undoing restores the state saved at the press, here 1. Stepping back from 2 by rule would not
  // find it.
  grab(&box.gadget, false, half, 290, 290);
  EXPECT_EQ(value.choice, 1u);
  control_release(&box);
}

TEST_F(Widgets, CheckBoxContextMenuDoesNotToggle) {
  GadgetValue value{9, 1, VALUE_TEXT, "Menu"};
  CheckBoxGadget box;
  control_init(&box, &value, &window_->window);
  box.check_flags |= CHECK_CONTEXT_MENU;
  place(&box.gadget, window_, {10, 10, 150, 40});
  control_update(&box);
  uint32_t context = flags_for(0x109, 0x100);
  ASSERT_NE(context, 0u);
  MessageRecord m = grab(&box.gadget, true, context, 12, 12);
  // Unlike a toggle, a menu request gives its notice at the press. The choice stays 1, and
  // CHECK_MENU_REQUESTED tells the receiver what the notice is about.
  EXPECT_EQ(m.code, MSG_CHANGED);
  EXPECT_EQ(value.choice, 1u);
  EXPECT_TRUE(box.check_flags & CHECK_MENU_REQUESTED);
  control_release(&box);
}

TEST_F(Widgets, CheckBoxServedByThePopupMenuForwardsPresses) {
  GadgetValue value{9, 0, VALUE_TEXT, "Menu"};
  CheckBoxGadget box;
  control_init(&box, &value, &window_->window);
  box.check_flags |= CHECK_CONTEXT_MENU | CHECK_MENU_SERVED | CHECK_TAKE_MENU_CHOICE;
  place(&box.gadget, window_, {10, 10, 150, 40});
  control_update(&box);
  const char* entries[] = {"Off", "On", nullptr};
  GadgetValue menu_value{0, 0, VALUE_ARRAY, entries};
  ButtonGadget popup;
  button_init(&popup, &menu_value, &window_->window);
  popup.button_flags |= BUTTON_CHOICE;
  // The popup is bound to its value before it is opened at the given point.
  popup_menu_bind(&popup, &menu_value, &window_->window);
  ASSERT_EQ(choice_button_reinit(&popup, 20, 20), STATUS_OK);
  ASSERT_TRUE(popup_is_open(&popup.gadget));
  // A press on the box while the menu is open goes to the menu, the box keeps its state.
  MessageRecord m{};
  m.target = &window_->window;
  m.code = MSG_GRAB;
  m.flags = kInputLeftButton | MF_POSITION;
  m.x = 12;
  m.y = 12;
  // The message goes to the handler directly, not through grab(), so the grab flag is set by hand.
  box.gadget.flags |= GADGET_GRAB;
  control_handler(&m, &box.gadget);
  EXPECT_EQ(value.choice, 0u);
  control_release(&box);
  button_release(&popup);
}

TEST_F(Widgets, LabelsKeepTheRoomOfTheirLongestText) {
  const char* texts[] = {"A", "A much longer text", nullptr};
  GadgetValue value{0, 0, VALUE_ARRAY, texts};
  LabelGadget label;
  label_init(&label, &value, &window_->window);
  // Measured while the short "A" is chosen. The second label starts with the long text and must
  // need the same width, so changing the choice cannot shift the layout.
  int32_t natural = label.gadget.box.min_width;
  value.choice = 1;
  LabelGadget again;
  label_init(&again, &value, &window_->window);
  EXPECT_EQ(again.gadget.box.min_width, natural);
  // Too narrow for its margins: flag 0x400, only background.
  label.hmargin = 4;
  place(&label.gadget, window_, {10, 10, 16, 30});
  label_update(&label);
  EXPECT_TRUE(label.gadget.flags & GADGET_TOO_SMALL);
  label_release(&label);
}

// A label without alignment keeps its text where it stands however often it is updated, as the
// player's speed text is on every change of speed.
TEST_F(Widgets, AnUnalignedLabelKeepsItsTextInPlaceOverUpdates) {
  GadgetValue value{0, 0, VALUE_TEXT, "25 frames/sec (100%)"};
  LabelGadget label;
  label_init(&label, &value, &window_->window);
  place(&label.gadget, window_, {10, 10, 300, 40});
  label_update(&label);
  // The position is noted after the first update; if later ones added to it instead of computing
  // it afresh, five rounds would make the text drift.
  const int32_t x = label.text_x, y = label.text_y;
  for (int i = 0; i < 5; ++i) label_update(&label);
  EXPECT_EQ(label.text_x, x);
  EXPECT_EQ(label.text_y, y);
  // Text positions count from the gadget's top, so the limit is the box height, 40 - 10 = 30.
  EXPECT_LE(label.text_bottom, 30) << "the text stays inside its box";
  label_release(&label);
}

TEST_F(Widgets, PushButtonsActAtPressOrRelease) {
  GadgetValue value{42, 0, VALUE_TEXT, "Go"};
  ButtonGadget b;
  button_init(&b, &value, &window_->window);
  place(&b.gadget, window_, {10, 10, 80, 40});
  button_update(&b);
  std::vector<uint32_t> codes = click(&b.gadget);
  // A push button acts at the press by default and its release tells nothing. BUTTON_AT_RELEASE
  // swaps the two, which lets the user slide off the button to cancel, as the last check shows.
  EXPECT_EQ(codes[0], MSG_CHANGED);
  EXPECT_EQ(codes[1], 0u);
  b.button_flags |= BUTTON_AT_RELEASE;
  codes = click(&b.gadget);
  EXPECT_EQ(codes[0], 0u);
  EXPECT_EQ(codes[1], MSG_CHANGED);
  grab(&b.gadget, true, kInputLeftButton, 12, 12);
  EXPECT_EQ(grab(&b.gadget, false, kInputLeftButton, 200, 200).code, 0u);
  button_release(&b);
}

TEST_F(Widgets, MenuButtonStepsOnKeysChoiceButtonDoesNot) {
  const char* texts[] = {"One", "Two", "Three", nullptr};
  GadgetValue value{5, 2, VALUE_ARRAY, texts};
  ButtonGadget menu;
  button_menu_init(&menu, &value, &window_->window);
  // Only the low twelve bits are compared, since state flags lie above them.
  EXPECT_EQ(menu.button_flags & 0xFFF, 0xC0u);
  place(&menu.gadget, window_, {10, 10, 120, 40});
  button_update(&menu);
  // The wheel: a turn down means "decrement" (forward), up "increment" (back).
  auto wheel = [&](ButtonGadget* b, int16_t steps) {
    // A turn of the wheel arrives as a key message whose count holds the steps and their
    // direction.
    MessageRecord m{};
    m.target = &window_->window;
    m.code = MSG_KEY;
    key_payload(&m)->key_code = kKeyWheel;
    key_payload(&m)->count = steps;
    b->gadget.handler(&m, &b->gadget);
    return m.code;
  };
  EXPECT_EQ(wheel(&menu, 1), MSG_CHANGED);
  // Three texts give the choices 0 to 2, so one step forward from 2 wraps to 0 and one back from 0
  // wraps to 2.
  EXPECT_EQ(value.choice, 0u);  // from the last choice to 0
  EXPECT_EQ(wheel(&menu, -1), MSG_CHANGED);
  EXPECT_EQ(value.choice, 2u);  // from 0 back to the last
  GadgetValue choice_value{6, 1, VALUE_ARRAY, texts};
  ButtonGadget choice;
  button_choice_init(&choice, &choice_value, &window_->window);
  place(&choice.gadget, window_, {10, 50, 120, 80});
  button_update(&choice);
  // A choice button takes the same message without a notice and keeps its choice at 1.
  EXPECT_EQ(wheel(&choice, 1), 0u);
  EXPECT_EQ(choice_value.choice, 1u);
  button_release(&menu);
  button_release(&choice);
}

TEST_F(Widgets, MenuListClickedNotifiesValueZero) {
  const char* texts[] = {"Caption", "First", "Second", nullptr};
  GadgetValue value{8, 0, VALUE_ARRAY, texts};
  ButtonGadget list;
  button_choice_init(&list, &value, &window_->window);
  place(&list.gadget, window_, {10, 10, 120, 40});
  button_update(&list);
  std::vector<uint32_t> codes = click(&list.gadget);
  EXPECT_EQ(codes[1], MSG_CHANGED);
  // A click that picks no entry still gives a notice at release. The value, 8 before, is set to 0
  // so the receiver can tell it from a choice.
  EXPECT_EQ(value.value, 0u);
  button_release(&list);
}

TEST_F(Widgets, PopupSizesAndRefusals) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("E" + std::to_string(i));
  std::vector<const char*> texts;
  // The pointers are taken only once all names are in place: while the vector of strings grows it
  // moves them, and pointers to short texts would dangle.
  for (const std::string& n : names) texts.push_back(n.c_str());
  texts.push_back(nullptr);
  GadgetValue value{1, 0, VALUE_ARRAY, texts.data()};
  ButtonGadget b;
  button_init(&b, &value, &window_->window);
  b.button_flags |= BUTTON_CHOICE;
  place(&b.gadget, window_, {10, 10, 80, 30});
  button_update(&b);
  EXPECT_EQ(popup_open(&b, 0, 0, 0), STATUS_REFUSED);  // 64 entries
  // A null in place of the last text ends the array one entry earlier, which gives 63, the most a
  // popup takes.
  texts[63] = nullptr;
  EXPECT_NE(popup_open(&b, 0, 0, 0), STATUS_REFUSED);  // 63 entries
  window_overlay_remove(&window_->window);
  // The overlay and the button's open flag are separate, so both are cleared by hand before the
  // next opening.
  b.button_flags &= ~BUTTON_POPUP_OPEN;

  // A menu list with one text is refused; with three it lists two.
  const char* one[] = {"Only", nullptr};
  GadgetValue one_value{2, 0, VALUE_ARRAY, one};
  ButtonGadget list;
  button_choice_init(&list, &one_value, &window_->window);
  place(&list.gadget, window_, {10, 40, 80, 60});
  button_update(&list);
  // The only text is the caption, so no entry would be left to list.
  EXPECT_EQ(popup_open(&list, 0, 0, 0), STATUS_REFUSED);
  const char* three[] = {"Caption", "A", "B", nullptr};
  // The source is exchanged without initialising the button again; popup_open counts the texts as
  // they are now, three less the caption.
  one_value.source = three;
  ASSERT_EQ(popup_open(&list, 0, 0, 0), STATUS_OK);
  EXPECT_EQ(list.popup_entries, 2);
  // The rect of the first opening tells where the first entry will lie when the popup is opened
  // again with the pointer over it.
  Rect r = window_->window.overlay_rect;
  // The point over the first entry highlights it as 2 (caption counted).
  list.button_flags &= ~BUTTON_POPUP_OPEN;
  window_overlay_remove(&window_->window);
  ASSERT_EQ(popup_open(&list, r.x1 + 4, r.y1 + 4, 0), STATUS_OK);
  EXPECT_EQ((list.button_flags & BUTTON_HIGHLIGHT) >> kButtonHighlightShift, 2u);
  // A pad position at and beyond the right inner edge is 4095.
  list.button_flags &= ~BUTTON_HIGHLIGHT;
  Rect pr = window_->window.overlay_rect;
  // The low twelve bits hold the horizontal position, so 4095 is their largest value; a point 50
  // pixels too far right is held there and does not spill into the bits above.
  EXPECT_EQ(pad_position(&list, pr.x2 + 50, pr.y1 + 3) & 0xFFF, 4095u);
  EXPECT_TRUE(pad_position(&list, pr.x2, pr.y1) & 0x1000000);
  button_release(&b);
  button_release(&list);
}

TEST_F(Widgets, ButtonLosesItsMarkWhenTheTextTakesItsRoom) {
  GadgetValue value{1, 0, VALUE_TEXT, "A long menu text"};
  ButtonGadget b;
  button_menu_init(&b, &value, &window_->window);
  // Two pixels less than twice the mark's width, too little for the text and the mark together.
  place(&b.gadget, window_, {10, 10, 10 + 2 * b.mark_width - 2, 40});
  button_update(&b);
  EXPECT_TRUE(b.button_flags & BUTTON_NO_MARK_ROOM);
  // At its minimum width the button has room for both again. The flag is worked out at each
  // update, so widening clears it.
  b.gadget.box.rect.x2 = 10 + b.gadget.box.min_width;
  button_update(&b);
  EXPECT_FALSE(b.button_flags & BUTTON_NO_MARK_ROOM);
  button_release(&b);
}

TEST_F(Widgets, ValueTextsAndCounts) {
  // The chain is built from its end, as each entry points to the next. The middle one has no text
  // but still counts.
  ChoiceEntry c3{nullptr, {}, "three"};
  ChoiceEntry c2{&c3, {}, nullptr};
  ChoiceEntry c1{&c2, {}, "one"};
  GadgetValue chain{0, 0, VALUE_ENTRIES, &c1};
  EXPECT_EQ(value_choice_count(&chain, 10), 3u);
  // A limit of 0 means no limit, while 2 stops the count early.
  EXPECT_EQ(value_choice_count(&chain, 0), 3u);
  EXPECT_EQ(value_choice_count(&chain, 2), 2u);
  // Null is the answer both for an entry without text and for an index past the end, so a walk
  // over the entries has to go by the count.
  EXPECT_EQ(value_text(&chain, 1), nullptr);
  EXPECT_STREQ(value_text(&chain, 2), "three");
  EXPECT_EQ(value_text(&chain, 3), nullptr);
  GadgetValue plain{0, 0, VALUE_PLAIN, nullptr};
  EXPECT_EQ(value_choice_count(&plain, 0), 1u);
  GadgetValue empty{0, 0, VALUE_TEXT, ""};
  EXPECT_EQ(value_choice_count(&empty, 0), 1u);
  DrawStackEntry entry;
  // Extents depend on the font of the current drawing state, so one is pushed for the window first
  // and popped at the end.
  draw_push(&entry, &window_->window.target);
  draw_set_font(0x20);
  Rect r;
  // An empty text counts as one text and gives a rect of no width.
  EXPECT_EQ(value_texts_extent(&empty, &r), 1);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 0);
  // The count includes the entry without text. The rect must enclose each text, so it is at least
  // as wide as "three" alone.
  EXPECT_EQ(value_texts_extent(&chain, &r), 3);
  Rect one;
  GadgetValue single{0, 0, VALUE_TEXT, "three"};
  value_texts_extent(&single, &one);
  EXPECT_LE(r.x1, one.x1);
  EXPECT_GE(r.x2, one.x2);
  draw_pop();
}

TEST_F(Widgets, PixelAspectAndOutsets) {
  gui_pixel_aspect_set(256, 256);
  for (int n : {0, 1, 7, 100}) {
    EXPECT_EQ(gui_scale(n), n);
    EXPECT_EQ(gui_unscale(n), n);
  }
  gui_pixel_aspect_set(256, 512);  // pixels twice as high as wide
  // 10 * 256 / 512 = 5, and the way back gives 10 * 512 / 256 = 20. At equal values both leave a
  // number as it is.
  EXPECT_EQ(gui_scale(10), 5);
  EXPECT_EQ(gui_unscale(10), 20);
  // The aspect applies to the whole GUI, so it is set back before anything else is measured.
  gui_pixel_aspect_set(256, 256);
  // The menu element's outset adds at most 16f + 12 for the mark.
  Rect plain = {0, -10, 40, 3}, menu = plain;
  // Both rects start out equal and are enlarged in place, so the difference at the right edge is
  // the room for the mark.
  theme_rect_outset(0x80, &plain);
  theme_rect_outset(0xBE0, &menu);
  int32_t f = theme_frame(0xBE0);
  EXPECT_GT(menu.x2, plain.x2);
  EXPECT_LE(menu.x2 - plain.x2, 16 * f + 12);
}

}  // namespace

namespace {

TEST_F(Widgets, MenuToggleDrawsTheToggleAndWritesWithTheMenuElement) {
  GadgetValue value{1, 0, VALUE_TEXT, "Both"};
  ButtonGadget b;
  button_menu_toggle_init(&b, &value, &window_->window);
  // The low five bits are masked off to leave the element alone. The gadget's box uses one element
  // and its face another, so a change to either must keep them apart.
  EXPECT_EQ(b.gadget.box.theme_code & ~0x1Fu, 0x9E0u);
  EXPECT_EQ(b.face_code, 0xBE0u);
  // The same low flags as a plain menu button, 0xC0, with 0x04 added.
  EXPECT_EQ(b.button_flags & 0xFFF, 0xC4u);
  button_release(&b);
}

TEST_F(Widgets, ControlLabelOffsetFollowsTheBox) {
  GadgetValue value{0, 0, VALUE_TEXT, "Aa"};
  CheckBoxGadget box;
  control_init(&box, &value, &window_->window);
  // Half the box's width plus 2. The offset is asked for by window alone, so it has to agree with
  // the box a control in that window gets.
  EXPECT_EQ(control_label_offset(&window_->window), (box.box_x1 - box.box_x0) / 2 + 2);
  // The box is square on the screen and the hit rect holds only the box and its margins.
  EXPECT_EQ(box.gadget.hit_x1, 2 * box.box_x1);
  // The hit area ends left of the text.
  EXPECT_LT(box.gadget.hit_x1, box.text_x);
}

TEST_F(Widgets, DateAndTimeTextWidths) {
  DrawStackEntry entry;
  draw_push(&entry, &window_->window.target);
  draw_set_font(0x20);
  // The time width comes back through the pointer and the date width as the result. The -1 makes a
  // width that was not written fail the comparisons below.
  int32_t time_width = -1;
  int32_t date_width = date_time_text_width(&time_width);
  auto width_of = [](const char* text) {
    Rect r;
    text_extent(text, uint32_t(std::strlen(text)), &r);
    return r.x2 - r.x1;
  };
  // No real date or time is wider than the widest the measure found.
  DateRecord r{};
  char buffer[kDateTextCapacity];
  for (uint32_t day = civil_day_number(2026, 0, 1); day < civil_day_number(2027, 0, 1); day += 7) {
    day_to_date(day, &r);
    format_date(&r, buffer);
    EXPECT_LE(width_of(buffer), date_width) << buffer;
  }
  // A step of 997 seconds, 16 minutes 37 seconds, shares no factor with 60, so the samples run
  // through varied minutes and seconds across the day without trying all 86400.
  for (uint32_t s = 0; s < 86400; s += 997) {
    seconds_to_time(s, &r);
    format_time(&r, buffer);
    EXPECT_LE(width_of(buffer), time_width) << buffer;
  }
  EXPECT_GT(date_width, 0);
  // A caller that needs only the date may pass null for the time width.
  EXPECT_EQ(date_time_text_width(nullptr), date_width);
  draw_pop();
}

}  // namespace
