// Typing cells in the x-sheet window of the program as it is assembled, with real keys: each
// entry confirmed with Return goes into its own cell and the editor moves on to the next one;
// with Advance on, Return alone enters the name the editor stepped to; the window's title marks
// the scene changed from the first entry after a save.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "gui/text_input.h"

namespace {

class XsheetTypingProgram : public XsheetTableDriving {};

// Fault: the editor kept the first entry's text, so the second became "a001a002", named no
// item and was dropped; A2 stayed empty. The editor waiting on the next cell was not drawn.
TEST_F(XsheetTypingProgram, EntriesConfirmedOneAfterAnotherFillConsecutiveCells) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("typing", &w, {"a001", "a002", "a003"});
  for (const char* text : {"a001", "a002", "a003"}) {
    const uint32_t row = uint32_t(text[3] - '0');
    for (const Step& s : typed_entry(&w, text, row)) steps.push_back(s);
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a003"}));
  // The editor waiting on A4 is drawn there, its field and not the window's background.
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t->flags & kTableEditorOpen);
  int bx, by;
  ASSERT_TRUE(free_point(&w->window, Rect{0, 0, w->window.width, w->window.height}, &bx, &by));
  const Rect& r = t->edit_rect;
  EXPECT_NE(pixel(xid(&w->window), r.x2 - 4, (r.y1 + r.y2) / 2), pixel(xid(&w->window), bx, by));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// With the Advance check box on and Advance 1, Return alone after an entry enters the next
// name, which the editor shows stepped.
TEST_F(XsheetTypingProgram, WithAdvanceOnReturnAloneEntersTheSteppedName) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("advance", &w, {"a001", "a002", "a003"});
  steps.push_back({[&] {
    GadgetRecord* advance = xsheet_window_gadget(w, kXsAdvance);
    EXPECT_NE(advance, nullptr);
    if (advance) click_gadget_of(&w->window, *advance);
    return true;
  }, 5});
  steps.push_back({[&] { return w->active_table->auto_advance && (w->active_table->auto_advance->choice & 1); }, 5});
  // Advance 1, typed into its field.
  steps.push_back({[&] {
    GadgetRecord* value = xsheet_window_gadget(w, kXsAdvanceValue);
    EXPECT_NE(value, nullptr);
    if (!value) return true;
    click_gadget_of(&w->window, *value);
    for (int i = 0; i < 4; ++i) key(XK_BackSpace);
    type("1");
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back({[&] {
    const auto* v = reinterpret_cast<const NumberValue*>(w->active_table->entry_step_value);
    return v && v->magnitude == 1 && !v->negative;
  }, 5});
  steps.push_back({[&] {
    click_cell(w, 0, 0);
    return true;
  }, 5});
  for (const Step& s : typed_entry(&w, "a001", 1)) steps.push_back(s);
  steps.push_back({[&] {
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&] { return w->active_table->cursor_row == 2; }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002"}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// The Step value replaced as a user replaces it, the old digit deleted and the new one typed:
// an entry then covers that many frames; a Step left empty counts as 1 once confirmed.
// Fault: the deletion put the field back to 1 at once, under the caret, so "3" typed after it
// gave the Step 31.
TEST_F(XsheetTypingProgram, TheStepValueDeletedAndTypedAnewTakesTheNewNumber) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("step", &w, {"a001"});
  steps.push_back(step_typed(&w, "3"));
  steps.push_back(step_is(&w, 3));
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  for (const Step& s : typed_entry(&w, "a001", 3)) steps.push_back(s);
  steps.push_back(step_typed(&w, ""));
  steps.push_back(step_is(&w, 1));
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a001", "a001"}));
  EXPECT_EQ(xsheet_gadget_entry(w, kXsStepValue)->number.magnitude, 1u);
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// After an entry the editor waits on the next cell; a click on another cell closes it and
// moves the cursor there, and the name the editor was left holding goes into no cell.
// Fault: the click neither closed the editor nor moved the cursor until Escape.
TEST_F(XsheetTypingProgram, AClickAfterAnEntryMovesTheCursorAndEntersNothingLeftBehind) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("clicking", &w, {"a001", "a002", "a003"});
  for (const Step& s : typed_entry(&w, "a001", 1)) steps.push_back(s);
  for (const Step& s : typed_entry(&w, "a002", 2)) steps.push_back(s);
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  for (const Step& s : typed_entry(&w, "a003", 1)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps, 4000));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a003", "a002"}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A level's name typed into its head and confirmed with Return becomes the level's name.
TEST_F(XsheetTypingProgram, ALevelRenameIsConfirmedWithReturn) {
  ASSERT_NE(scene_made("renaming", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("renaming", 0, &w);
  steps.push_back({[&] {
    // The name zone of A's head, between the identifier and the right sizer.
    XsheetTable* t = w->active_table;
    TableColumn* c = t->columns;
    const int x = (xsheet_table_window_x(t, c->x_start + c->id_end) + xsheet_table_window_x(t, c->x_end - t->sizer_width)) / 2;
    const int y = xsheet_table_inner(t).y1 + t->header_height / 2;
    xtest_move_to(observer_, xid(&w->window), x, y);
    button(true);
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] { return (w->active_table->flags & kTableEditorOpen) && w->active_table->edit_mode == kEditRenameColumn; }, 5});
  steps.push_back({[&] {
    for (int i = 0; i < 8; ++i) key(XK_BackSpace);
    type("walk");
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&] {
    const char* name = column_level(w->active_table->columns)->name;
    return name && std::string(name) == "walk";
  }, 5});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_FALSE(w->active_table->flags & kTableEditorOpen);
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: the title took the mark "[*] " only when something else made it again (a scene
// duplicated in the scene list), so after a save the window looked saved while it held changes.
TEST_F(XsheetTypingProgram, AnEntryAfterASaveMarksTheTitle) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("marked", &w, {"a001"});
  steps.push_back({[&] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
    return true;
  }, 5});
  steps.push_back({[&] { return !(w->xsheet->scene->flags & kSceneModified); }, 10});
  std::string saved, typed;
  steps.push_back({[&] {
    saved = shown_title(xid(&w->window));
    return true;
  }});
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  for (const Step& s : typed_entry(&w, "a001", 1)) steps.push_back(s);
  steps.push_back({[&] { return (w->xsheet->scene->flags & kSceneModified) != 0; }, 5});
  steps.push_back({[&] {
    typed = shown_title(xid(&w->window));
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(saved.rfind("Exposure sheet: \"marked\"", 0), 0u) << "after the save: " << saved;
  EXPECT_EQ(typed.rfind("[*] Exposure sheet: \"marked\"", 0), 0u) << "after the entry: " << typed;
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// Fault: the cell editor used Home, End and its clipboard keys on the text being typed, but
// the table then acted on the same key: Home entered the unfinished text into the cell and took
// the cursor to the first frame, Control+V closed the editor for a paste of cells, so what was
// typed was lost or went into the wrong cell.
TEST_F(XsheetTypingProgram, EditingKeysInTheCellEditorStayInTheEditor) {
  // A text typed, or a key pressed (with Control when asked).
  struct Press {
    const char* text;
    KeySym key;
    bool control;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
  };
  const Case cases[] = {
      {"Home, then the prefix typed", {{"002", 0, false}, {nullptr, XK_Home, false}, {"a", 0, false}}},
      {"End after a move back", {{"a00", 0, false}, {nullptr, XK_Left, false}, {nullptr, XK_End, false}, {"2", 0, false}}},
      {"the whole text selected, copied, deleted and pasted back",
       {{"a002", 0, false}, {nullptr, XK_a, true}, {nullptr, XK_c, true}, {nullptr, XK_BackSpace, false},
        {nullptr, XK_v, true}}},
  };
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("editing keys", &w, {"a001", "a002"})));
  uint32_t row = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Step> steps = {{[&] {
                                 for (const Press& p : c.presses) {
                                   if (p.text) type(p.text);
                                   else key(p.key, p.control);
                                 }
                                 key(XK_Return);
                                 return true;
                               }},
                               settled([&] { return w->active_table->cursor_row == row + 1; })};
    EXPECT_TRUE(run_steps(steps));
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(w->active_table->cursor_row, row + 1) << "the cursor went on from the cell typed";
    ++row;
  }
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"a001", "a002", "a002", "a002", "a002"}));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

}  // namespace
