// Keys, fields and titles of the x-sheet window of the program as it is assembled, with real
// keys: the key the manual gives for a level's properties opens them while the table holds the
// cursor, a number field typed into and left looks again as the fields not being edited, and a
// scene whose name does not fit the title shows as much of it as fits, as text; Delete and Escape
// in the item list act as the list's keys.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "gui/text_input.h"
#include "gui/list_view.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/side_list_items.h"

namespace {

class XsheetWindowKeys : public XsheetTableDriving {};

// Keys in the item list, which holds the keyboard focus after a click on a row: Escape belongs to
// the list and takes back nothing in the table; Delete deletes the cursor's frame, and on the
// Actions page with a range of items selected it deletes those items, as the Delete button does,
// emptying the cells that showed them.
TEST_F(XsheetWindowKeys, DeleteAndEscapeInTheItemListActAsTheListsKeys) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("item list keys", &w, {"p1", "p2"})));
  ListGadget& list = xsheet_gadget_entry(w, kXsSideList)->list;
  ASSERT_TRUE(run_steps(cursor_to(&w, 0, 0)));
  ASSERT_TRUE(run_steps({{[&] {
                           scene_notify_contents(w->xsheet->scene, 0);
                           return true;
                         }},
                         {[&] { return list_row_count(&list) == 2; }, 10}}));
  auto row_click = [&](uint32_t row, bool control) {
    return Step{[&, row, control] {
                  list_row_press(&w->window, list, row, control ? XK_Control_L : 0);
                  return true;
                }};
  };
  auto pressed = [&](KeySym sym) {
    return std::vector<Step>{{[&, sym] {
                               key(sym);
                               return true;
                             }},
                             handled()};
  };
  ASSERT_TRUE(run_steps({row_click(0, false), {[&] { return w->window.focus_gadget == &list.gadget; }, 5}}));
  ASSERT_TRUE(run_steps(pressed(XK_Escape)));
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"p1", "p2"})) << "Escape took an edit back";
  ASSERT_TRUE(run_steps(pressed(XK_Delete)));
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{"p2"})) << "the cursor's frame";
  EXPECT_EQ(list_row_count(&list), 2u);

  std::vector<Step> steps = {{[&] {
                               click_gadget_of(&w->window, xsheet_gadget_entry(w, kXsTabActions)->button.gadget);
                               return true;
                             }},
                             {[&] { return (w->state & kXsheetWindowActionsTab) != 0; }, 5},
                             {[&] { return list_row_count(&list) == 2; }, 5},
                             row_click(0, false),
                             handled(),
                             row_click(1, true),
                             {[&] { return w->range_end > w->range_first && w->window.focus_gadget == &list.gadget; }, 5}};
  for (const Step& s : pressed(XK_Delete)) steps.push_back(s);
  steps.push_back({[&] { return list_row_count(&list) == 0; }, 5});
  EXPECT_TRUE(run_steps(steps)) << "the range's items are not deleted";
  EXPECT_EQ(column_texts(w, 0), (std::vector<std::string>{""})) << "the cell of a deleted item";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("item list keys"));
}

// Fault: the table took F9 for typing and dropped it, as a key without a character, so the
// level properties never opened from the keyboard.
TEST_F(XsheetWindowKeys, F9OpensThePropertiesOfTheCursorsLevel) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("properties key", &w, {"a001"});
  for (const Step& s : cursor_to(&w, 0, 2)) steps.push_back(s);
  steps.push_back({[&] {
    key(XK_F9);
    return true;
  }});
  LevelPropertiesDialog* d = nullptr;
  steps.push_back({[&] {
    d = w->level_properties;
    return d && d->built && (d->window.flags & WINDOW_OPEN);
  }, 10});
  ASSERT_TRUE(run_steps(steps)) << "F9 opened no level properties";
  EXPECT_EQ(d->level, column_level(column_at(w->active_table, 0))) << "the properties are of the cursor's level";
  EXPECT_EQ(w->active_table->cursor_row, 2u) << "the cursor stays where it was";
  EXPECT_FALSE(w->active_table->flags & kTableEditorOpen) << "F9 opened the cell editor";
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("properties key"));
}

// Fault: a field kept the look of the field being edited after the edit had ended (a click on
// a cell took the keys), so two fields looked as if they took the keys.
TEST_F(XsheetWindowKeys, ANumberFieldLeftLooksAsTheFieldsNotBeingEdited) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("field look", &w, {"a001"});
  InputGadget* step = nullptr;
  InputGadget* advance = nullptr;
  // A point inside a field, right of its text and clear of its frame.
  auto blank_point = [](const InputGadget* in, int* x, int* y) {
    const Rect& r = in->gadget.box.rect;
    *x = r.x2 - 5;
    *y = (r.y1 + r.y2) / 2;
  };
  uint32_t before = 0, untouched = 0, editing = 0, left = 0, stepped = 0;
  steps.push_back({[&] {
    step = reinterpret_cast<InputGadget*>(xsheet_window_gadget(w, kXsStepValue));
    advance = reinterpret_cast<InputGadget*>(xsheet_window_gadget(w, kXsAdvanceValue));
    if (step) stepped = reinterpret_cast<const NumberValue*>(step->gadget.value)->magnitude;
    return step && advance;
  }, 5});
  steps.push_back(handled());
  steps.push_back({[&] {
    int x, y;
    blank_point(step, &x, &y);
    before = pixel(xid(&w->window), x, y);
    click_gadget_of(&w->window, step->gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return (step->input_flags & INPUT_EDITING) != 0; }, 10});
  steps.push_back({[&] {
    key(XK_BackSpace);
    type("2");
    key(XK_Return);
    return true;
  }});
  steps.push_back(handled());
  steps.push_back({[&] {
    int x, y;
    blank_point(step, &x, &y);
    editing = pixel(xid(&w->window), x, y);
    click_cell(w, 0, 3);
    return true;
  }, 5});
  steps.push_back({[&] { return !(step->input_flags & INPUT_EDITING) && w->active_table->cursor_row == 3; }, 10});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  int x, y;
  blank_point(step, &x, &y);
  left = pixel(xid(&w->window), x, y);
  blank_point(advance, &x, &y);
  untouched = pixel(xid(&w->window), x, y);
  EXPECT_EQ(before, untouched) << "the two fields look alike before the edit";
  EXPECT_NE(editing, before) << "the field being edited has a look of its own";
  EXPECT_EQ(left, untouched) << "the field left looks as the field never edited";
  EXPECT_EQ(reinterpret_cast<const NumberValue*>(step->gadget.value)->magnitude, 2u);
  // The program keeps the step for the next x-sheet window: it is typed back as it was, for the
  // cases that type entries one row apart.
  steps = {{[&] {
             click_gadget_of(&w->window, step->gadget);
             return true;
           }, 5},
           {[&] { return (step->input_flags & INPUT_EDITING) != 0; }, 10},
           {[&] {
              key(XK_BackSpace);
              type(std::to_string(stepped));
              key(XK_Return);
              return true;
            }},
           {[&] { return reinterpret_cast<const NumberValue*>(step->gadget.value)->magnitude == stepped; }, 5}};
  EXPECT_TRUE(run_steps(steps)) << "the step was not typed back";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("field look"));
}

// Fault: a title longer than the window keeps was put up in the texts' own form, so the
// quotation marks round the scene's name showed as the escapes they are stored as.
TEST_F(XsheetWindowKeys, ASceneNameTooLongForTheTitleIsCutAsText) {
  const std::string name(320, 'x');
  ASSERT_NE(scene_made(name.c_str(), {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening(name.c_str(), 0, &w)));
  ASSERT_TRUE(wait_idle());
  const std::string title = shown_title(xid(&w->window));
  EXPECT_EQ(title.rfind("Exposure sheet: \"xxxx", 0), 0u) << title.substr(0, 40);
  EXPECT_EQ(title.find('\\'), std::string::npos) << "the title shows an escape: " << title.substr(0, 40);
  EXPECT_GT(title.size(), 200u) << "the title lost the name";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed(name.c_str()));
}

}  // namespace

