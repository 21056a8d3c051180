// The text lines of a message window of the program as it is assembled: each line's letters lie
// whole inside the line's own box, so that a line drawn below does not paint over the part of a
// letter that reaches lowest (the underscores of a file name, the tails of g and y).
#include "tests/support/program_fixture.h"

#include <string>
#include <vector>

#include "files/message_request.h"
#include "display/window_record.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kNameNotFoundText = 0x100008;

class MessageLinesProgram : public ProgramFixture {};

TEST_F(MessageLinesProgram, EveryLineHoldsItsLettersWhole) {
  // Long enough to wrap into several lines, with underscores and tails on every one of them.
  std::string name;
  for (int i = 0; i < 12; ++i) name += "/take_" + std::to_string(i) + "_gray_layer_jpg";
  message_show_text(kNameNotFoundText, name.c_str());
  ASSERT_TRUE(run_steps({{[] {
                           MessageWindow* m = message_of(kNameNotFoundText);
                           return m && m->built && (m->window.flags & WINDOW_OPEN);
                         }, 10},
                         handled()}));
  MessageWindow* m = message_of(kNameNotFoundText);
  int shown = 0;
  for (const LabelGadget& line : m->lines) {
    if (!(line.gadget.flags & GADGET_ACTIVE)) continue;
    ++shown;
    const Rect& r = line.gadget.box.rect;
    EXPECT_LE(line.text_bottom, r.y2 - r.y1) << "line " << shown << " reaches below its box";
  }
  EXPECT_GE(shown, 3) << "the name did not wrap";
  EXPECT_TRUE(run_steps(message_answer(kNameNotFoundText, 0)));
  EXPECT_TRUE(run_steps({{[] { return message_of(kNameNotFoundText) == nullptr; }, 10}}));
}

}  // namespace
