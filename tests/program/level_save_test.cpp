// The level window's "Save scene" menu in the program as it is assembled: a click on the button
// itself and its "Save" entry save the scene of the window on each content, as a user saves it.
#include "tests/program/xsheet_table_driving.h"

#include <sys/stat.h>

#include <glob.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"
#include "windows/level/level_texts.h"
#include "windows/level/level_window.h"

namespace {

class LevelSaveProgram : public XsheetTableDriving {
 protected:
  // The modification times of the scene files of the data root's movies.
  static std::map<std::string, long long> scene_files() {
    std::map<std::string, long long> out;
    glob_t found{};
    const std::string pattern = data_root() + "/movies/*/*.ba";
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i) {
        struct stat st {};
        if (stat(found.gl_pathv[i], &st) == 0)
          out[found.gl_pathv[i]] = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
      }
    }
    globfree(&found);
    return out;
  }
};

// Fault: the button's notice carried the chosen entry (0 for the button itself) where the frame
// looked for its command, so neither a click nor "Save" saved anything, and the value record
// kept the entry as its command from then on.
TEST_F(LevelSaveProgram, TheSaveSceneButtonAndItsSaveEntrySaveTheSceneOnEveryContent) {
  ASSERT_NE(scene_made("saving", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("saving", 0, &w)));
  const struct {
    int record_entry;  // of the x-sheet's Record menu
    int32_t mode;
    const char* name;
  } contents[] = {{0, kLevelModePicture, "pictures"}, {2, kLevelModeSound, "sounds"},
                  {3, kLevelModeMover, "movers"}};
  for (const auto& c : contents) {
    for (int way = 0; way < 2; ++way) {
      SCOPED_TRACE(std::string(c.name) + (way ? ", the Save entry" : ", the button"));
      LevelWindow* l = nullptr;
      std::vector<Step> steps = choice_pick(&w, kXsRecord, c.record_entry);
      steps.push_back({[&] {
        l = w->level_window;
        return l && (l->window.flags & WINDOW_OPEN) && l->mode == c.mode && l->content_state;
      }, 10});
      ASSERT_TRUE(run_steps(steps));
      ASSERT_TRUE(wait_idle());
      const std::map<std::string, long long> before = scene_files();
      if (way == 0) {
        steps = {{[&] {
          click_gadget_of(&l->window, l->save_button.gadget);
          return true;
        }}};
      } else {
        steps = choice_menu_choose([l] { return xid(&l->window); }, [l] { return &l->save_button; }, 1);
      }
      ASSERT_TRUE(run_steps(steps));
      EXPECT_TRUE(run_until([&] { return scene_files() != before; }))
          << "the scene file was written anew";
      ASSERT_TRUE(wait_idle());
      EXPECT_EQ(l->save_value.value, uint32_t(kLevelSave)) << "the button keeps its command";
      EXPECT_EQ(message_of(kLwTextWriteScene), nullptr) << "no save failure was told";
    }
  }
}

// After a caught fault the scene's file is not written over: the level window's "Save scene"
// then tells the user that the scene was not saved, as the x-sheet's Save does, and leaves the
// file as it was.
// Fault: the click did nothing at all, with no word, so the work seemed saved.
TEST_F(LevelSaveProgram, SaveSceneThatMayNotWriteTellsTheUser) {
  run_in_fresh_process([this] {
    Problems p;
    if (!scene_made("not saved after a fault", {"main"})) return std::string("no scene");
    XsheetWindow* w = nullptr;
    LevelWindow* l = nullptr;
    std::vector<Step> steps = xsheet_opening("not saved after a fault", 0, &w);
    for (const Step& s : choice_pick(&w, kXsRecord, 0)) steps.push_back(s);
    steps.push_back({[&] {
      l = w->level_window;
      return l && (l->window.flags & WINDOW_OPEN) && l->content_state;
    }, 10});
    bool faulted = false;
    for (const Step& s : fault_caught(&faulted)) steps.push_back(s);
    std::map<std::string, long long> before;
    steps.push_back({[&] {
      before = scene_files();
      click_gadget_of(&l->window, l->save_button.gadget);
      return true;
    }, 5});
    steps.push_back({[] { return message_of(kLwTextWriteScene) != nullptr; }, 10});
    p.expect(run_steps(steps, 8000), "the level window's Save scene told nothing after the fault");
    p.expect(faulted, "no fault was raised");
    p.expect(!before.empty() && scene_files() == before, "the scene's file was written after the fault");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

// Fault: the Shutter menu was a choice whose first entry ("None") is its caption and whose value
// word answers the entry: a click only pressed it, "None" could not be chosen, and a chosen
// entry set no shutter but went on as a command of its number.
TEST_F(LevelSaveProgram, TheShutterMenuSetsTheShutterItShows) {
  ASSERT_NE(scene_made("shutter", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ASSERT_TRUE(run_steps(xsheet_opening("shutter", 0, &w)));
  LevelWindow* l = nullptr;
  std::vector<Step> steps = choice_pick(&w, kXsRecord, 2);  // Sounds
  steps.push_back({[&] {
    l = w->level_window;
    return l && (l->window.flags & WINDOW_OPEN) && l->content_state;
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  const struct {
    int entry;
    uint32_t flags;
  } choices[] = {{1, kLevelShutterFlash}, {3, kLevelShutterFlash | kLevelShutterBeep},
                 {2, kLevelShutterBeep}, {0, 0}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.entry);
    ASSERT_TRUE(run_steps(menu_entry(&l->window, l->shutter_menu, c.entry)));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(l->shutter_value.choice, uint32_t(c.entry));
    EXPECT_EQ(l->flags & (kLevelShutterFlash | kLevelShutterBeep), c.flags);
    EXPECT_EQ(l->shutter_value.value, uint32_t(kLevelShutter));
  }
}

}  // namespace
