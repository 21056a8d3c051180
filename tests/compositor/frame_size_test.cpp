// The output frame size: from the picture-size attribute, the format or nothing, doubled for the
// stereo modes, fitted into a requested size with bars, corrected for the pixel aspect; and the
// background word of an entry.
#include "tests/compositor/compositor_fixture.h"  // first: gtest before the X headers

#include "compositor/frame_size.h"
#include "renderer/compositor_step.h"
#include "tests/support/frame_aspects.h"

namespace {

// Checks the size that compositor_frame_size puts into the output device's head, along with the
// aspect, scale, bars and background that go with it. A test describes its source through the
// x-sheet, with a format, a picture-size attribute or neither, and then size_up builds an entry,
// starts the context and runs the sizing. The source has to be in place before size_up, because
// the sizing runs inside it. Tests that need other context fields set between the start and the
// sizing do those steps themselves.
class FrameSize : public CompositorTest {
 public:
  void picture_size(uint16_t width, uint16_t height, uint8_t r = 0, uint8_t g = 0, uint8_t b = 0) {
    auto* d = static_cast<uint8_t*>(xsheet_attribute_add(xsheet, 8, 'P', 100));
    std::memset(d, 0, 8);
    be16_write(d, width);
    be16_write(d + 2, height);
    d[4] = r;
    d[5] = g;
    d[6] = b;
  }
  // Initialises without a requested size in the stereo mode and sizes the first entry.
  void size_up(int32_t stereo_mode = 0, int32_t width = -1, int32_t height = 0, uint32_t flags = 0) {
    // The order matters: entries[0] must exist before it is changed, and the explicit-size flag
    // and format aspect are cleared after start so that neither decides the size under test.
    entry(0);
    start(width, height);
    context.stereo_mode = stereo_mode;
    context.flags |= flags;
    entries[0]->flags &= ~kEntryExplicitSize;
    context.format_aspect = 0;
    compositor_frame_size(&context, entries[0].get());
  }
  int32_t device_width() { return context.output_device.head.width; }
  int32_t device_height() { return context.output_device.head.height; }
};

TEST_F(FrameSize, APictureSizeTakesTheFormatAspect) {
  format(720, 576, k43, 6400);
  // The stored 720 columns give way to the width that 4:3 makes of 576 lines. That is 768 exactly;
  // the expected 767 pins the rounding.
  picture_size(720, 576);
  size_up();
  EXPECT_EQ(device_width(), 767);
  EXPECT_EQ(device_height(), 576);
  EXPECT_EQ(context.format_aspect, k43);
}

TEST_F(FrameSize, WithNothingTheSizeIs320By256) {
  size_up();
  EXPECT_EQ(device_width(), 320);
  EXPECT_EQ(device_height(), 256);
  EXPECT_EQ(entries[0]->aspect, 36408u);
  EXPECT_EQ(size_aspect(640, 480), k43);
}

TEST_F(FrameSize, StereoModesDoubleOneSide) {
  struct Case {
    int32_t mode, width, height;
    // Doubling the width halves the percentage to 50, and doubling the height makes it 200. Mode
    // 14 leaves both sides and the 100 alone.
    uint32_t percent;
  } cases[] = {{0, 640, 480, 100}, {11, 1280, 480, 50}, {13, 640, 960, 200}, {14, 640, 480, 100}};
  picture_size(640, 480);
  for (const Case& c : cases) {
    // size_up starts a context and sizes entries[0], so the last round's context must be freed and
    // its entry dropped first. The picture size stays in the x-sheet for all rounds.
    if (context_live) compositor_free(&context);
    entries.clear();
    size_up(c.mode);
    EXPECT_EQ(device_width(), c.width) << c.mode;
    EXPECT_EQ(device_height(), c.height) << c.mode;
    EXPECT_EQ(context.output_device.size_percent, c.percent) << c.mode;
  }
}

TEST_F(FrameSize, AWidePictureFitsARequestedSizeWithBars) {
  format(1024, 576, size_aspect(16, 9), 6400);
  size_up(0, 640, 480, kContextFit);
  EXPECT_EQ(device_width(), 640);
  EXPECT_EQ(device_height(), 480);
  EXPECT_TRUE(context.flags & kContextViewValues);
  EXPECT_TRUE(context.flags & kContextBarsAbove);
  EXPECT_FALSE(context.flags & kContextBarsBeside);
  // 640 columns at 16:9 fill 360 of the 480 lines, which is a scale of 0.75. The bar size of 121
  // is one more than the 120 lines left over.
  EXPECT_NEAR(context.view_values.a, 0.75, 0.001);
  EXPECT_EQ(context.bar_size, 121u);
  EXPECT_TRUE(entries[0]->layers->layer_flags & kLayerCamera) << "layers take the scale";
}

TEST_F(FrameSize, ARequestedWidthGivesTheHeightByTheAspect) {
  format(640, 480, k43, 6400);
  size_up(0, 800, 0);
  EXPECT_EQ(device_width(), 800);
  EXPECT_EQ(device_height(), 600);
}

TEST_F(FrameSize, PixelAspectWidensTheFrame) {
  picture_size(640, 480);
  entry(0);
  start(-1, 0);
  context.pixel_aspect_x = 1;
  context.pixel_aspect_y = 2;
  entries[0]->flags &= ~kEntryExplicitSize;
  compositor_frame_size(&context, entries[0].get());
  EXPECT_EQ(device_width(), 1280);
  EXPECT_EQ(device_height(), 480);
  context.pixel_aspect_y = 1;
  // Sizing the same entry again must start from the picture's 640 columns; starting from the 1280
  // just computed would leave the frame wide.
  compositor_frame_size(&context, entries[0].get());
  EXPECT_EQ(device_width(), 640) << "1:1 changes nothing";
}

TEST_F(FrameSize, TheBackgroundWordReadsAsWhiteWithoutAColour) {
  entry(0);
  entry_background_get(entries[0].get());
  EXPECT_EQ(entries[0]->background, kBackgroundWhite);
  EXPECT_TRUE(entries[0]->flags & kEntryBackgroundKnown);
  picture_size(64, 48, 10, 20, 30);
  // The entry is already marked as known, yet the second call must read the new colour: 10, 20, 30
  // become 0A, 14, 1E below an opaque FF.
  entry_background_get(entries[0].get());
  EXPECT_EQ(entries[0]->background, 0xFF0A141Eu);
  CompositorEntry loose{};
  compositor_entry_init(&loose);
  entry_background_get(&loose);
  EXPECT_FALSE(loose.flags & kEntryBackgroundKnown) << "an entry without x-sheet is left alone";
}

}  // namespace
