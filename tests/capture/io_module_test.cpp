// The io module: its start brings up the framebuffer module and registers 'HWIO' and probes no
// device; the camera detection runs on a thread of its own once asked to (the program does when
// its first windows are open) and the program goes on meanwhile; the cameras are registered
// when capture is first needed, which also begins a detection not yet begun; a first run
// registers no device; the re-probe closes and opens the devices again, and a capture device named in the
// framebuffer module's settings chunk makes it run.
#include <gtest/gtest.h>

#include "capture/io_module.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/camera_settings.h"
#include "display/framebuffer_state.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "foundation/tag.h"
#include "scene/framebuffer_module.h"
#include "tests/capture/stand_in_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

namespace {

bool hwio() { return class_handler_find(make_tag("HWIO"), make_tag("BASE"), nullptr) != nullptr; }

class IoModuleTest : public StandInFixture {
 protected:
  // The framebuffer module under the io module opens the display.
  static void SetUpTestSuite() { ASSERT_TRUE(process_x_server()); }
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    StandInFixture::SetUp();
    first_run_set(0);
  }
  void TearDown() override {
    while (hwio()) exit_io();
    first_run_set(0);
    StandInFixture::TearDown();
    exit_mem();
  }
};

TEST_F(IoModuleTest, TheStartBringsUpTheFramebufferModuleAndTheCameras) {
  cameras({{"Cam A", "usb:1"}, {"Cam B", "usb:2"}});
  LogCapture log;
  ASSERT_EQ(init_io(), STATUS_OK);
  EXPECT_NE(fb_state(), nullptr) << "the framebuffer module started first";
  EXPECT_TRUE(hwio());
  capture_devices_ready();
  EXPECT_NE(stand_in()->detected_on, std::this_thread::get_id()) << "detected apart from the start";
  ASSERT_NE(gphoto2_cameras(), nullptr);
  EXPECT_NE(gphoto2_cameras()->next, nullptr);
  EXPECT_EQ(vdigi_default(), &gphoto2_cameras()->info);
  const std::string text = log.text();
  EXPECT_LT(text.find("init_io"), text.find("init_io ended."));
  EXPECT_NE(text.find("GPhoto2 camera Cam B (usb:2)"), std::string::npos) << text;
  ASSERT_EQ(init_io(), STATUS_OK);
  exit_io();
  EXPECT_TRUE(hwio()) << "a later start only counts";
  exit_io();
  EXPECT_FALSE(hwio());
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  EXPECT_EQ(gphoto2_entries(), nullptr) << "the library is unloaded";
  EXPECT_EQ(fb_state(), nullptr);
}

// The detection does not hold the program up: it runs while the camera list is still being
// asked for, and the first use of the devices waits for that list and registers what it holds.
std::atomic<bool> g_detection_held{false}, g_detection_released{false};

// Starts the io module, which looks for no camera yet, then the detection, with the stand-in's
// camera list held until release_soon lets it go; answers once the detection is waiting in it.
void start_with_detection_held() {
  g_detection_held = false;
  g_detection_released = false;
  stand_in()->on_autodetect = [] {
    g_detection_held = true;
    while (!g_detection_released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  ASSERT_EQ(init_io(), STATUS_OK);
  EXPECT_EQ(stand_in()->context_news, 0) << "the start itself probes nothing";
  capture_devices_detect();
  while (!g_detection_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Lets the held camera list go a moment later, from another thread.
std::thread release_soon() {
  return std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_detection_released = true;
  });
}

TEST_F(IoModuleTest, TheDetectionRunsApartAndTheFirstUseWaitsForIt) {
  cameras({{"Cam A", "usb:1"}});
  ASSERT_NO_FATAL_FAILURE(start_with_detection_held());
  EXPECT_EQ(gphoto2_cameras(), nullptr) << "nothing registered while the detection runs";
  EXPECT_EQ(vdigi_default(), nullptr);
  std::thread release = release_soon();
  capture_devices_ready();
  release.join();
  ASSERT_NE(gphoto2_cameras(), nullptr);
  EXPECT_STREQ(gphoto2_cameras()->model, "Cam A");
  EXPECT_EQ(vdigi_default(), &gphoto2_cameras()->info);
  const int news = stand_in()->camera_news;
  capture_devices_ready();
  EXPECT_EQ(stand_in()->camera_news, news) << "registered once";
  stand_in()->on_autodetect = nullptr;
  exit_io();
}

// Quitting while the detection still runs waits for it and leaves nothing registered.
TEST_F(IoModuleTest, AnEndDuringTheDetectionWaitsForItAndRegistersNothing) {
  cameras({{"Cam A", "usb:1"}});
  ASSERT_NO_FATAL_FAILURE(start_with_detection_held());
  std::thread release = release_soon();
  exit_io();
  release.join();
  stand_in()->on_autodetect = nullptr;
  EXPECT_FALSE(hwio());
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  EXPECT_EQ(vdigi_default(), nullptr);
  EXPECT_EQ(gphoto2_entries(), nullptr) << "the library is unloaded";
}

TEST_F(IoModuleTest, OnTheFirstRunOnlyTheClassIsRegistered) {
  cameras({{"Cam A", "usb:1"}});
  first_run_set(1);
  ASSERT_EQ(init_io(), STATUS_OK);
  capture_devices_ready();
  EXPECT_TRUE(hwio());
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  EXPECT_EQ(stand_in()->context_news, 0) << "no camera is even looked for";
  EXPECT_EQ(vdigi_default(), nullptr);
  exit_io();
  EXPECT_FALSE(hwio());
}

TEST_F(IoModuleTest, AReprobeReopensTheDevicesAndTheSettingsChunkCanAskForIt) {
  cameras({{"Cam A", "usb:1"}, {"Cam B", "usb:2"}});
  ASSERT_EQ(init_io(), STATUS_OK);
  capture_devices_ready();
  ASSERT_EQ(vdigi_default(), &gphoto2_cameras()->info);
  // The capture panel's choice: Cam B preferred, the dialog flag set.
  vdigi_default_clear();
  preferred_capture_device("GPhoto2-1: Cam B", 1);
  capture_devices_reprobe(1);
  ASSERT_NE(vdigi_default(), nullptr);
  StillCamera* b = static_cast<StillCamera*>(vdigi_default()->device);
  EXPECT_STREQ(b->model, "Cam B");
  EXPECT_TRUE(b->device.flags & kCameraDialogAtAttach);
  EXPECT_FALSE(gphoto2_cameras()->device.flags & kCameraDialogAtAttach);
  // A settings chunk that names a capture device, read while none is preferred: the active
  // device is forgotten and the devices are probed again, without the dialog.
  std::vector<uint8_t> chunk;
  {
    const uint8_t* c = fb_settings_record(nullptr, 8, 8);
    chunk.assign(c, c + c[4] + 6);
  }
  preferred_capture_device(nullptr, 1);
  const int contexts = stand_in()->camera_news;
  fb_settings_record(chunk.data(), 8, 8);
  EXPECT_GT(stand_in()->camera_news, contexts) << "the cameras were detected again";
  ASSERT_NE(vdigi_default(), nullptr);
  b = static_cast<StillCamera*>(vdigi_default()->device);
  EXPECT_STREQ(b->model, "Cam B");
  EXPECT_FALSE(b->device.flags & kCameraDialogAtAttach);
  exit_io();
  // With the io module down the chunk probes nothing.
  preferred_capture_device(nullptr, 1);
  ASSERT_EQ(init_fb(), STATUS_OK);
  const int before = stand_in()->camera_news;
  fb_settings_record(chunk.data(), 8, 8);
  EXPECT_EQ(stand_in()->camera_news, before);
  exit_fb();
  preferred_capture_device(nullptr, 1);
}

}  // namespace
