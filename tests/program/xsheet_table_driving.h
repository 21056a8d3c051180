// What an animator does in an x-sheet window's table, for the window tests of the program as it
// is assembled: items made in the scene the window shows, a cell of a column clicked, pressed
// and dragged over, the level window opened in Paint, the level properties and their groups
// opened and closed, the exposure a column holds read back frame by frame and the window's title
// as the window manager shows it.
#pragma once
#include "tests/program/xsheet_opening.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/user_config.h"
#include "foundation/clock.h"
#include "scene/cell_texts.h"
#include "scene/exposure_column.h"
#include "scene/object_paths.h"
#include "gui/list_view.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/level/level_window.h"
#include "windows/level/save_reminder.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_picker_window.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/table/xsheet_table.h"

class XsheetTableDriving : public XsheetOpeningProgram {
 protected:
  // The steps that raise a fault on the program's thread, as a fault inside a handler is raised,
  // and answer the program's message about it, until that has closed; *raised tells whether the
  // fault came. The fault jumps back into the event loop, which runs the raising step again. A
  // case of its own process: after a fault the program stays on one core and wary of its files.
  std::vector<Step> fault_caught(bool* raised) {
    constexpr uint32_t kFaultText = 1048698;
    std::vector<Step> steps = {{[raised] {
                                  if (*raised) return true;
                                  *raised = true;
                                  raise(SIGSEGV);
                                  return true;
                                }},
                               {[] { return message_of(kFaultText) != nullptr; }, 10}};
    for (const Step& s : message_answer(kFaultText, 0)) steps.push_back(s);
    steps.push_back({[] { return message_of(kFaultText) == nullptr; }, 5});
    return steps;
  }

  // The save reminder due for the scene: one every minute, the scene's first change ten minutes
  // old and the main window's next look at the movies due. True once it asks.
  bool save_reminder_asked(SceneRecord* scene) {
    reminder_interval_set(1);
    DateStamp now{};
    date_now(&now);
    const int64_t seconds = int64_t(now.day) * 86400 + now.second - 600;
    scene->change_start[0] = scene->change_start[1] = {uint32_t(seconds / 86400), uint32_t(seconds % 86400)};
    main_window()->refresh_left = 0;
    const bool asked = run_steps({{[] { return message_of(kSaveTimeRegistered) != nullptr; }, 20}});
    reminder_interval_set(-1);
    return asked;
  }

  static constexpr uint32_t kTextCloseUnsavedScene = 0x20002C;

  // Picture items made at the root of the scene the window shows, the way the item commands
  // make a typed item.
  static void items_made(XsheetWindow* w, const std::vector<const char*>& names) {
    PathContext context = path_context_root(w->xsheet->scene);
    for (const char* name : names)
      EXPECT_NE(object_create_at_path(name, &context, 'P', 0), nullptr) << name;
  }

  // The steps that follow the main window's "Editor" (editor_opening): the window made active
  // and picture items of the names made in its scene.
  std::vector<Step> editor_items_made(XsheetWindow** w, const std::vector<const char*>& names) {
    std::vector<Step> steps = activate(&(*w)->window);
    steps.push_back({[w, names] {
      items_made(*w, names);
      return true;
    }, 5});
    return steps;
  }

  // The steps that make items the way a user does: the Actions page, each name typed into
  // "Item:" and "New item" clicked, until the scene has an item of that name.
  std::vector<Step> items_new(XsheetWindow** w, const std::vector<const char*>& names) {
    std::vector<Step> steps = {{[this, w] {
                                  click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsTabActions));
                                  return true;
                                }, 5},
                               {[w] { return ((*w)->state & kXsheetWindowActionsTab) != 0; }, 10}};
    for (const char* name : names) {
      for (const Step& s : field_typing([w] { return &(*w)->window; },
                                        [w] { return &xsheet_gadget_entry(*w, kXsItem)->input; }, name, false))
        steps.push_back(s);
      steps.push_back({[this, w] {
                         click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsNewItem));
                         return true;
                       }, 5});
      steps.push_back({[w, name] {
                         PathContext context = path_context_root((*w)->xsheet->scene);
                         return object_path_parse(&context, name, nullptr, nullptr, nullptr) != nullptr;
                       }, 10});
    }
    return steps;
  }

  static TableColumn* column_at(XsheetTable* t, int index) {
    TableColumn* c = t->columns;
    while (c && index-- > 0) c = c->next;
    return c;
  }

  // The window point in the middle of a cell.
  static void cell_point(XsheetTable* t, int column, uint32_t frame, int* x, int* y) {
    TableColumn* c = column_at(t, column);
    *x = (xsheet_table_window_x(t, c->x_start) + xsheet_table_window_x(t, c->x_end)) / 2;
    *y = xsheet_table_row_y(t, frame) + t->row_height / 2;
  }

  void pointer_to_cell(XsheetWindow* w, int column, uint32_t frame) {
    int x, y;
    cell_point(w->active_table, column, frame, &x, &y);
    xtest_move_to(observer_, xid(&w->window), x, y);
  }

  void click_cell(XsheetWindow* w, int column, uint32_t frame, bool shift = false) {
    const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
    pointer_to_cell(w, column, frame);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
    button(true);
    button(false);
    if (shift) XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
    XFlush(observer_);
  }

  // The steps that click a cell of a column until the cursor is on it.
  std::vector<Step> cursor_to(XsheetWindow** w, int column, uint32_t frame) {
    return {{[this, w, column, frame] {
              click_cell(*w, column, frame);
              return true;
            }},
            {[w, column, frame] {
              XsheetTable* t = (*w)->active_table;
              return t->cursor_column == column_at(t, column) && t->cursor_row == frame;
            }, 5}};
  }

  // A click in the head band of a column, the offset from the column's start in strip pixels.
  void head_click(XsheetWindow* w, int column, int32_t offset) {
    XsheetTable* t = w->active_table;
    TableColumn* c = column_at(t, column);
    xtest_move_to(observer_, xid(&w->window), xsheet_table_window_x(t, c->x_start + offset),
                  xsheet_table_inner(t).y1 + t->header_height / 2);
    button(true);
    button(false);
  }

  // The window point on a sizer of a column's head: the right one, or the left one.
  static void sizer_point(XsheetTable* t, int column, bool right, int* x, int* y) {
    TableColumn* c = column_at(t, column);
    const int32_t edge = right ? c->x_end - t->sizer_width / 2 - 1 : c->x_start + t->sizer_width / 2;
    *x = xsheet_table_window_x(t, edge);
    *y = xsheet_table_inner(t).y1 + t->header_height / 2;
  }

  // A press on the sizer of a column's head, the pointer moved along the head band to the middle
  // of each column given (as the columns stood at the press), or else nudged by some pixels,
  // while the button is held, the release there. With Shift held (a level moved), else a resize.
  std::vector<Step> sizer_dragging(XsheetWindow** w, int column, bool right, std::vector<int> over, int nudge,
                                   bool shift = true) {
    auto points = std::make_shared<std::vector<std::pair<int, int>>>();
    const size_t moves = over.empty() ? 1 : over.size();
    std::vector<Step> steps = {{[this, w, column, right, over, nudge, points, shift] {
      XsheetTable* t = (*w)->active_table;
      int x, y;
      sizer_point(t, column, right, &x, &y);
      points->push_back({x, y});
      for (int to : over) {
        TableColumn* c = column_at(t, to);
        points->push_back({(xsheet_table_window_x(t, c->x_start) + xsheet_table_window_x(t, c->x_end)) / 2, y});
      }
      if (over.empty()) points->push_back({x + nudge, y});
      if (shift) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), True, CurrentTime);
      return true;
    }, 5}};
    for (const Step& s : button_held_through(moves + 1, [this, w, points](size_t i) {
           xtest_move_to(observer_, xid(&(*w)->window), (*points)[i].first, (*points)[i].second);
         }))
      steps.push_back(s);
    steps.push_back({[this, shift] {
      if (shift) XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), False, CurrentTime);
      XFlush(observer_);
      return true;
    }, 5});
    return steps;
  }

  // The steps that type a text with Return into the cell at the cursor, until the cursor has gone
  // on to the row.
  std::vector<Step> typed_entry(XsheetWindow** w, const std::string& text, uint32_t row_after) {
    return {{[this, text] {
              type(text);
              key(XK_Return);
              return true;
            }},
            {[w, row_after] { return (*w)->active_table->cursor_row == row_after; }, 5}};
  }

  // The Step value typed into its field and confirmed, as a user replaces it.
  Step step_typed(XsheetWindow** w, std::string text) {
    return {[this, w, text = std::move(text)] {
              GadgetRecord* value = xsheet_window_gadget(*w, kXsStepValue);
              EXPECT_NE(value, nullptr);
              if (!value) return true;
              click_gadget_of(&(*w)->window, *value);
              key(XK_End);
              key(XK_BackSpace);
              type(text);
              key(XK_Return);
              return true;
            }, 5};
  }
  // Until the Step value is the number, the editor closed.
  Step step_is(XsheetWindow** w, uint32_t wanted) {
    return {[w, wanted] {
              const auto* v = reinterpret_cast<const NumberValue*>((*w)->active_table->advance_value);
              return v && v->magnitude == wanted && !((*w)->active_table->flags & kTableEditorOpen);
            }, 5};
  }

  // An entry of a choice button's menu the way a user picks it.
  std::vector<Step> choice_pick(XsheetWindow** w, uint32_t code, int entry) {
    return choice_menu_choose([w] { return xid(&(*w)->window); },
                              [w, code] { return &xsheet_gadget_entry(*w, code)->button; }, entry);
  }

  // The entry mode chosen in the insert-mode menu, until the table takes it.
  std::vector<Step> mode_chosen(XsheetWindow** w, uint32_t mode) {
    std::vector<Step> steps = choice_pick(w, kXsInsertMode, int(mode));
    steps.push_back({[w, mode] {
      const GadgetValue* m = (*w)->active_table->entry_mode;
      return m && m->choice == mode;
    }, 10});
    return steps;
  }

  // The steps that open the x-sheet of a new scene with the picture items made, and click A1.
  std::vector<Step> opened_at_a1(const char* scene, XsheetWindow** w, const std::vector<const char*>& items) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[w, items] {
      items_made(*w, items);
      return true;
    }, 5});
    for (const Step& s : cursor_to(w, 0, 0)) steps.push_back(s);
    return steps;
  }

  // The same with a picture item of each name, the names then typed with Return into A1 and the
  // cells below it, one after another.
  std::vector<Step> entered(const char* scene, XsheetWindow** w, const std::vector<const char*>& names) {
    std::vector<Step> steps = opened_at_a1(scene, w, names);
    for (uint32_t i = 0; i < names.size(); ++i)
      for (const Step& s : typed_entry(w, names[i], i + 1)) steps.push_back(s);
    return steps;
  }

  // The steps that fill the active window's first two levels: A holds a001 then a002, B a001
  // twice, so that A's cell changes from the first frame to the second and B's does not.
  std::vector<Step> two_levels_entered(XsheetWindow** w) {
    std::vector<Step> steps = {{[w] {
      items_made(*w, {"a001", "a002"});
      return true;
    }, 5}};
    const std::vector<std::vector<Step>> parts = {
        cursor_to(w, 0, 0), typed_entry(w, "a001", 1), typed_entry(w, "a002", 2),
        cursor_to(w, 1, 0), typed_entry(w, "a001", 1), typed_entry(w, "a001", 2)};
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
  }

  // The steps that open the x-sheet of a new scene with the picture items made and its level
  // window in Paint, until the window's item strip lists them.
  std::vector<Step> paint_strip_opening(const char* scene, XsheetWindow** w, const std::vector<const char*>& items) {
    return strip_opening(scene, w, items, 1);
  }

  // The same through another entry of the Record menu (0 Record, 1 Paint).
  std::vector<Step> strip_opening(const char* scene, XsheetWindow** w, const std::vector<const char*>& items,
                                  int entry) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[w, items] {
      items_made(*w, items);
      return true;
    }});
    for (const Step& s : choice_pick(w, kXsRecord, entry)) steps.push_back(s);
    steps.push_back({[w, items] {
      LevelWindow* l = (*w)->level_window;
      return l && (l->window.flags & WINDOW_OPEN) && l->strip_head && list_row_count(&l->item_strip) >= items.size();
    }, 10});
    return steps;
  }

  // F9 (the cursor's level properties), then the properties' groups button, until both dialogs
  // are open.
  std::vector<Step> level_groups_opening(XsheetWindow** w, LevelPropertiesDialog** d, LevelGroupsDialog** g) {
    return {{[this] {
               key(XK_F9);
               return true;
             }},
            {[w, d] {
               *d = (*w)->level_properties;
               return *d && (*d)->built && ((*d)->window.flags & WINDOW_OPEN);
             }, 10},
            {[this, d] {
               click_gadget_of(&(*d)->window, (*d)->groups_button.gadget);
               return true;
             }, 5},
            {[d, g] {
               *g = (*d)->groups;
               return *g && (*g)->built && level_groups_is_open(*g);
             }, 10}};
  }

  // The steps that click the window's "Save as" and type a name into the picker's name field,
  // until the picker holds it.
  std::vector<Step> save_as_typed(XsheetWindow** w, const std::string& name) {
    std::vector<Step> steps = {{[this, w] {
      click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsSaveAs));
      return true;
    }, 5}};
    ScenePicker* picker = &main_window()->scene_picker;
    steps.push_back({[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20});
    auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
    steps.push_back({[this, view] {
      focus_anew(xid(&view()->window));
      return true;
    }});
    steps.push_back({[view] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    for (const Step& s : field_typing([view] { return &view()->window; }, [view] { return &view()->name_field; },
                                      name, false))
      steps.push_back(s);
    steps.push_back({[picker, name] { return picker->name_buffer == name; }, 10});
    return steps;
  }

  // The steps that close the window with its Close button, its changes dropped with "Close" in
  // the question about the unsaved scene, until no x-sheet window is left. A window that never
  // opened (the steps before failed) is a failure, not a crash of the whole test program.
  std::vector<Step> closing_unsaved(XsheetWindow** w) {
    std::vector<Step> steps = {close_clicked(w)};
    for (const Step& s : message_answer(kTextCloseUnsavedScene, 1)) steps.push_back(s);
    steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 5});
    return steps;
  }

  // The steps that save the window's scene into the movie with its "Save", until the scene is
  // no longer changed, then close the window.
  std::vector<Step> saved_and_closed(XsheetWindow** w) {
    auto scene = std::make_shared<SceneRecord*>(nullptr);
    std::vector<Step> steps = {{[this, w, scene] {
                                  *scene = (*w)->xsheet->scene;
                                  click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsSave));
                                  return true;
                                }, 5},
                               {[scene] { return !((*scene)->flags & kSceneModified); }, 10}};
    for (const Step& s : closing(w)) steps.push_back(s);
    return steps;
  }

  // The steps that click "Save to file" in the active scene list, until its file selector is
  // built.
  std::vector<Step> scene_save_selector_opening() {
    SceneListDialog* d = &main_window()->scene_list;
    std::vector<Step> steps = activate(&d->window);
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->scene_buttons[kSceneButtons - 1].gadget);  // "Save to file"
      return true;
    }, 5});
    steps.push_back({[d] {
      const SelectorWindowRecord* s = selector_window_of(&d->file_request);
      return s && s->built;
    }, 10});
    return steps;
  }

  // The steps that close the window with its Close button when nothing asks about its scene,
  // until no x-sheet window is left.
  std::vector<Step> closing(XsheetWindow** w) {
    return {close_clicked(w), {[] { return xsheet_windows_first() == nullptr; }, 10}};
  }

  // A click on the window's Close button.
  Step close_clicked(XsheetWindow** w) {
    return {[this, w] {
              if (*w) click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsClose));
              else ADD_FAILURE() << "no x-sheet window to close";
              return true;
            }, 5};
  }

  // The steps that close the level groups dialog with its Cancel button, until it is closed.
  std::vector<Step> level_groups_cancelling(LevelGroupsDialog* g) {
    return {{[this, g] {
               click_gadget_of(&g->window, g->cancel.gadget);
               return true;
             }, 5},
            {[g] { return !level_groups_is_open(g); }, 10}};
  }

  // The steps that close the level properties dialog with its Close button, until it is closed.
  std::vector<Step> properties_closing(LevelPropertiesDialog* d) {
    return {{[this, d] {
               click_gadget_of(&d->window, d->close_button.gadget);
               return true;
             }, 5},
            {[d] { return !(d->window.flags & WINDOW_OPEN); }, 10}};
  }

  // The title of a window as the window manager shows it.
  std::string shown_title(Window window) {
    char* name = nullptr;
    if (!XFetchName(observer_, window, &name) || !name) return "";
    std::string title = name;
    XFree(name);
    return title;
  }

  // What the first columns hold, one text per column: its first cell, "" for an empty column.
  static std::vector<std::string> first_cells(XsheetWindow* w, int columns) {
    std::vector<std::string> out;
    for (int i = 0; i < columns; ++i) {
      const std::vector<std::string> texts = column_texts(w, i);
      out.push_back(texts.empty() ? "" : texts[0]);
    }
    return out;
  }

  // The text of each frame of a column's exposure, as the cells show it ("" for an empty one).
  static std::vector<std::string> column_texts(XsheetWindow* w, int column) {
    std::vector<std::string> out;
    TableColumn* c = column_at(w->active_table, column);
    ExposureColumn* e = c ? column_level(c)->column : nullptr;
    if (!e) return out;
    PathContext context = path_context_root(w->xsheet->scene);
    for (uint32_t f = 0; f < e->total_length; ++f) {
      ColumnCursor cursor;
      const ExposureRun* run = column_cursor_init(&cursor, e, f) == STATUS_OK ? column_cursor_run(&cursor) : nullptr;
      const char* text = run && run->code ? cell_text_format(&context, run->code, kCellTextRelative, e->remap, nullptr)
                                          : "";
      out.push_back(text ? text : "");
    }
    return out;
  }
};
