// The load of a big picture into the Paint variant's canvas in the program as it is assembled:
// the picture's sublayer is decoded in steps under a progress window; the level window closed
// meanwhile ends the steps with it, leaves the item's stored picture as it was and holds no
// input back, so that "Edit" opens the window again and the
// canvas then shows the picture's pixels.
#include "tests/program/paint_driving.h"

#include <cstdint>
#include <vector>

#include "capture/picture_item_operation.h"
#include "capture/picture_item_write.h"
#include "files/file_batch.h"
#include "scene/attribute_chain.h"
#include "windows/picture/canvas_load_steps.h"

namespace {

class PaintCanvasLoadProgram : public PaintWindowDriving {
 protected:
  // The bytes of the item's stored pictures, read with the item swapped in.
  static std::vector<uint8_t> stored_pictures(SceneRecord* scene, ObjectId item) {
    std::vector<uint8_t> bytes;
    if (picture_swap_in(scene, item) != STATUS_OK) return bytes;
    ObjectSlot* slot = object_slot_find(scene, item);
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    for (AttributeRecord* r = head ? attribute_record(head->next) : nullptr; r; r = attribute_record(r->next)) {
      if (r->tag != 'F') continue;
      const uint8_t* data = attribute_data(r);
      bytes.insert(bytes.end(), data, data + r->size);
    }
    picture_release(scene, item, 0);
    return bytes;
  }
};

TEST_F(PaintCanvasLoadProgram, TheLevelWindowClosedWhileABigPictureLoadsLeavesThePictureWhole) {
  constexpr int32_t kWidth = 4000, kHeight = 3000;
  // Opaque noise: nothing repeats, so the stored picture is as big as the raw one.
  std::vector<uint32_t> raw(size_t(kWidth) * kHeight);
  uint32_t seed = 0x2545F491;
  for (uint32_t& word : raw) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    word = 0xFF000000u | (seed & 0xFFFFFF);
  }
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = scene_creating("big load");
  for (Step& s : paint_reach("big load", &x, &p)) steps.push_back(s);
  SceneRecord* scene = nullptr;
  ObjectId item = 0;
  std::vector<uint8_t> stored;
  // The picture is written into the level as "Create" writes its pictures, then shown as the
  // level window's current item.
  steps.push_back({[&] {
    scene = x->xsheet->scene;
    bool folder = false, was_picture = false;
    AttributeRecord* head = picture_target_prepare(&p->state, "big", 0, &folder, &was_picture);
    if (!head) return false;
    std::vector<uint32_t> picture = raw;
    uint32_t id = 0;
    const uint8_t flags = uint8_t(std::clamp(p->state.draw_layer, 0, 7) * 8);
    if (picture_item_write(head, picture.data(), nullptr, nullptr, scene, kWidth, kHeight, 0, flags, nullptr, nullptr,
                           nullptr, 0, &id) != STATUS_OK)
      return false;
    item = ObjectId(id);
    stored = stored_pictures(scene, item);
    level_window_show_item(p->level, item, 0);
    return true;
  }, 5});
  steps.push_back({[&] { return canvas_load_steps_running(p); }, 10});
  ASSERT_TRUE(run_steps(steps)) << "the big picture's load runs in steps";
  ASSERT_GT(stored.size(), size_t(kWidth) * kHeight) << "the stored picture is big";

  // Closed as its x-sheet window closes it; a close by the user waits for the progress window,
  // which alone takes input while the steps run.
  steps = {{[&] {
             EXPECT_TRUE(canvas_load_steps_running(p)) << "the steps still run at the close";
             level_window_close(p->level, 0);
             return true;
           }},
           {[&] { return !x->level_window || !(x->level_window->window.flags & WINDOW_OPEN); }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "the level window closes while the picture loads";
  EXPECT_EQ(file_batches_running(), nullptr) << "the steps ended with the window";
  EXPECT_EQ(stored_pictures(scene, item), stored) << "the item's stored picture is as it was";

  // Input is not held: "Edit" opens the window again, and the item loads whole.
  p = nullptr;
  steps = {{[&] {
             xtest_focus(observer_, xid(&x->window));
             return true;
           }},
           {[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 10},
           {[&] {
             GadgetRecord* edit = xsheet_window_gadget(x, kXsEdit);
             if (!edit || !(edit->flags & GADGET_ACTIVE)) return false;
             click_gadget_of(&x->window, *edit);
             return true;
           }, 5},
           {[&] {
             LevelWindow* l = x->level_window;
             p = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
             if (!p) return false;
             if (p->state.current_item_id != (item & ~kIdModifierMask)) level_window_show_item(l, item, 0);
             return true;
           }, 10},
           {[&] { return p->canvas_item == (item & ~kIdModifierMask) && !canvas_load_steps_running(p); }, 10}};
  ASSERT_TRUE(run_steps(steps)) << "the window opens again on the item and loads it";
  EXPECT_TRUE(canvas(p) == raw) << "the canvas shows the picture's pixels";
  EXPECT_TRUE(run_steps(closing_unsaved(&x)));
}

}  // namespace
