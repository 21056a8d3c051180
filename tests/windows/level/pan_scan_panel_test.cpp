// The Pan & Scan panel on a private X server, opened directly on a fake camera window's mover
// mode: refused without the mover mode or a current item; an item without pan-and-scan data
// shows the x-sheet's aspect and "TV 4:3"; the check box switches the item's flag, keeping its
// aspects; a slider dragged across several presets makes one undo step with merging change
// records; the close key closes it. A screenshot is kept.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "camera/mover_records.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "gui/message_codes.h"
#include "windows/level/pan_scan_panel.h"

namespace {

struct CameraDouble {
  MoverModeRecord mode{};
  int undo_steps = 0;
  std::vector<uint32_t> tags;
  int polls = 0;
};
// The callbacks below capture nothing, so they reach the current test's counters through this
// pointer; SetUp sets it and TearDown clears it.
CameraDouble* g_camera = nullptr;

class PanScanWindow : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    // Handle memory has to be ready before the chain is allocated; TearDown frees the chain before
    // shutting it down again.
    ASSERT_EQ(init_mem(), STATUS_OK);
    head_ = attribute_add(&chain_, 8);
    ASSERT_NE(head_, nullptr);
    head_->tag = 'H';
    camera_ = std::make_unique<CameraDouble>();
    g_camera = camera_.get();
    MoverModeRecord& m = camera_->mode;
    // 9 is the mode in which the panel agrees to open; the first test shows 8 being refused.
    m.mode = 9;
    m.item = head_;
    m.scroller_width = 16;
    m.xsheet_aspect = 40898;
    m.undo_record = [](MoverModeRecord*) { ++g_camera->undo_steps; };
    m.change_record = [](MoverModeRecord*, AttributeRecord*, const uint32_t*, uint32_t tag) { g_camera->tags.push_back(tag); };
    m.poll = [](MoverModeRecord*) { ++g_camera->polls; };
  }
  void TearDown() override {
    // The panel is stored inside the camera's mode record and works on the item, so it is closed
    // before the chain is freed.
    pan_scan_panel_close(&camera_->mode.pan_scan, 0);
    chain_free(&chain_, 0);
    exit_mem();
    g_camera = nullptr;
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { pan_scan_panel_close(&camera_->mode.pan_scan, 0); }
  // The item's two stored aspects, or none.
  std::vector<uint32_t> stored() {
    uint32_t size = 0;
    // A record shorter than 4 bytes can't hold both aspects and counts as none, the same limit the
    // sync test expects of the panel.
    const uint8_t* d = mover_attribute(head_, kMoverRamp, &size, nullptr);
    if (!d || size < 4) return {};
    return {be16_read(d), be16_read(d + 2)};
  }
  MemHandle chain_ = 0;
  // Points into chain_, which owns the memory, so it is not freed on its own.
  AttributeRecord* head_ = nullptr;
  std::unique_ptr<CameraDouble> camera_;
};

TEST_F(PanScanWindow, OpensOnlyInTheMoverModeWithACurrentItem) {
  TestWindow* cam = open_window("Camera", 30, 30, 640, 480);
  camera_->mode.window = &cam->window;
  camera_->mode.mode = 8;
  EXPECT_EQ(pan_scan_panel(&camera_->mode, 0), STATUS_DENIED);
  camera_->mode.mode = 9;
  camera_->mode.item = nullptr;
  EXPECT_EQ(pan_scan_panel(&camera_->mode, 0), STATUS_DENIED);
  EXPECT_EQ(pan_scan_current_item(&camera_->mode, 12), nullptr);
  camera_->mode.item = head_;
  EXPECT_EQ(pan_scan_current_item(&camera_->mode, 12), head_);
  // The item alone is not enough: the same current item is returned for 12 but not for 8.
  EXPECT_EQ(pan_scan_current_item(&camera_->mode, 8), nullptr);
}

TEST_F(PanScanWindow, CheckBoxAndADraggedSlider) {
  TestWindow* cam = open_window("Camera", 30, 30, 640, 480);
  camera_->mode.window = &cam->window;
  ASSERT_EQ(pan_scan_panel(&camera_->mode, 0), STATUS_OK);
  PanScanPanel& p = camera_->mode.pan_scan;
  EXPECT_STREQ(p.window.title, "Pan & Scan");
  EXPECT_EQ(p.slider_values[0].position, 40898u - 100) << "the x-sheet's own aspect";
  EXPECT_EQ(p.slider_values[1].position, kPanScanFieldDefault);
  EXPECT_STREQ(p.label_texts[0], "No influence: European 1.66:1");
  EXPECT_STREQ(p.label_texts[1], "Full influence: TV 4:3");
  EXPECT_EQ(p.mode_value.choice, 0u);
  // The panel sits in the camera window's lower right corner, left of the 16-pixel scroller set in
  // SetUp and 10 pixels above the bottom edge.
  EXPECT_EQ(p.window.x + p.window.width, cam->window.x + cam->window.width - 16);
  EXPECT_EQ(p.window.y + p.window.height, cam->window.y + cam->window.height - 10);
  const Window xid_p = p.window.platform.x_window;
  // Steps run inside run_steps at the end and capture locals by reference, so everything they use
  // must live until then. Input waits for the window to become active.
  std::vector<Step> steps{{[&] {
                             xtest_focus(observer_, xid_p);
                             return true;
                           }},
                          {[&] { return (p.window.flags & WINDOW_ACTIVE) != 0; }, 10}};
  // Without data a slider does nothing.
  steps.push_back({[&] {
    const ScrollerGadget& s = p.sliders[1];
    xtest_move_to(observer_, xid_p, s.track_start + 2, (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(camera_->undo_steps, 0);
    EXPECT_TRUE(stored().empty());
    click_gadget(xid_p, p.mode_box.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_TRUE(head_->subtag & kMoverPanScan);
    // Switching on for the first time creates the stored pair from what the sliders show: 40898
    // for no influence, and the default position plus 100 for full influence.
    EXPECT_EQ(stored(), (std::vector<uint32_t>{40898, p.slider_values[1].position + 100}));
    EXPECT_EQ(camera_->undo_steps, 1);
    EXPECT_EQ(camera_->tags, (std::vector<uint32_t>{0}));
    click_gadget(xid_p, p.mode_box.gadget);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_FALSE(head_->subtag & kMoverPanScan) << "off clears the flag";
    EXPECT_EQ(stored().size(), 2u) << "and keeps the aspects";
    EXPECT_EQ(camera_->undo_steps, 2);
    // The third click switches the flag on again, because a slider needs the item's data and flag
    // for the drag that follows.
    click_gadget(xid_p, p.mode_box.gadget);
    return true;
  }, 10});
  // Drag the no-influence slider's knob well to the right: one undo step for the whole drag.
  int x0 = 0, y0 = 0;
  // The knob's position is measured when this step runs, since earlier steps can change the
  // layout; the drag steps then read x0 and y0 by reference.
  steps.push_back({[&] {
    EXPECT_TRUE(head_->subtag & kMoverPanScan);
    camera_->tags.clear();
    const ScrollerGadget& s = p.sliders[0];
    x0 = s.knob_start + s.knob_length / 2;
    y0 = (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2;
    xtest_move_to(observer_, xid_p, x0, y0);
    button(true);
    return true;
  }, 5});
  for (int dx : {-30, -60, -90}) {
    // dx is copied because the loop variable is gone when the step runs. Each step moves the
    // pointer 30 pixels further left with the button held, which lowers the aspect.
    steps.push_back({[&, dx] {
      xtest_move_to(observer_, xid_p, x0 + dx, y0);
      return true;
    }, 5});
  }
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(camera_->undo_steps, 4) << "one step for the drag after the three check box changes";
    // Several change records but one undo step: the drag reports its progress as it goes, and the
    // equal tags let those records merge.
    EXPECT_GE(camera_->tags.size(), 2u);
    for (uint32_t t : camera_->tags) EXPECT_EQ(t, kPanScanBase | 0x5000);
    EXPECT_EQ(stored()[0], p.slider_values[0].position + 100);
    EXPECT_LT(stored()[0], 40898u);
    EXPECT_NE(std::string(p.label_texts[0]), "No influence: European 1.66:1");
    EXPECT_GT(screenshot(xid_p, "pan_scan_panel"), 0);
    click_gadget(xid_p, p.close_button.gadget);
    return true;
  }, 5});
  steps.push_back({[&] { return !(p.window.flags & WINDOW_OPEN); }, 5});
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(PanScanWindow, SyncReadsTheItemAndCountsShortDataAsMissing) {
  PanScanPanel& p = camera_->mode.pan_scan;
  // The panel was never opened here, so its link to the mover mode is set by hand.
  p.owner = &camera_->mode;
  EXPECT_EQ(pan_scan_panel_sync(&p, head_, 0), 0);
  AttributeRecord* data = attribute_add(&head_->next, 2);
  ASSERT_NE(data, nullptr);
  data->tag = 'M';
  data->subtag = kMoverRamp;
  EXPECT_EQ(pan_scan_panel_sync(&p, head_, 0), 0) << "shorter than 4 bytes";
  // Removes the short record, so the lookup finds the full one added next and not the one that
  // counts as missing.
  chain_free(&head_->next, 1);
  data = attribute_add(&head_->next, 4);
  data->tag = 'M';
  data->subtag = kMoverRamp;
  be16_write(attribute_data(data), 37394);
  be16_write(attribute_data(data) + 2, 42540);
  head_->subtag |= kMoverPanScan;
  EXPECT_EQ(pan_scan_panel_sync(&p, head_, 0), 1);
  EXPECT_EQ(p.mode_value.choice, 1u);
  // 37394 - 100 = 37294; the second aspect is turned into a position the same way.
  EXPECT_EQ(p.slider_values[0].position, 37294u);
  EXPECT_EQ(p.slider_values[1].position, 42440u);
}

}  // namespace
