// The camera settings dialog on a private X server, driven with real pointer and key input
// through the engine's loop over the stand-in camera: it opens by itself at the first attach of
// the camera that became active with the dialog flag, shows the choice button or the slider as
// the selected setting asks, writes a slider's value once when it is let go, opens the pop-up of
// values at a second click on the selected row (20 of 35 around the current one), resets all to
// the reference values, and closes with its close key (a release alone does nothing) or its
// Close button. A screenshot is kept.
#include "tests/gui/widget_test_support.h"

#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/camera_settings_dialog.h"
#include "capture/still_camera.h"
#include "gui/message_codes.h"
#include "scene/framebuffer_module.h"
#include "gui/window_paint.h"
#include "tests/capture/settings_tree.h"
#include "tests/capture/stand_in_fixture.h"
#include "tests/files/file_services_hooks.h"
#include "tests/windows/message_windows_installed.h"

namespace {

class CameraDialogTest : public ConfiguredFixture {
 protected:
  void SetUp() override {
    ConfiguredFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_fb(), STATUS_OK);
    stand_in_begin();
    ASSERT_FALSE(HasFatalFailure());
    stand_in_cameras({{"Cam A", "usb:1"}});
    // A menu of 35 values at the 31st, beside the shared tree.
    shutter_ = std::make_unique<StandInWidget>();
    shutter_->type = 6;
    shutter_->name = "shutterspeed";
    shutter_->label = "Shutter speed";
    for (int i = 0; i < 35; ++i) shutter_->choices.push_back("s" + std::to_string(i));
    shutter_->text = "s30";
    tree_.root()->children.push_back(shutter_.get());
    stand_in()->config = tree_.root();
  }
  void TearDown() override {
    if (client_.slot) client_.message(&client_, kVdigiDetach);
    stand_in_end();
    exit_fb();
    ConfiguredFixture::TearDown();
  }
  void script_ending() override {
    if (StillCamera* c = gphoto2_cameras()) camera_settings_close_if_open(c);
  }
  CameraSettingsDialog* dialog() { return gphoto2_cameras() ? gphoto2_cameras()->dialog : nullptr; }
  Window dialog_xid() { return dialog()->window.platform.x_window; }
  int32_t row_of(const char* name) {
    int32_t row = 0;
    for (CameraSettingsEntry* e = dialog()->entries; e; e = e->next, ++row)
      if (std::string(e->short_name) == name) return row;
    return -1;
  }
  // The middle of a row of the settings list, in window coordinates.
  void row_point(int32_t row, int* x, int* y) {
    const ListGadget& l = dialog()->list;
    *x = l.view.x1 + 12;
    *y = l.view.y1 + (row - int32_t(l.top_row)) * l.row_height + l.row_height / 2 - l.top_offset;
  }
  void click_row(int32_t row) {
    int x, y;
    row_point(row, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    button(true);
    button(false);
  }
  void activate(std::vector<Step>& steps) {
    steps.push_back({[this] {
      xtest_focus(observer_, dialog_xid());
      return true;
    }});
    steps.push_back({[this] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  }
  // Opens the dialog the way the capture panel does: the camera becomes the active device with
  // the dialog flag, and the panel's client attaches.
  void attach(WindowRecord* owner) {
    gphoto2_open(1);
    ASSERT_NE(gphoto2_cameras(), nullptr);
    ASSERT_EQ(vdigi_client_init(&client_, owner), &gphoto2_cameras()->info);
    ASSERT_NE(dialog(), nullptr);
  }

  SettingsTree tree_;
  std::unique_ptr<StandInWidget> shutter_;
  std::vector<std::unique_ptr<StandInWidget>> extra_;  // settings a case adds to the tree
  VdigiClient client_{};
};

TEST_F(CameraDialogTest, SettingsAreChangedByChoiceSliderPopupAndResetThenTheCloseKeyCloses) {
  TestWindow* owner = open_window("Owner", 100, 80, 600, 500);
  attach(&owner->window);
  CameraSettingsDialog* d = dialog();
  StillCamera* camera = gphoto2_cameras();
  EXPECT_STREQ(d->window.title, "GPhoto2-0: Cam A");
  EXPECT_EQ(d->window.x, owner->window.x + 20);
  EXPECT_EQ(d->window.y + d->window.height, owner->window.y + owner->window.height - 20);
  EXPECT_EQ(d->identity, make_tag("GP2M"));
  ASSERT_NE(camera->references, nullptr) << "the reference values are taken at the first build";
  EXPECT_EQ(camera->references[8].value, 30);
  EXPECT_EQ(camera->references[9].value, -1);
  EXPECT_EQ(list_row_count(&d->list), 9u);
  EXPECT_FALSE(camera->device.flags & kCameraDialogAtAttach) << "asked for once";
  const int configs = stand_in()->set_configs;
  std::vector<Step> steps;
  activate(steps);
  // Aperture: 20 choices on the choice button; a value picked there is written.
  steps.push_back({[&] {
    click_row(row_of("aperture01"));
    return true;
  }});
  steps.push_back({[&] { return int32_t(d->list.current_row) == row_of("aperture01"); }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(d->slider_shown);
    EXPECT_TRUE(d->choice.gadget.flags & GADGET_ACTIVE);
    EXPECT_EQ(d->choice_value.choice, 3u);
    return true;
  }});
  for (const Step& s : popup_choose(dialog_xid(), d->choice, 7)) steps.push_back(s);
  steps.push_back({[&] { return !stand_in()->writes.empty(); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"aperture=f7"}));
    EXPECT_EQ(stand_in()->set_configs, configs + 1);
    stand_in()->writes.clear();
    click_row(row_of("iso01"));
    return true;
  }});
  // ISO: 25 choices on the slider; moving it writes nothing, letting it go writes once.
  steps.push_back({[&] { return int32_t(d->list.current_row) == row_of("iso01"); }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(d->slider_shown);
    EXPECT_TRUE(d->slider.gadget.flags & GADGET_ACTIVE);
    EXPECT_FALSE(d->choice.gadget.flags & GADGET_ACTIVE);
    EXPECT_EQ(d->slider_value.position, 12u);
    EXPECT_EQ(d->slider_value.total, 24u);
    EXPECT_GT(server_.screenshot(dialog_xid(), "camera_settings_dialog"), 0);
    const ScrollerGadget& s = d->slider;
    xtest_move_to(observer_, dialog_xid(), s.knob_start + s.knob_length / 2,
                  (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2);
    button(true);
    return true;
  }, 3});
  steps.push_back({[&] {
    const ScrollerGadget& s = d->slider;
    xtest_move_to(observer_, dialog_xid(), s.gadget.box.rect.x2 + 40,
                  (s.gadget.box.rect.y1 + s.gadget.box.rect.y2) / 2);
    return true;
  }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(d->slider_value.position, 24u);
    EXPECT_TRUE(stand_in()->writes.empty()) << "nothing written while the slider moves";
    button(false);
    return true;
  }});
  steps.push_back({[&] { return !stand_in()->writes.empty(); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"iso=c24"}));
    stand_in()->writes.clear();
    click_row(row_of("shuttersp01"));
    return true;
  }});
  // A second click on the selected row: the pop-up of 20 of its 35 values around the current.
  steps.push_back({[&] { return int32_t(d->list.current_row) == row_of("shuttersp01"); }, 5});
  steps.push_back({[&] {
    click_row(row_of("shuttersp01"));
    return true;
  }});
  steps.push_back({[&] { return (d->popup.button_flags & BUTTON_POPUP_OPEN) != 0; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(d->popup_first, 15);
    EXPECT_STREQ(d->popup_texts[0], "s15");
    EXPECT_STREQ(d->popup_texts[19], "s34");
    EXPECT_EQ(d->popup_texts[20], nullptr);
    EXPECT_EQ(d->popup_value.choice, 15u) << "the current value marked";
    int x, y;
    popup_entry_centre(d->popup, 2, &x, &y);
    xtest_move_to(observer_, dialog_xid(), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 5});
  steps.push_back({[&] { return !stand_in()->writes.empty(); }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(stand_in()->writes, (std::vector<std::string>{"shutterspeed=s17"}));
    stand_in()->writes.clear();
    WidgetFixture::click_gadget(dialog_xid(), d->reset_all.gadget);
    return true;
  }, 3});
  // Reset all writes back what differs from the reference values, nothing else.
  steps.push_back({[&] { return stand_in()->writes.size() >= 3; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(stand_in()->writes,
              (std::vector<std::string>{"iso=c12", "aperture=f3", "shutterspeed=s30"}));
    EXPECT_EQ(d->slider_value.position, 30u) << "the selected setting shows its value again";
    key(XK_Escape);
    return true;
  }, 3});
  steps.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_NE(gphoto2_cameras(), nullptr);
  EXPECT_NE(gphoto2_cameras()->references, nullptr) << "the table stays with the camera";
}

TEST_F(CameraDialogTest, AReleaseOfTheCloseKeyAloneDoesNothingAndCloseCloses) {
  open_window("Keep", 0, 0, 60, 40);  // keeps the loop running once the dialog is closed
  attach(nullptr);
  CameraSettingsDialog* d = dialog();
  DisplayGeometry g{};
  display_geometry_get(&g);
  EXPECT_EQ(d->window.x, (g.width - d->window.width) / 2) << "centred without an owner";
  // A release that no press armed.
  MessageRecord release{};
  release.target = &d->window;
  release.code = MSG_KEY;
  release.flags = MF_OFF;
  KeyPayload* k = key_payload(&release);
  k->key_code = kKeyEscape;
  camera_settings_dialog_handler(&release);
  ASSERT_EQ(dialog(), d);
  std::vector<Step> steps;
  activate(steps);
  steps.push_back({[&] {
    EXPECT_EQ(d->has_load, true);
    EXPECT_EQ(d->has_save, true);
    WidgetFixture::click_gadget(dialog_xid(), d->close.gadget);
    return true;
  }});
  steps.push_back({[&] { return dialog() == nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(dialog(), nullptr);
  // The last detach closes the camera; the dialog is gone already.
  client_.message(&client_, kVdigiDetach);
  EXPECT_EQ(gphoto2_cameras()->camera, nullptr);
}

// A camera of more settings than the list shows: the list's scroll bar brings the last row into
// view, and a click there makes it the selected setting.
// Fault: the list went into the window without its scroll bars, so the settings below its view
// could not be reached with the pointer.
TEST_F(CameraDialogTest, TheListScrollsToItsLastSetting) {
  for (int i = 0; i < 40; ++i) {
    extra_.push_back(std::make_unique<StandInWidget>());
    StandInWidget* w = extra_.back().get();
    w->type = 6;
    w->name = "extra" + std::to_string(10 + i);
    w->label = "Extra " + std::to_string(10 + i);
    w->choices = {"a", "b"};
    w->text = "a";
    tree_.root()->children.push_back(w);
  }
  TestWindow* owner = open_window("Owner", 100, 80, 600, 500);
  attach(&owner->window);
  CameraSettingsDialog* d = dialog();
  const ListGadget& l = d->list;
  const int32_t last = int32_t(list_row_count(&d->list)) - 1;
  const auto top_of_last = [&] { return l.view.y1 + (last - int32_t(l.top_row)) * l.row_height - l.top_offset; };
  ASSERT_GT(top_of_last() + l.row_height, l.view.y2) << "the last row shows without scrolling";
  const uint32_t first = l.current_row;
  std::vector<Step> steps;
  activate(steps);
  // The bar's lower arrow, clicked every tenth pass until the last row shows whole; the
  // selected row stays while the list scrolls.
  steps.push_back({[&, passes = 0]() mutable {
    EXPECT_EQ(l.current_row, first) << "a press where the scroll bar is chose a row";
    if (top_of_last() + l.row_height <= l.view.y2) return true;
    const GadgetRecord& bar = l.vscroll.gadget;
    if ((bar.flags & GADGET_ACTIVE) && passes++ % 10 == 0) {
      const Rect& r = bar.box.rect;
      xtest_move_to(observer_, dialog_xid(), (r.x1 + r.x2) / 2, r.y2 - (r.x2 - r.x1) / 2);
      button(true);
      button(false);
    }
    return false;
  }, 5});
  steps.push_back({[&] {
    click_row(last);
    return true;
  }});
  steps.push_back({[&] { return int32_t(l.current_row) == last; }, 5});
  EXPECT_TRUE(run_steps(steps)) << "the list's scroll bar does not bring its last row into view";
}

}  // namespace
