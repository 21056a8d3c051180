// Neighbouring buttons joined by their gadget join bits, drawn in a real window and read back:
// the joined sides are straight and meet without the round ends or frame gap between them.
#include "tests/gui/widget_test_support.h"

#include "gui/button.h"
#include "gui/text_input.h"

namespace {

class JoinedButtons : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    window_ = open_window("joined", 20, 20, 300, 120);
  }
  TestWindow* window_ = nullptr;
};

// Three round-capped buttons side by side, joined as one row: only the row's two outer ends
// are round; between neighbours the faces meet square with one dividing line, drawn by the
// right-hand button as its left rim.
TEST_F(JoinedButtons, ARowOfRoundCappedButtonsDrawsAsOneShape) {
  for (uint32_t v = 0; v < 32; ++v) theme_style_set(0x80 | v, 7);
  GadgetValue values[3] = {{1, 0, VALUE_TEXT, "s"}, {2, 0, VALUE_TEXT, "m"}, {3, 0, VALUE_TEXT, "l"}};
  ButtonGadget b[3];
  const uint64_t joins[3] = {0x8000, 0xA000, 0x2000};
  for (int i = 0; i < 3; ++i) {
    button_init(&b[i], &values[i], &window_->window);
    b[i].gadget.flags |= joins[i];
    place(&b[i].gadget, window_, {20 + 40 * i, 20, 60 + 40 * i, 50});
    button_update(&b[i]);
  }
  const uint32_t rim = 0xC0C0C0, face = 0x7F7F7F;  // the button's role 0; the window's canvas
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {20, 20, face}, {20, 49, face}, {139, 20, face}, {139, 49, face},  // the row's round ends
      {21, 35, rim},  {138, 35, rim},                                     // their rims
      {59, 20, rim},  {60, 20, rim},  {99, 49, rim},  {100, 49, rim},     // straight top and bottom
      {60, 35, rim},  {100, 35, rim},                                     // the dividing lines
      {59, 35, face}, {99, 35, face}, {61, 35, face},                     // no rim before a divider
  };
  for (const Case& c : cases) EXPECT_EQ(pixel(window_, c.x, c.y), c.rgb) << c.x << "," << c.y;
  EXPECT_GT(screenshot(window_, "joined_buttons"), 0);
  for (ButtonGadget& g : b) button_release(&g);
}

// A round-capped text field joined on its left to a button: the field's left side is straight
// with the dividing line, its free right end stays round.
TEST_F(JoinedButtons, AJoinedTextFieldIsStraightOnItsJoinedSide) {
  GadgetValue value{1, 0, VALUE_TEXT, "File"};
  ButtonGadget b;
  button_init(&b, &value, &window_->window);
  char buffer[16] = "path";
  TextValue text{2, 0, buffer, 16, 15};
  InputGadget field{};
  input_init(&field, &text, &window_->window);
  for (uint32_t v = 0; v < 32; ++v) {
    theme_style_set(0x80 | v, 7);
    theme_style_set((field.text_code & ~0x1Fu) | v, 7);
  }
  b.gadget.flags |= 0x8000;
  field.gadget.flags |= 0x2000;
  place(&b.gadget, window_, {20, 60, 60, 90});
  place(&field.gadget, window_, {60, 60, 160, 90});
  button_update(&b);
  input_update(&field);
  // The field's rim takes the window's canvas colour, its inside the field colour.
  const uint32_t rim = 0x7F7F7F, inside = 0xC0C0C0;
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {60, 61, rim}, {60, 75, rim}, {60, 88, rim},  // the straight dividing line
      {61, 61, inside}, {61, 88, inside},           // square corners beside it
  };
  for (const Case& c : cases) EXPECT_EQ(pixel(window_, c.x, c.y), c.rgb) << c.x << "," << c.y;
  input_release(&field);
  button_release(&b);
}

}  // namespace
