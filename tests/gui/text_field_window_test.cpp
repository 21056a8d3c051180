// Text inputs in a real window, typed into with XTest through the engine's loop: word moves
// with Ctrl+Left and Ctrl+Right across spaces and punctuation, and a sign typed into a signed
// number field.
#include "tests/gui/widget_test_support.h"

#include <memory>
#include <string>
#include <vector>

#include "gui/text_input.h"

namespace {

// Types into two inputs of a real window with simulated clicks and keys, then compares the carets,
// texts and values that result. SetUp binds a text input and a signed number input to values held
// in Parts. Each test queues its steps as lambdas that run only inside run_steps, so whatever they
// capture by reference must live until then. Pressing a key and reading its effect are separate
// steps, because the key reaches the field through the engine's loop.
class TextFieldWindow : public WidgetFixture {
 protected:
  // The inputs go on reading and writing these values after input_init, so inputs, values and
  // buffer share one lifetime. text_value.text stays null until SetUp points it at buffer.
  struct Parts {
    InputGadget text{};
    char buffer[64] = "ab, cd ef";
    TextValue text_value{21, 0, nullptr, 64, 60};
    InputGadget number{};
    NumberValue number_value{22, 0, 1000, 0};
  };

  void SetUp() override {
    WidgetFixture::SetUp();
    window_ = open_window("W", 20, 20, 360, 140);
    p_ = std::make_unique<Parts>();
    WindowRecord* w = &window_->window;
    p_->text_value.text = p_->buffer;
    input_init(&p_->text, &p_->text_value, w);
    place(&p_->text.gadget, window_, {20, 20, 320, 20 + p_->text.gadget.box.min_height});
    input_init(&p_->number, &p_->number_value, w);
    p_->number.input_flags |= INPUT_NUMERIC | INPUT_SIGNED;
    place(&p_->number.gadget, window_, {20, 70, 320, 70 + p_->number.gadget.box.min_height});
    input_update(&p_->text);
    input_update(&p_->number);
  }

  void TearDown() override {
    // Both inputs are released before the base teardown, while their window still exists; the
    // values in p_ outlive this call.
    input_release(&p_->text);
    input_release(&p_->number);
    WidgetFixture::TearDown();
  }

  static int middle_y(const InputGadget& in) {
    return (in.gadget.box.rect.y1 + in.gadget.box.rect.y2) / 2;
  }


  // The text the field shows.
  static std::string shown(const InputGadget& in) {
    std::string out;
    // Segments without a positive length are skipped; a negative one cast to size_t would become a
    // huge count.
    for (const InputSegment& s : in.segments)
      if (s.length > 0) out.append(s.text, size_t(s.length));
    return out;
  }

  TestWindow* window_ = nullptr;
  std::unique_ptr<Parts> p_;
};

TEST_F(TextFieldWindow, WordMovesCrossSpacesAndPunctuation) {
  InputGadget& in = p_->text;
  std::vector<uint32_t> forward, back;
  // "ab, cd ef": forward stops before ",", " ", " " and at the end; back mirrors it.
  std::vector<Step> steps = activate(window_);
  steps.push_back({[&] {
                     click(window_, in.gadget.box.rect.x2 - 4, middle_y(in));
                     return true;
                   }, 50});
  steps.push_back({[&] {
                     key(XK_Home);
                     return true;
                   }, 30});
  // Each move queues two steps, the key and then the reading of the caret. sym and caret are
  // copied into the lambdas because these loop variables are gone when run_steps calls them.
  for (auto [sym, caret] : {std::pair{XK_Right, &forward}, std::pair{XK_Left, &back}}) {
    for (int i = 0; i < 4; ++i) {
      steps.push_back({[this, sym = KeySym(sym)] {
                         key(sym, true);
                         return true;
                       }, 30});
      steps.push_back({[&in, caret = caret] {
                         caret->push_back(in.cursor);
                         return true;
                       }});
    }
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(in.input_flags & INPUT_EDITING);
  EXPECT_EQ(forward, (std::vector<uint32_t>{2, 3, 6, 9}));
  EXPECT_EQ(back, (std::vector<uint32_t>{6, 3, 2, 0}));
  EXPECT_STREQ(p_->buffer, "ab, cd ef");
}

TEST_F(TextFieldWindow, SignedFieldTakesASignTypedAfterItsZero) {
  InputGadget& in = p_->number;
  NumberValue& v = p_->number_value;
  std::string after_sign;
  std::vector<Step> steps = activate(window_);
  // A click right of the digits: editing "0" with the caret at its end.
  steps.push_back({[&] {
                     click(window_, in.gadget.box.rect.x2 - 4, middle_y(in));
                     return true;
                   }, 50});
  steps.push_back({[&] { return (in.input_flags & INPUT_EDITING) && in.cursor == 1; }});
  steps.push_back({[&] {
                     key(XK_minus);
                     return true;
                   }, 40});
  steps.push_back({[&] {
                     // The lone sign is saved before the 5 is sent, since the next key replaces
                     // that state. It has taken the place of the zero: "0", then "-", then "-5".
                     after_sign = shown(in);
                     key(XK_5);
                     return true;
                   }, 40});
  steps.push_back({[&] { return v.magnitude == 5; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(after_sign, "-");
  EXPECT_EQ(v.magnitude, 5u);
  EXPECT_EQ(v.negative, 1u);
  EXPECT_EQ(shown(in), "-5");
  EXPECT_EQ(in.cursor, 2u);
}

}  // namespace
