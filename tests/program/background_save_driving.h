// The scene list's "Save to file" as a user works it, for the program's window tests of scene
// saves: the selector opened, a format chosen and its option fields typed, the folder and name
// typed and confirmed; a scene of many frames made to give a save that lasts; the background
// save's progress window found, paused and stopped with its buttons.
#pragma once
#include "tests/program/xsheet_table_driving.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "windows/message/message_window.h"
#include "windows/selector/file_selector_window.h"

class BackgroundSaveDriving : public XsheetTableDriving {
 protected:
  static constexpr uint32_t kTextWriteError = 0x10000E;

  static SceneListDialog* dialog() { return &main_window()->scene_list; }
  static SelectorWindowRecord* selector() { return selector_window_of(&dialog()->file_request); }
  static MessageWindow* progress() {
    MessageRequest* r = dialog()->transfer.progress;
    return r ? r->window : nullptr;
  }

  // A "Save to file" of the list's current scene: the selector opened, the format chosen, the
  // text given typed into each option field, the folder and the name typed and the selector
  // confirmed, until it has closed; false when a step was not done.
  bool saved_to_file(const std::string& folder, const std::string& name, const char* format,
                     const std::vector<std::pair<OptionItemId, std::string>>& options) {
    SceneListDialog* d = dialog();
    // The list brought over any progress window, as a window manager raises it.
    std::vector<Step> steps = {{[this, d] {
                                  XRaiseWindow(observer_, xid(&d->window));
                                  XFlush(observer_);
                                  return true;
                                }},
                               handled()};
    for (const Step& s : scene_save_selector_opening()) steps.push_back(s);
    if (!run_steps(steps)) return false;
    int entry = -1;
    const char* const* names = d->file_request.format_names;
    for (int i = 0; names && names[i]; ++i)
      if (std::strcmp(names[i], format) == 0) entry = i;
    EXPECT_GE(entry, 0) << format << " is offered";
    if (entry < 0) return false;
    steps = choice_menu_choose([] { return xid(&selector()->window); }, [] { return &selector()->type_menu; }, entry);
    steps.push_back({[entry] {
      return selector()->selector.request->chosen_format == entry && selector()->options.items[kOptPattern].laid_out;
    }, 10});
    steps.push_back({[this] {
      focus_anew(xid(&selector()->window));
      return true;
    }});
    steps.push_back({[] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    for (const auto& [id, text] : options) {
      const OptionItemId field = id;
      for (const Step& s : field_typing([] { return &selector()->window; },
                                        [field] { return &selector()->options.items[field].input; }, text,
                                        field != kOptPattern))
        steps.push_back(s);
      // Until the request holds what was typed.
      steps.push_back(settled([d, field, text = text] {
        const FileRequest& r = d->file_request;
        if (field == kOptPattern) return r.name_pattern && text == r.name_pattern;
        return std::to_string(field == kOptFirst ? r.first_number : r.last_number) == text;
      }));
    }
    for (const Step& s : selector_confirming(selector, folder, name)) steps.push_back(s);
    return run_steps(steps);
  }

  // The steps that make a scene of that name whose one level holds a picture item over the
  // number of frames, with the Step value back at 1, its window left open.
  std::vector<Step> long_scene_filled(const char* scene, XsheetWindow** w, const char* frames) {
    std::vector<Step> steps = opened_at_a1(scene, w, {"g1"});
    const uint32_t count = uint32_t(std::stoul(frames));
    steps.push_back(step_typed(w, frames));
    steps.push_back(step_is(w, count));
    for (const Step& s : cursor_to(w, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(w, "g1", count)) steps.push_back(s);
    steps.push_back({[this] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[w] { return !((*w)->active_table->flags & kTableEditorOpen); }, 5});
    // The Step back to 1, which the next window takes: its digits replaced.
    steps.push_back({[this, w, digits = std::strlen(frames)] {
      click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsStepValue));
      key(XK_End);
      for (size_t i = 0; i < digits; ++i) key(XK_BackSpace);
      type("1");
      key(XK_Return);
      return true;
    }, 5});
    steps.push_back(step_is(w, 1));
    return steps;
  }

  // The same scene saved into the movie and its window closed.
  std::vector<Step> long_scene_made(const char* scene, XsheetWindow** w, const char* frames) {
    std::vector<Step> steps = long_scene_filled(scene, w, frames);
    for (const Step& s : saved_and_closed(w)) steps.push_back(s);
    return steps;
  }

  // The steps that click a button of the background save's progress window ("Pause" 0, "Stop"
  // 1), the window first raised as a window manager raises the one clicked.
  std::vector<Step> progress_clicked(int button) {
    return {{[this] { return progress() && progress()->built && viewable(xid(&progress()->window)); }, 10},
            {[this] {
               XRaiseWindow(observer_, xid(&progress()->window));
               XFlush(observer_);
               return true;
             }},
            handled(),
            {[this, button] {
               click_gadget_of(&progress()->window, progress()->buttons[button].gadget);
               return true;
             }, 5}};
  }

  // The steps that pause the running background save, until its "Pause" shows pressed.
  std::vector<Step> background_save_paused() {
    std::vector<Step> steps = progress_clicked(0);
    steps.push_back({[] { return progress() && progress()->toggle_pressed; }, 10});
    return steps;
  }
};
