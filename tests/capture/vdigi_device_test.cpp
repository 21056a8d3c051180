// The protocol every video digitizer shares: six client slots, turn taking, the view bytes from
// a client's parameters, the window's layout on a frame and its copy in colour and grey.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/vdigi_device.h"

namespace {

struct DeviceFixture : ::testing::Test {
  void SetUp() override {
    device.frame_size = FbSize{320, 240};
    vdigi_device_reset(&device);
    for (VdigiClient& c : clients) vdigi_client_init(&c, nullptr);
  }
  void TearDown() override { vdigi_output_free(&device); }
  VdigiDeviceState device{};
  VdigiClient clients[7];
};

TEST_F(DeviceFixture, SixClientsAttachTheSeventhIsRefusedAndAFreedSlotIsTakenAgain) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(vdigi_device_attach(&device, &clients[i], vdigi_message_none), STATUS_OK) << i;
    EXPECT_EQ(static_cast<VdigiSlot*>(clients[i].slot)->index, i);
  }
  EXPECT_EQ(vdigi_device_attach(&device, &clients[6], vdigi_message_none), STATUS_SLOTS_FULL);
  EXPECT_EQ(clients[6].slot, nullptr);
  EXPECT_EQ(device.client_count, 6);
  EXPECT_EQ(vdigi_device_detach(&device, &clients[3]), 5);
  EXPECT_EQ(vdigi_device_detach(&device, &clients[3]), -1) << "a client without a slot";
  ASSERT_EQ(vdigi_device_attach(&device, &clients[6], vdigi_message_none), STATUS_OK);
  EXPECT_EQ(static_cast<VdigiSlot*>(clients[6].slot)->index, 3) << "the lowest free slot";
  const VdigiSlot* slot = static_cast<VdigiSlot*>(clients[6].slot);
  EXPECT_EQ(slot->view[0], 255);
  EXPECT_EQ(slot->view[2], 128);
  EXPECT_EQ(clients[6].frame_sizes[1].width, 320);
  EXPECT_EQ(clients[6].frame_sizes[2].height, 240);
  EXPECT_EQ(clients[6].flags, 1u);
  EXPECT_EQ(device.last_slot, -1);
}

TEST_F(DeviceFixture, WithThreeClientsEachIsServedOnceInFourOfItsGrabs) {
  for (int i = 0; i < 3; ++i) vdigi_device_attach(&device, &clients[i], vdigi_message_none);
  auto* slot = static_cast<VdigiSlot*>(clients[0].slot);
  std::vector<bool> served;
  for (int i = 0; i < 8; ++i) served.push_back(vdigi_slot_take_turn(slot));
  EXPECT_EQ(served, (std::vector<bool>{true, false, false, false, true, false, false, false}));
}

// The view bytes for a client's picture size P, frame size F, pixel aspect A and zoom Z.
struct AspectCase {
  int32_t pw, ph, fw, fh;
  uint8_t aspect, zoom;
  uint32_t flags;
  uint8_t horizontal, vertical;
  int32_t picture_w, picture_h;  // after derivation (flag 0x800), else unchanged
};

TEST_F(DeviceFixture, ViewBytesFollowTheClientsParameters) {
  const AspectCase cases[] = {
      // Same proportions with square pixels: the zoom in both directions.
      {640, 480, 640, 480, 127, 127, 0, 127, 127, 640, 480},
      {640, 480, 640, 480, 127, 255, 0, 255, 255, 640, 480},
      // A picture wider than the frame: the full zoom across, less in height (c = 480 x 800,
      // d = 400 x 640: 256000 x 256 / 384000 = 170).
      {800, 400, 640, 480, 127, 255, 0, 255, 170, 800, 400},
      // Taller: less across.
      {400, 800, 640, 480, 127, 200, 0, uint8_t((480 * 400 * 256 / (800 * 640)) * 200 / 255), 200,
       400, 800},
      // Derived sizes: aspect 127 gives the frame size, 128 a height of FH x 256 / 129 - FH.
      {1, 1, 320, 240, 127, 100, kVdigiDeriveSize, 255, 255, 320, 240},
      {1, 1, 320, 240, 128, 100, kVdigiDeriveSize, 255, 255, 320, 240 * 256 / 129 - 240},
      {1, 1, 320, 240, 64, 100, kVdigiDeriveSize, 255, 255, 320 * 256 / 191 - 320, 240},
  };
  for (const AspectCase& c : cases) {
    VdigiClient& client = clients[0];
    vdigi_client_init(&client, nullptr);
    ASSERT_EQ(vdigi_device_attach(&device, &client, vdigi_message_none), STATUS_OK);
    client.frame_sizes[0] = FbSize{c.pw, c.ph};
    client.frame_sizes[1] = FbSize{c.fw, c.fh};
    client.pixel_aspect = c.aspect;
    client.zoom = c.zoom;
    client.position_x = 10;
    client.position_y = 20;
    client.flags |= c.flags;
    auto* slot = static_cast<VdigiSlot*>(client.slot);
    vdigi_slot_aspect(slot);
    EXPECT_EQ(slot->view[0], c.horizontal) << c.pw << "x" << c.ph << " zoom " << int(c.zoom);
    EXPECT_EQ(slot->view[1], c.vertical) << c.pw << "x" << c.ph << " zoom " << int(c.zoom);
    EXPECT_EQ(slot->view[2], 10);
    EXPECT_EQ(slot->view[3], 20);
    EXPECT_EQ(client.frame_sizes[0].width, c.picture_w);
    EXPECT_EQ(client.frame_sizes[0].height, c.picture_h);
    vdigi_device_detach(&device, &client);
  }
}

TEST_F(DeviceFixture, LayoutCutsTheWindowAndCopiesItInColourAndGrey) {
  const int32_t W = 40, H = 30;
  std::vector<uint32_t> frame(size_t(W * H));
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) frame[size_t(y * W + x)] = uint32_t(y << 16 | x << 8 | 0x37);
  VdigiClient& client = clients[0];
  ASSERT_EQ(vdigi_device_attach(&device, &client, vdigi_message_none), STATUS_OK);
  auto* slot = static_cast<VdigiSlot*>(client.slot);
  // Default view bytes: the whole frame.
  ASSERT_EQ(vdigi_layout(&device, slot, W, H), STATUS_OK);
  EXPECT_EQ(client.head.width, W);
  EXPECT_EQ(client.head.height, H);
  EXPECT_EQ(device.capacity, 10000) << "the buffer's floor";
  EXPECT_EQ(client.head.pixels, device.output);
  EXPECT_TRUE(device.flags & kVdigiLayoutValid);
  EXPECT_EQ(device.last_slot, 0);
  client.flags |= kVdigiColour;
  vdigi_window_copy(&device, slot, frame.data(), W, VdigiGrey::kFromColour);
  EXPECT_EQ(client.format, kVdigiFormatColour);
  EXPECT_EQ(client.head.pixels[0], 0xFF000037u);
  EXPECT_EQ(client.head.pixels[W * H - 1], 0xFF1D2737u);
  // Half the frame (size bytes 127) at positions 128: its origin at 128 x (W - w) / 255.
  slot->view[0] = slot->view[1] = 127;
  ASSERT_EQ(vdigi_layout(&device, slot, W, H), STATUS_OK);
  EXPECT_EQ(client.head.width, 20);
  EXPECT_EQ(client.head.height, 15);
  EXPECT_EQ(device.window_x, 128 * 20 / 255);
  EXPECT_EQ(device.window_y, 128 * 15 / 255);
  client.flags &= ~kVdigiColour;
  vdigi_window_copy(&device, slot, frame.data(), W, VdigiGrey::kFromColour);
  EXPECT_EQ(client.format, kVdigiFormatGrey);
  const uint32_t source = frame[size_t(device.window_y * W + device.window_x)];
  const uint32_t grey = vdigi_grey_of(source);
  EXPECT_EQ(client.head.pixels[0] & 0xFFFF, grey << 8 | grey);
  // The luma a card left in the fourth byte.
  frame[size_t(device.window_y * W + device.window_x)] = 0x9A000000u;
  vdigi_window_copy(&device, slot, frame.data(), W, VdigiGrey::kFourthByte);
  EXPECT_EQ(client.head.pixels[0] & 0xFFFF, 0x9A9Au);
}

TEST(VdigiGrey, TheStillCameraFormulaIsCappedAt229) {
  EXPECT_EQ(vdigi_grey_of(0xFF000000u), 16u);
  EXPECT_EQ(vdigi_grey_of(0xFFFFFFFFu), 229u);  // 23 + 63 + 127 + 16 = 229
  EXPECT_EQ(vdigi_grey_of(0xFF808080u), uint32_t(((128 + 64) >> 4) + 32 + 64 + 16));
}

TEST_F(DeviceFixture, AWindowTooLargeForMemoryAnswers1000AndTheNextLayoutTriesAgain) {
  VdigiClient& client = clients[0];
  ASSERT_EQ(vdigi_device_attach(&device, &client, vdigi_message_none), STATUS_OK);
  auto* slot = static_cast<VdigiSlot*>(client.slot);
  EXPECT_EQ(vdigi_layout(&device, slot, 60000, 60000), STATUS_NO_MEMORY);
  EXPECT_EQ(device.capacity, 0);
  EXPECT_EQ(client.head.pixels, nullptr);
  EXPECT_EQ(vdigi_layout(&device, slot, 200, 100), STATUS_OK);
  EXPECT_EQ(device.capacity, 20000);
  EXPECT_NE(client.head.pixels, nullptr);
}

}  // namespace
