// Emptying and replacing the content of text and number fields with real keys and the edit menu,
// through the engine's loop on a private X server: a number field whose whole text is selected
// and deleted shows nothing and takes the digits typed next as a new number; an entry chosen
// from a field's right-click menu acts on the field, and an owner's own entry reaches the owner
// with the chosen index.
#include "tests/gui/widget_test_support.h"

#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui/button.h"
#include "gui/message_codes.h"
#include "gui/text_input.h"

namespace {

class TextFieldEditing : public WidgetFixture {
 protected:
  // A field at the top of a window, placed and laid out.
  void place_field(TestWindow* w, InputGadget* in) {
    place(&in->gadget, w, {20, 20, 300, 20 + in->gadget.box.min_height});
    input_update(in);
  }
  std::vector<Step> click_into(TestWindow* w, InputGadget* in) {
    return {{[this, w, in] {
      click_gadget(xid(w), in->gadget);
      return true;
    }, 20}};
  }
  static void append(std::vector<Step>& steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
  }
};

TEST_F(TextFieldEditing, ANumberFieldEmptiedBySelectionTakesTheDigitsTypedNext) {
  struct Case {
    KeySym erase;
    uint64_t flags;
  } cases[] = {
      {XK_BackSpace, INPUT_NUMERIC},
      {XK_Delete, INPUT_NUMERIC},
      {XK_BackSpace, INPUT_NUMERIC | INPUT_SIGNED},
  };
  for (const Case& c : cases) {
    TestWindow* w = open_window("Number", 20, 20, 340, 80);
    NumberValue value{7, 640, 32000, 0};
    InputGadget in;
    input_init(&in, &value, &w->window);
    in.input_flags |= c.flags;
    place_field(w, &in);
    char shown[24] = "?";
    std::vector<Step> steps = activate(w);
    append(steps, click_into(w, &in));
    steps.push_back({[&] {
      key(XK_a, true);  // select all
      return true;
    }, 10});
    steps.push_back({[&] {
      EXPECT_EQ(in.sel_end - in.sel_start, 3u) << "the whole number selected";
      key(c.erase);
      return true;
    }, 10});
    steps.push_back({[&] {
      number_text(&in, shown);
      EXPECT_STREQ(shown, "") << "an emptied number field shows nothing";
      EXPECT_EQ(value.magnitude, 0u);
      key(XK_5);
      return true;
    }, 10});
    steps.push_back({[&] {
      key(XK_0);
      return true;
    }, 10});
    steps.push_back({[&] { return value.magnitude == 50; }, 10});
    EXPECT_TRUE(run_steps(steps)) << XKeysymToString(c.erase);
    EXPECT_EQ(value.magnitude, 50u) << "typed over the emptied field: " << XKeysymToString(c.erase);
    number_text(&in, shown);
    EXPECT_STREQ(shown, "50");
    EXPECT_EQ(value.negative, 0u);
    input_release(&in);
    window_remove(&w->window);
    windows_.clear();
  }
}

TEST_F(TextFieldEditing, EditMenuEntriesActOnTheFieldAndOwnerEntriesReachTheOwner) {
  TestWindow* w = open_window("Menu", 20, 20, 420, 300);
  char text[64] = "hello world";
  TextValue value{9, 0, text, sizeof text, 60};
  InputGadget in;
  input_init(&in, &value, &w->window);
  const char* entries[8];
  const char** tail = edit_menu_texts(entries);
  tail[0] = "Twelve";
  tail[1] = nullptr;
  in.menu_texts = entries;
  place_field(w, &in);
  GadgetValue menu_value{0, 99, VALUE_ARRAY_RAW, nullptr};
  ButtonGadget popup;
  button_init(&popup, &menu_value, &w->window);
  popup.button_flags |= BUTTON_CHOICE;
  popup_menu_bind(&popup, &menu_value, &w->window);
  std::vector<uint32_t> owner_choices;
  w->behaviour = [&](MessageRecord* m) {
    if (m->code == MSG_CHANGED && payload_pointer(m, 8) == &value && (in.input_flags & INPUT_OWNER_ITEM)) {
      in.input_flags &= ~INPUT_OWNER_ITEM;
      owner_choices.push_back(menu_value.choice);
    }
    return 0;
  };
  auto at_field = [&in](int* x, int* y) { hit_centre(in.gadget, x, y); };
  std::vector<Step> steps = activate(w);
  append(steps, click_into(w, &in));
  // "Select all" (entry 4), then "Clear" (entry 3) on the selection.
  append(steps, context_menu_choose(xid(w), at_field, popup, 4));
  steps.push_back({[&] { return in.sel_start == 0 && in.sel_end == 11; }, 10});
  append(steps, context_menu_choose(xid(w), at_field, popup, 3));
  steps.push_back({[&] { return text[0] == 0; }, 10});
  // The owner's own entry after the five edit entries.
  append(steps, context_menu_choose(xid(w), at_field, popup, 5));
  steps.push_back({[&] { return !owner_choices.empty(); }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_STREQ(text, "") << "Select all, then Clear";
  EXPECT_EQ(owner_choices, (std::vector<uint32_t>{5}));
  EXPECT_FALSE(in.input_flags & INPUT_MENU_OPEN);
  w->behaviour = nullptr;
  input_release(&in);
  button_release(&popup);
  w->window.popup_menu = nullptr;
}

}  // namespace
