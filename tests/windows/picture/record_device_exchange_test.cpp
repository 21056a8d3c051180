// The Record variant's capture client and the device exchange: the client attached to the
// active digitizer when the variant opens and let go when it closes, and a changed digitizer
// selection (the level window's notice) or "Feedback from items" keeping each device's capture
// parameters and bringing back those of the device that returns.
#include "tests/windows/picture/picture_window_fixture.h"

#include "capture/capture_parameters.h"
#include "gui/message_routing.h"
#include "image/image_descriptor.h"
#include "image/preferred_devices.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "windows/picture/live_video.h"
#include "windows/picture/record_panel.h"

namespace {

int g_exchange_attaches[2], g_exchange_detaches[2];

Status exchange_message_a(VdigiClient*, int32_t message) {
  if (message == kVdigiDetach) ++g_exchange_detaches[0];
  return message == kVdigiGrab ? 102 : STATUS_OK;
}
Status exchange_message_b(VdigiClient*, int32_t message) {
  if (message == kVdigiDetach) ++g_exchange_detaches[1];
  return message == kVdigiGrab ? 102 : STATUS_OK;
}
Status exchange_attach_a(VdigiClient* c, const VdigiInfo*) {
  ++g_exchange_attaches[0];
  c->message = exchange_message_a;
  c->highest_input = 1;
  return STATUS_OK;
}
Status exchange_attach_b(VdigiClient* c, const VdigiInfo*) {
  ++g_exchange_attaches[1];
  c->message = exchange_message_b;
  c->highest_input = 3;
  return STATUS_OK;
}

constexpr Tag kTagA = make_tag("DIGA"), kTagB = make_tag("DIGB");
const VdigiInfo kDigitizerA{exchange_attach_a, nullptr, kTagA, nullptr, 0, "A"};
const VdigiInfo kDigitizerB{exchange_attach_b, nullptr, kTagB, nullptr, 1, "B"};

class RecordDeviceExchangeTest : public PictureWindowTest {
 protected:
  void SetUp() override {
    PictureWindowTest::SetUp();
    g_exchange_attaches[0] = g_exchange_attaches[1] = 0;
    g_exchange_detaches[0] = g_exchange_detaches[1] = 0;
    a_.descriptor = &kDigitizerA;
    b_.descriptor = &kDigitizerB;
    vdigi_default_clear();
  }
  void TearDown() override {
    preferred_capture_device(nullptr, 1);
    vdigi_default_clear();
    PictureWindowTest::TearDown();
  }
  void make_default(ClassRecord* record) {
    vdigi_default_clear();
    ASSERT_EQ(vdigi_default_select(record), STATUS_OK);
  }
  void command(uint32_t code) {
    MessageRecord m{};
    m.code = MSG_CHANGED;
    m.target = &level_->window;
    payload_put_u32(&m, code, 0);
    picture_window_command(&m);
  }
  ClassRecord a_{}, b_{};
};

TEST_F(RecordDeviceExchangeTest, EachDigitizerGetsItsOwnParametersBack) {
  make_default(&a_);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  RecordPanel& r = w->record;
  CaptureState& c = w->capture;
  int32_t* p = c.parameters.values;
  ASSERT_EQ(w->state.capture_client, &r.client) << "the variant attached its client";
  EXPECT_EQ(g_exchange_attaches[0], 1);
  EXPECT_EQ(c.device_tag, kTagA);
  EXPECT_EQ(c.input_count, 1);
  p[kCapBrightness] = 300;
  // B's own values, as a close of an earlier window left them.
  capture_parameter_set_lookup(&c.memory, kTagB)->banks[1][kCapBrightness] = 200;
  w->live.rate.timelapse_counter = 7;

  make_default(&b_);
  command(kLevelDisplayChanged);
  EXPECT_EQ(g_exchange_detaches[0], 1) << "A was let go";
  EXPECT_EQ(g_exchange_attaches[1], 1);
  EXPECT_EQ(c.device_tag, kTagB);
  EXPECT_EQ(c.input_count, 3);
  EXPECT_EQ(p[kCapBrightness], 200) << "B's parameters came";
  EXPECT_EQ(w->live.rate.timelapse_counter, -1) << "the frame rate is measured anew";
  EXPECT_EQ(w->live.rate.fps, 0);

  make_default(&a_);
  command(kLevelDisplayChanged);
  EXPECT_EQ(g_exchange_detaches[1], 1);
  EXPECT_EQ(c.device_tag, kTagA);
  EXPECT_EQ(p[kCapBrightness], 300) << "A's parameters came back";

  // With the items feeding the capture the feedback set is used; a new digitizer selection ends
  // the feedback and brings the device's parameters back.
  r.feedback_value.choice = 1;
  command(kRecFeedback);
  EXPECT_TRUE(w->state.flags & kDisplayItemSource);
  p[kCapBrightness] = 50;
  command(kLevelDisplayChanged);
  EXPECT_FALSE(w->state.flags & kDisplayItemSource);
  EXPECT_EQ(r.feedback_value.choice, 0u);
  EXPECT_EQ(p[kCapBrightness], 300);
  r.feedback_value.choice = 1;
  command(kRecFeedback);
  EXPECT_EQ(p[kCapBrightness], 50) << "the feedback set kept its own values";

  const int detached = g_exchange_detaches[0];
  level_window_close_if_open(level_, 0);
  EXPECT_EQ(g_exchange_detaches[0], detached + 1) << "closing let the digitizer go";
}

TEST_F(RecordDeviceExchangeTest, WithoutADigitizerTheClientRunsOnTheIdleCallback) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  VdigiClient* client = w->state.capture_client;
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(w->capture.device_tag, kCaptureFeedbackTag);
  EXPECT_EQ(client->message(client, kVdigiGrab), 102) << "no frame, ever";
}

TEST_F(RecordDeviceExchangeTest, NotSelectedInTheMenuLetsTheDigitizerGoEverywhere) {
  // The machine's own devices are left alone: the rights withhold hardware use.
  FileModuleState* files = file_state();
  ASSERT_NE(files, nullptr);
  const uint32_t rights = files->rights;
  files->rights = (rights == kRightsNotRead ? 0 : rights) | kRightDigitizePicture;
  make_default(&a_);
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->capture.device_tag, kTagA);
  w->record.device_value.choice = 0;  // "Not selected"
  record_page_command(w, nullptr, kRecDevice);
  ASSERT_NE(preferred_capture_device(nullptr, 0), nullptr);
  EXPECT_STREQ(preferred_capture_device(nullptr, 0), "unselected");
  EXPECT_EQ(g_exchange_detaches[0], 1) << "the level window was told and let the digitizer go";
  EXPECT_EQ(w->capture.device_tag, kCaptureFeedbackTag) << "no digitizer is active now";
  EXPECT_EQ(w->state.capture_client, &w->record.client);
  // While a capture waits the menu only shows the active digitizer again.
  w->state.flags |= kDisplayCapturePending;
  w->record.device_value.choice = 1;
  record_page_command(w, nullptr, kRecDevice);
  EXPECT_EQ(w->record.device_value.choice, 0u);
  EXPECT_STREQ(preferred_capture_device(nullptr, 0), "unselected");
  w->state.flags &= ~kDisplayCapturePending;
  files->rights = rights;
}

}  // namespace
