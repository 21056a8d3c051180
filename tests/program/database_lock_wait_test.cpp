// Changes of the movie database while another station holds its lock: the program waits for the
// lock in steps, keeps serving its windows, shows the wait in a progress window whose Cancel
// leaves everything as it was, and runs the change once the lock is free; a name the other
// station listed meanwhile is refused, so no name is listed twice. A refresh of the scene list
// while the user types a name leaves the typing alone, and "Edit scene" on a scene another station
// deleted finds it gone.
#include "tests/program/xsheet_table_driving.h"

#include <string>
#include <vector>

#include "scene/movie_contents.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_notify.h"
#include "tests/program/lock_wait_steps.h"
#include "tests/program/other_station.h"
#include "tests/support/disk_files.h"
#include "scene/movie_list.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/scene_list_commands.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"
#include "windows/message/message_window.h"

namespace {

// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kDatabaseBusyText = 0x100000;
constexpr uint32_t kNameTakenText = 0x100036;
// "Failed to load scene "%s". The scene is damaged or missing."
constexpr uint32_t kSceneMissingText = 0x100018;

class DatabaseLockWaitProgram : public LockWaitSteps<XsheetTableDriving> {
 protected:
  SceneListDialog* scenes() { return &main_window()->scene_list; }


  static int listed(const char* name) {
    int n = 0;
    for (const SceneEntry* e = movie()->scenes; e; e = e->next)
      n += e->catalogue && std::string(e->catalogue) == name ? 1 : 0;
    return n;
  }

  static std::string contents_bytes() {
    char path[kMoviePathSize];
    return object_file_path(path, movie()->directory, movie()->id, 0, 0) == STATUS_OK ? text_file_read(path) : "";
  }

  // The steps that make a movie of the case's own with one scene and open the scene list on it.
  std::vector<Step> scene_list_on_new(const char* movie_name) {
    EXPECT_EQ(movie_create(movie_name, nullptr, nullptr, 0), STATUS_OK);
    return scene_list_on(movie_name);
  }

  // The steps that type a name into the scene list's field and click "New scene".
  std::vector<Step> new_scene_clicked(const std::string& name) {
    SceneListDialog* d = scenes();
    std::vector<Step> steps = field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, name, false);
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
      return true;
    }});
    return steps;
  }


  // The steps that have the other station list the name and let the lock go while the program
  // waits, until the program has refused the name and the user has answered.
  std::vector<Step> taken_meanwhile(LockHoldingStation* other, const char* name) {
    std::vector<Step> steps = {lock_wait_shown()};
    steps.push_back({[other, name] {
      EXPECT_EQ(other->release(name), 0);
      return true;
    }});
    steps.push_back({[] { return message_of(kNameTakenText) != nullptr; }, 10});
    for (const Step& s : message_answer(kNameTakenText, 0)) steps.push_back(s);
    steps.push_back(lock_wait_over());
    return steps;
  }

  // A click on a button of the open picker, by its command.
  void picker_clicked(uint32_t command) {
    auto* v = static_cast<ScenePickerWindow*>(main_window()->scene_picker.view);
    for (int32_t i = 0; v && i < v->button_count; ++i)
      if (v->button_values[i].value == command) click_gadget_of(&v->window, v->buttons[i].gadget);
  }

};

// Fault: the program slept on its main thread between its tries for the lock, about ten seconds
// in all, so no window took input meanwhile; when the other station let go having listed the
// same name, the new scene was listed under that name a second time.
TEST_F(DatabaseLockWaitProgram, NewSceneWaitsInStepsAndRefusesANameListedMeanwhile) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock wait")));
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  std::vector<Step> steps = new_scene_clicked("twin");
  for (const Step& s : taken_meanwhile(&other, "twin")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the taken name was not refused";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(listed("twin"), 1) << "the name is listed twice";
  EXPECT_EQ(scene_list_rows(), (std::vector<std::string>{"kept", "twin"}));
  EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
}

// Cancel while the program waits: no scene is made, the movie's contents stay as they were, and
// the change does not run later when the lock is let go.
TEST_F(DatabaseLockWaitProgram, CancelOfTheWaitLeavesTheMovieAsItWas) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock cancel")));
  const std::string before = contents_bytes();
  ASSERT_FALSE(before.empty());
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  std::vector<Step> steps = new_scene_clicked("never");
  steps.push_back(lock_wait_shown());
  for (const Step& s : message_answer(kLockWaitText, 0)) steps.push_back(s);
  steps.push_back(lock_wait_over());
  EXPECT_TRUE(run_steps(steps)) << "the wait was not shown or not cancelled";
  EXPECT_EQ(other.release(), 0);
  ASSERT_TRUE(wait_idle());
  movie_load(movie(), 1);
  EXPECT_EQ(listed("never"), 0);
  EXPECT_EQ(scene_list_rows(), std::vector<std::string>{"kept"});
  EXPECT_EQ(contents_bytes(), before) << "the movie's contents changed";
  EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
}

// The lock let go without a change: the scene is made under the name typed, once, and the
// program is told nothing more.
TEST_F(DatabaseLockWaitProgram, TheChangeRunsOnceTheLockIsLetGo) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock free")));
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  std::vector<Step> steps = new_scene_clicked("after");
  steps.push_back(lock_wait_shown());
  steps.push_back({[&other] {
    EXPECT_EQ(other.release(), 0);
    return true;
  }});
  steps.push_back(lock_wait_over());
  steps.push_back({[] { return listed("after") == 1; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the scene was not made once the lock was free";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(listed("after"), 1);
  EXPECT_EQ(scene_list_rows(), (std::vector<std::string>{"after", "kept"}));
  EXPECT_EQ(std::string(scenes()->name_buffer), "after");
}

// "Save as" with "Create new" while another station holds the lock and lists the same name: the
// name is refused, the window keeps its own scene, and the movie lists the name once.
TEST_F(DatabaseLockWaitProgram, CreateNewRefusesANameListedWhileItWaited) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock picker")));
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("kept", 0, &w);
  for (const Step& s : save_as_typed(&w, "copy")) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  steps = {{[this] {
    picker_clicked(kPickerCreateNewButton);
    return true;
  }, 5}};
  for (const Step& s : taken_meanwhile(&other, "copy")) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the taken name was not refused";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(listed("copy"), 1) << "the name is listed twice";
  ASSERT_NE(w, nullptr);
  SceneRecord* scene = w->xsheet->scene;
  EXPECT_EQ(std::string(scene->name ? scene->name : ""), "kept");
  EXPECT_TRUE(scene->entry && scene->entry == scene_entry_find_by_name(movie(), "kept"));
  EXPECT_TRUE(run_steps(closing(&w)));
}

// The Movies dialog's "New" waits the same way and makes the movie once the lock is free.
TEST_F(DatabaseLockWaitProgram, NewMovieWaitsForTheLock) {
  MoviesDialog* d = &main_window()->movies;
  std::vector<Step> steps = activate(&main_window()->window);
  for (const Step& s : movies_dialog_opening()) steps.push_back(s);
  steps.push_back({[this, d] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "Made later", false))
    steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  steps = {{[this, d] {
    click_gadget_of(&d->window, d->new_button.gadget);
    return true;
  }}};
  steps.push_back(lock_wait_shown());
  steps.push_back({[] { return movie_find_by_name("Made later") == nullptr; }});
  steps.push_back({[&other] {
    EXPECT_EQ(other.release(), 0);
    return true;
  }});
  steps.push_back(lock_wait_over());
  steps.push_back({[] { return movie_find_by_name("Made later") != nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the movie was not made once the lock was free";
  EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
}

struct SavedEntryCase {
  const char* name;
  bool write_over;  // "Save as" and "Write over" on the scene's own entry, else the window's Save
  bool cancel;      // the wait cancelled, else the lock let go
};

// Fault: after an x-sheet's Save, or "Write over" on the scene's own entry, the scene's entry
// (its change date, its thumbnails) went into the movie's contents under the database lock, and
// while another station held the lock the program slept on its main thread for about ten seconds
// with every window's input waiting. The entry now waits for the lock in steps: nothing of the
// movie's contents is written meanwhile, it is written once the lock is let go, and a Cancel of
// the wait leaves the contents as they were (the scene itself stays saved).
TEST_F(DatabaseLockWaitProgram, TheSavedEntryWaitsForTheLock) {
  const SavedEntryCase cases[] = {
      {"Save, the lock let go", false, false},
      {"Save, the wait cancelled", false, true},
      {"Write over, the lock let go", true, false},
  };
  for (const SavedEntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_steps(scene_list_on_new(c.name)));
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("kept", 0, &w);
    if (c.write_over) {
      for (const Step& s : save_as_typed(&w, "kept")) steps.push_back(s);
    }
    ASSERT_TRUE(run_steps(steps));
    ASSERT_NE(w, nullptr);
    SceneRecord* scene = w->xsheet->scene;
    scene_set_modified(scene, 1);
    // The scene was last saved a day ago: the save gives its entry a new change date, even when
    // it comes within the second the scene was made in.
    ASSERT_NE(scene->entry, nullptr);
    scene->entry->change_date.day -= 1;
    const std::string before = contents_bytes();
    ASSERT_FALSE(before.empty());
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    if (c.write_over) {
      steps = {{[this] {
        picker_clicked(kPickerWriteOverButton);
        return true;
      }, 5}};
      for (const Step& s : message_answer(kAskOverwriteScene, 0)) steps.push_back(s);
    } else {
      steps = {{[this, &w] {
        click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
        return true;
      }, 5}};
    }
    steps.push_back({[scene] { return !(scene->flags & kSceneModified); }, 10});
    steps.push_back(lock_wait_shown());
    steps.push_back({[before] {
      EXPECT_EQ(contents_bytes(), before) << "the contents were written under another's lock";
      return true;
    }});
    lock_wait_ended(&steps, &other, c.cancel);
    if (!c.cancel) steps.push_back({[before] { return contents_bytes() != before; }, 10});
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the entry was not written once the lock was free";
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(contents_bytes() == before, c.cancel);
    EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
    EXPECT_TRUE(scene->entry && scene->entry == scene_entry_find_by_name(movie(), "kept"));
    EXPECT_TRUE(run_steps(closing(&w)));
  }
}

struct WriteOverCase {
  const char* name;
  enum { kLetGo, kCancelled, kGivenUp } end;
};

// Fault: "Write over" onto another scene's entry slept on the main thread for up to ten seconds
// while another station held the lock, every window's input waiting; and it took the window's
// scene from its name and entry before it tried the lock, so when the lock stayed taken the scene
// was left without them. The write over now waits in steps with the scene as it was: once the
// lock is let go the scene is written over the entry chosen, and a Cancel, or a wait given up,
// leaves the scene under its own name and entry and the movie's contents as they were.
TEST_F(DatabaseLockWaitProgram, WriteOverAnotherSceneWaitsForTheLock) {
  const WriteOverCase cases[] = {
      {"the lock let go", WriteOverCase::kLetGo},
      {"the wait cancelled", WriteOverCase::kCancelled},
      {"the lock kept until the wait gives up", WriteOverCase::kGivenUp},
  };
  for (const WriteOverCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_steps(scene_list_on_new(c.name)));
    ASSERT_NE(scene_made("target", {"t1"}), nullptr);
    XsheetWindow* w = nullptr;
    std::vector<Step> steps = xsheet_opening("kept", 0, &w);
    for (const Step& s : save_as_typed(&w, "target")) steps.push_back(s);
    ASSERT_TRUE(run_steps(steps));
    ASSERT_NE(w, nullptr);
    SceneRecord* scene = w->xsheet->scene;
    SceneEntry* own = scene->entry;
    ASSERT_TRUE(own && own == scene_entry_find_by_name(movie(), "kept"));
    const std::string before = contents_bytes();
    ASSERT_FALSE(before.empty());
    LockHoldingStation other;
    ASSERT_TRUE(other.start(movie()));
    steps = {{[this] {
      picker_clicked(kPickerWriteOverButton);
      return true;
    }, 5}};
    for (const Step& s : message_answer(kAskOverwriteScene, 0)) steps.push_back(s);
    steps.push_back(lock_wait_shown());
    steps.push_back({[scene, own, before] {
      EXPECT_EQ(std::string(scene->name ? scene->name : ""), "kept") << "the scene lost its name while it waits";
      EXPECT_EQ(scene->entry, own) << "the scene lost its entry while it waits";
      EXPECT_EQ(contents_bytes(), before) << "the contents were written under another's lock";
      return true;
    }});
    if (c.end == WriteOverCase::kCancelled) {
      for (const Step& s : message_answer(kLockWaitText, 0)) steps.push_back(s);
      steps.push_back(lock_wait_over());
    } else if (c.end == WriteOverCase::kGivenUp) {
      steps.push_back({[] { return message_of(kDatabaseBusyText) != nullptr; }, 10});
      for (const Step& s : message_answer(kDatabaseBusyText, 0)) steps.push_back(s);
    }
    steps.push_back({[&other] {
      EXPECT_EQ(other.release(), 0);
      return true;
    }});
    if (c.end == WriteOverCase::kLetGo) {
      steps.push_back(lock_wait_over());
      steps.push_back({[scene] { return scene->entry && scene->entry == scene_entry_find_by_name(movie(), "target"); }, 10});
    }
    EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or it did not end as it should";
    ASSERT_TRUE(wait_idle());
    const bool written = c.end == WriteOverCase::kLetGo;
    EXPECT_EQ(std::string(scene->name ? scene->name : ""), written ? "target" : "kept");
    EXPECT_EQ(scene->entry, scene_entry_find_by_name(movie(), written ? "target" : "kept"));
    EXPECT_NE(scene->entry, nullptr);
    EXPECT_EQ(contents_bytes() == before, !written);
    EXPECT_EQ(listed("kept"), 1);
    EXPECT_EQ(listed("target"), 1);
    ScenePicker* picker = &main_window()->scene_picker;
    EXPECT_EQ(picker->window == nullptr, written) << "the picker closed without a write, or stayed open after it";
    if (picker->window) {
      ASSERT_TRUE(run_steps({{[this] {
        picker_clicked(kPickerCancelButton);
        return true;
      }, 5}, {[picker] { return picker->window == nullptr; }, 10}}));
    }
    EXPECT_TRUE(run_steps(closing(&w)));
  }
}

// "Remake thumbnails" in the Markers menu waits for the lock another station holds in steps: the
// movie's contents are not written meanwhile, and the new thumbnails go into them once the lock
// is let go.
TEST_F(DatabaseLockWaitProgram, RemakeThumbnailsWaitsForTheLock) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock thumbnails")));
  SceneListDialog* d = scenes();
  // Another station lists the scene without its thumbnails, so that remaking them changes the
  // movie's contents.
  ASSERT_EQ(contents_written_elsewhere(movie(), [](MovieRecord* m) {
              SceneEntry* entry = scene_entry_find_by_name(m, "kept");
              if (!entry) std::_Exit(40);
              scene_entry_settings_free(entry);
              entry->flags &= ~kEntrySettingsFollow;
            }),
            0);
  const std::string before = contents_bytes();
  ASSERT_FALSE(before.empty());
  LockHoldingStation other;
  ASSERT_TRUE(other.start(movie()));
  // The Markers menu's "Remake thumbnails", below its caption.
  constexpr int kRemakeEntry = kMarkThumbnails - 1;
  std::vector<Step> steps =
      choice_menu_choose([d] { return xid(&d->window); }, [d] { return &d->scene_buttons[kButtonMarkers]; }, kRemakeEntry);
  steps.push_back(lock_wait_shown());
  steps.push_back({[before] {
    EXPECT_EQ(contents_bytes(), before) << "the contents were written under another's lock";
    return true;
  }});
  steps.push_back({[&other] {
    EXPECT_EQ(other.release(), 0);
    return true;
  }});
  steps.push_back(lock_wait_over());
  steps.push_back({[before] { return contents_bytes() != before; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "no wait was shown, or the thumbnails were not written once the lock was free";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kDatabaseBusyText), nullptr);
  const SceneEntry* kept = scene_entry_find_by_name(movie(), "kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->flags & kEntrySettingsFollow) << "the entry has no thumbnails";
}

// Fault: a scene another station deleted kept its row here until the list's refresh a minute
// later, and "Edit scene" on it said the scene was damaged or missing. The list reads the movie
// again before it opens a scene: the row goes, nothing is opened and nothing is said.
TEST_F(DatabaseLockWaitProgram, EditSceneOnASceneDeletedElsewhereOpensNothing) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Deleted elsewhere")));
  ASSERT_NE(scene_made("gone", {"g1"}), nullptr);
  SceneListDialog* d = scenes();
  std::vector<Step> steps = {{[this, d, passes = 0]() mutable {
                                int32_t row = 0;
                                for (const SceneRow* r = d->scene_rows; r && std::string(r->text) != "gone"; r = r->next) ++row;
                                return list_row_click(&d->window, d->scene_list, row, &passes);
                              }, 10},
                             {[d] { return std::string(d->name_buffer) == "gone"; }, 5}};
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(contents_written_elsewhere(movie(), [](MovieRecord* m) {
              SceneEntry* entry = scene_entry_find_by_name(m, "gone");
              if (!entry) std::_Exit(40);
              char path[kMoviePathSize];
              if (object_file_path(path, m->directory, entry->key, entry->scene_id, 0) != STATUS_OK) std::_Exit(41);
              unlink(path);
              scene_entry_free(entry);
            }),
            0);
  ASSERT_EQ(scene_list_rows(), (std::vector<std::string>{"gone", "kept"})) << "the list read the movie already";
  ASSERT_TRUE(run_steps({{[this, d] {
    click_gadget_of(&d->window, d->edit_scene.gadget);
    return true;
  }, 5}}));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kSceneMissingText), nullptr) << "the scene was said to be damaged or missing";
  EXPECT_EQ(xsheet_windows_first(), nullptr);
  EXPECT_EQ(scene_list_rows(), std::vector<std::string>{"kept"});
  EXPECT_EQ(std::string(d->current_entry ? d->current_entry->catalogue : ""), "kept");
}

// Fault: a refresh that found the movie changed by another station put the current row's name
// into the name field, over the name the user had typed there and not yet used; "New scene" or
// "Duplicate" then took the row's name.
TEST_F(DatabaseLockWaitProgram, ARefreshLeavesTheNameBeingTypedAlone) {
  ASSERT_TRUE(run_steps(scene_list_on_new("Lock typing")));
  SceneListDialog* d = scenes();
  std::vector<Step> steps = field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "typing", false);
  // The user turns to another window before going on.
  for (const Step& s : activate(&main_window()->window)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(std::string(d->name_buffer), "typing");
  ASSERT_EQ(contents_written_elsewhere(movie(), [](MovieRecord* m) {
              SceneEntry* entry = scene_entry_new();
              entry->key = m->id | 200;
              entry->scene_id = 1;
              void* buffer = nullptr;
              entry->catalogue = static_cast<char*>(mem4_resize_buffer(&buffer, 6));
              std::memcpy(entry->catalogue, "aaaa\0", 6);
              movie_scene_entry_insert(m, entry);
            }),
            0);
  movie_refresh_open(movie());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(scene_list_rows(), (std::vector<std::string>{"aaaa", "kept"})) << "the refresh did not list the new scene";
  EXPECT_EQ(std::string(d->name_buffer), "typing") << "the typed name was replaced";
  ASSERT_NE(d->current_entry, nullptr);
  EXPECT_EQ(std::string(d->current_entry->catalogue), "kept");
}

}  // namespace
