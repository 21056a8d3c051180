// A save from the scene list while its one background transfer is busy: the long save of a scene
// started first and paused with its progress window's "Pause", a second "Save to file" runs at
// once in the foreground. It writes what the selector was told, as a background save does.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/disk_files.h"
#include "tests/support/image_tools.h"
#include "windows/message/message_window.h"
#include "windows/selector/file_selector_window.h"

namespace {

constexpr uint32_t kTextWriteError = 0x10000E;

class BusyTransferSaveProgram : public XsheetTableDriving {
 protected:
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
};

// A scene of 999 frames saved as a PNG sequence in the background and paused; meanwhile the same
// scene saved again as a PNG sequence with "First:" 2, "Last:" 4 and the name pattern
// "take_<000>.<X>": the second save runs in the foreground (the background one still waits) and
// its folder holds three PNG frames, each named by the pattern. Fault: the foreground save took
// neither range nor pattern nor gamma from the selector, and wrote all 999 frames under the
// sequence's own names.
TEST_F(BusyTransferSaveProgram, AForegroundSaveWritesTheChosenFramesUnderTheChosenNames) {
  const std::string folder = data_root() + "/../busy_saves";
  mkdir(folder.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("held long", &w, {"g1"});
  steps.push_back(step_typed(&w, "999"));
  steps.push_back(step_is(&w, 999));
  for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
  for (const Step& s : typed_entry(&w, "g1", 999)) steps.push_back(s);
  steps.push_back({[this] {
    key(XK_Escape);
    return true;
  }});
  steps.push_back({[&w] { return !(w->active_table->flags & kTableEditorOpen); }, 5});
  // The Step back to 1, which the next window takes: its three digits replaced.
  steps.push_back({[this, &w] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsStepValue));
    key(XK_End);
    for (int i = 0; i < 3; ++i) key(XK_BackSpace);
    type("1");
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back(step_is(&w, 1));
  for (const Step& s : saved_and_closed(&w)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "the scene of 999 frames was not made";

  SceneListDialog* d = dialog();
  ASSERT_TRUE(saved_to_file(folder, "whole", "PNG sequence (PTX)", {{kOptFirst, "0"}, {kOptLast, "0"}}));
  // The background save paused as soon as its progress window shows.
  steps = {{[this] { return progress() && progress()->built && viewable(xid(&progress()->window)); }, 10},
           {[this] {
              click_gadget_of(&progress()->window, progress()->buttons[0].gadget);  // "Pause"
              return true;
            }, 5},
           {[] { return progress() && progress()->toggle_pressed; }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "the background save was not started and paused";
  ASSERT_NE(d->transfer_scene, nullptr) << "the background save ended before it was paused";

  ASSERT_TRUE(saved_to_file(folder, "part", "PNG sequence (PTX)",
                            {{kOptFirst, "2"}, {kOptLast, "4"}, {kOptPattern, "take_<000>.<X>"}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(d->transfer_scene, nullptr) << "the background save is no longer waiting: the second was not in the foreground";
  const std::string part = folder + "/part";
  std::vector<std::string> frames;
  for (const std::string& name : folder_entries(part))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) frames.push_back(name);
  std::sort(frames.begin(), frames.end());
  std::string shown;
  for (size_t i = 0; i < frames.size() && i < 5; ++i) shown += frames[i] + " ";
  EXPECT_EQ(frames.size(), 3u) << "frames written: " << shown << (frames.size() > 5 ? "..." : "");
  const auto unnamed = std::count_if(frames.begin(), frames.end(), [](const std::string& f) {
    return !std::regex_match(f, std::regex("take_[0-9]{3}\\.png"));
  });
  EXPECT_EQ(unnamed, 0) << "frames not named by the pattern: " << shown;
  // Each frame file is a PNG image, as ImageMagick reads it.
  std::string command = "identify -format '%m\\n'", kinds;
  for (const std::string& f : frames) {
    command += " '" + part + "/" + f + "'";
    kinds += "PNG\n";
  }
  if (!frames.empty()) EXPECT_EQ(command_output(command), kinds);

  // The background save stopped: its file was never finished, which the user is told.
  steps = {{[this] {
             XRaiseWindow(observer_, xid(&progress()->window));
             XFlush(observer_);
             return true;
           }},
           handled(),
           {[this] {
             click_gadget_of(&progress()->window, progress()->buttons[1].gadget);  // "Stop"
             return true;
           }, 5}};
  for (const Step& s : message_answer(kTextWriteError, 0)) steps.push_back(s);
  steps.push_back({[d] { return d->transfer_scene == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("held long"));
}

}  // namespace
