// The level commands of the x-sheet window undone the way a user works: the main window's
// "Editor..." opens an x-sheet window; the level head menu's Delete, New before and New after, and
// the level properties dialog's Redirect (answered in its question), Unshare, Delete, New under
// and an entry of New over each change the scene; the window's Undo button brings back the scene as it was (cells, level values, which
// levels share an exposure) and the cursor where it stood.
#include "tests/app/program_app_fixture.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "app/main_window.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/scene/tks_fixture.h"
#include "tests/windows/open_messages.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelCommandsFromEditorTest : public ProgramAppFixture {
 protected:

  // A picture at the scene's root; its id.
  static ObjectId picture(SceneRecord* scene, const char* name) {
    PathContext root = path_context_root(scene);
    AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
    return head ? head->size & ~kIdModifierMask : 0;
  }
  // The x-sheet of the Editor's window: p p p on the first level, q q q q on the second, and a
  // level after them showing the first level's exposure.
  static bool fill(XsheetRecord* xsheet) {
    SceneRecord* scene = xsheet->scene;
    const ObjectId p = picture(scene, "p"), q = picture(scene, "q");
    ColumnEntry* first = xsheet->levels;
    if (!p || !q || !first || !first->next) return false;
    const ExposureRun a{3, p}, b{4, q};
    ColumnCursor cursor;
    // At the end of an empty column (the cursor's seek answers that it is past the end).
    column_cursor_init(&cursor, first->column, 0);
    if (column_insert_runs_raw(&cursor, &a, 1) != STATUS_OK) return false;
    column_cursor_init(&cursor, first->next->column, 0);
    if (column_insert_runs_raw(&cursor, &b, 1) != STATUS_OK) return false;
    first->next->settings[0] = 77;
    return xsheet_add_levels(xsheet, first->next, nullptr, nullptr, first->column, 0, 1, 0) != nullptr;
  }
  // The scene as saved, with how many levels show each exposure.
  static std::string state(SceneRecord* scene) {
    std::ostringstream s;
    s << scene_text(scene) << "users";
    for (ExposureColumn* c = scene->columns; c; c = c->next) s << " " << c->reference_count;
    return s.str();
  }
  static TableColumn* column_at(XsheetTable* t, int n) {
    TableColumn* c = t->columns;
    while (c && n-- > 0) c = c->next;
    return c;
  }
  // The middle of a level's head, in the window.
  static void head_point(XsheetTable* t, int n, int* x, int* y) {
    const TableColumn* c = column_at(t, n);
    *x = xsheet_table_window_x(t, c->x_start + (t->column_width + c->id_end) / 2);
    *y = xsheet_table_inner(t).y1 + t->header_height / 2;
  }
  // Clicks a button of an open message window: false until it is built.
  bool answer(uint32_t text_id, int index) {
    MessageWindow* q = open_message(text_id);
    if (!q || !q->built || q->button_count <= index) return false;
    const Rect& r = q->buttons[index].gadget.box.rect;
    xtest_move_to(observer_, q->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }
};

TEST_F(LevelCommandsFromEditorTest, EachLevelCommandIsUndoneByTheUndoButton) {
  XsheetWindow* w = nullptr;
  XsheetTable* t = nullptr;
  SceneRecord* scene = nullptr;
  Window xw = 0;
  auto dialog = [&] { return w ? w->level_properties : nullptr; };
  struct Outcome {
    std::string before, after, undone;
    ColumnEntry* cursor_level = nullptr;
    uint32_t cursor_row = 0;
    bool cursor_back = false;
  };
  enum { kDelete, kNewBefore, kNewAfter, kRedirect, kUnshare, kDialogDelete, kDialogNewUnder, kDialogNewOver,
         kCommands };
  const char* names[kCommands] = {"delete", "new before", "new after", "redirect", "unshare", "the dialog's Delete",
                                  "the dialog's New under", "the dialog's New over sharing the exposure"};
  int menu_entries[2] = {};
  Outcome out[kCommands];
  long shots = 0;
  std::vector<Step> steps = {
      {[&] {
         xtest_focus(observer_, main_->window.platform.x_window);
         return true;
       }},
      {[&] { return (main_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
      {[&] {
         click_gadget(main_->window.platform.x_window, main_->buttons[2].gadget);  // "Editor..."
         return true;
       }},
      {[&] {
         w = xsheet_windows_first();
         if (!w || !w->active_table || !w->active_table->columns || !w->xsheet) return false;
         t = w->active_table;
         scene = w->xsheet->scene;
         xw = w->window.platform.x_window;
         EXPECT_TRUE(fill(w->xsheet));
         xtest_focus(observer_, xw);
         return true;
       }, 20},
      {[&] { return (w->window.flags & WINDOW_ACTIVE) && column_at(t, 2); }, 20},
  };
  // Each command: the cursor placed on the first level, the scene noted, the command given, the
  // cursor moved away, Undo clicked.
  for (int k = 0; k < kCommands; ++k) {
    steps.push_back({[&, k] {
      xsheet_table_set_cursor(t, t->columns, 2);
      out[k].cursor_level = column_level(t->columns);
      out[k].cursor_row = 2;
      out[k].before = state(scene);
      return true;
    }, 5});
    if (k <= kNewAfter) {
      // The level head menu of the second level: 1 New before, 2 New after, 3 Delete.
      const int entry = k == kDelete ? 3 : k == kNewBefore ? 1 : 2;
      steps.push_back({[&] {
        int x, y;
        head_point(t, 1, &x, &y);
        xtest_move_to(observer_, xw, x, y);
        button(true, 3);
        return true;
      }});
      steps.push_back({[&, entry, tries = 0]() mutable {
        auto* popup = reinterpret_cast<ButtonGadget*>(w->window.popup_menu);
        if (!popup || !(popup->button_flags & BUTTON_POPUP_OPEN)) return ++tries > 300;
        int x, y;
        popup_entry_centre(*popup, entry, &x, &y);
        xtest_move_to(observer_, xw, x, y);
        return true;
      }, 10});
      steps.push_back({[&] {
        button(false, 3);
        return true;
      }, 10});
    } else {
      // The dialog opened with a click on the level's head.
      const int level = k == kUnshare ? 2 : 1;
      steps.push_back({[&, level] {
        int x, y;
        head_point(t, level, &x, &y);
        xtest_move_to(observer_, xw, x, y);
        button(true);
        button(false);
        return true;
      }, 10});
      steps.push_back({[&, level, tries = 0]() mutable {
        LevelPropertiesDialog* d = dialog();
        return (d && (d->window.flags & WINDOW_OPEN) && d->built && d->level == column_level(column_at(t, level))) ||
               ++tries > 300;
      }, 20});
      if (k == kRedirect) {
        // The first level's exposure chosen in the redirect list, "Redirect" answered.
        steps.push_back({[&] {
          LevelPropertiesDialog* d = dialog();
          int x, y;
          hit_centre(d->redirect_choice.gadget, &x, &y);
          xtest_move_to(observer_, d->window.platform.x_window, x, y);
          button(true);
          return true;
        }, 10});
        steps.push_back({[&, tries = 0]() mutable {
          LevelPropertiesDialog* d = dialog();
          if (!(d->redirect_choice.button_flags & BUTTON_POPUP_OPEN)) return ++tries > 300;
          int row = 0;
          while (row < kRedirectEntries && d->redirect_columns[row] != w->xsheet->levels->column) ++row;
          int x, y;
          popup_entry_centre(d->redirect_choice, row, &x, &y);
          xtest_move_to(observer_, d->window.platform.x_window, x, y);
          return true;
        }, 10});
        steps.push_back({[&] {
          button(false);
          return true;
        }, 10});
        steps.push_back({[&] { return answer(2097230, 0); }, 10});
      } else if (k == kDialogNewUnder || k == kDialogNewOver) {
        // New under's "New empty level" and New over's "Redirect to this".
        steps.push_back({[&, k] {
          LevelPropertiesDialog* d = dialog();
          int x, y;
          hit_centre((k == kDialogNewUnder ? d->new_under : d->new_over).gadget, &x, &y);
          xtest_move_to(observer_, d->window.platform.x_window, x, y);
          button(true);
          return true;
        }, 5});
        // Dragged off the button, its menu opens.
        steps.push_back({[&, k] {
          LevelPropertiesDialog* d = dialog();
          const Rect& r = (k == kDialogNewUnder ? d->new_under : d->new_over).gadget.box.rect;
          xtest_move_to(observer_, d->window.platform.x_window, (r.x1 + r.x2) / 2, r.y1 - 4);
          return true;
        }, 5});
        steps.push_back({[&, k, tries = 0]() mutable {
          LevelPropertiesDialog* d = dialog();
          ButtonGadget& b = k == kDialogNewUnder ? d->new_under : d->new_over;
          if (!(b.button_flags & BUTTON_POPUP_OPEN)) return ++tries > 300;
          int x, y;
          // The menu's rows: "New empty level", "Redirect to this", "Set group for this".
          popup_entry_centre(b, k == kDialogNewUnder ? 0 : 1, &x, &y);
          menu_entries[k == kDialogNewOver] = b.popup_entries;
          xtest_move_to(observer_, d->window.platform.x_window, x, y);
          return true;
        }, 10});
        steps.push_back({[&] {
          button(false);
          return true;
        }, 10});
      } else {
        steps.push_back({[&, k] {
          LevelPropertiesDialog* d = dialog();
          click_gadget(d->window.platform.x_window, (k == kUnshare ? d->unshare_button : d->delete_button).gadget);
          return true;
        }, 10});
      }
    }
    steps.push_back({[&, k, tries = 0]() mutable {
      out[k].after = state(scene);
      if (out[k].after == out[k].before && ++tries < 300) return false;
      if (k == kDelete || k == kRedirect)
        shots += screenshot(k == kDelete ? xw : dialog()->window.platform.x_window,
                                    k == kDelete ? "level_deleted" : "level_redirected") > 0;
      TableColumn* last = t->columns;
      while (last->next) last = last->next;
      xsheet_table_set_cursor(t, last, 0);
      return true;
    }, 10});
    steps.push_back({[&] {
      // The window comes on top of the dialog, as a window manager raises the window clicked.
      XRaiseWindow(observer_, xw);
      XSync(observer_, False);
      click_gadget(xw, *xsheet_window_gadget(w, kXsUndo));
      return true;
    }, 10});
    steps.push_back({[&, k, tries = 0]() mutable {
      out[k].undone = state(scene);
      if (out[k].undone != out[k].before && ++tries < 300) return false;
      out[k].cursor_back = t->cursor_column && column_level(t->cursor_column) == out[k].cursor_level &&
                           t->cursor_row == out[k].cursor_row;
      if (k == kDelete) shots += screenshot(xw, "level_delete_undone") > 0;
      if (LevelPropertiesDialog* d = dialog()) level_properties_close(d, 0);
      return true;
    }, 10});
  }
  steps.push_back({[&] {
    return true;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  for (int k = 0; k < kCommands; ++k) {
    EXPECT_FALSE(out[k].before.empty()) << names[k];
    EXPECT_NE(out[k].after, out[k].before) << names[k] << " changed nothing";
    EXPECT_EQ(out[k].undone, out[k].before) << names[k];
    EXPECT_TRUE(out[k].cursor_back) << names[k];
  }
  EXPECT_EQ(shots, 3);
  EXPECT_NE(out[kDialogNewOver].after.find("users 2 2"), std::string::npos) << "the new level shows B's exposure";
  EXPECT_GT(menu_entries[0], 1) << "New under's menu opened";
  EXPECT_GT(menu_entries[1], 1) << "New over's menu opened";
}

}  // namespace
