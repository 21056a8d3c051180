// Still cameras through the stand-in libgphoto2: detection and registration, attach, preview and
// full-picture grabs with their turns and failures, frame-size changes, detach and re-attach.
#include "tests/capture/stand_in_fixture.h"

#include <cstring>

#include "capture/vdigi_device.h"
#include "codecs/jpeg_memory.h"
#include "foundation/tag.h"
#include "tests/support/log_capture.h"

namespace {

// The picture the program's decoder makes of a fixture, with alpha 255.
std::vector<uint32_t> decoded(const std::vector<unsigned char>& jpeg, int32_t* w, int32_t* h) {
  JpegState* state = nullptr;
  // A failed decode is reported with EXPECT because gtest's ASSERT macros need a function that
  // returns void, and this one returns the pixels.
  EXPECT_EQ(jpeg_decode_memory(jpeg.data(), int64_t(jpeg.size()), nullptr, 0, 0, 0, 0, &state),
            STATUS_OK);
  uint32_t* pixels = nullptr;
  int32_t stride = 0, rows = 0;
  jpeg_memory_result(&pixels, &stride, &rows, state);
  *w = state->width;
  *h = state->height;
  std::vector<uint32_t> out;
  // The decoder's rows lie stride pixels apart while out is packed w * h, so tests can compare it
  // with a client's pixels as a whole. The OR sets alpha to 255 whatever the decoder left there.
  for (int32_t y = 0; y < *h; ++y)
    for (int32_t x = 0; x < *w; ++x) out.push_back(pixels[int64_t(y) * stride + x] | 0xFF000000u);
  // The pixels are copied into out first, so the result does not depend on the decoder's buffer
  // once the state is handed back with no data.
  jpeg_decode_memory(nullptr, 0, nullptr, 0, 0, 0, 0, &state);
  return out;
}

class StillCameraTest : public StandInFixture {
 protected:
  // Detects one camera and attaches n clients (colour unless grey).
  void attach_clients(int n, bool grey = false) {
    // Detection has to come before the clients, since they attach to the camera it registers. n
    // may be at most 3, the size of clients. A failing ASSERT here leaves only this helper, not
    // the test that called it.
    cameras({{"Cam A", "usb:001,002"}});
    gphoto2_open(0);
    ASSERT_NE(gphoto2_cameras(), nullptr);
    for (int i = 0; i < n; ++i) {
      // No device is named, so the client is expected to land on the default digitizer, which is
      // the first camera detected.
      ASSERT_EQ(vdigi_client_init(&clients[i], nullptr), &gphoto2_cameras()->info);
      if (!grey) clients[i].flags |= kVdigiColour;
      // Square pixels and a picture of the frames' 4:3 shape: the window is the whole frame.
      clients[i].pixel_aspect = 127;
    }
  }
  void TearDown() override {
    // Clients go before the base class shuts down the library and the registry, while the camera
    // they hold still exists. Those a test has already detached have no slot and are passed over.
    for (VdigiClient& c : clients)
      if (c.slot) c.message(&c, kVdigiDetach);
    StandInFixture::TearDown();
  }
  Status grab(int i) { return clients[i].message(&clients[i], kVdigiGrab); }
  // Zeroed, so that a client which was not attached has a null slot and TearDown leaves it alone.
  VdigiClient clients[3]{};
};

TEST_F(StillCameraTest, DetectedCamerasAreNumberedInOrderAndOneThatCannotOpenTakesNoNumber) {
  LogCapture log;
  // The false marks a camera that is detected but cannot be opened. Numbers are given only after a
  // successful test open, so Gamma becomes 1 and Delta 2.
  cameras({{"Alpha", "usb:1"}, {"Broken", "usb:2", false}, {"Gamma", "usb:3"}, {"Delta", "usb:4"}});
  gphoto2_open(0);
  std::vector<std::string> names;
  std::vector<Tag> tags;
  for (StillCamera* c = gphoto2_cameras(); c; c = c->next) {
    names.push_back(c->class_name);
    tags.push_back(Tag(c->info.tag));
    EXPECT_EQ(c->info.device, c);
    EXPECT_EQ(c->camera, nullptr) << "the test open is closed again";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"GPhoto2-0: Alpha", "GPhoto2-1: Gamma",
                                             "GPhoto2-2: Delta"}));
  // The first camera's tag ends in a space instead of a digit; later ones carry their number, so
  // camera 1 is GP21.
  EXPECT_EQ(tags, (std::vector<Tag>{make_tag("GP2 "), make_tag("GP21"), make_tag("GP22")}));
  EXPECT_STREQ(gphoto2_cameras()->display_name, "GPhoto2-0: Alpha");
  EXPECT_EQ(vdigi_default(), &gphoto2_cameras()->info) << "the first offer wins";
  ClassRecord* found = nullptr;
  EXPECT_NE(class_handler_find(make_tag("GP21"), make_tag("VDIG"), &found), nullptr);
  // Equal counts show that the test opens leaked no camera object, the one for the camera that
  // failed to open included.
  EXPECT_EQ(stand_in()->camera_news, stand_in()->camera_frees);
  EXPECT_NE(log.text().find("GPhoto2 camera Gamma (usb:3)"), std::string::npos);
  gphoto2_close_all();
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  EXPECT_EQ(vdigi_default(), nullptr);
  EXPECT_EQ(class_handler_find(make_tag("GP21"), make_tag("VDIG"), &found), nullptr);
}

TEST_F(StillCameraTest, NoCameraOrNoLibraryLeavesNoDigitizer) {
  {
    // The inner block ends this capture early, so the log checked at the end of the test holds
    // only the messages of the last open.
    LogCapture log;
    gphoto2_open(0);
    EXPECT_EQ(gphoto2_cameras(), nullptr);
    EXPECT_NE(log.text().find("GPhoto2: no camera found"), std::string::npos);
  }
  // The first open may have loaded the library. It is dropped here so that the null entries below
  // prove that the next open did not load it.
  gphoto2_exit();
  g_display_options.capture_flags = CAPTURE_NOGPHOTO2;
  cameras({{"Alpha", "usb:1"}});
  gphoto2_open(0);
  EXPECT_EQ(gphoto2_entries(), nullptr) << "with nogphoto2 the library is not even loaded";
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  g_display_options.capture_flags = 0;
  static const char* const missing[] = {"/nonexistent/libgphoto2.so.6"};
  gphoto2_library_names_set(missing, 1);
  LogCapture log;
  gphoto2_open(0);
  EXPECT_EQ(gphoto2_cameras(), nullptr);
  EXPECT_NE(log.text().find("GPhoto2 capture: no libgphoto2"), std::string::npos);
}

TEST_F(StillCameraTest, APreviewGrabDeliversTheDecodedPictureAndEverySecondGrabWaits) {
  attach_clients(1);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> expected = decoded(stand_in()->preview, &w, &h);
  ASSERT_EQ(grab(0), STATUS_OK);
  VdigiClient& c = clients[0];
  EXPECT_EQ(c.head.width, w);
  EXPECT_EQ(c.head.height, h);
  EXPECT_EQ(c.format, kVdigiFormatColour);
  EXPECT_EQ(std::vector<uint32_t>(c.head.pixels, c.head.pixels + w * h), expected);
  EXPECT_EQ(c.frame_sizes[1].width, 64);
  EXPECT_EQ(c.frame_sizes[2].height, 48);
  std::vector<Status> answers;
  // The grab above used the client's turn, so these four run wait, deliver, wait, deliver. With
  // the first one that makes three previews.
  for (int i = 0; i < 4; ++i) answers.push_back(grab(0));
  EXPECT_EQ(answers, (std::vector<Status>{102, 0, 102, 0}));
  EXPECT_EQ(stand_in()->previews, 3) << "a waiting grab asks the camera for nothing";
  EXPECT_EQ(stand_in()->file_unrefs, 3);
  EXPECT_EQ(stand_in()->file_news, 3);
}

TEST_F(StillCameraTest, GreyOutputCarriesTheCamerasGreyFormula) {
  attach_clients(1, true);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> expected = decoded(stand_in()->preview, &w, &h);
  ASSERT_EQ(grab(0), STATUS_OK);
  EXPECT_EQ(clients[0].format, kVdigiFormatGrey);
  for (size_t i = 0; i < expected.size(); ++i) {
    const uint32_t g = vdigi_grey_of(expected[i]);
    // The low two bytes both hold the grey value, so a grey of 0x40 reads 0x4040. The upper half
    // is masked off and not checked.
    ASSERT_EQ(clients[0].head.pixels[i] & 0xFFFF, g << 8 | g) << i;
  }
}

TEST_F(StillCameraTest, ThreeClientsAreServedInTurnEachOnceInFourGrabs) {
  attach_clients(3);
  std::vector<Status> answers;
  // With three clients a turn comes round every fourth grab: the first and fifth deliver, which
  // gives the two previews counted below.
  for (int i = 0; i < 5; ++i) answers.push_back(grab(0));
  EXPECT_EQ(answers, (std::vector<Status>{0, 102, 102, 102, 0}));
  EXPECT_EQ(stand_in()->previews, 2);
  // The others take their own turns on the same camera and shared buffer.
  EXPECT_EQ(grab(1), STATUS_OK);
  EXPECT_EQ(grab(2), STATUS_OK);
  EXPECT_EQ(clients[0].head.pixels, clients[2].head.pixels) << "one buffer for all clients";
}

TEST_F(StillCameraTest, AFullPictureIsDeletedOnlyAfterItsDownloadAndStaysPendingWhileItFails) {
  attach_clients(1);
  VdigiClient& c = clients[0];
  c.flags |= kVdigiFullPicture;
  stand_in()->capture_fails = true;
  EXPECT_EQ(grab(0), STATUS_CONTINUE);
  EXPECT_EQ(c.flags & kVdigiFullPicture, 0u) << "the request moved to the camera";
  // From here the request is held by the camera, so it survives failed grabs although the client's
  // own flag is already clear.
  EXPECT_TRUE(gphoto2_cameras()->device.flags & kCameraFullPicture);
  EXPECT_EQ(stand_in()->file_frees, 1) << "the file of a full picture is freed";
  stand_in()->capture_fails = false;
  stand_in()->download_fails = true;
  EXPECT_EQ(grab(0), STATUS_CONTINUE) << "a pending full picture does not wait its turn";
  // The count includes the capture that failed, and the retry takes a new picture before it tries
  // the download.
  EXPECT_EQ(stand_in()->captures, 2);
  EXPECT_EQ(stand_in()->downloads, 1);
  EXPECT_EQ(stand_in()->deletes, 0) << "a picture that did not arrive stays on the camera";
  stand_in()->download_fails = false;
  ASSERT_EQ(grab(0), STATUS_OK);
  EXPECT_EQ(stand_in()->deletes, 1);
  EXPECT_EQ(stand_in()->deleted, "/store/IMG_0001.JPG");
  EXPECT_EQ(stand_in()->previews, 0);
  EXPECT_EQ(c.head.width, 96);
  EXPECT_EQ(c.head.height, 72);
  EXPECT_FALSE(gphoto2_cameras()->device.flags & kCameraFullPicture);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> expected = decoded(stand_in()->full, &w, &h);
  EXPECT_EQ(std::vector<uint32_t>(c.head.pixels, c.head.pixels + w * h), expected);
  // Back to previews.
  EXPECT_EQ(grab(0), STATUS_CONTINUE);
  EXPECT_EQ(grab(0), STATUS_OK);
  EXPECT_EQ(stand_in()->previews, 1);
  EXPECT_EQ(c.head.width, 64);
}

TEST_F(StillCameraTest, APreviewOfAnotherSizeLaysTheWindowOutAgain) {
  attach_clients(1);
  VdigiClient& c = clients[0];
  c.zoom = 127;
  c.pixel_aspect = 127;
  c.frame_sizes[0] = FbSize{64, 48};
  // The size set by hand takes effect only through a new layout, which this flag requests. A zoom
  // of 127 out of 255 gives about half of 64x48, hence 32x24.
  c.flags |= kVdigiRecompute;
  ASSERT_EQ(grab(0), STATUS_OK);
  EXPECT_EQ(c.head.width, 32);
  EXPECT_EQ(c.head.height, 24);
  stand_in()->preview = capture_fixture("preview_80x60.jpg");
  // This grab only waits its turn, so the new size is first seen by the next one, which lays the
  // window out without the flag being set again here.
  EXPECT_EQ(grab(0), STATUS_CONTINUE);
  ASSERT_EQ(grab(0), STATUS_OK);
  EXPECT_EQ(c.frame_sizes[1].width, 80);
  EXPECT_EQ(c.frame_sizes[1].height, 60);
  EXPECT_EQ(c.head.width, 40) << "half of the new frame";
  EXPECT_EQ(c.head.height, 30);
  EXPECT_EQ(gphoto2_cameras()->device.frame_size.width, 80);
  int32_t w = 0, h = 0;
  const std::vector<uint32_t> expected = decoded(stand_in()->preview, &w, &h);
  // In the 80x60 frame the 40x30 window starts at 128 * 40 / 255 = 20 across and 128 * 30 / 255 =
  // 15 down. Half the window's size gives the same offsets, so the pixel expected is 15 * 80 + 20
  // = 1220.
  EXPECT_EQ(c.head.pixels[0], expected[size_t(c.head.height / 2 * w + c.head.width / 2)])
      << "the window's origin at 128 x (W - w) / 255 in each direction";
}

TEST_F(StillCameraTest, DataThatIsNoJpegIsRefusedWithARemark) {
  attach_clients(1);
  stand_in()->preview = {'G', 'I', 'F', '8', '9', 'a'};
  LogCapture log;
  EXPECT_EQ(grab(0), STATUS_CONTINUE);
  EXPECT_NE(log.text().find("GPhoto2: unknown image format"), std::string::npos);
  // A JPEG start marker followed directly by the end marker: it begins like a JPEG but holds no
  // image, so the failure comes from the decoder and not from the format check.
  stand_in()->preview = {0xFF, 0xD8, 0xFF, 0xD9};
  // The answer is ignored because this grab may be either a wait or an attempt. With one client
  // two grabs in a row do not both wait, so the decoder is reached by the time the log is read.
  grab(0);
  EXPECT_EQ(grab(0), STATUS_CONTINUE);
  EXPECT_NE(log.text().find("GPhoto2: cannot decompress JPEG"), std::string::npos);
  EXPECT_EQ(stand_in()->file_news, stand_in()->file_unrefs) << "every camera file released";
}

TEST_F(StillCameraTest, TheLastDetachClosesTheCameraAndANewAttachOpensItAgain) {
  attach_clients(2);
  // Detection has opened cameras too, so the later check compares with this count instead of a
  // fixed number.
  const int opened = stand_in()->camera_news;
  EXPECT_NE(gphoto2_cameras()->camera, nullptr);
  clients[0].message(&clients[0], kVdigiDetach);
  EXPECT_NE(gphoto2_cameras()->camera, nullptr) << "one client is still attached";
  clients[1].message(&clients[1], kVdigiDetach);
  EXPECT_EQ(gphoto2_cameras()->camera, nullptr);
  EXPECT_EQ(grab(1), STATUS_OK) << "a client without a slot answers 0";
  ASSERT_EQ(vdigi_client_init(&clients[0], nullptr), &gphoto2_cameras()->info);
  EXPECT_EQ(stand_in()->camera_news, opened + 1);
  clients[0].flags |= kVdigiColour;
  clients[0].pixel_aspect = 127;
  EXPECT_EQ(grab(0), STATUS_OK);
  // A camera that cannot be opened at attach answers 1004.
  clients[0].message(&clients[0], kVdigiDetach);
  // The last client has just detached, so the camera is closed and the next attach really has to
  // open it. The camera stays registered, as detection is not run again.
  stand_in()->cameras[0].openable = false;
  EXPECT_EQ(gphoto2_attach(&clients[1], &gphoto2_cameras()->info), STATUS_DAMAGED);
  // A failed attach must leave no slot, or TearDown would send a detach for a client that holds
  // nothing.
  EXPECT_EQ(clients[1].slot, nullptr);
}

}  // namespace
