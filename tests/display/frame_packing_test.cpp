// Frame packing in display format: the player's order of operations on a device under Xvfb, the
// key-frame rhythm, unpacking chains, and stale or foreign ids refused.
#include "tests/display/display_test_support.h"

#include <cstring>

#include "display/display_framebuffer.h"
#include "display/display_options.h"
#include "foundation/handle_memory.h"

namespace {

// A frame is packed by a fixed series of device commands: ask for the largest size, encode in
// place, allocate a block, link its handle, and copy the words in behind a 20-byte header. Word 0
// of a packed frame is 0 for a key frame or else the handle of the frame before it, and decoding
// follows these handles back to the key frame. Results are checked by comparing the device's image
// with a fresh conversion of the same pattern. kPacked is the status by which a device says that
// it packs.
constexpr Status kPacked = 10;

class FramePackingTest : public DisplayFixture {
 protected:
  explicit FramePackingTest(const char* screen = "320x200x24") : DisplayFixture(screen) {}

  void SetUp() override {
    DisplayFixture::SetUp();
    ASSERT_EQ(init_mem(), STATUS_OK);
  }
  void TearDown() override {
    // device_data is set only while a device is open. The device goes first, then the framebuffer
    // module and the display, and last the memory manager that holds the stored frames.
    if (device_.device_data) display_fb_put(&device_, kFbClose, 0);
    display_fb_exit();
    DisplayFixture::TearDown();
    exit_mem();
  }

  void open_device(int32_t w, int32_t h, uint32_t options = 0) {
    open_display({{0, "black"}, {8, "white"}});
    // The options are added after the display opens and before the framebuffer module starts, so
    // they are in place when the device's format is chosen.
    g_display_options.flags |= options;
    ASSERT_EQ(display_fb_init(), STATUS_OK);
    window_ = make_window(0, 0, 100, 100, "Player");
    ASSERT_NE(window_, nullptr);
    fb_device_init(&device_);
    device_.draw_target = &window_->target;
    device_.flags = kFbWindowed;
    device_.head.width = w;
    device_.head.height = h;
    ASSERT_EQ(display_fb_open(&device_), STATUS_OK);
  }

  int32_t largest(int32_t w, int32_t h, Status* status) {
    // One field carries both question and answer: width in the high 16 bits and height in the low
    // ones, so 10 x 2 is 655362. The command replaces it with a number of words.
    fb_exchange(&device_) = w << 16 | h;
    *status = display_fb_put(&device_, kFbCacheLargest, 0);
    return fb_exchange(&device_);
  }

  // Packs a frame of the given colour pattern and stores it under a new handle, as the player
  // does; answers the handle.
  MemHandle pack_and_store(uint32_t seed, int32_t w, int32_t h, uint32_t* word0 = nullptr) {
    Status status;
    int32_t words = largest(w, h, &status);
    EXPECT_EQ(status, kPacked);
    // The same buffer holds the raw frame going in and the packed words coming out, so it takes
    // the larger of the two sizes.
    std::vector<uint32_t> buffer(size_t(words) > size_t(w) * size_t(h) ? size_t(words)
                                                                        : size_t(w) * size_t(h));
    // The seed fills all three colour bytes and every seventh pixel also adds its index, so frames
    // differ from each other and are not flat.
    for (int32_t i = 0; i < w * h; ++i)
      buffer[size_t(i)] = 0xFF000000u | (seed * 0x10101u + uint32_t(i % 7 == 0 ? i : 0));
    device_.head.picture.words = buffer.data();
    device_.head.picture.form = 0;
    fb_exchange(&device_) = w << 16 | h;
    EXPECT_EQ(display_fb_put(&device_, kFbCacheEncode, 0), kPacked);
    int32_t n = fb_exchange(&device_);
    EXPECT_GE(n, 2);
    EXPECT_LE(n, words);
    if (word0) *word0 = buffer[0];
    MemHandle handle = 0;
    auto* block = static_cast<uint8_t*>(mem4_alloc(20 + uint64_t(n) * 4, &handle));
    EXPECT_NE(block, nullptr);
    // Word 1 holds the frame's own handle, which exists only after the block has been allocated
    // for the packed size.
    buffer[1] = handle;
    // The device learns the handle here, and the next frame that is not a key frame carries it in
    // word 0.
    fb_exchange(&device_) = int32_t(handle);
    EXPECT_EQ(display_fb_put(&device_, kFbCacheLink, 0), STATUS_OK);
    std::memcpy(block + 20, buffer.data(), size_t(n) * 4);
    return handle;
  }

  // What a fresh conversion of the seed's frame puts into the image.
  std::vector<uint8_t> converted(uint32_t seed, int32_t w, int32_t h) {
    std::vector<uint32_t> frame(size_t(w) * size_t(h));
    for (int32_t i = 0; i < w * h; ++i)
      frame[size_t(i)] = 0xFF000000u | (seed * 0x10101u + uint32_t(i % 7 == 0 ? i : 0));
    device_.head.picture.words = frame.data();
    // This overwrites the device's image. Tests use that to wipe out a decoded frame, so a result
    // needed later must be copied first.
    display_fb_put(&device_, kFbRender, 0);
    return image_bytes();
  }

  // The pixel bytes of the image, without the pad at the rows' ends.
  std::vector<uint8_t> image_bytes() {
    auto* p = static_cast<uint8_t*>(device_.output);
    size_t used = size_t(device_.head.width) * size_t(fb_image(&device_)->bytes_per_pixel);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < device_.head.height; ++y)
      bytes.insert(bytes.end(), p + device_.row_stride * y, p + device_.row_stride * y + used);
    return bytes;
  }

  uint32_t* stored(MemHandle handle) {
    // Skips the 20-byte header that pack_and_store left; writing through this pointer changes the
    // stored frame itself.
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mem4_translate(handle)) + 20);
  }

  Status unpack(MemHandle handle) {
    device_.head.picture.words = stored(handle);
    return display_fb_put(&device_, kFbCacheDecode, 0);
  }

  FramebufferDevice device_{};
  WindowRecord* window_ = nullptr;
};

TEST_F(FramePackingTest, SizeQueryForTrueColour) {
  open_device(10, 2);
  EXPECT_STREQ(device_.format_name, "Truecolor32");
  Status status;
  // The 20 pixels take 20 words and the bound leaves four more.
  EXPECT_EQ(largest(10, 2, &status), 24);
  EXPECT_EQ(status, kPacked);
}

TEST_F(FramePackingTest, KeyFrameEveryFifthFrameAndOnSizeChange) {
  open_device(40, 30);
  uint32_t word0[6];
  MemHandle ids[6];
  for (int i = 0; i < 5; ++i) ids[i] = pack_and_store(uint32_t(i + 1), 40, 30, &word0[i]);
  EXPECT_EQ(word0[0], 0u);
  EXPECT_EQ(word0[1], ids[0]);
  EXPECT_EQ(word0[2], ids[1]);
  EXPECT_EQ(word0[3], ids[2]);
  // The fifth frame is a key frame again, after one key frame and three that each name their
  // predecessor.
  EXPECT_EQ(word0[4], 0u);
  ids[5] = pack_and_store(6, 20, 30, &word0[5]);
  // The width changed from 40 to 20, and a difference against a frame of another size is not
  // possible.
  EXPECT_EQ(word0[5], 0u);
  pack_and_store(7, 20, 30, &word0[5]);
  EXPECT_EQ(word0[5], ids[5]);
  EXPECT_EQ(display_fb_put(&device_, kFbCacheStart, 0), STATUS_OK);
  pack_and_store(8, 20, 30, &word0[5]);
  // The start command ends the run: without it this third frame of the new size would name the one
  // before.
  EXPECT_EQ(word0[5], 0u);
}

TEST_F(FramePackingTest, UnpackFollowsTheChainBackToTheKeyFrame) {
  open_device(40, 30);
  MemHandle ids[4];
  for (int i = 0; i < 4; ++i) ids[i] = pack_and_store(uint32_t(i + 1), 40, 30);
  std::vector<uint8_t> want = converted(4, 40, 30);
  converted(9, 40, 30);  // the image now holds a fresh conversion, no stored frame
  // Frame 4 names 3, 3 names 2 and 2 names 1, the key frame, so all four blocks are needed.
  ASSERT_EQ(unpack(ids[3]), STATUS_OK);
  EXPECT_EQ(image_bytes(), want);
  // The frame after the one shown needs only its own difference.
  MemHandle next = pack_and_store(5, 40, 30);
  EXPECT_EQ(stored(next)[0], 0u);  // unpacking released the buffers: a key frame
  ASSERT_EQ(unpack(next), STATUS_OK);
  EXPECT_EQ(image_bytes(), converted(5, 40, 30));
}

TEST_F(FramePackingTest, StaleOrForeignIdsAreRefused) {
  open_device(40, 30);
  MemHandle ids[3];
  for (int i = 0; i < 3; ++i) ids[i] = pack_and_store(uint32_t(i + 1), 40, 30);
  std::vector<uint8_t> shown = converted(9, 40, 30);
  // A reference whose block went.
  mem4_free(ids[1]);
  // Frame 3 is intact but names the freed frame 2. The chain must be refused before the image is
  // touched, which the comparison with the earlier conversion shows.
  EXPECT_EQ(unpack(ids[2]), STATUS_DAMAGED);
  EXPECT_EQ(image_bytes(), shown);
  // A reference whose handle now holds something else.
  MemHandle other = 0;
  auto* block = static_cast<uint32_t*>(mem4_alloc(64, &other));
  std::memset(block, 0x33, 64);
  // The handle is live this time, so checking that it exists is not enough; the contents must be
  // recognised as no packed frame.
  stored(ids[2])[0] = other;
  EXPECT_EQ(unpack(ids[2]), STATUS_DAMAGED);
  EXPECT_EQ(image_bytes(), shown);
  // A frame whose own data is no packed frame.
  stored(ids[0])[2] ^= 0x01010101u;
  // Frame 1 is a key frame and names no other, so only its own changed data can cause the refusal.
  EXPECT_EQ(unpack(ids[0]), STATUS_DAMAGED);
  EXPECT_EQ(image_bytes(), shown);
}

class FramePackingPaletteTest : public FramePackingTest {
 protected:
  FramePackingPaletteTest() : FramePackingTest("320x200x8") {}
};

TEST_F(FramePackingPaletteTest, SizeQueryForPaletteImages) {
  open_device(10, 2);
  EXPECT_STREQ(device_.format_name, "Chunky8");
  Status status;
  EXPECT_EQ(largest(10, 2, &status), 20);
  EXPECT_EQ(status, kPacked);
  MemHandle a = pack_and_store(1, 10, 2);
  MemHandle b = pack_and_store(2, 10, 2);
  std::vector<uint8_t> want = converted(2, 10, 2);
  converted(3, 10, 2);
  // The second frame names the first, so this also runs the chain on one-byte pixels.
  ASSERT_EQ(unpack(b), STATUS_OK);
  EXPECT_EQ(image_bytes(), want);
  (void)a;
}

TEST_F(FramePackingPaletteTest, PlanarDevicesDoNotPack) {
  open_device(16, 4, DISPLAY_XYIMAGE);
  EXPECT_STREQ(device_.format_name, "Planar");
  Status status;
  // A planar device leaves the exchange field as it was and answers STATUS_OK instead of kPacked,
  // which tells the caller to keep the raw frame.
  EXPECT_EQ(largest(16, 4, &status), (16 << 16) | 4);
  EXPECT_EQ(status, STATUS_OK);
  std::vector<uint32_t> source(64, 0xFF112233u);
  device_.head.picture.words = source.data();
  fb_exchange(&device_) = 16 << 16 | 4;
  EXPECT_EQ(display_fb_put(&device_, kFbCacheEncode, 0), STATUS_OK);
  // 16 x 4 is 64 pixels, and the encode command must leave every one unchanged.
  EXPECT_EQ(source, std::vector<uint32_t>(64, 0xFF112233u));
}


}  // namespace
