// The display framebuffer under Xvfb at depths 8, 15, 16 and 24: a picture put on the screen
// reads back pixel-exact against values computed independently from the visual's masks or the
// display's palette; shared-memory and plain images; the output window's size.
#include "tests/display/display_test_support.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "display/display_framebuffer.h"
#include "display/display_options.h"
#include "display/input_events.h"
#include "image/pixel_word.h"

namespace {

// A picture with every kind of colour: ramps in each channel and some mixed values.
std::vector<uint32_t> test_picture(int32_t w, int32_t h) {
  std::vector<uint32_t> words(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t r = uint32_t(x * 255 / (w - 1)), g = uint32_t(y * 255 / (h - 1));
      uint32_t b = uint32_t((x * 7 + y * 13) & 255);
      words[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return words;
}

// The pixel value a direct-colour visual shows for a colour: each channel's top bits in place.
unsigned long direct_value(uint32_t pixel, const Visual* visual) {
  auto place = [](uint32_t c, unsigned long mask) -> unsigned long {
    if (!mask) return 0;
    int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
    return (unsigned long)(c >> (8 - bits)) << shift;
  };
  return place(pixel >> 16 & 255, visual->red_mask) | place(pixel >> 8 & 255, visual->green_mask) |
         place(pixel & 255, visual->blue_mask);
}

// The palette value a display of up to 8 bits shows: the entry nearest to the colour's cell.
unsigned long palette_value(uint32_t pixel, const DisplayContext& context) {
  int32_t cr = int32_t(pixel >> 20 & 15) * 17, cg = int32_t(pixel >> 12 & 15) * 17,
          cb = int32_t(pixel >> 4 & 15) * 17;
  int64_t best = INT64_MAX;
  unsigned long value = 0;
  for (int32_t i = 0; i < context.palette_size; ++i) {
    const uint8_t* e = context.palette_colours + 4 * i;
    int64_t dr = cr - e[2], dg = cg - e[1], db = cb - e[0];
    int64_t d = 4 * dr * dr + 3 * dg * dg + db * db;
    if (d < best) {
      best = d;
      value = context.palette_pixels[i];
    }
  }
  return value;
}

struct DepthCase {
  const char* screen;
  const char* format;
};

class FramebufferDepthTest : public DisplayFixture,
                             public ::testing::WithParamInterface<DepthCase> {
 protected:
  FramebufferDepthTest() : DisplayFixture(GetParam().screen) {}

  void TearDown() override {
    if (device_.device_data) display_fb_put(&device_, kFbClose, 0);
    display_fb_exit();
    DisplayFixture::TearDown();
  }

  // Opens a device of w x h drawing into a new window, with display options of the test's own.
  void open_device(int32_t w, int32_t h, uint32_t options = 0) {
    open_display({{0, "black"}, {8, "white"}, {16, "red"}, {24, "blue"}});
    g_display_options.flags |= options;
    ASSERT_EQ(display_fb_init(), STATUS_OK);
    window_ = make_window(0, 0, 200, 120, "Picture");
    ASSERT_NE(window_, nullptr);
    ASSERT_EQ(device_open_in_window(w, h), STATUS_OK);
  }

  // Opens a windowed device of w x h drawing into the test's window.
  Status device_open_in_window(int32_t w, int32_t h) {
    fb_device_init(&device_);
    device_.draw_target = &window_->target;
    device_.flags = kFbWindowed;
    device_.head.width = w;
    device_.head.height = h;
    return display_fb_open(&device_);
  }

  // Converts, puts at (dx, dy) and compares every pixel the server shows.
  void put_and_compare(std::vector<uint32_t>& words, uint32_t form, int32_t dx, int32_t dy,
                       const std::vector<uint32_t>& expected_words) {
    device_.head.picture.words = words.data();
    device_.head.picture.form = form;
    ASSERT_EQ(display_fb_put(&device_, kFbRender, 0), STATUS_OK);
    device_.update_rect = FbRect{0, 0, device_.head.width, device_.head.height};
    device_.output_origin = FbPoint{dx, dy};
    ASSERT_EQ(display_fb_put(&device_, kFbPut, 0), STATUS_OK);
    XSync(g_display.main.display, False);
    Display* d = observer_->display();
    int32_t w = device_.head.width, h = device_.head.height;
    XImage* shown = XGetImage(d, window_->platform.x_window, dx, dy, unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    const Visual* visual = DefaultVisual(d, DefaultScreen(d));
    bool palette = DefaultDepth(d, DefaultScreen(d)) <= 8;
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t p = expected_words[size_t(y) * size_t(w) + size_t(x)];
        unsigned long want = palette ? palette_value(p, g_display.main) : direct_value(p, visual);
        if (XGetPixel(shown, x, y) != want && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " shows " << std::hex
                        << XGetPixel(shown, x, y) << " for " << p << ", expected " << want;
      }
    XDestroyImage(shown);
    EXPECT_EQ(wrong, 0);
  }

  FramebufferDevice device_{};
  WindowRecord* window_ = nullptr;
};

TEST_P(FramebufferDepthTest, PictureReadsBackPixelExact) {
  open_device(64, 40);
  EXPECT_STREQ(device_.format_name, GetParam().format);
  auto words = test_picture(64, 40);
  put_and_compare(words, 0, 10, 7, words);
}

TEST_P(FramebufferDepthTest, PlainImageWithoutSharedMemory) {
  g_display_options.flags |= DISPLAY_NOSHARED;
  open_display({{0, "black"}});
  g_display_options.flags |= DISPLAY_NOSHARED;
  ASSERT_EQ(display_fb_init(), STATUS_OK);
  window_ = make_window(0, 0, 200, 120, "Plain");
  ASSERT_NE(window_, nullptr);
  ASSERT_EQ(device_open_in_window(33, 21), STATUS_OK);
  EXPECT_FALSE(fb_image(&device_)->flags & FB_IMAGE_SHARED);
  auto words = test_picture(33, 21);
  put_and_compare(words, 0, 0, 0, words);
}

// A device put on screen before any picture was converted into it shows its image's pixel 0
// everywhere, with shared memory and without: no memory that was never written reaches the
// screen.
TEST_P(FramebufferDepthTest, ANewImageShowsNothingUnwritten) {
  open_display({{0, "black"}});
  window_ = make_window(0, 0, 200, 120, "Unwritten");
  ASSERT_NE(window_, nullptr);
  for (uint32_t options : {0u, DISPLAY_NOSHARED}) {
    SCOPED_TRACE(options);
    g_display_options.flags = (g_display_options.flags & ~DISPLAY_NOSHARED) | options;
    ASSERT_EQ(display_fb_init(), STATUS_OK);
    ASSERT_EQ(device_open_in_window(60, 40), STATUS_OK);
    ASSERT_EQ(bool(fb_image(&device_)->flags & FB_IMAGE_SHARED), options == 0);
    device_.update_rect = FbRect{0, 0, 60, 40};
    device_.output_origin = FbPoint{0, 0};
    ASSERT_EQ(display_fb_put(&device_, kFbPut, 0), STATUS_OK);
    XSync(g_display.main.display, False);
    Display* d = observer_->display();
    XImage* shown = XGetImage(d, window_->platform.x_window, 0, 0, 60, 40, AllPlanes, ZPixmap);
    ASSERT_NE(shown, nullptr);
    int unwritten = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) unwritten += XGetPixel(shown, x, y) != 0;
    XDestroyImage(shown);
    EXPECT_EQ(unwritten, 0) << "pixels of memory never written";
    display_fb_put(&device_, kFbClose, 0);
    display_fb_exit();
  }
}

TEST_P(FramebufferDepthTest, RunCodedSourceShowsItsExpandedForm) {
  open_device(16, 6);
  // Row 0: a run of 5 (count 4), then single pixels; row 1 repeats 3 rows; row 4 and 5 plain.
  std::vector<uint32_t> coded(16 * 6, 0xFF808080u);
  std::vector<uint32_t> plain(16 * 6, 0xFF808080u);
  coded[0] = 4;
  coded[1] = 0xFF20C040u;
  for (int x = 0; x < 5; ++x) plain[size_t(x)] = 0xFF20C040u;
  for (int x = 5; x < 16; ++x) coded[size_t(x)] = plain[size_t(x)] = 0xFF000000u | uint32_t(x * 15);
  coded[16] = 0x8002;  // three rows, this one included
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 16; ++x) plain[size_t(y * 16 + x)] = plain[size_t(x)];
  for (int x = 0; x < 16; ++x)
    coded[size_t(64 + x)] = plain[size_t(64 + x)] = 0xFFFF0000u | uint32_t(x * 16);
  // The last row ends with a run reaching past the row: it is cut at the image's edge.
  for (int x = 0; x < 14; ++x) coded[size_t(80 + x)] = plain[size_t(80 + x)] = 0xFF0000FFu;
  coded[80 + 14] = 0x7FFF;
  coded[80 + 15] = 0xFFFFFF00u;
  plain[80 + 14] = plain[80 + 15] = 0xFFFFFF00u;
  put_and_compare(coded, kPictureRunCoded, 3, 3, plain);
}

TEST_P(FramebufferDepthTest, SharedMemoryIsTheUsersOwn) {
  open_device(20, 10);
  FramebufferImage* state = fb_image(&device_);
  ASSERT_TRUE(state->flags & FB_IMAGE_SHARED) << "Xvfb offers MIT-SHM";
  shmid_ds info{};
  ASSERT_EQ(shmctl(state->segment.shmid, IPC_STAT, &info), 0);
  EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
}

// Bit planes through the server: an XY image on a palette display reads back like the chunky one.
class FramebufferPaletteTest : public FramebufferDepthTest {};

TEST_P(FramebufferPaletteTest, PlanarImageReadsBackPixelExact) {
  open_device(45, 17, DISPLAY_XYIMAGE);
  EXPECT_STREQ(device_.format_name, "Planar");
  auto words = test_picture(45, 17);
  put_and_compare(words, 0, 4, 2, words);
}

TEST_P(FramebufferPaletteTest, GreyAndDitherOptionsChooseTheirFormats) {
  open_device(8, 8, DISPLAY_GRAY);
  EXPECT_STREQ(device_.format_name, "Chunky8 Grayscale");
  EXPECT_TRUE(device_.flags & kFbGrey);
  display_fb_put(&device_, kFbClose, 0);
  display_fb_exit();
  g_display_options.flags &= ~DISPLAY_GRAY;
  g_display_options.flags |= DISPLAY_DITHER;
  ASSERT_EQ(display_fb_init(), STATUS_OK);
  device_.flags = kFbWindowed;
  ASSERT_EQ(display_fb_open(&device_), STATUS_OK);
  EXPECT_STREQ(device_.format_name, "Chunky8 Dither");
}

INSTANTIATE_TEST_SUITE_P(Depth8, FramebufferPaletteTest,
                         ::testing::Values(DepthCase{"320x200x8", "Chunky8"}));

INSTANTIATE_TEST_SUITE_P(Depths, FramebufferDepthTest,
                         ::testing::Values(DepthCase{"320x200x24", "Truecolor32"},
                                           DepthCase{"320x200x16", "Highcolor16"},
                                           DepthCase{"320x200x15", "Highcolor15"},
                                           DepthCase{"320x200x8", "Chunky8"}));

class FramebufferTest : public DisplayFixture {
 protected:
  FramebufferTest() : DisplayFixture("1920x1080x24", "96") {}
  void TearDown() override {
    display_fb_exit();
    DisplayFixture::TearDown();
  }
};

TEST_F(FramebufferTest, OutputWindowSizeFollowsTheFrameAspect) {
  open_display({{0, "black"}});
  ASSERT_EQ(display_fb_init(), STATUS_OK);
  FbOutputPlacement four_three = display_fb_output_size(1920, 1080, 37449, 100);
  EXPECT_EQ(four_three.width, 1439);
  EXPECT_EQ(four_three.height, 1080);
  EXPECT_EQ(four_three.x, 240);
  EXPECT_EQ(four_three.y, 0);
  FbOutputPlacement wide = display_fb_output_size(1920, 1080, 41943, 0);
  EXPECT_EQ(wide.width, 1920);
  EXPECT_EQ(wide.height, 1080);
  EXPECT_EQ(wide.x, 0);
  EXPECT_EQ(wide.y, 0);
  EXPECT_EQ(display_fb_output_size(2, 1, 37449, 100).height, 2);
}

TEST_F(FramebufferTest, FullScreenDeviceAndItsCursors) {
  open_display({{0, "black"}});
  ASSERT_EQ(display_fb_init(), STATUS_OK);
  WindowRecord* window = make_window(0, 0, 100, 100, "Player");
  FramebufferDevice device{};
  fb_device_init(&device);
  device.draw_target = &window->target;
  ASSERT_EQ(display_fb_open(&device), STATUS_OK);
  EXPECT_TRUE(device.flags & kFbOutputWindowMade);
  EXPECT_EQ(device.head.width, 1439);
  EXPECT_EQ(device.head.height, 1080);
  EXPECT_EQ(input_record()->platform.output_owner, window->platform.x_window);
  EXPECT_EQ(display_fb_put(&device, kFbPointerBusy, 0), STATUS_OK);
  std::vector<uint32_t> words(size_t(1439) * 1080, 0xFF3366CCu);
  device.head.picture.words = words.data();
  EXPECT_EQ(display_fb_put(&device, kFbRender, 0), STATUS_OK);
  EXPECT_EQ(display_fb_put(&device, kFbPut, 0), STATUS_OK);
  Window output = input_record()->platform.output_window;
  ASSERT_NE(output, None);
  EXPECT_EQ(observer_->pixel(output, 240 + 700, 500), 0x3366CCu);
  EXPECT_EQ(observer_->pixel(output, 100, 500), 0u);  // the black border
  EXPECT_EQ(display_fb_put(&device, kFbClose, 0), STATUS_OK);
  EXPECT_EQ(input_record()->platform.output_window, None);
  EXPECT_EQ(display_fb_put(&device, kFbRender, 0), STATUS_DENIED);
  display_fb_close();  // nothing left to close
}

TEST_F(FramebufferTest, DeviceWithoutTargetAndEmptyPuts) {
  open_display({{0, "black"}});
  ASSERT_EQ(display_fb_init(), STATUS_OK);
  FramebufferDevice device{};
  fb_device_init(&device);
  EXPECT_EQ(display_fb_open(&device), STATUS_DENIED);
  EXPECT_EQ(device.device_data, nullptr);
  WindowRecord* window = make_window(0, 0, 100, 100, "View");
  device.draw_target = &window->target;
  device.flags = kFbWindowed;
  device.head.width = 10;
  device.head.height = 10;
  ASSERT_EQ(display_fb_open(&device), STATUS_OK);
  device.update_rect = FbRect{5, 0, 5, 10};
  EXPECT_EQ(display_fb_put(&device, kFbPut, 0), STATUS_OK);
  // A rectangle reaching outside the image is cut to it.
  std::vector<uint32_t> words(100, 0xFF00FF00u);
  device.head.picture.words = words.data();
  display_fb_put(&device, kFbRender, 0);
  device.update_rect = FbRect{-50, -50, 500, 500};
  EXPECT_EQ(display_fb_put(&device, kFbPut, 0), STATUS_OK);
  XSync(g_display.main.display, False);
  EXPECT_EQ(observer_->count(window->platform.x_window, 0, 0, 20, 20, 0x00FF00), 100);
  // Cursor operations of a device in its target's window do nothing.
  EXPECT_EQ(display_fb_put(&device, kFbPointerBusy, 0), STATUS_OK);
  EXPECT_EQ(display_fb_put(&device, 4711, 0), STATUS_OK);
  EXPECT_EQ(display_fb_put(&device, kFbClose, 0), STATUS_OK);
}

}  // namespace
