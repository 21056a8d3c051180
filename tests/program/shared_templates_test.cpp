// Level templates of a movie that another station works on, the other station a second process
// on the program's data tree: a template made in the program's level templates dialog after the
// other station rewrote the movie's contents (as each of its saves does) stays the movie's, in
// memory and in the contents file.
#include "tests/program/xsheet_table_driving.h"

#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <string>

#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "scene/movie_contents.h"
#include "scene/movie_db_lock.h"
#include "scene/movie_record.h"
#include "scene/xsheet_ops.h"
#include "tests/support/disk_files.h"
#include "windows/level/level_templates_dialog.h"

namespace {

class SharedTemplatesProgram : public XsheetTableDriving {
 protected:
  // Another station rewrites the movie's contents: a process of its own takes the database's
  // lock and writes the scene list it read, under the next serial.
  static int contents_written_elsewhere() {
    const pid_t pid = fork();
    if (pid == 0) {
      char path[kPathSize];
      MovieRecord* m = movie();
      const int lock = movie_db_lock(path, m, 0);
      if (lock < 0) std::_Exit(30);
      m->flags |= kMovieContentsChanged;
      const Status written = movie_contents_write(m);
      locked_close(lock, 0);
      std::_Exit(written == STATUS_OK ? 0 : 31);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The bytes of the movie's contents file (its current version).
  static std::string contents_file() {
    char path[kPathSize];
    MovieRecord* m = movie();
    if (object_file_path(path, m->directory, m->id, 0, 0) != STATUS_OK) return "";
    return text_file_read(path);
  }
};

// Fault: the write of the new template read the movie's contents again under the database lock,
// which replaced the movie's templates in memory by those of the file the other station had
// written, so the template just made was gone, without a word, and the level was connected to
// none.
TEST_F(SharedTemplatesProgram, TemplateMadeAfterAnotherStationWroteTheContentsIsKept) {
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = opened_at_a1("templated", &w, {"a001"});
  steps.push_back({[this] {
    key(XK_F9);
    return true;
  }});
  LevelPropertiesDialog* d = nullptr;
  steps.push_back({[&] {
    d = w->level_properties;
    return d && d->built && (d->window.flags & WINDOW_OPEN);
  }, 10});
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->templates_button.gadget);
    return true;
  }, 5});
  LevelTemplatesDialog* t = nullptr;
  steps.push_back({[&] {
    t = d->templates;
    return t && t->built && level_templates_is_open(t);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(level_template_find(movie(), "inked"), nullptr);
  ASSERT_EQ(contents_written_elsewhere(), 0);

  steps = activate(&t->window);
  steps.push_back({[&] {
    click_gadget_of(&t->window, t->name_field.gadget);
    key(XK_End);
    for (int i = 0; i < 40; ++i) key(XK_BackSpace);
    for (KeySym k : {XK_i, XK_n, XK_k, XK_e, XK_d}) key(k);
    return true;
  }});
  steps.push_back({[&] { return std::string(t->name_text) == "inked"; }, 10});
  steps.push_back({[&] {
    click_gadget_of(&t->window, t->by_level.gadget);
    return true;
  }});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps)) << "the name field holds \"" << t->name_text << '"';
  EXPECT_NE(level_template_find(movie(), "inked"), nullptr) << "the new template is gone";
  EXPECT_NE(contents_file().find("inked"), std::string::npos)
      << "the movie's contents file does not hold the new template";

  steps = {{[&] {
             click_gadget_of(&t->window, t->close.gadget);
             return true;
           }, 5},
           {[&] { return !level_templates_is_open(t); }, 10}};
  for (const Step& s : properties_closing(d)) steps.push_back(s);
  for (const Step& s : closing_unsaved(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("templated"));
}

}  // namespace
