// The x-sheet window's item file selectors ("Load item", "Save item") as a user reaches them: the
// window of a new scene on its Actions page, where the item buttons stand, and the file selector
// the program has open.
#pragma once
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "gui/window_list.h"
#include "windows/selector/file_selector_window.h"

class ItemSelectorDriving : public XsheetTableDriving {
 protected:
  // The open file selector of the program, or null.
  static SelectorWindowRecord* selector() {
    for (uint32_t kind : {1u, 2u})
      for (WindowRecord* w = window_list_head(kind); w; w = w->next)
        if (w->handler == file_selector_handler && (w->flags & WINDOW_OPEN))
          return reinterpret_cast<SelectorWindowRecord*>(w);
    return nullptr;
  }
  // Whether the open selector is built and has listed its folder.
  static bool scanned() {
    SelectorWindowRecord* s = selector();
    return s && s->built && !s->lists.scan;
  }
  // The open selector's folder without its trailing '/'.
  static std::string folder_shown() {
    std::string f = selector()->selector.request->folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
  }

  // The steps that open the x-sheet window of a new scene and show its Actions, where the item
  // buttons stand.
  std::vector<Step> xsheet_with_actions(const char* scene) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, &w_);
    steps.push_back({[this] {
      click_gadget_of(&w_->window, *xsheet_window_gadget(w_, kXsTabActions));
      return true;
    }, 5});
    steps.push_back({[this] {
      const Rect& r = xsheet_window_gadget(w_, kXsLoadItem)->box.rect;
      return r.x2 > r.x1 && r.y2 > r.y1;
    }, 5});
    return steps;
  }

  XsheetWindow* w_ = nullptr;
};
