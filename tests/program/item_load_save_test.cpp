// A load of several files into items of the x-sheet window while its scene is being saved, in the
// program as it is assembled: "Load item" with many pictures chosen and "Create new", then at once
// the window's "Save" of a scene of many large pictures; the scene's unsaved state, the question
// on closing and what the scene's file holds when it is opened again are checked.
#include "tests/program/item_selector_driving.h"

#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/file_batch.h"
#include "scene/object_paths.h"
#include "scene/scene_notify.h"
#include "tests/support/picture_items.h"
#include "windows/xsheet/item_file_transfers.h"

namespace {

constexpr int32_t kFiles = 20, kPictures = 400;
constexpr int32_t kSide = 128;
// "Create new" of the question that asks how the chosen files go into items.
constexpr int kAnswerNewItems = 1;

std::string numbered(const char* prefix, int32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%03d", prefix, i + 1);
  return name;
}

bool item_there(SceneRecord* scene, const std::string& name) {
  PathContext context = path_context_root(scene);
  return object_path_parse(&context, name.c_str(), nullptr, nullptr, nullptr) != nullptr;
}

int32_t files_loaded(SceneRecord* scene) {
  int32_t count = 0;
  for (int32_t i = 0; i < kFiles; ++i) count += item_there(scene, numbered("a", i)) ? 1 : 0;
  return count;
}

class ItemLoadSaveProgram : public ItemSelectorDriving {
 protected:
  void SetUp() override {
    ItemSelectorDriving::SetUp();
    root_ = testing::TempDir() + "item_load_save_" + std::to_string(getpid());
    std::filesystem::create_directories(root_);
    // Named to come before the scene's own pictures: each loaded item takes a place the save has
    // already gone past.
    for (int32_t i = 0; i < kFiles; ++i) picture_write(root_ + "/" + numbered("a", i) + ".bmp");
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    ItemSelectorDriving::TearDown();
  }

  std::string root_;
};

// The load waits while the save writes: the file holds the scene as the save began, the items
// loaded after that count as an unsaved change, and closing asks about them; saved then, every
// loaded item is in the file.
// Fault: the load put each finished file into the scene between the save's steps; the save then
// marked the scene as saved although its file missed the items made after it had gone past
// their places, so closing asked nothing and those items were lost.
TEST_F(ItemLoadSaveProgram, ItemsLoadedDuringASaveStayAnUnsavedChange) {
  std::vector<Step> steps = xsheet_with_actions("load during save");
  ASSERT_TRUE(run_steps(steps));
  SceneRecord* scene = w_->xsheet->scene;
  // Pictures of noise, which the save writes over many of its steps.
  std::mt19937 random(5);
  for (int32_t i = 0; i < kPictures; ++i) {
    std::vector<uint32_t> noise(size_t(kSide) * kSide);
    for (uint32_t& word : noise) word = 0xFF000000u | (random() & 0xFFFFFFu);
    ASSERT_NE(picture_item_add(scene, numbered("n", i).c_str(), noise, kSide, kSide), 0u);
  }
  scene_notify_contents(scene, 0);
  // Every file of the folder chosen (the list shows them all): a click on the first row, a Shift
  // click on the last.
  steps = load_item_selector(root_);
  steps.push_back({[] { return selector()->lists.files.count == kFiles; }, 10});
  steps.push_back({[this, passes = 0]() mutable {
                     return list_row_click(&selector()->window, selector()->file_list, 0, &passes);
                   }, 5});
  steps.push_back({[this] {
                     list_row_press(&selector()->window, selector()->file_list, kFiles - 1, XK_Shift_L);
                     return true;
                   }, 5});
  steps.push_back({[] { return selector()->selector.file_count == kFiles; }, 10});
  steps.push_back({[this] {
                     click_gadget_of(&selector()->window, selector()->confirm.gadget);
                     return true;
                   }, 5});
  steps.push_back({[] { return message_of(kTextAskLoadItems) != nullptr; }, 10});
  ASSERT_TRUE(run_steps(steps)) << "the files were not chosen";
  // "Create new", then at once the window's "Save" while the load goes on.
  bool overlapped = false;
  steps = message_answer(kTextAskLoadItems, kAnswerNewItems);
  steps.push_back({[this] {
                     click_gadget_of(&w_->window, *xsheet_window_gadget(w_, kXsSave));
                     return true;
                   }});
  steps.push_back({[&] {
                     if (!file_batch_saves(scene)) return false;
                     overlapped = item_transfers_busy(w_) && files_loaded(scene) < kFiles;
                     return true;
                   }, 10});
  steps.push_back({[&] { return !file_batches_running() && !item_transfers_busy(w_); }, 60});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(overlapped) << "the load had ended before the save began";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(files_loaded(scene), kFiles);
  EXPECT_TRUE(scene->flags & kSceneModified) << "the items loaded during the save count as saved";
  steps = {close_clicked(&w_), {[this] { return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first(); }, 10}};
  ASSERT_TRUE(run_steps(steps));
  EXPECT_NE(message_of(kTextCloseUnsavedScene), nullptr) << "closing asks nothing about the loaded items";
  // "Save" in the question.
  if (message_of(kTextCloseUnsavedScene)) ASSERT_TRUE(run_steps(message_answer(kTextCloseUnsavedScene, 0)));
  ASSERT_TRUE(run_until([] { return xsheet_windows_first() == nullptr && !file_batches_running(); }));
  steps = xsheet_opening("load during save", 0, &w_);
  ASSERT_TRUE(run_steps(steps));
  scene = w_->xsheet->scene;
  EXPECT_EQ(files_loaded(scene), kFiles) << "the file lost loaded items";
  EXPECT_TRUE(item_there(scene, numbered("n", kPictures - 1)));
  EXPECT_TRUE(run_steps(closing(&w_)));
  EXPECT_TRUE(scene_removed("load during save"));
}

}  // namespace
