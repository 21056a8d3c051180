// The save reminder's "Save as..." with x-sheet windows open on two scenes: the scene picker it
// opens stores the scene the reminder asked about, whichever x-sheet window used the picker last
// and whether that window is still open, by "Create new" as by "Write over".
#include "tests/program/xsheet_table_driving.h"

#include <string>

#include "files/file_module.h"
#include "files/user_config.h"
#include "foundation/clock.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "tests/support/program_xsheets.h"
#include "windows/level/save_reminder.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"

namespace {

class SaveReminderProgram : public XsheetTableDriving {
 protected:
  // The picker that "Save as..." opens has no owner window: closed, it leaves the dialogs' shared
  // placement at a place of the screen, where later cases expect it over the window they left.
  void SetUp() override {
    XsheetTableDriving::SetUp();
    placement_ = file_state()->dialog;
  }
  void TearDown() override {
    XsheetTableDriving::TearDown();
    file_state()->dialog = placement_;
  }

  ScenePicker* picker() { return &main_window()->scene_picker; }
  ScenePickerWindow* view() { return static_cast<ScenePickerWindow*>(picker()->view); }
  bool picker_open() { return picker()->window && (picker()->window->flags & WINDOW_OPEN) && picker()->view; }

  // The active x-sheet window's "Save as" opening the picker for it, and the picker's Cancel.
  std::vector<Step> picker_used_and_cancelled(XsheetWindow** w) {
    std::vector<Step> steps;
    steps.push_back({[this, w] {
                       click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsSaveAs));
                       return true;
                     }, 5});
    steps.push_back({[this] { return picker_open(); }, 20});
    steps.push_back({[this] {
                       focus_anew(xid(&view()->window));
                       return true;
                     }});
    steps.push_back({[this] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    steps.push_back(picker_button_clicked(kPickerCancelButton));
    steps.push_back({[this] { return picker()->window == nullptr; }, 10});
    return steps;
  }

  // A click on the open picker's button of the command.
  Step picker_button_clicked(uint32_t command) {
    return {[this, command] {
              ScenePickerWindow* v = view();
              for (int32_t i = 0; i < v->button_count; ++i)
                if (v->button_values[i].value == command) click_gadget_of(&v->window, v->buttons[i].gadget);
              return true;
            }, 10};
  }

  Placement placement_{};
};

struct SaveAsCase {
  const char* name;
  bool other_closed;  // the window that used the picker last is closed before the reminder asks
  bool write_over;    // "Write over" on the scene's own entry, else "Create new" under a new name
};

// Fault: the picker that "Save as..." opened stored the scene of the x-sheet window that had used
// the picker last: "Create new" registered the other scene under the new name, "Write over" wrote
// the other scene over the asked scene's entry, and with that window closed neither did anything.
TEST_F(SaveReminderProgram, SaveAsStoresTheSceneItAskedAboutWhicheverWindowUsedThePickerLast) {
  const SaveAsCase cases[] = {
      {"create new, the other window open", false, false},
      {"write over, the other window open", false, true},
      {"create new, the other window closed", true, false},
  };
  for (const SaveAsCase& c : cases) {
    SCOPED_TRACE(c.name);
    XsheetWindow* asked_w = nullptr;
    XsheetWindow* other_w = nullptr;
    ASSERT_TRUE(run_steps(entered("asked", &asked_w, {"a001"})));
    SceneRecord* asked = asked_w->xsheet->scene;
    ASSERT_TRUE(asked->flags & kSceneModified);
    const SceneEntry* asked_entry = scene_entry_find_by_name(movie(), "asked");
    ASSERT_NE(asked_entry, nullptr);
    const uint32_t asked_id = asked_entry->scene_id;
    ASSERT_NE(scene_made("other", {"main"}), nullptr);
    const uint32_t other_id = scene_entry_find_by_name(movie(), "other")->scene_id;
    std::vector<Step> steps = xsheet_opening("other", 0, &other_w);
    // The scene list comes up over the first x-sheet window, as a window manager raises the
    // window clicked, before the scene's row is clicked.
    steps.insert(steps.begin() + 6, {[this] {
                   XRaiseWindow(observer_, xid(&main_window()->scene_list.window));
                   XFlush(observer_);
                   return true;
                 }});
    steps.insert(steps.begin() + 7, handled());
    for (const Step& s : picker_used_and_cancelled(&other_w)) steps.push_back(s);
    if (c.other_closed) {
      steps.push_back(close_clicked(&other_w));
      steps.push_back({[&] { return xsheet_windows_first() == asked_w && !asked_w->next; }, 10});
    }
    ASSERT_TRUE(run_steps(steps));
    SceneRecord* other = c.other_closed ? nullptr : other_w->xsheet->scene;
    ASSERT_NE(other, asked);

    ASSERT_TRUE(save_reminder_asked(asked)) << "the reminder did not ask";
    steps = message_answer(kSaveTimeRegistered, kReminderSaveAs - 1);
    steps.push_back({[this] { return picker_open(); }, 20});
    steps.push_back({[this] {
                       focus_anew(xid(&view()->window));
                       return true;
                     }});
    steps.push_back({[this] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    ASSERT_TRUE(run_steps(steps)) << "Save as opened no picker";
    EXPECT_EQ(std::string(picker()->name_buffer), "asked");
    if (c.write_over) {
      steps = {picker_button_clicked(kPickerWriteOverButton)};
      for (const Step& s : message_answer(kAskOverwriteScene, 0)) steps.push_back(s);
    } else {
      steps = field_typing([this] { return &view()->window; }, [this] { return &view()->name_field; },
                           "asked again", false);
      steps.push_back(picker_button_clicked(kPickerCreateNewButton));
    }
    steps.push_back({[this] { return picker()->window == nullptr; }, 20});
    EXPECT_TRUE(run_steps(steps)) << "the picker stayed open";
    ASSERT_TRUE(wait_idle());

    EXPECT_FALSE(asked->flags & kSceneModified) << "the asked scene was not saved";
    const char* stored_as = c.write_over ? "asked" : "asked again";
    const SceneEntry* stored = scene_entry_find_by_name(movie(), stored_as);
    ASSERT_NE(stored, nullptr) << stored_as << " is not listed";
    EXPECT_EQ(asked->entry, stored);
    EXPECT_EQ(asked->name ? std::string(asked->name) : "", stored_as);
    if (c.write_over) EXPECT_EQ(stored->scene_id, asked_id);
    const SceneEntry* other_entry = scene_entry_find_by_name(movie(), "other");
    ASSERT_NE(other_entry, nullptr);
    EXPECT_EQ(other_entry->scene_id, other_id);
    if (other) {
      EXPECT_EQ(other->name ? std::string(other->name) : "", "other");
      EXPECT_EQ(other->scene_number, other_id) << "the other scene was stored";
      EXPECT_EQ(other->entry, other_entry);
    }

    program_xsheet_windows_close();
    EXPECT_TRUE(wait_idle());
    for (const char* name : {"asked", "asked again", "other"}) scene_removed(name);
    EXPECT_EQ(scene_entry_find_by_name(movie(), "asked"), nullptr);
  }
}

// The scene the picker of "Save as..." stores goes while the picker is open (its x-sheet window
// closed, the changes dropped): the picker closes with it, leaving nothing to store.
TEST_F(SaveReminderProgram, ThePickerOfSaveAsClosesWhenItsSceneGoes) {
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(entered("dropped", &w, {"a001"})));
  ASSERT_TRUE(save_reminder_asked(w->xsheet->scene)) << "the reminder did not ask";
  std::vector<Step> steps = message_answer(kSaveTimeRegistered, kReminderSaveAs - 1);
  steps.push_back({[this] { return picker_open(); }, 20});
  steps.push_back({[this, &w] {
                     XRaiseWindow(observer_, xid(&w->window));
                     XFlush(observer_);
                     return true;
                   }});
  steps.push_back(handled());
  for (const Step& s : closing_unsaved(&w)) steps.push_back(s);
  steps.push_back({[this] { return picker()->window == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the picker stayed open";
  EXPECT_EQ(picker()->xsheet, nullptr);
  program_xsheet_windows_close();
  EXPECT_TRUE(wait_idle());
  EXPECT_TRUE(scene_removed("dropped"));
}

}  // namespace
