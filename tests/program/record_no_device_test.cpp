// The Record window with no capture device at all, in the program as it is assembled: capturing,
// and the field frame of "Configure pegs" drawn without frames. The test device is not asked for
// (as on a machine without a camera), the devices are probed again before the case, and the test
// device comes back after it.
#include "tests/program/record_driving.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "capture/card_test_device.h"
#include "capture/io_module.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "tests/support/picture_items.h"
#include "windows/message/message_window.h"

namespace {

constexpr uint32_t kNoPictureText = 0x1001C8;

class NoDeviceProgram : public RecordDriving {
 protected:
  void SetUp() override {
    RecordDriving::SetUp();
    setenv(kCardTestDeviceVariable, "0", 1);
    capture_devices_reprobe(0);
  }
  void TearDown() override {
    RecordDriving::TearDown();
    setenv(kCardTestDeviceVariable, "1", 1);
    capture_devices_reprobe(0);
  }

  // The width and height of the item's picture header, {0, 0} without one.
  static std::pair<int, int> picture_size(SceneRecord* scene, ObjectId id) {
    ObjectSlot* slot = object_slot_find(scene, id);
    if (!slot || !slot->head) return {0, 0};
    const AttributeRecord* head = object_head(slot);
    const auto* header = static_cast<const uint8_t*>(attribute_find_exact(head->next, 'H', 0));
    return header ? std::pair<int, int>{be16_read(header), be16_read(header + 2)} : std::pair<int, int>{0, 0};
  }

  // The canvas view's pixels on the screen in the field frame's dark green.
  int64_t field_frame_pixels(LevelWindow* l, PictureWindow* p) {
    const std::vector<uint32_t> pixels = region_pixels(xid(&l->window), p->canvas_view.gadget.box.rect);
    return std::count(pixels.begin(), pixels.end(), 0x003F00u);
  }

  // "Rotate:" set back to "None": the canvas shows no field frame. The next Record window of the
  // process opens with the rotation this one closes with.
  void none_shown_without_frame(LevelWindow* l, PictureWindow* p) {
    std::vector<Step> back = activate(&l->window);
    for (const Step& s : menu_entry(&l->window, p->record.rotate, 0)) back.push_back(s);
    back.push_back(settled([p] { return p->capture.rotation == 0; }));
    EXPECT_TRUE(run_steps(back)) << "\"Rotate:\" was not set back to \"None\"";
    EXPECT_TRUE(wait_idle());
    EXPECT_EQ(field_frame_pixels(l, p), 0) << "the field frame stays after \"None\"";
  }
};

constexpr int kConfigurePegs = 4;  // the entry "Configure pegs" of the rotation menu

// Fault: with "No input device" in the device menu, Capture stored the canvas over the item the
// name field names, a black picture of the view's size in place of the drawing, without a word.
// Nothing is stored and the animator is told that no picture came.
TEST_F(NoDeviceProgram, ACaptureWithoutADeviceStoresNothingAndSaysSo) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ObjectId drawn = 0;
  std::vector<Step> steps = record_opening("no-device", &w, &l, &p);
  steps.push_back({[&] {
                     drawn = picture_item_add(l->scene, "a1", std::vector<uint32_t>(40 * 30, 0xFFFF0000u), 40, 30);
                     EXPECT_STREQ(l->item_name, "a1");
                     xtest_focus(observer_, xid(&l->window));
                     return true;
                   }, 5});
  steps.push_back({[&] { return (l->window.flags & WINDOW_ACTIVE) != 0; }, 5});
  steps.push_back({[&] {
                     key(XK_Return);  // the capture key
                     return true;
                   }});
  steps.push_back({[&] { return p->record.messages != nullptr; }, 10});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  ASSERT_NE(drawn, 0u);
  EXPECT_EQ(p->record.messages->text_id, kNoPictureText);
  EXPECT_EQ(picture_size(l->scene, drawn), (std::pair<int, int>{40, 30})) << "the item was written over";
  EXPECT_STREQ(l->item_name, "a1");
  EXPECT_EQ(p->state.flags & kDisplayCapturePending, 0u);
  EXPECT_TRUE(run_steps(notice_answered(p)));
  EXPECT_TRUE(closed_without_saving(&w));
}

// Without a device no frame comes, yet "Configure pegs" shows the green field frame over the
// canvas at once, and "None" takes it away again.
// Fault: the rotation's refresh dropped its redraw, counting on the device's next frame to draw
// the view; with none coming the view showed the peg handles without the frame.
TEST_F(NoDeviceProgram, TheFieldFrameFollowsTheRotation) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("frame", &w, &l, &p)));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(field_frame_pixels(l, p), 0) << "a frame shows before \"Configure pegs\"";
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kConfigurePegs)));
  EXPECT_TRUE(run_steps({settled([&] { return p->capture.rotation == kConfigurePegs; })}));
  EXPECT_TRUE(wait_idle());
  EXPECT_GT(p->canvas_view.marker_count, 0) << "no peg handles";
  EXPECT_GT(field_frame_pixels(l, p), 100) << "the field frame is not drawn";
  none_shown_without_frame(l, p);
  EXPECT_TRUE(run_steps(closing(&w)));
}

// A Record window that opens in "Configure pegs" (the rotation the last one closed with) shows
// the field frame, and "None" takes it away.
// Fault: the frame stayed on the canvas after "None" until a device frame came, which without a
// device never did.
TEST_F(NoDeviceProgram, TheFieldFrameOfAWindowOpenedConfiguringPegsGoesAtNone) {
  XsheetWindow* w = nullptr;
  LevelWindow* l = nullptr;
  PictureWindow* p = nullptr;
  ASSERT_TRUE(run_steps(record_opening("pegs-kept", &w, &l, &p)));
  ASSERT_TRUE(run_steps(menu_entry(&l->window, p->record.rotate, kConfigurePegs)));
  ASSERT_TRUE(run_steps({settled([&] { return p->capture.rotation == kConfigurePegs; })}));
  ASSERT_TRUE(closed_without_saving(&w));
  std::vector<Step> again = record_opening("pegs-opened", &w, &l, &p);
  again.push_back(settled([&] { return p->capture.rotation == kConfigurePegs; }));
  ASSERT_TRUE(run_steps(again)) << "the window did not open configuring the pegs";
  EXPECT_TRUE(wait_idle());
  EXPECT_GT(field_frame_pixels(l, p), 100) << "the field frame is not drawn at the opening";
  none_shown_without_frame(l, p);
  EXPECT_TRUE(closed_without_saving(&w));
}

}  // namespace
