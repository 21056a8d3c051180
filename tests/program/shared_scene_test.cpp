// Two stations on one scene, the other station a second process on the program's data tree.
// The program changes a scene in its x-sheet window while the other station (of another user
// number, holding its user's lock file) has published the same scene in the lock registry: the
// program's user is told of that user by the time the Save is clicked, before the save replaces
// the scene's file. A scene the other station deletes while the program has it open keeps its
// work, and its save asks where it goes; it never lands in a file the movie does not list.
#include "tests/program/xsheet_table_driving.h"

#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <cstdlib>

#include <random>
#include <vector>

#include "files/user_config.h"
#include "foundation/clock.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_record.h"
#include "scene/lock_registry.h"
#include "scene/scene_change.h"
#include "scene/station.h"
#include "gui/input_task.h"
#include "tests/support/disk_files.h"
#include "tests/support/picture_items.h"
#include "windows/level/save_reminder.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kSharedSceneText = 2097250;
constexpr uint32_t kOtherUser = 200;

// Another station: a process of its own holding the lock file of user 200 that publishes the
// scenes the program has changed as its own, through the registry writer every station runs.
// It keeps its lock until end() is called.
class OtherStation {
 public:
  bool start() {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      // The other user's own warnings are not asked for: this process shares the program's X
      // connection.
      for (SceneRecord* s = changed_scenes_first(); s; s = s->changed_next) s->flags |= kSceneWarned;
      station_user_set(kOtherUser, "Bea");
      char path[kPathSize];
      if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(kOtherUser)) != STATUS_OK) std::_Exit(20);
      if (locked_create(path, 1) < 0) std::_Exit(21);
      lock_registry_start(true);
      lock_registry_pending_reset();
      lock_registry_update();
      char byte = lock_registry_pending() ? 0 : 1;
      if (write(ready_[1], &byte, 1) != 1 || read(go_[0], &byte, 1) != 1) std::_Exit(22);
      std::_Exit(0);
    }
    char byte = 0;
    return pid_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 1;
  }

  int end() {
    if (pid_ <= 0) return -1;
    const char byte = 1;
    if (write(go_[1], &byte, 1) != 1) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) close(fd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~OtherStation() {
    if (pid_ > 0) end();
  }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

class SharedSceneProgram : public XsheetTableDriving {
 protected:
  // The steps that open the scene's x-sheet window and type an item's name into its first cell,
  // until the scene is changed and published.
  std::vector<Step> changing(const char* scene, XsheetWindow** w) {
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[this, w] {
      items_made(*w, {"a001"});
      click_cell(*w, 0, 0);
      return true;
    }, 5});
    steps.push_back({[w] { return (*w)->active_table->cursor_column == (*w)->active_table->columns; }, 5});
    steps.push_back({[this] {
      type("a001");
      key(XK_Return);
      return true;
    }});
    steps.push_back({[w] { return ((*w)->xsheet->scene->flags & kSceneModified) && !lock_registry_pending(); }, 10});
    return steps;
  }

  // The path of a scene file of the current movie (mode 0: the current version).
  static std::string scene_path(uint32_t key, uint32_t scene_id) {
    char path[kPathSize];
    if (object_file_path(path, movie()->directory, key, scene_id, 0) != STATUS_OK) return "";
    return path;
  }

  // Another station deletes the scene from the movie: a process of its own takes the movie
  // database's lock, drops the entry, writes the movie's contents and removes the scene's file.
  static int deleted_elsewhere(const char* name) {
    const pid_t pid = fork();
    if (pid == 0) {
      char path[kPathSize];
      MovieRecord* m = movie();
      const int lock = movie_db_lock(path, m, 0);
      SceneEntry* entry = lock >= 0 ? scene_entry_find_by_name(m, name) : nullptr;
      if (!entry) std::_Exit(30);
      const std::string file = scene_path(entry->key, entry->scene_id);
      // The program's own scene stays out of it: this process shares its X connection.
      entry->scene = nullptr;
      scene_entry_free(entry);
      m->flags |= kMovieContentsChanged;
      const Status written = movie_contents_write(m);
      locked_close(lock, 0);
      std::_Exit(written == STATUS_OK && unlink(file.c_str()) == 0 ? 0 : 31);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Another station reads the movie's contents anew: 0 when the scene's entry there holds the
  // change date this program's entry holds, 1 when it holds another.
  static int stored_change_date_matches(const char* name) {
    const pid_t pid = fork();
    if (pid == 0) {
      MovieRecord* m = movie();
      SceneEntry* entry = scene_entry_find_by_name(m, name);
      if (!entry) std::_Exit(30);
      const DateStamp held = entry->change_date;
      // A serial this program never read makes the lock's look read the file again.
      m->contents_serial += 0x10000;
      char path[kPathSize];
      const int lock = movie_db_lock(path, m, 0);
      if (lock < 0) std::_Exit(31);
      locked_close(lock, 0);
      entry = scene_entry_find_by_name(m, name);
      if (!entry) std::_Exit(32);
      std::_Exit(entry->change_date.day == held.day && entry->change_date.second == held.second ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // A click on the scene picker's "Create new".
  Step create_new_clicked(ScenePicker* picker) {
    return {[this, picker] {
              auto* v = static_cast<ScenePickerWindow*>(picker->view);
              for (int32_t i = 0; i < v->button_count; ++i)
                if (v->button_values[i].value == kPickerCreateNewButton) click_gadget_of(&v->window, v->buttons[i].gadget);
              return true;
            }, 10};
  }
};

// Fault: the program looked at the registry only once a minute, so the save went through (and
// replaced the other user's version) before its user heard of the other user.
TEST_F(SharedSceneProgram, ChangedSceneThatAnotherUserPublishedIsToldAtTheSave) {
  ASSERT_NE(station_user_number(), 0u) << "the program runs with a user number";
  ASSERT_NE(scene_made("shared", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = changing("shared", &w);
  ASSERT_TRUE(run_steps(steps));
  OtherStation other;
  ASSERT_TRUE(other.start()) << "the other station published the scene";
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(message_of(kSharedSceneText), nullptr) << "told before the registry was looked at";

  steps = {{[this, &w] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
    return true;
  }, 5}};
  steps.push_back({[&w] { return !(w->xsheet->scene->flags & kSceneModified); }, 20});
  EXPECT_TRUE(run_steps(steps)) << "the scene was saved";
  MessageWindow* told = message_of(kSharedSceneText);
  ASSERT_NE(told, nullptr) << "the save went through without a word about the other user";
  EXPECT_NE(std::string(told->text).find("Bea"), std::string::npos) << told->text;
  EXPECT_EQ(other.end(), 0);
  EXPECT_TRUE(run_steps(message_answer(kSharedSceneText, 0)));
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("shared"));
}

// Fault: the program's refresh freed the entry another station deleted together with the open
// scene, so the x-sheet window closed and its work was gone; saved before that refresh, the scene
// went into a file of the movie folder that no entry named.
TEST_F(SharedSceneProgram, SceneThatAnotherStationDeletedKeepsItsWorkAndItsSaveAsksWhereItGoes) {
  SceneEntry* entry = scene_made("doomed", {"main"});
  ASSERT_NE(entry, nullptr);
  const uint32_t key = entry->key, scene_id = entry->scene_id;
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("doomed", &w)));
  SceneRecord* scene = w->xsheet->scene;
  ASSERT_EQ(deleted_elsewhere("doomed"), 0);
  // The program's refresh finds the movie changed and reads it again.
  movie_refresh_open(movie());
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(xsheet_windows_first(), w) << "the x-sheet window of the deleted scene is gone";
  EXPECT_EQ(w->xsheet->scene, scene);
  EXPECT_TRUE(scene->flags & kSceneModified) << "the work was dropped";
  ScenePicker* picker = &main_window()->scene_picker;
  std::vector<Step> steps = {{[this, &w] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
    return true;
  }, 5}};
  steps.push_back({[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN); }, 20});
  EXPECT_TRUE(run_steps(steps)) << "Save did not ask where the scene goes";
  EXPECT_NE(access(scene_path(key, scene_id).c_str(), F_OK), 0) << "a scene file no entry names";
  // "Create new" registers the scene again, under its name.
  steps = activate(picker->window);
  steps.push_back(create_new_clicked(picker));
  steps.push_back({[] { return scene_entry_find_by_name(movie(), "doomed") != nullptr; }, 20});
  EXPECT_TRUE(run_steps(steps)) << "the scene is not listed again";
  SceneEntry* again = scene_entry_find_by_name(movie(), "doomed");
  if (again) EXPECT_EQ(access(scene_path(again->key, again->scene_id).c_str(), F_OK), 0);
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("doomed"));
}


// Fault: the answer Save of the save reminder wrote the scene as the program had last read its
// movie: a scene another station deleted while the question was open went into the deleted
// scene's file, which no entry names, and counted as saved.
TEST_F(SharedSceneProgram, ReminderSaveOfASceneThatAnotherStationDeletedWritesNoFileNoEntryNames) {
  SceneEntry* entry = scene_made("reminded", {"main"});
  ASSERT_NE(entry, nullptr);
  const uint32_t key = entry->key, scene_id = entry->scene_id;
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("reminded", &w)));
  SceneRecord* scene = w->xsheet->scene;
  ASSERT_TRUE(save_reminder_asked(scene)) << "the reminder did not ask";
  ASSERT_EQ(deleted_elsewhere("reminded"), 0);

  std::vector<Step> steps = message_answer(kSaveTimeRegistered, kReminderSave - 1);
  steps.push_back({[] { return message_of(kWriteSceneFailed) != nullptr; }, 20});
  EXPECT_TRUE(run_steps(steps)) << "the user is not told that the scene was not saved";
  EXPECT_NE(access(scene_path(key, scene_id).c_str(), F_OK), 0) << "a scene file no entry names";
  EXPECT_TRUE(scene->flags & kSceneModified) << "the scene counts as saved";
  EXPECT_EQ(scene_entry_find_by_name(movie(), "reminded"), nullptr);
  EXPECT_TRUE(run_steps(message_answer(kWriteSceneFailed, 0)));
  // The x-sheet's Save asks where the scene goes; "Create new" lists it again.
  ScenePicker* picker = &main_window()->scene_picker;
  steps = {{[this, &w] {
             click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
             return true;
           }, 5},
           {[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN); }, 20}};
  if (!run_steps(steps)) {
    ADD_FAILURE() << "Save did not ask where the scene goes";
    EXPECT_TRUE(run_steps((scene->flags & kSceneModified) ? closing_unsaved(&w) : closing(&w)));
    return;
  }
  steps = activate(picker->window);
  steps.push_back(create_new_clicked(picker));
  steps.push_back({[] { return scene_entry_find_by_name(movie(), "reminded") != nullptr; }, 20});
  EXPECT_TRUE(run_steps(steps)) << "the scene is not listed again";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("reminded"));
}


// Another station saves the scene while this station's Save of it is still writing in its
// steps (a scene of a big picture): the save that ends last does not replace the other
// station's version. The other station's file stays the scene's current one, this station's
// user is told and the work stays unsaved in its window.
// Fault: the save compared the scene's file with the one it had read only before its first
// step; a version saved elsewhere during the steps was replaced without a word (kept only as
// the previous version).
TEST_F(SharedSceneProgram, ASaveInStepsDoesNotReplaceAVersionSavedElsewhereMeanwhile) {
  constexpr uint32_t kSavedElsewhereText = 0x1001D0;
  SceneEntry* entry = scene_made("raced", {"main"});
  ASSERT_NE(entry, nullptr);
  const std::string path = scene_path(entry->key, entry->scene_id);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("raced", &w)));
  SceneRecord* scene = w->xsheet->scene;
  // A picture of noise that no run coding shrinks: the save takes many steps.
  std::vector<uint32_t> noise(1600 * 1200);
  std::mt19937 random(7);
  for (uint32_t& word : noise) word = random() | 0xFF;
  ASSERT_NE(picture_item_add(scene, "big", noise, 1600, 1200), 0u);
  const std::string other_version = "the other station's version";
  bool saved_while_writing = false;
  std::vector<Step> steps = {{[this, &w] {
                                click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
                                return true;
                              }},
                             // While the steps write, the other station saves the scene: its
                             // file takes the current file's place.
                             {[&] {
                                if (!input_held()) return false;
                                const pid_t pid = fork();
                                if (pid == 0) {
                                  text_file_write(path + ".other", other_version);
                                  std::_Exit(rename((path + ".other").c_str(), path.c_str()) == 0 ? 0 : 1);
                                }
                                int status = 0;
                                saved_while_writing = pid > 0 && waitpid(pid, &status, 0) == pid &&
                                                      WIFEXITED(status) && WEXITSTATUS(status) == 0;
                                return true;
                              }, 5},
                             {[] { return !input_held(); }, 50}};
  ASSERT_TRUE(run_steps(steps, 200000)) << "the save did not run in steps";
  ASSERT_TRUE(saved_while_writing);
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(text_file_read(path) == other_version) << "the other station's version was replaced";
  EXPECT_TRUE(scene->flags & kSceneModified) << "the work counts as saved";
  EXPECT_NE(message_of(kSavedElsewhereText), nullptr) << "the user is not told";
  if (message_of(kSavedElsewhereText)) EXPECT_TRUE(run_steps(message_answer(kSavedElsewhereText, 0)));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("raced"));
}

// "Save as" and "Write over" on a scene that another station deletes while the question asks:
// the window's work goes into the movie as a scene of the name the user chose to write over,
// and the window's own scene stays listed as it was.
// Fault: the write over took the name of the entry it found under the movie's lock, and there
// was none: the work was listed as a scene without a name.
TEST_F(SharedSceneProgram, WriteOverAVersionDeletedElsewhereKeepsTheChosenName) {
  ASSERT_NE(scene_made("doomed target", {"main"}), nullptr);
  ASSERT_NE(scene_made("writer", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("writer", &w)));
  ScenePicker* picker = &main_window()->scene_picker;
  auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
  std::vector<Step> steps = {{[this, &w] {
                                click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSaveAs));
                                return true;
                              }, 5},
                             {[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20},
                             {[this, view] {
                                focus_anew(xid(&view()->window));
                                return true;
                              }},
                             {[view] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  // The target's row chosen in the picker's list, then "Write over".
  steps.push_back({[this, view, passes = 0]() mutable {
    int32_t row = 0;
    for (SceneEntry* e = movie()->scenes; e && std::strcmp(e->catalogue, "doomed target") != 0; e = e->next) ++row;
    return list_row_click(&view()->window, view()->scene_list, row, &passes);
  }, 5});
  steps.push_back({[picker] {
    return picker->current_entry && std::strcmp(picker->current_entry->catalogue, "doomed target") == 0;
  }, 10});
  steps.push_back({[this, view] {
    for (int32_t i = 0; i < view()->button_count; ++i)
      if (view()->button_values[i].value == kPickerWriteOverButton) click_gadget_of(&view()->window, view()->buttons[i].gadget);
    return true;
  }, 10});
  steps.push_back({[] { return message_of(kAskOverwriteScene) != nullptr; }, 20});
  ASSERT_TRUE(run_steps(steps)) << "Write over asked nothing";
  ASSERT_EQ(deleted_elsewhere("doomed target"), 0);
  steps = message_answer(kAskOverwriteScene, 0);
  steps.push_back({[picker] { return picker->window == nullptr; }, 20});
  ASSERT_TRUE(run_steps(steps)) << "the picker stayed open";
  ASSERT_TRUE(wait_idle());
  SceneRecord* scene = w->xsheet->scene;
  EXPECT_FALSE(scene->flags & kSceneModified) << "the work was not written";
  EXPECT_TRUE(scene->name && std::strcmp(scene->name, "doomed target") == 0)
      << "the scene is named \"" << (scene->name ? scene->name : "") << "\"";
  SceneEntry* written = scene_entry_find_by_name(movie(), "doomed target");
  ASSERT_NE(written, nullptr) << "no scene of the chosen name is listed";
  EXPECT_EQ(scene->entry, written);
  EXPECT_EQ(access(scene_path(written->key, written->scene_id).c_str(), F_OK), 0);
  EXPECT_NE(scene_entry_find_by_name(movie(), "writer"), nullptr);
  for (SceneEntry* e = movie()->scenes; e; e = e->next) EXPECT_NE(std::string(e->catalogue), "") << "a scene without a name";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("doomed target"));
  EXPECT_TRUE(scene_removed("writer"));
}

// Whether the lock registry on disk holds a scene entry of the user for the scene id.
bool registry_holds(uint32_t user, uint32_t scene_id) {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("ADMI"), kRegistryCode) != STATUS_OK) return false;
  const std::string bytes = text_file_read(path);
  if (bytes.size() < 10) return false;
  const auto byte = [&bytes](size_t at) { return uint32_t(uint8_t(bytes[at])); };
  const uint32_t count = byte(4) << 24 | byte(5) << 16 | byte(6) << 8 | byte(7);
  const uint32_t names = byte(8) << 8 | byte(9);
  size_t at = 10;
  for (uint32_t n = 0; n < names && at + 2 <= bytes.size(); ++n) at += 2 + byte(at + 1);
  for (uint32_t e = 0; e < count && at + 8 <= bytes.size(); ++e, at += 8) {
    const uint32_t id = byte(at + 4) << 24 | byte(at + 5) << 16 | byte(at + 6) << 8 | byte(at + 7);
    if (byte(at + 3) == user && id == scene_id) return true;
  }
  return false;
}

// Another running station with no changed scenes writes the registry: a process of its own
// holding user 201's lock file. It ends at once.
int published_elsewhere_with_nothing_changed() {
  const pid_t pid = fork();
  if (pid == 0) {
    changed_scenes_reset();
    station_user_set(201, "Cid");
    char path[kPathSize];
    if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(201)) != STATUS_OK) std::_Exit(40);
    if (locked_create(path, 1) < 0) std::_Exit(41);
    lock_registry_start(true);
    lock_registry_pending_reset();
    lock_registry_update();
    std::_Exit(lock_registry_pending() ? 42 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fault: every writer wrote its own entries only, and a station whose changed scenes do not
// change writes no more; so once a station with nothing changed had written, the program's
// scene was gone from the registry, and another user who began on the same scene afterwards was
// never told of the program's user.
TEST_F(SharedSceneProgram, AnotherStationsWriteKeepsTheEntriesOfTheUsersThatRun) {
  ASSERT_NE(station_user_number(), 0u) << "the program runs with a user number";
  ASSERT_NE(scene_made("kept", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("kept", &w)));
  const uint32_t scene_id = w->xsheet->scene->entry->scene_id;
  ASSERT_TRUE(registry_holds(station_user_number(), scene_id)) << "the program published its scene";
  ASSERT_EQ(published_elsewhere_with_nothing_changed(), 0);
  EXPECT_TRUE(registry_holds(station_user_number(), scene_id))
      << "another station's write dropped the scene of a user that runs";
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("kept"));
}

// Fault: the save reminder's Save set the scene's change date only in memory: the movie's
// contents kept the date of the last change before it, which is what the scene list shows after
// a restart and what another station reads.
TEST_F(SharedSceneProgram, ReminderSaveStoresTheChangeDateInTheMoviesContents) {
  SceneEntry* entry = scene_made("dated", {"main"});
  ASSERT_NE(entry, nullptr);
  {
    // The scene was last changed a day ago, as its entry in the movie's contents says.
    char path[kPathSize];
    const int lock = movie_db_lock(path, movie(), 0);
    ASSERT_GE(lock, 0);
    entry = scene_entry_find_by_name(movie(), "dated");
    ASSERT_NE(entry, nullptr);
    entry->change_date.day -= 1;
    movie()->flags |= kMovieContentsChanged;
    EXPECT_EQ(movie_contents_write(movie()), STATUS_OK);
    locked_close(lock, 0);
  }
  const DateStamp before = entry->change_date;
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(changing("dated", &w)));
  SceneRecord* scene = w->xsheet->scene;
  ASSERT_TRUE(save_reminder_asked(scene)) << "the reminder did not ask";
  std::vector<Step> steps = message_answer(kSaveTimeRegistered, kReminderSave - 1);
  steps.push_back({[scene] { return !(scene->flags & kSceneModified); }, 20});
  ASSERT_TRUE(run_steps(steps)) << "the scene was not saved";
  ASSERT_TRUE(wait_idle());
  ASSERT_EQ(scene->entry, entry);
  ASSERT_FALSE(entry->change_date.day == before.day && entry->change_date.second == before.second)
      << "the save set no new change date";
  EXPECT_EQ(stored_change_date_matches("dated"), 0) << "the movie's contents keep the old change date";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("dated"));
}

}  // namespace
