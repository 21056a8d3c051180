// Buttons of the x-sheet window and its level properties dialog whose faces the window draws
// itself, as the program draws them: the level-type and pegs choices of the dialog (opened with
// a click on a level's identifier) and the Mark button of the Actions page show their texts
// where the other buttons of their kind show theirs.
#include "tests/program/xsheet_table_driving.h"

#include <cstdlib>
#include <vector>


namespace {

class XsheetDrawnFaces : public XsheetTableDriving {
 protected:
  // The box of the dark (text) pixels in the left half of a button, relative to its rect
  // (the menu mark lies in the right half); empty when none.
  Rect text_ink(Window window, const Rect& r) { return dark_ink(window, {r.x1, r.y1, r.x1 + (r.x2 - r.x1) / 2, r.y2}); }
};

// Fault: the dialog's own face drawer drew the text at the corner of the button, over its top
// frame, because it placed it at a text position the button never computes for a drawn face.
// The Mark button's drawer did the same.
TEST_F(XsheetDrawnFaces, TheLevelTypeAndPegsChoicesShowTheirTextsAsTheOtherChoicesDo) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    XsheetTable* t = w->active_table;
    TableColumn* c = t->columns;
    xtest_move_to(observer_, xid(&w->window), xsheet_table_window_x(t, c->x_start + (t->column_width + c->id_end) / 2),
                  xsheet_table_inner(t).y1 + t->header_height / 2);
    button(true);
    button(false);
    return true;
  }, 5});
  LevelPropertiesDialog* d = nullptr;
  steps.push_back({[&] {
    d = w->level_properties;
    return d && d->built && (d->window.flags & WINDOW_OPEN);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const Window window = xid(&d->window);
  const Rect plain_rect = d->self_mask.button.gadget.box.rect;
  const Rect plain = text_ink(window, plain_rect);
  ASSERT_LT(plain.x1, plain.x2) << "the self-mask choice shows no text";
  const int32_t plain_height = plain_rect.y2 - plain_rect.y1;
  struct Case {
    const char* what;
    const ButtonGadget* button;
  };
  const Case cases[] = {{"level type", &d->type.button}, {"pegs", &d->pegs.button}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rect r = c.button->gadget.box.rect;
    ASSERT_EQ(r.y2 - r.y1, plain_height) << "the choices are of one height";
    const Rect ink = text_ink(window, r);
    ASSERT_LT(ink.x1, ink.x2) << "no text drawn";
    EXPECT_LE(std::abs(ink.x1 - plain.x1), 1) << "the text starts " << ink.x1 << " from the left, the self-mask's "
                                                << plain.x1;
    const int32_t top = ink.y1, bottom = (r.y2 - r.y1) - ink.y2;
    EXPECT_LE(std::abs(top - bottom), 3) << "the text lies " << top << " from the top, " << bottom
                                         << " from the bottom";
  }
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing(&w)));
}

TEST_F(XsheetDrawnFaces, TheMarkButtonShowsItsTextAsTheOtherItemButtonsDo) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(editor_opening(&w)));
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsTabActions));
    return true;
  }, 5});
  steps.push_back({[&] { return (w->state & kXsheetWindowActionsTab) != 0; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  const Window window = xid(&w->window);
  // New item is a menu button of the same height that the button itself draws.
  const Rect plain_rect = xsheet_window_gadget(w, kXsNewItem)->box.rect;
  const Rect plain = text_ink(window, plain_rect);
  ASSERT_LT(plain.x1, plain.x2) << "New item shows no text";
  const Rect r = xsheet_window_gadget(w, kXsMark)->box.rect;
  ASSERT_EQ(r.y2 - r.y1, plain_rect.y2 - plain_rect.y1) << "the buttons are of one height";
  const Rect ink = text_ink(window, r);
  ASSERT_LT(ink.x1, ink.x2) << "Mark shows no text";
  EXPECT_LE(std::abs(ink.y1 - plain.y1), 1) << "the text's top lies " << ink.y1 << " below the button's, New item's "
                                              << plain.y1;
  EXPECT_LE(std::abs(ink.x1 - plain.x1), 1) << "the text starts " << ink.x1 << " from the left, New item's "
                                              << plain.x1;
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace
