// The way a user opens an x-sheet window in the program: the main window's "Scenes...", a click
// on the scene's row of the scene list, a double click on the x-sheet's row (on the scene's row
// for a scene of one x-sheet); the player opened from the x-sheet window's "Play", and the
// printer dialog from its "Print".
#pragma once
#include "tests/support/program_widgets.h"

#include <cstring>
#include <vector>

#include "app/main_window.h"
#include "files/printer_output.h"
#include "formats/printer_dialog.h"
#include "player/player_window.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/xsheet/shgui_module.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/xsheet_window.h"

class XsheetOpeningProgram : public ProgramWidgetFixture {
 protected:
  // The next x-sheet window opens where the program first places one, with the side panel it
  // first gives it: the place and panel width the last closed window left (which the next one
  // takes, as the animator left them) are forgotten. For a case that measures the window's own
  // opening layout, whatever window the cases before it closed (a German one has a wider panel).
  static void closed_window_layout_forget() {
    if (ShguiState* state = shgui_state()) {
      state->settings.rect[2] = -1;
      state->settings.side_width_plus1 = 0;
    }
  }

  // The window point of a row of a list.
  static void row_point(const ListGadget& list, int32_t row, int* x, int* y) {
    *x = (list.view.x1 + list.view.x2) / 2;
    *y = list.view.y1 + row * list.row_height + list.row_height / 2 -
         (int32_t(list.top_row) * list.row_height + list.top_offset);
  }

  // The index of a scene's row in the open scene list, -1 when it has none.
  static int32_t scene_row(const SceneListDialog* d, const char* name) {
    int32_t row = 0;
    for (const SceneRow* r = d->scene_rows; r; r = r->next, ++row)
      if (std::strcmp(r->text, name) == 0) return row;
    return -1;
  }

  // The open x-sheet window of x-sheet number `xsheet` of the scene of that name, or null.
  static XsheetWindow* xsheet_window_of(const char* scene, int32_t xsheet) {
    for (XsheetWindow* w = xsheet_windows_first(); w; w = w->next) {
      const XsheetRecord* x = w->xsheet;
      if (!x || !x->scene || !x->scene->name || std::strcmp(x->scene->name, scene) != 0) continue;
      int32_t index = 0;
      for (const XsheetRecord* s = x->scene->xsheets; s && s != x; s = s->next) ++index;
      if (index == xsheet) return w;
    }
    return nullptr;
  }

  // The steps a user takes to open x-sheet number `xsheet` of the scene: "Scenes..." in the main
  // window, a click on the scene's row, a double click on the x-sheet's row; they end when the
  // x-sheet window is open and active. *out receives it.
  std::vector<Step> xsheet_opening(const char* scene, int32_t xsheet, XsheetWindow** out) {
    SceneListDialog* d = &main_window()->scene_list;
    std::vector<Step> steps = scene_list_opening();
    // The scene's row, scrolled into the list's view, clicked.
    steps.push_back({[this, d, scene, passes = 0]() mutable {
      const int32_t row = scene_row(d, scene);
      EXPECT_GE(row, 0) << scene << " has a row in the scene list";
      return list_row_click(&d->window, d->scene_list, row < 0 ? 0 : row, &passes);
    }, 10});
    steps.push_back({[d, scene] { return std::strcmp(d->name_buffer, scene) == 0 && d->xsheet_rows; }, 5});
    steps.push_back({[this, d, scene, xsheet] {
      // The x-sheet list is shown for a scene of several x-sheets; a scene of one opens from its
      // own row.
      int x, y;
      if (d->xsheet_list.view.x2 > d->xsheet_list.view.x1)
        row_point(d->xsheet_list, xsheet, &x, &y);
      else
        row_point(d->scene_list, scene_row(d, scene), &x, &y);
      double_click_at(xid(&d->window), x, y);
      return true;
    }, 5});
    // The window of that x-sheet, not merely the first one: a window of another scene open from
    // before is first until the new one has opened.
    steps.push_back({[out, scene, xsheet] {
      *out = xsheet_window_of(scene, xsheet);
      return *out && ((*out)->window.flags & WINDOW_OPEN) && (*out)->panes;
    }, 10});
    steps.push_back({[this, out] {
      xtest_focus(observer_, xid(&(*out)->window));
      return true;
    }});
    steps.push_back({[out] { return ((*out)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    return steps;
  }

  // The steps that open the player from the x-sheet window's "Play"; *out receives it once it
  // is open and built.
  std::vector<Step> player_opening(XsheetWindow** w, PlayerWindow** out) {
    return {{[this, w] {
               click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsPlay));
               return true;
             }, 5},
            {[w, out] {
               if (!(*w)->player) return false;
               *out = &(*w)->player->view;
               return (*out)->open && (*out)->built && ((*out)->window.flags & WINDOW_OPEN);
             }, 10}};
  }

  // The printer dialog of the window's print job, or none.
  static PrinterDialog* printer_dialog_of(XsheetWindow* w) {
    return w && w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr;
  }

  // The steps that open the printer dialog with the x-sheet window's "Print", make it active and
  // tick its "Begin:", until its request asks for a page range.
  std::vector<Step> print_range_opening(XsheetWindow** w) {
    auto window = [w] { return &printer_dialog_of(*w)->window; };
    return {{[this, w] {
               click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsPrint));
               return true;
             }, 10},
            {[w] { return printer_dialog_of(*w) && (printer_dialog_of(*w)->window.flags & WINDOW_OPEN); }, 5},
            {[this, window] {
               xtest_focus(observer_, xid(window()));
               return true;
             }},
            {[window] { return (window()->flags & WINDOW_ACTIVE) != 0; }, 10},
            {[this, w, window] {
               click_gadget_of(window(), printer_dialog_of(*w)->range_box.gadget);
               return true;
             }},
            {[w] { return (printer_dialog_of(*w)->request->flags & kPrintPageRange) != 0; }, 5}};
  }
};
