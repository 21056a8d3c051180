// The Mark button of the x-sheet window on a rich theme: a status shown on its face is drawn on
// the item list's colour of that status; a key-mark entry, or the button held down, is not.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "display/theme_colours.h"
#include "gui/rect_ops.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class MarkButtonFaceTest : public XsheetFixture {
 protected:
  // The pixels of the button's rectangle in the status colour after it was drawn.
  int32_t status_pixels(XsheetWindow* w, ButtonGadget* b) {
    button_face_draw(b, nullptr);
    XSync(g_display.main.display, False);
    const Rect& r = b->gadget.box.rect;
    int32_t n = 0;
    for (int32_t y = r.y1; y < r.y2; ++y)
      for (int32_t x = r.x1; x < r.x2; ++x) n += pixel(w->window.platform.x_window, x, y) == 0xFF0000u;
    return n;
  }
};

TEST_F(MarkButtonFaceTest, AStatusOnTheFaceIsDrawnOnItsColour) {
  // A rich theme, where the item list draws its rows in the status colours, and the colour of the
  // status INBETWEEN in both forms: the program's own theme draws plain bands.
  case_complexity(3);
  case_colour(0x6A0, 0x6BF, "#FF0000");
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  xsheet_window_tab_select(w, kXsTabActions);  // the page of the item buttons
  XsheetGadget* mark = xsheet_gadget_entry(w, kXsMark);
  ASSERT_NE(mark, nullptr);
  ButtonGadget* b = &mark->button;
  ASSERT_NE(b->face_drawer, nullptr) << "the theme is rich enough for the Mark face";
  ASSERT_TRUE(b->gadget.flags & GADGET_ACTIVE) << "the Mark button is on the page shown";
  ASSERT_FALSE(rect_empty(b->gadget.box.rect));
  const struct {
    const char* what;
    uint32_t choice;
    bool pressed;
    bool band;
  } cases[] = {
      {"INBETWEEN", 4 + 3, false, true},
      {"Set key mark", 1, false, false},
      {"NONE", 4, false, false},
      {"INBETWEEN while held down", 4 + 3, true, false},
  };
  for (const auto& c : cases) {
    mark->value.choice = c.choice;
    if (c.pressed) b->gadget.flags |= GADGET_GRAB | GADGET_HOVER;
    const int32_t n = status_pixels(w, b);
    b->gadget.flags &= ~(GADGET_GRAB | GADGET_HOVER);
    if (c.band) EXPECT_GT(n, 20) << c.what;
    else EXPECT_EQ(n, 0) << c.what;
  }
}

}  // namespace
