// The x-sheet window's number fields in the program as it is assembled: a value typed into
// "Step:" or "Advance:" is shown whole once the field holds it, at its largest as at any other.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/draw_target.h"
#include "display/theme_fonts.h"
#include "foundation/text_string.h"
#include "gui/theme.h"

namespace {

class XsheetNumberFieldsProgram : public XsheetTableDriving {
 protected:
  static InputGadget* field(XsheetWindow* w, uint32_t code) { return &xsheet_gadget_entry(w, code)->input; }

  // The width of a text as the program measures it in the field's font.
  static int32_t text_width(InputGadget* in, const char* text) {
    DrawStackEntry entry;
    draw_push(&entry, &in->gadget.window->target);
    draw_set_font(in->text_code);
    Rect r{};
    text_extent(text, text_length(text), &r);
    draw_pop();
    return r.x2 - r.x1;
  }

  // The text typed into the field as a user replaces its value: a click into it, its digits
  // backspaced away, the text and Return.
  Step typed(XsheetWindow** w, uint32_t code, const char* text) {
    return {[this, w, code, text] {
              click_gadget_of(&(*w)->window, field(*w, code)->gadget);
              key(XK_End);
              for (int i = 0; i < 6; ++i) key(XK_BackSpace);
              type(text);
              key(XK_Return);
              return true;
            }, 5};
  }
};

// Eight nines typed into Step (which keeps four digits), and a minus with five nines into
// Advance: the fields hold 9999 and -9999 and, their edit ended by a click on a cell, show all
// of it: the drawn text is as wide as the program measures the value in the field's font, within
// half a digit.
// Fault: Step was sized for about three digits and showed "999" while it held 9999, so the next
// entry was held 9999 frames where the user read 999.
TEST_F(XsheetNumberFieldsProgram, TheLargestValuesShowWhole) {
  struct Case {
    uint32_t code;
    const char* typed;
    uint32_t magnitude;
    uint32_t negative;
    const char* shown;
  };
  const Case cases[] = {{kXsStepValue, "99999999", 9999, 0, "9999"}, {kXsAdvanceValue, "-99999", 9999, 1, "-9999"}};
  EXPECT_NE(scene_made("number fields", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("number fields", 0, &w)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    std::vector<Step> steps = {typed(&w, c.code, c.typed),
                               {[&] {
                                  const NumberValue& v = xsheet_gadget_entry(w, c.code)->number;
                                  return v.magnitude == c.magnitude && v.negative == c.negative;
                                }, 5}};
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    InputGadget* in = field(w, c.code);
    ASSERT_FALSE(in->input_flags & INPUT_EDITING) << "the click on a cell ends the edit";
    char text[24];
    number_text(in, text);
    EXPECT_STREQ(text, c.shown);
    // The inside of the field, clear of its frame.
    const Rect& r = in->gadget.box.rect;
    const int32_t fx = theme_frame(in->text_code) + 1, fy = theme_frame_scaled(in->text_code) + 1;
    const Rect inside = {r.x1 + fx, r.y1 + fy, r.x2 - fx, r.y2 - fy};
    const Rect ink = dark_ink(xid(&w->window), inside);
    ASSERT_LT(ink.x1, ink.x2) << "the field shows its value";
    // The dark core of the letters is a little narrower than their measure; a digit cut off is
    // a whole digit narrower.
    const int32_t wanted = text_width(in, c.shown), digit = text_width(in, "9");
    EXPECT_GE(ink.x2 - ink.x1, wanted - digit / 2) << "the field " << (r.x2 - r.x1) << " px wide shows " << (ink.x2 - ink.x1)
                                           << " px of a value " << wanted << " px wide";
  }
  // The window keeps its values for the next one: they go back to a step of 1 and no advance.
  ASSERT_TRUE(run_steps({typed(&w, kXsStepValue, "1"), typed(&w, kXsAdvanceValue, "0"),
                         {[&] {
                            return xsheet_gadget_entry(w, kXsStepValue)->number.magnitude == 1 &&
                                   xsheet_gadget_entry(w, kXsAdvanceValue)->number.magnitude == 0 &&
                                   xsheet_gadget_entry(w, kXsAdvanceValue)->number.negative == 0;
                          }, 5}}));
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace
