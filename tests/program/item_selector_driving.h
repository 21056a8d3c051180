// The x-sheet window's item file selectors ("Load item", "Save item") as a user reaches them: the
// window of a new scene on its Actions page, where the item buttons stand, and the file selector
// the program has open.
#pragma once
#include "tests/program/xsheet_table_driving.h"

#include <fstream>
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

  // The steps that click "Load item" until its selector is active with the folder typed into its
  // path listed.
  std::vector<Step> load_item_selector(const std::string& folder) {
    std::vector<Step> steps = {{[this] {
                                  click_gadget_of(&w_->window, *xsheet_window_gadget(w_, kXsLoadItem));
                                  return true;
                                }, 10},
                               {[] { return scanned(); }, 10},
                               {[this] {
                                  xtest_focus(observer_, xid(&selector()->window));
                                  return true;
                                }},
                               {[] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    for (const Step& s : path_typing(folder)) steps.push_back(s);
    return steps;
  }

  std::vector<Step> path_typing(const std::string& folder) {
    std::vector<Step> steps = selector_field_typing(selector, &SelectorWindowRecord::path_input, folder);
    steps.push_back({[folder] { return scanned() && folder_shown() == folder; }, 10});
    return steps;
  }

  // A picture file of two by two pixels, uncompressed 24-bit BMP.
  static void picture_write(const std::string& path) {
    auto u16 = [](std::string& s, uint32_t v) {
      s += char(v & 0xFF);
      s += char(v >> 8 & 0xFF);
    };
    auto u32 = [&u16](std::string& s, uint32_t v) {
      u16(s, v & 0xFFFF);
      u16(s, v >> 16);
    };
    std::string b = "BM";
    u32(b, 54 + 16);
    u32(b, 0);
    u32(b, 54);
    for (uint32_t v : {40u, 2u, 2u}) u32(b, v);
    u16(b, 1);
    u16(b, 24);
    for (uint32_t v : {0u, 16u, 2835u, 2835u, 0u, 0u}) u32(b, v);
    for (int row = 0; row < 2; ++row) b += std::string("\xff\x00\x00\x00\xff\x00\x00\x00", 8);
    std::ofstream(path, std::ios::binary) << b;
  }

  XsheetWindow* w_ = nullptr;
};
