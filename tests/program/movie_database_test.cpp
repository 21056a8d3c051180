// The movie database as the program meets it when it cannot be changed: a lock file the station
// cannot open (something in its place, or its folder unusable) is told naming the lock file, not
// as a busy database to try again, and the movie's scenes are still listed; a damaged movie list
// whose mirror is damaged too is told naming the list, at every change the user tries.
#include "tests/support/program_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "foundation/tag.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/support/disk_files.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/message/message_window.h"

namespace {

// "Failed to modify the movie database. Maybe another operation is not finished yet. Try again."
constexpr uint32_t kDatabaseBusyText = 0x100000;
// "Failed to open file "%s" for writing, operation canceled."
constexpr uint32_t kWriteOpenText = 1048586;
// "Failed to load file "%s". Maybe the file is corrupt or its type is not supported for loading."
constexpr uint32_t kLoadFailedText = 1048588;

std::string tagged_path(Tag folder, uint32_t code) {
  char path[kPathSize];
  return tagged_file_path(path, folder, code) == STATUS_OK ? std::string(path) : std::string();
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

class MovieDatabaseProgram : public ProgramFixture {
 protected:
  SceneListDialog* scenes() { return &main_window()->scene_list; }


  // The steps that type a scene name and click "New scene", until a message of the text opens;
  // *told receives its text.
  std::vector<Step> new_scene_told(uint32_t text_id, std::string* told) {
    SceneListDialog* d = scenes();
    std::vector<Step> steps = field_typing([d] { return &d->window; }, [d] { return &d->name_field; },
                                           "refused", false);
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
      return true;
    }});
    steps.push_back({[text_id, told] {
      MessageWindow* m = message_of(text_id);
      if (!m || !m->built) return false;
      *told = m->text;
      EXPECT_EQ(message_of(kDatabaseBusyText), nullptr) << "told to try again";
      return true;
    }, 10});
    for (const Step& s : message_answer(text_id, 0)) steps.push_back(s);
    steps.push_back({[text_id] { return message_of(text_id) == nullptr; }, 10});
    return steps;
  }
};

// The lock file put out of reach in two ways: a folder in its place, and its folder replaced by
// a plain file. Both are refusals no waiting ends, and root's rights do not get round them.
TEST_F(MovieDatabaseProgram, ALockFileOutOfReachIsToldByItsNameAndTheScenesStayListed) {
  const std::string lock = tagged_path(make_tag("LOCK"), kDatabaseLockCode);
  ASSERT_FALSE(lock.empty());
  const std::string folder = folder_of(lock);
  const std::string aside = folder + ".aside";
  struct Case {
    const char* movie;
    bool folder_replaced;
  };
  for (const Case& c : {Case{"Lock refused", false}, Case{"Lock folder refused", true}}) {
    SCOPED_TRACE(c.movie);
    ASSERT_EQ(movie_create(c.movie, nullptr, nullptr, 0), STATUS_OK);
    std::vector<Step> steps = scene_list_on(c.movie);
    std::string told;
    bool put_out = false;
    steps.push_back({[&] {
      if (c.folder_replaced) {
        // The folder goes aside whole (the station's own user lock stays held in it).
        put_out = rename(folder.c_str(), aside.c_str()) == 0;
        if (put_out) text_file_write(folder, "not a folder\n");
      } else {
        put_out = unlink(lock.c_str()) == 0 && mkdir(lock.c_str(), 0775) == 0;
      }
      EXPECT_TRUE(put_out);
      return true;
    }});
    for (const Step& s : new_scene_told(kWriteOpenText, &told)) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps));
    if (c.folder_replaced) {
      unlink(folder.c_str());
      rename(aside.c_str(), folder.c_str());
    } else {
      rmdir(lock.c_str());
    }
    EXPECT_NE(told.find(lock), std::string::npos) << "the message does not name the lock file: " << told;
    EXPECT_EQ(scene_list_rows(), std::vector<std::string>{"kept"}) << "the movie's scenes are not listed";
    EXPECT_EQ(scene_entry_find_by_name(movie(), "refused"), nullptr);
    // With the lock back in reach, the same scene is made.
    char path[kPathSize];
    const int held = movie_db_lock(path, nullptr, 1);
    EXPECT_GE(held, 0) << "the lock is not back";
    if (held >= 0) locked_close(held, 1);
  }
}

// A list and mirror both damaged: each change tried is told naming the list, never as a busy
// database; no movie is made. A repaired list takes changes again.
TEST_F(MovieDatabaseProgram, ADamagedListAndMirrorAreToldByTheListsNameAtEveryChange) {
  const std::string list = tagged_path(make_tag("ADMI"), kMovieListCode);
  const std::string mirror = tagged_path(make_tag("ADMI"), kMovieMirrorCode);
  ASSERT_FALSE(list.empty());
  const std::string list_bytes = text_file_read(list), mirror_bytes = text_file_read(mirror);
  ASSERT_FALSE(list_bytes.empty());
  MoviesDialog* d = &main_window()->movies;
  std::vector<Step> steps = activate(&main_window()->window);
  for (const Step& s : movies_dialog_opening()) steps.push_back(s);
  steps.push_back({[d, this] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "Never made", false))
    steps.push_back(s);
  steps.push_back({[&] {
    text_file_write(list, "not a movie list\n");
    text_file_write(mirror, "not a movie list either\n");
    return true;
  }});
  std::vector<std::string> told;
  for (int attempt = 0; attempt < 2; ++attempt) {
    steps.push_back({[&] {
      click_gadget_of(&d->window, d->new_button.gadget);
      return true;
    }});
    steps.push_back({[&told, attempt] {
      MessageWindow* m = message_of(kLoadFailedText);
      if (!m || !m->built) return false;
      told.push_back(m->text);
      EXPECT_EQ(message_of(kDatabaseBusyText), nullptr) << "told to try again at attempt " << attempt;
      return true;
    }, 10});
    // Every message of the damage is answered (the periodic refresh may have found it too).
    steps.push_back({[this] {
      MessageWindow* m = message_of(kLoadFailedText);
      if (!m) return true;
      if (m->built && (m->window.flags & WINDOW_OPEN)) {
        xtest_focus(observer_, xid(&m->window));
        click_gadget(xid(&m->window), m->buttons[0].gadget);
      }
      return false;
    }, 10});
    for (const Step& s : activate(&d->window)) steps.push_back(s);
  }
  const bool ran = run_steps(steps);
  EXPECT_TRUE(movie_list_read_only());
  text_file_write(list, list_bytes);
  text_file_write(mirror, mirror_bytes);
  EXPECT_EQ(movie_list_reload(), STATUS_OK);
  EXPECT_TRUE(ran);
  ASSERT_EQ(told.size(), 2u);
  for (const std::string& t : told) EXPECT_NE(t.find(list), std::string::npos) << "the list is not named: " << t;
  EXPECT_EQ(movie_find_by_name("Never made"), nullptr);
  EXPECT_FALSE(movie_list_read_only()) << "the repaired list is still refused";
}

}  // namespace
