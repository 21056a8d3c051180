// Test support for the level window and its contents in the started program: the scene "shot"
// of a movie of the case's own, registered and loaded through the program's own calls, with a
// few named items, and a level window record to open on it with the program's level window
// calls, as an x-sheet window opens one. A test names its movie and items; the level window
// closes as each script ends and as the case ends, and the scene and the movie go with the case.
#pragma once
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/sheet_module.h"
#include "windows/level/level_window.h"

class LevelSceneFixture : public SceneDialogFixture {
 protected:
  struct ItemSpec {
    const char* name;
    uint8_t kind;
  };
  // The movie's name (a number follows it) and the items the scene starts with.
  virtual const char* movie_name() const = 0;
  virtual std::vector<ItemSpec> item_specs() const = 0;

  void SetUp() override {
    // What a case adds to its movie (palettes, settings) is not the next case's.
    movie_name_ = movie_name() + std::to_string(++serial());
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    SceneEntry* entry = scene_register_in(movie_, "shot", {"x"});
    ASSERT_NE(entry, nullptr);
    scene_ = scene_load_registered(entry, movie_, kLoadNormal);
    ASSERT_NE(scene_, nullptr);
    xsheet_ = scene_->xsheets;
    PathContext root = path_context_root(scene_);
    for (const ItemSpec& item : item_specs()) {
      AttributeRecord* head = object_create_at_path(item.name, &root, item.kind, 0);
      ASSERT_NE(head, nullptr) << item.name;
      ids_.push_back(head->size & ~kIdModifierMask);
    }
    level_ = static_cast<LevelWindow*>(std::calloc(1, sizeof(LevelWindow)));
    level_->strip_width = -1;
    level_->pane_height = -1;
    level_->cascade_slot = -1;
  }
  void TearDown() override {
    if (level_) {
      level_window_close_if_open(level_, 0);
      // A record that was never opened may still be in the polled list (a case polled it).
      if (level_->window.link) window_remove(&level_->window);
    }
    wait_idle();
    std::free(level_);
    level_ = nullptr;
    if (scene_) scene_release(scene_);
    scene_ = nullptr;
    SceneDialogFixture::TearDown();
  }
  // Called as each script ends, done or not: the level window closes, as it did when the script
  // began without one.
  void script_ending() override {
    if (level_) level_window_close_if_open(level_, 0);
  }
  using SceneDialogFixture::xid;
  Window xid() const { return level_->window.platform.x_window; }
  Status open_on(ObjectId item, int32_t mode = kLevelModeChoose) {
    return level_window_open(level_, nullptr, nullptr, xsheet_, scene_, item, mode, 1, 0);
  }

  SceneRecord* scene_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  std::vector<ObjectId> ids_;
  LevelWindow* level_ = nullptr;
};
