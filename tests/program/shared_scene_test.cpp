// Two stations on one scene: the program changes a scene in its x-sheet window while another
// station (a second process of another user number, holding its user's lock file) has
// published the same scene in the lock registry. The program's user is told of that user by the
// time the Save is clicked, before the save replaces the scene's file.
#include "tests/program/xsheet_table_driving.h"

#include <sys/wait.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <cstdlib>

#include "foundation/data_tree.h"
#include "foundation/locked_file.h"
#include "scene/lock_registry.h"
#include "scene/scene_change.h"
#include "scene/station.h"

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

class SharedSceneProgram : public XsheetTableDriving {};

// Fault: the program looked at the registry only once a minute, so the save went through (and
// replaced the other user's version) before its user heard of the other user.
TEST_F(SharedSceneProgram, ChangedSceneThatAnotherUserPublishedIsToldAtTheSave) {
  ASSERT_NE(station_user_number(), 0u) << "the program runs with a user number";
  ASSERT_NE(scene_made("shared", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("shared", 0, &w);
  steps.push_back({[this, &w] {
    items_made(w, {"a001"});
    click_cell(w, 0, 0);
    return true;
  }, 5});
  steps.push_back({[&w] { return w->active_table->cursor_column == w->active_table->columns; }, 5});
  steps.push_back({[this] {
    type("a001");
    key(XK_Return);
    return true;
  }});
  steps.push_back({[&w] { return (w->xsheet->scene->flags & kSceneModified) && !lock_registry_pending(); }, 10});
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
  steps = {{[this, &w] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsClose));
    return true;
  }, 5}};
  steps.push_back({[] { return xsheet_windows_first() == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
