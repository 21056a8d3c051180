// The x-sheet window's render-file dialog in the program as it is assembled: a click on "Save"
// with Control held (the button's alternative) opens it; the folder is typed, and only "Save"
// (or Return in the folder field) exports the frames, in the type chosen from its menu, with the
// soundtrack when its box is checked; "Cancel" only closes. The frames are written in the
// background: the program answers while they are, "Stop" on the progress window ends the render,
// and a frame that cannot be written ends it with the write-error message. A folder typed with
// letters beyond ASCII is made on disk under that UTF-8 name.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_batch.h"
#include "scene/xsheet_format.h"
#include "tests/support/disk_files.h"
#include "windows/level/render_file_dialog.h"
#include "windows/message/message_window.h"

namespace {

class RenderFileDialogProgram : public XsheetTableDriving {
 protected:
  static RenderFileDialog* dialog(XsheetWindow* w) {
    RenderFileDialog* d = w ? w->render_file : nullptr;
    return d && (d->window.flags & WINDOW_OPEN) && d->built ? d : nullptr;
  }

  // The steps that open the dialog with a Control-click on "Save" and type the folder into its
  // field without ending the edit.
  std::vector<Step> dialog_opening(XsheetWindow** w, const std::string& folder) {
    std::vector<Step> steps = {{[this, w] {
               const KeyCode control = XKeysymToKeycode(observer_, XK_Control_L);
               XTestFakeKeyEvent(observer_, control, True, CurrentTime);
               click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsSave));
               XTestFakeKeyEvent(observer_, control, False, CurrentTime);
               XFlush(observer_);
               return true;
             }, 5},
            {[w] { return dialog(*w) != nullptr; }, 10},
            {[this, w] {
               xtest_focus(observer_, xid(&dialog(*w)->window));
               return true;
             }},
            {[w] { return (dialog(*w)->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    for (const Step& s : field_typing([w] { return &dialog(*w)->window; }, [w] { return &dialog(*w)->folder_input; },
                                      folder, false))
      steps.push_back(s);
    return steps;
  }

  // Return in the folder field, until the dialog is gone.
  std::vector<Step> handing_in(XsheetWindow** w) {
    return {{[this] {
               key(XK_Return);
               return true;
             }, 5},
            {[w] { return dialog(*w) == nullptr; }, 10}};
  }

  // The step in which Shift+Down grows the block from A1 a frame a press, until it holds the
  // frames.
  Step block_growing(XsheetWindow** w, uint32_t frames) {
    return {[this, w, frames, sent = 0u]() mutable {
      const XsheetTable* t = (*w)->active_table;
      const uint32_t last = t->selection_column ? t->selection_last : 0;
      if (last + 1 >= frames) return true;
      if (sent <= last) {
        const KeyCode shift_key = XKeysymToKeycode(observer_, XK_Shift_L);
        XTestFakeKeyEvent(observer_, shift_key, True, CurrentTime);
        key(XK_Down);
        XTestFakeKeyEvent(observer_, shift_key, False, CurrentTime);
        XFlush(observer_);
        sent = last + 1;
      }
      return false;
    }};
  }

  // Runs the loop until the export's frames are all written (the background transfers ended)
  // and the program is idle.
  bool render_ended() { return run_until([] { return file_batches_running() == nullptr; }) && wait_idle(); }

  // The frame files of a folder.
  static std::vector<std::string> frames_in(const std::string& folder) {
    std::vector<std::string> frames;
    for (const std::string& name : folder_entries(folder))
      for (const char* extension : {".bmp", ".tga", ".jpg"})
        if (has_extension(name, extension)) frames.push_back(name);
    return frames;
  }

  static bool has_extension(const std::string& name, const std::string& extension) {
    return name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
  }
};

// Fault: the folder field's edit ending because the click went to another gadget was taken as
// its Return: Cancel, the soundtrack box and the type menu each exported BMP frames at once.
TEST_F(RenderFileDialogProgram, OnlySaveExportsInTheChosenTypeWithTheSoundtrack) {
  ASSERT_NE(scene_made("frames", {"main"}), nullptr);
  const std::string cancelled = data_root() + "/../cancelled", saved = data_root() + "/../saved";
  mkdir(cancelled.c_str(), 0775);
  mkdir(saved.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("frames", 0, &w);
  for (const Step& s : dialog_opening(&w, cancelled + "/a")) steps.push_back(s);
  steps.push_back({[this, &w] {
                     click_gadget_of(&dialog(w)->window, dialog(w)->cancel_button.gadget);
                     return true;
                   }, 10});
  steps.push_back({[&w] { return dialog(w) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(folder_entries(cancelled), std::vector<std::string>{}) << "Cancel writes nothing";

  uint32_t sound = 0, type = 0;
  steps = dialog_opening(&w, saved + "/a");
  steps.push_back({[this, &w] {
                     click_gadget_of(&dialog(w)->window, dialog(w)->sound_box.gadget);
                     return true;
                   }, 10});
  for (const Step& s : menu_choose([&w] { return xid(&dialog(w)->window); },
                                   [&w](int* x, int* y) { hit_centre(dialog(w)->type_choice.gadget, x, y); },
                                   [&w] { return &dialog(w)->type_choice; }, 1, 1))
    steps.push_back(s);
  steps.push_back(settled([&] {
    return !dialog(w) || (dialog(w)->sound_value.choice == 1 && dialog(w)->type_value.choice == 1);
  }));
  steps.push_back({[&] {
                     if (!dialog(w)) return true;
                     sound = dialog(w)->sound_value.choice;
                     type = dialog(w)->type_value.choice;
                     return true;
                   }, 5});
  steps.push_back({[this, &w] {
                     if (dialog(w)) click_gadget_of(&dialog(w)->window, dialog(w)->save_button.gadget);
                     return true;
                   }, 10});
  steps.push_back({[&w] { return dialog(w) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(render_ended());
  EXPECT_EQ(sound, 1u) << "the soundtrack box is checked and the dialog stays";
  EXPECT_EQ(type, 1u) << "TGA is chosen and the dialog stays";
  // The folder holds the frames, their list and the soundtrack.
  int tga = 0, bmp = 0;
  for (const std::string& name : folder_entries(saved + "/a")) {
    tga += has_extension(name, ".tga");
    bmp += has_extension(name, ".bmp");
  }
  EXPECT_GT(tga, 0) << "Save exports the frames as TGA";
  EXPECT_EQ(bmp, 0);
  EXPECT_TRUE(path_exists(saved + "/a/a.ttx")) << "the TGA list";
  EXPECT_TRUE(path_exists(saved + "/a/sndtrack.wav")) << "the soundtrack";
  // Return in the folder field hands it in: as "Save".
  steps = dialog_opening(&w, saved + "/r");
  for (const Step& s : handing_in(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(render_ended());
  EXPECT_TRUE(path_exists(saved + "/r/r.ttx")) << "Return exported the frames";
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A render of many large frames runs while the program answers: the loop goes round with the
// frames half written, and "Stop" on its progress window ends it, leaving the frames written up to
// then, whole and in order, and no soundtrack. Fault: the whole render ran within the click on
// "Save", the window answering nothing until the last frame and Stop never reached.
TEST_F(RenderFileDialogProgram, ALongRenderAnswersWhileItRunsAndStopEndsIt) {
  constexpr uint32_t kFrames = 150;
  constexpr uint32_t kTextWriteError = 0x10000E, kTextSaving = 0x200036;
  const std::string parent = data_root() + "/../long";
  mkdir(parent.c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("long", &w, {});
  steps.push_back({[&w] {
                     const FrameFormat large{1920, 1080, 0, 0, 0, 0};
                     EXPECT_EQ(xsheet_format_set(w->xsheet, &large), STATUS_OK);
                     return true;
                   }});
  steps.push_back(block_growing(&w, kFrames));
  for (const Step& s : dialog_opening(&w, parent + "/take")) steps.push_back(s);
  for (const Step& s : handing_in(&w)) steps.push_back(s);
  size_t seen_running = 0;
  steps.push_back({[&] {
    seen_running = frames_in(parent + "/take").size();
    return file_batches_running() != nullptr && seen_running > 0;
  }});
  steps.push_back({[] {
    MessageWindow* m = message_of(kTextSaving);
    return m && m->built && m->button_count >= 2;
  }});
  steps.push_back({[this] {
                     MessageWindow* m = message_of(kTextSaving);
                     xtest_focus(observer_, xid(&m->window));
                     click_gadget_of(&m->window, m->buttons[1].gadget);
                     return true;
                   }, 5});
  steps.push_back({[] { return file_batches_running() == nullptr; }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_GT(seen_running, 0u) << "the loop went round while the frames were written";
  EXPECT_LT(seen_running, size_t(kFrames));
  std::vector<std::string> frames = frames_in(parent + "/take");
  std::sort(frames.begin(), frames.end());
  EXPECT_GE(frames.size(), seen_running);
  EXPECT_LT(frames.size(), size_t(kFrames)) << "Stop ended the render before its end";
  for (size_t i = 0; i < frames.size(); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "a%07zu.", i + 1);
    EXPECT_EQ(frames[i].substr(0, 9), number) << "the frames up to the stop, in order";
  }
  std::vector<std::string> others;
  for (const std::string& name : folder_entries(parent + "/take"))
    if (std::find(frames.begin(), frames.end(), name) == frames.end()) others.push_back(name);
  ASSERT_EQ(others.size(), 1u) << "the list alone beside the frames: no soundtrack, nothing half written";
  EXPECT_EQ(others[0].substr(0, 5), "take.");
  EXPECT_EQ(message_of(kTextWriteError), nullptr) << "a Stop is no failure";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
}

// A frame that cannot be written (its name is taken by a folder) ends the render with the
// write-error message: the frames before it stay, no soundtrack follows.
TEST_F(RenderFileDialogProgram, AFrameThatCannotBeWrittenEndsTheRenderAndIsTold) {
  constexpr uint32_t kTextWriteError = 0x10000E;
  const std::string folder = data_root() + "/../blocked/take";
  mkdir((data_root() + "/../blocked").c_str(), 0775);
  mkdir(folder.c_str(), 0775);
  for (const char* taken : {"a0000003.bmp", "a0000003.tga", "a0000003.jpg"}) mkdir((folder + "/" + taken).c_str(), 0775);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("blocked", &w, {});
  steps.push_back(block_growing(&w, 6));
  for (const Step& s : dialog_opening(&w, folder)) steps.push_back(s);
  for (const Step& s : handing_in(&w)) steps.push_back(s);
  for (const Step& s : message_answer(kTextWriteError, 0)) steps.push_back(s);
  steps.push_back({[] { return message_of(kTextWriteError) == nullptr && file_batches_running() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  std::vector<std::string> frames = frames_in(folder);
  std::sort(frames.begin(), frames.end());
  ASSERT_EQ(frames.size(), 5u) << "the two frames before the taken name, and the three folders";
  EXPECT_EQ(frames[0].substr(0, 9), "a0000001.");
  EXPECT_EQ(frames[1].substr(0, 9), "a0000002.");
  for (size_t i = 2; i < frames.size(); ++i) EXPECT_TRUE(is_folder(folder + "/" + frames[i])) << frames[i];
  EXPECT_FALSE(path_exists(folder + "/sndtrack.wav")) << "no soundtrack after a failed render";
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A folder typed with accented letters is made under the UTF-8 name typed, with its list and
// frames inside; nothing is written under the program's escaped form of the name.
TEST_F(RenderFileDialogProgram, AnAccentedFolderIsMadeUnderItsTypedName) {
  ASSERT_NE(scene_made("accents", {"main"}), nullptr);
  const std::string parent = data_root() + "/../accented";
  mkdir(parent.c_str(), 0775);
  const std::string name = "Bilder \xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA9";
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("accents", 0, &w);
  for (const Step& s : dialog_opening(&w, parent + "/" + name)) steps.push_back(s);
  for (const Step& s : handing_in(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(render_ended());
  EXPECT_EQ(folder_entries(parent), std::vector<std::string>{name});
  // The type is the one chosen last in the dialog: its list and its frames.
  int lists = 0, frames = 0;
  for (const std::string& entry : folder_entries(parent + "/" + name)) {
    for (const char* list : {".btx", ".ttx", ".jtx"}) lists += entry == name + list;
    for (const char* frame : {".bmp", ".tga", ".jpg"}) frames += has_extension(entry, frame);
  }
  EXPECT_EQ(lists, 1) << "the list named after the folder";
  EXPECT_GT(frames, 0) << "the frames in the folder";
  EXPECT_TRUE(run_steps(closing(&w)));
}

}  // namespace
