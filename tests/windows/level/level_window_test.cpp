// The level window in the started program, opened with the program's call as the x-sheet window
// opens it: it opens the content that the item's kind asks for and its tabs switch it, its sizers
// move the borders of the side panel and the pane, the item strip's keys switch the current item,
// and the "save" key writes the scene, or goes to the owner, or does nothing when neither can
// save; the scene being destroyed closes the window.
#include "tests/windows/level/level_scene_fixture.h"

#include "scene/movie_contents.h"
#include "scene/movie_watchers.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/scene_files.h"
#include "scene/scene_notify.h"
#include "scene/sheet_module.h"
#include "windows/level/level_texts.h"
#include "windows/level/level_window.h"
#include "display/theme_colours.h"

namespace {

int g_owner_saves = 0;
Status owner_save(XsheetWindow*, LevelWindow*, int32_t flag) {
  EXPECT_EQ(flag, 1);
  ++g_owner_saves;
  return STATUS_OK;
}

class LevelWindowTest : public LevelSceneFixture {
 protected:
  const char* movie_name() const override { return "levels"; }
  std::vector<ItemSpec> item_specs() const override {
    return {{"a_pic", 'P'}, {"b_pic", 'P'}, {"c_snd", 'S'}, {"d_mov", 'M'}, {"e_dir", 'D'}};
  }
  void SetUp() override {
    g_owner_saves = 0;
    LevelSceneFixture::SetUp();
    if (level_) {
      level_->window.width = 900;
      level_->window.height = 640;
    }
  }
  static int centre_x(const GadgetRecord& g) { return (g.box.rect.x1 + g.box.rect.x2) / 2; }
  static int centre_y(const GadgetRecord& g) { return (g.box.rect.y1 + g.box.rect.y2) / 2; }

  std::vector<Step> activate_level() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  // Steps that drag a sizer by (dx, dy) with the real pointer.
  std::vector<Step> drag(SizerGadget* s, int dx, int dy) {
    return {{[this, s] {
               xtest_move_to(observer_, xid(), centre_x(s->gadget), centre_y(s->gadget));
               button(true);
               return true;
             }, 5},
            {[this, dx, dy] {
               xtest_move_to(observer_, xid(), start_x_ + dx / 2, start_y_ + dy / 2);
               return true;
             }, 5},
            {[this, dx, dy] {
               xtest_move_to(observer_, xid(), start_x_ + dx, start_y_ + dy);
               return true;
             }, 5},
            {[this] {
               button(false);
               return true;
             }, 10}};
  }

  int start_x_ = 0, start_y_ = 0;
};

// The item's kind chooses the mode and the content the program opens for it: a picture, a sound
// and a mover each their own; a folder or no item fits no mode, and the window stays in the one
// it showed last. The tab of the mode is marked, and the window closed gives back its scene
// reference and leaves no content behind.
TEST_F(LevelWindowTest, TheItemKindChoosesTheContent) {
  const struct {
    int item;  // index into ids_, -1 none
    int32_t mode, variant;
  } cases[] = {
      {0, kLevelModePicture, 2},
      {2, kLevelModeSound, -1},
      {3, kLevelModeMover, -1},
      {4, kLevelModeMover, -1},
      {-1, kLevelModeMover, -1},
  };
  std::vector<Status (*)(LevelWindow*, int32_t)> contents;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(open_on(c.item >= 0 ? ids_[size_t(c.item)] : 0), STATUS_OK);
    EXPECT_EQ(level_->mode, c.mode);
    if (c.variant >= 0) EXPECT_EQ(level_->variant, c.variant);
    EXPECT_NE(level_->content_callback, nullptr);
    contents.push_back(level_->content_callback);
    EXPECT_GT(level_->content_area.x2, level_->content_area.x1) << "the content has its area";
    const ButtonGadget* tabs[3] = {&level_->tab_pictures, &level_->tab_sounds, &level_->tab_movers};
    for (int t = 0; t < 3; ++t) {
      const bool marked = (tabs[t]->button_flags & BUTTON_ON) != 0;
      EXPECT_EQ(marked, c.mode == t + 1) << "tab " << t;
    }
    level_window_close(level_, 0);
    EXPECT_EQ(level_->content_callback, nullptr);
    EXPECT_FALSE(level_->window.flags & WINDOW_OPEN);
    EXPECT_EQ(level_->watching, nullptr);
    EXPECT_EQ(scene_->reference_count, 1u) << "the window gave back its scene reference";
  }
  ASSERT_EQ(contents.size(), 5u);
  EXPECT_NE(contents[0], contents[1]) << "a picture and a sound have contents of their own";
  EXPECT_NE(contents[1], contents[2]) << "a sound and a mover have contents of their own";
  EXPECT_NE(contents[0], contents[2]);
  EXPECT_EQ(contents[3], contents[2]) << "a folder keeps the mover content";
}

// The tabs switch the mode with its content; the scene's reference is held once while the window
// watches it.
TEST_F(LevelWindowTest, TheTabsSwitchTheModeAndItsContent) {
  ASSERT_EQ(open_on(ids_[2]), STATUS_OK);
  EXPECT_EQ(level_->mode, kLevelModeSound);
  Status (*const sound)(LevelWindow*, int32_t) = level_->content_callback;
  EXPECT_NE(sound, nullptr);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] {
    click_gadget_of(&level_->window, level_->tab_movers.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return level_->mode == kLevelModeMover; }, 5});
  steps.push_back({[&] {
    EXPECT_NE(level_->content_callback, nullptr);
    EXPECT_NE(level_->content_callback, sound) << "the mover content took the sound content's place";
    EXPECT_TRUE(level_->tab_movers.button_flags & BUTTON_ON);
    EXPECT_FALSE(level_->tab_sounds.button_flags & BUTTON_ON);
    EXPECT_EQ(level_->watching, level_);
    EXPECT_EQ(scene_->reference_count, 2u);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(LevelWindowTest, SizersKeysAndTheSaveKeyThroughTheEventLoop) {
  ASSERT_EQ(open_on(ids_[0]), STATUS_OK);
  LevelWindow* l = level_;
  ASSERT_GT(l->strip_width_used, 0) << "the side panel is shown";
  ASSERT_GT(l->pane_height, 0);
  EXPECT_STREQ(l->item_name, "a_pic");
  EXPECT_EQ(l->current_item, ids_[0]);
  scene_set_modified(scene_, 1);
  const int32_t strip_before = l->strip_width;
  int32_t used_before = 0, pane_before = 0;
  std::vector<Step> steps = activate_level();
  // The strip sizer 60 pixels to the left: the panel grows by 60.
  steps.push_back({[&] {
    start_x_ = centre_x(l->strip_sizer.gadget);
    start_y_ = centre_y(l->strip_sizer.gadget);
    return true;
  }});
  for (Step& s : drag(&l->strip_sizer, -60, 0)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_EQ(l->strip_width, strip_before + 60);
    used_before = l->strip_width_used;
    pane_before = l->pane_height;
    start_x_ = centre_x(l->pane_sizer.gadget);
    start_y_ = centre_y(l->pane_sizer.gadget);
    return true;
  }});
  // The pane sizer 40 pixels up: the pane grows by 40, the panel stays.
  for (Step& s : drag(&l->pane_sizer, 0, -40)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_EQ(l->pane_height, pane_before + 40);
    EXPECT_EQ(l->pane_region.y1, l->window.height - l->pane_height) << "the pane is shown in its new region";
    EXPECT_EQ(l->strip_width_used, used_before);
    EXPECT_EQ(l->content_area.y2, l->pane_sizer.gadget.box.rect.y1);
    start_x_ = centre_x(l->corner_sizer.gadget);
    start_y_ = centre_y(l->corner_sizer.gadget);
    pane_before = l->pane_height;
    used_before = l->strip_width;
    return true;
  }});
  // The corner sizer 30 to the left and 20 down: both borders follow.
  for (Step& s : drag(&l->corner_sizer, -30, 20)) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_EQ(l->strip_width, used_before + 30);
    EXPECT_EQ(l->pane_height, pane_before - 20);
    EXPECT_EQ(l->content_area.x2, l->window.width - l->strip_width);
    // The first row of the strip, then the next with the arrow key.
    const ListGadget& strip = l->item_strip;
    xtest_move_to(observer_, xid(), centre_x(strip.gadget), strip.gadget.box.rect.y1 + strip.row_height / 2 + 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return l->current_item == ids_[0]; }, 5});
  steps.push_back({[&] {
    key(XK_Down);
    return true;
  }});
  steps.push_back({[&] { return l->current_item == ids_[1]; }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(l->item_name, "b_pic");
    EXPECT_TRUE(scene_->flags & kSceneModified);
    // The scene bound to its entry, as the scene list opens it, with its thumbnails lost: the
    // save makes them again. A click into the content area, then the save key.
    SceneEntry* entry = movie_scene_entry_find(movie_, scene_->movie_number, scene_->scene_number);
    EXPECT_NE(entry, nullptr);
    if (entry) {
      scene_attach_view(scene_, entry, movie_, 0);
      scene_entry_settings_free(entry);
      entry->flags &= ~kEntryThumbnail;
    }
    xtest_move_to(observer_, xid(), l->content_area.x2 / 2, l->content_area.y2 / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    key(XK_s, true);
    return true;
  }});
  steps.push_back({[&] { return !(scene_->flags & kSceneModified); }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(seen_messages().empty());
    // The saved scene's thumbnails are back, one record per x-sheet, in the registered entry.
    const SceneEntry* entry = movie_scene_entry_find(movie_, scene_->movie_number, scene_->scene_number);
    EXPECT_TRUE(entry && (entry->flags & kEntryThumbnail) && entry->settings);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_window_picture"), 0);
    // The side panel shows the window's background where no gadget lies, and the buttons are
    // drawn over it.
    const unsigned long background = theme_colour_pixel(l->window.style);
    EXPECT_NE(background, 0ul) << "the dialog background is not black";
    const int panel_x = l->window.width - l->strip_width_used;
    int free_x = -1, free_y = -1;
    EXPECT_TRUE(free_point(&l->window, Rect{panel_x, 0, l->window.width, l->window.height}, &free_x, &free_y))
        << "the side panel has a place without gadgets";
    if (free_x >= 0) EXPECT_EQ(pixel(xid(), free_x, free_y), background) << free_x << "," << free_y;
    const Rect& close = l->close_button.gadget.box.rect;
    EXPECT_NE(pixel(xid(), close.x1 + (close.x2 - close.x1) / 6, (close.y1 + close.y2) / 2), 0u);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(LevelWindowTest, SavingGoesToTheOwnerOrIsDisabled) {
  // An external scene is never written by the window itself; without an owner to save it the
  // user is told that it was not saved.
  scene_->flags |= kSceneExternalFile;
  ASSERT_EQ(open_on(ids_[3]), STATUS_OK);
  LevelWindow* l = level_;
  EXPECT_FALSE(level_window_may_save(l));
  EXPECT_TRUE(l->save_button.gadget.flags & GADGET_INACTIVE_LOOK);
  std::vector<Step> steps = activate_level();
  steps.push_back({[&] {
    key(XK_s, true);
    return true;
  }, 10});
  // The window cannot write it: the user is told, and the message is closed.
  steps.push_back({[&] { return open_question(kLwTextWriteScene) != nullptr; }, 5});
  steps.push_back({[&] {
    message_window_close(open_question(kLwTextWriteScene), 0);
    return true;
  }});
  steps.push_back({[&] { return open_question(kLwTextWriteScene) == nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kLwTextWriteScene});
    l->owner_save_callback = owner_save;
    level_window_layout(l);
    EXPECT_FALSE(l->save_button.gadget.flags & GADGET_INACTIVE_LOOK);
    key(XK_s, true);
    return true;
  }});
  steps.push_back({[&] { return g_owner_saves == 1; }, 5});
  steps.push_back({[&] {
    // A scene of the movie database goes to the owner for "Save as" only.
    scene_->flags &= ~kSceneExternalFile;
    scene_set_modified(scene_, 1);
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), True, CurrentTime);
    key(XK_s, true);
    XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, XK_Shift_L), False, CurrentTime);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return g_owner_saves == 2; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(scene_->flags & kSceneModified);
    key(XK_s, true);
    return true;
  }});
  steps.push_back({[&] { return !(scene_->flags & kSceneModified); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(g_owner_saves, 2);
    EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kLwTextWriteScene}) << "a save failed after the first";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(LevelWindowTest, TheSceneDestroyedClosesTheWindowWithoutReleasingIt) {
  ASSERT_EQ(open_on(ids_[2]), STATUS_OK);
  ASSERT_EQ(level_->watching, level_);
  ASSERT_NE(level_->content_callback, nullptr);
  level_window_scene_destroyed(&level_->scene_watcher);
  EXPECT_EQ(level_->content_callback, nullptr) << "the sound content was closed";
  EXPECT_FALSE(level_->window.flags & WINDOW_OPEN);
  EXPECT_EQ(level_->watching, nullptr);
  EXPECT_EQ(scene_->reference_count, 2u) << "the reference goes with the scene, not through a release";
  scene_->reference_count = 1;
}

}  // namespace
