// Test support for the level window and its contents: a scene of a movie in a private movie
// database with a few named items, and a level window record ready to be opened on it (as an
// x-sheet window embeds one). A test names its movie and items; the level window is closed and
// everything released at the end.
#pragma once
#include "tests/gui/widget_test_support.h"
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstdlib>
#include <vector>

#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/sheet_module.h"
#include "windows/level/level_window.h"

class LevelSceneFixture : public ConfiguredFixture {
 protected:
  struct ItemSpec {
    const char* name;
    uint8_t kind;
  };
  virtual const char* movie_name() const = 0;
  virtual std::vector<ItemSpec> item_specs() const = 0;

  void SetUp() override {
    ConfiguredFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_sheet(), STATUS_OK);
    *message_hooks() = recording_message_hooks();
    messages_clear();
    ASSERT_EQ(movie_create(movie_name(), nullptr, nullptr, 0), STATUS_OK);
    movie_ = movie_find_by_name(movie_name());
    ASSERT_NE(movie_, nullptr);
    movie_load(movie_, 0);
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
    level_->window.width = 900;
    level_->window.height = 640;
  }
  void TearDown() override {
    level_window_close_if_open(level_, 0);
    std::free(level_);
    if (scene_) scene_release(scene_);
    level_content_openers_install(nullptr);
    messages_clear();
    *message_hooks() = MessageHooks{};
    if (MovieRecord* m = movie_find_by_name(movie_name())) movie_delete(m->id);
    movie_lists_free();
    exit_sheet();
    ConfiguredFixture::TearDown();
  }
  void script_ending() override { level_window_close_if_open(level_, 0); }
  Window xid() const { return level_->window.platform.x_window; }
  Status open_on(ObjectId item, int32_t mode = kLevelModeChoose) {
    return level_window_open(level_, nullptr, nullptr, xsheet_, scene_, item, mode, 1, 0);
  }

  MovieRecord* movie_ = nullptr;
  SceneRecord* scene_ = nullptr;
  XsheetRecord* xsheet_ = nullptr;
  std::vector<ObjectId> ids_;
  LevelWindow* level_ = nullptr;
};
