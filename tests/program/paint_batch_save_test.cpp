// A paint batch over a strip selection of the Paint variant while the scene is being saved, in
// the program as it is assembled: a "Whole" fill over several pictures is started, then the
// x-sheet window's "Save" of a scene of many pictures; the scene's unsaved state and what its file
// holds when it is opened again are checked.
#include "tests/program/paint_driving.h"

#include <X11/keysym.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "files/file_batch.h"
#include "scene/object_paths.h"
#include "scene/scene_notify.h"
#include "tests/support/picture_items.h"

namespace {

constexpr int32_t kPictures = 30, kBatchRows = 14;
constexpr int32_t kWidth = 1024, kHeight = 768;

// The picture data record of the item of that name, as the scene holds it; empty without one.
std::vector<uint8_t> picture_bytes(SceneRecord* scene, const char* name) {
  PathContext context = path_context_root(scene);
  ObjectSlot* slot = object_path_parse(&context, name, nullptr, nullptr, nullptr);
  if (!slot || picture_swap_in(scene, object_id_of(slot)) != STATUS_OK) return {};
  for (AttributeRecord* r = attribute_record(object_head(slot)->next); r; r = attribute_record(r->next))
    if (r->tag == 'F') return {attribute_data(r), attribute_data(r) + r->size};
  return {};
}

std::string picture_name(int32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "n%03d", i + 1);
  return name;
}

class PaintBatchSaveProgram : public PaintWindowDriving {};

// The fill's batch waits while the save writes: the file holds the scene as the save began, the
// pictures filled after that count as an unsaved change, and closing asks about them; saved
// then, every picture of the batch is filled in the file.
// Fault: the batch went on between the save's steps; the save then marked the scene as saved
// although its file missed the pictures filled after it had written them, so closing asked
// nothing and those fills were lost.
TEST_F(PaintBatchSaveProgram, AWholeFillOverASelectionDuringASaveStaysAnUnsavedChange) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  SceneRecord* scene = nullptr;
  std::vector<Step> steps = scene_creating("batch_save");
  for (Step& s : paint_reach("batch_save", &x, &p)) steps.push_back(s);
  // The strip makes range selections in a level window that opens on Paint: the window is closed
  // and opened again, on the variant it showed last.
  steps.push_back({[&] {
                     click_in_level(p, p->level->close_button.gadget);
                     return true;
                   }, 5});
  steps.push_back({[&] { return !x->level_window || !(x->level_window->window.flags & WINDOW_OPEN); }, 10});
  for (Step& s : paint_from_xsheet(&x, &p)) steps.push_back(s);
  steps.push_back({[&] {
                     // Drawings of noise, which the save writes over many of its steps.
                     scene = p->level->scene;
                     std::mt19937 random(11);
                     for (int32_t i = 0; i < kPictures; ++i) {
                       std::vector<uint32_t> noise(size_t(kWidth) * kHeight);
                       for (uint32_t& word : noise) word = 0xFF000000u | (random() & 0xFFFFFFu);
                       EXPECT_NE(picture_item_add(scene, picture_name(i).c_str(), noise, kWidth, kHeight), 0u);
                     }
                     scene_notify_contents(scene, p->level->shown_container);
                     return true;
                   }, 5});
  steps.push_back(handled());
  steps.push_back({[&] { return p->level->item_strip.row_count >= uint32_t(kPictures); }, 10});
  // The first rows of the strip selected: a click on the first, a Shift click on the last.
  steps.push_back({[&, passes = 0]() mutable {
                     return list_row_click(&p->level->window, p->level->item_strip, 0, &passes);
                   }, 5});
  steps.push_back({[&] { return p->state.current_item_id != 0 && p->canvas_item == p->state.current_item_id; }, 10});
  steps.push_back(handled());
  steps.push_back({[&] {
                     list_row_press(&p->level->window, p->level->item_strip, kBatchRows - 1, XK_Shift_L);
                     return true;
                   }, 5});
  steps.push_back({[&] {
                     const LevelWindow* l = p->level;
                     return l->selection_end - l->selection_first == uint32_t(kBatchRows) && l->pending_list;
                   }, 10});
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  const std::vector<uint8_t> unfilled = picture_bytes(scene, picture_name(kBatchRows - 1).c_str());
  ASSERT_FALSE(unfilled.empty());
  // "Whole", then at once the x-sheet window's "Save" while the batch goes on.
  bool overlapped = false;
  steps = {{[&] {
              click_in_level(p, p->panel.fill_whole.gadget.gadget);
              return true;
            }, 5},
           {[&] { return (p->state.flags & kPictureFlagBatch) != 0; }, 10},
           {[&] {
              click_gadget_of(&x->window, *xsheet_window_gadget(x, kXsSave));
              return true;
            }},
           {[&] {
              if (!file_batch_saves(scene)) return false;
              // Pictures of the batch are still to be filled.
              const uint32_t* next = p->level->pending_cursor;
              overlapped = (p->state.flags & kPictureFlagBatch) && next && *next;
              return true;
            }, 10},
           {[&] { return !file_batches_running() && !(p->state.flags & kPictureFlagBatch); }, 60}};
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(overlapped) << "the batch had filled its pictures before the save began";
  ASSERT_TRUE(wait_idle());
  std::vector<std::vector<uint8_t>> filled;
  for (int32_t i = 0; i < kBatchRows; ++i) filled.push_back(picture_bytes(scene, picture_name(i).c_str()));
  EXPECT_NE(filled.back(), unfilled) << "the batch never filled its last picture";
  EXPECT_TRUE(scene->flags & kSceneModified) << "the pictures filled during the save count as saved";
  steps = {close_clicked(&x), {[&] { return message_of(kTextCloseUnsavedScene) || !xsheet_windows_first(); }, 10}};
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(message_of(kTextCloseUnsavedScene), nullptr) << "closing asks nothing about the filled pictures";
  // "Save" in the question.
  ASSERT_TRUE(run_steps(message_answer(kTextCloseUnsavedScene, 0)));
  ASSERT_TRUE(run_until([] { return xsheet_windows_first() == nullptr && !file_batches_running(); }));
  steps = xsheet_opening("batch_save", 0, &x);
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(x, nullptr);
  scene = x->xsheet->scene;
  for (int32_t i = 0; i < kBatchRows; ++i) {
    SCOPED_TRACE(picture_name(i));
    EXPECT_TRUE(picture_bytes(scene, picture_name(i).c_str()) == filled[size_t(i)]) << "the file lost the fill";
  }
  EXPECT_FALSE(picture_bytes(scene, picture_name(kPictures - 1).c_str()).empty());
  EXPECT_TRUE(run_steps(closing(&x)));
}

}  // namespace
