// View colour correction: curve tables, the choice of curve set, movie corrections, the
// transient edge emphasis on raw and run-coded pictures, and the listeners.
#include "display/view_colour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/class_registry.h"
#include "foundation/handle_memory.h"
#include "image/image_descriptor.h"
#include "image/run_coded_image.h"
#include "scene/framebuffer_module.h"
#include "scene/scene_record.h"

namespace {

class ViewColour : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    ASSERT_EQ(registry_init(), STATUS_OK);
    ASSERT_EQ(init_fb(), STATUS_OK);
    fb_device_init(&device);
    device.flags = kFbWindowed;
  }
  void TearDown() override {
    while (fb_state()) exit_fb();
    registry_exit();
    exit_mem();
  }
  // Shows the words through the device with the display type; answers them.
  std::vector<uint32_t> apply(std::vector<uint32_t> words, int32_t width, int32_t height,
                              int32_t type, MovieRecord* movie = nullptr, bool runs = false) {
    device.head.width = width;
    device.head.height = height;
    device.head.picture.words = words.data();
    device.head.picture.form = runs ? kPictureRunCoded : 0;
    view_colour_apply(&device, movie, type);
    return words;
  }
  FramebufferDevice device;
};

void set_curve(uint8_t* set, uint8_t minimum, uint8_t middle, uint8_t maximum, uint8_t transient) {
  for (int ch = 0; ch < 3; ++ch) {
    set[3 * ch] = minimum;
    set[3 * ch + 1] = middle;
    set[3 * ch + 2] = maximum;
  }
  set[9] = transient;
}

// Makes the display's record enable the given sets, set k with curves (0, middle[k], 255).
void display_sets(uint32_t flags, std::initializer_list<std::pair<int, uint8_t>> middles,
                  uint8_t transient = 0) {
  GammaRecord record;
  gamma_record_init(&record);
  record.flags = flags;
  for (auto [k, middle] : middles) set_curve(record.curves[k], 0, middle, 255, transient);
  view_colour_tables(&record, kColourTablesSet, nullptr);
}

TEST_F(ViewColour, CurveTables) {
  uint8_t tables[768];
  const uint8_t identity[10] = {0, 128, 255, 0, 128, 255, 0, 128, 255, 0};
  curve_tables_build(tables, identity);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(tables[i], i & 255) << i;
  uint8_t darker[10];
  set_curve(darker, 0, 64, 255, 0);
  curve_tables_build(tables, darker);
  const int expected[] = {0, 4, 16, 36, 64, 100, 144, 196};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tables[512 + 32 * i], expected[i]) << i;
  uint8_t single[256];
  quad_curve_table(single, 0, 128, 255);
  EXPECT_EQ(single[128], 127);
  EXPECT_EQ(single[255], 254);
}

TEST_F(ViewColour, SetChoiceAndUntouchedWords) {
  display_sets(kGammaSet1 | kGammaSet2, {{0, 64}, {1, 192}});
  const std::vector<uint32_t> in = {0xFF808080, 0x0000FFFF, 0x00FF0102, 0x80808080};
  // Windowed: set 1 even with set 2 enabled.
  std::vector<uint32_t> out = apply(in, 4, 1, kDisplayTypeAuto);
  EXPECT_EQ(out[0], 0xFF404040u);
  EXPECT_EQ(out[1], 0x0000FFFFu);
  EXPECT_EQ(out[2], 0x00FF0102u);
  EXPECT_EQ(out[3], 0x80404040u);
  // Full screen: set 2, unless external output is off.
  device.flags = 0;
  EXPECT_EQ(apply(in, 4, 1, kDisplayTypeAuto)[0], 0xFFBFBFBFu);
  display_sets(kGammaSet1 | kGammaSet2 | kGammaNoExternal, {{0, 64}, {1, 192}});
  EXPECT_EQ(apply(in, 4, 1, kDisplayTypeAuto)[0], 0xFF404040u);
  // An explicit type, a type without enabled set, and "none".
  EXPECT_EQ(apply(in, 4, 1, 2)[0], 0xFFBFBFBFu);
  EXPECT_EQ(apply(in, 4, 1, 3)[0], 0xFF808080u);
  EXPECT_EQ(apply(in, 4, 1, kDisplayTypeNone)[0], 0xFF808080u);
}

TEST_F(ViewColour, RunCodedPicturesMatchRaw) {
  display_sets(kGammaSet1, {{0, 64}}, 0);
  struct Case {
    uint8_t transient;
  };
  for (const Case c : {Case{0}, Case{255}, Case{90}}) {
    display_sets(kGammaSet1, {{0, 64}}, c.transient);
    const int32_t width = 12, height = 3;
    std::vector<uint32_t> raw(size_t(width * height));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        raw[size_t(y * width + x)] = x < 2 ? 0xFF000000 : x < 5 ? 0xFFC8C8C8 : x < 7 ? 0x0000FFFF
                                   : x < 9 ? 0xFF20A0E0 : 0x00010203;
    std::vector<uint32_t> runs = raw;
    compress_runs(runs.data(), width, height);
    std::vector<uint32_t> raw_out = apply(raw, width, height, 1);
    std::vector<uint32_t> runs_out = apply(runs, width, height, 1, nullptr, true);
    expand_runs(runs_out.data(), width, height);
    EXPECT_EQ(runs_out, raw_out) << int(c.transient);
    EXPECT_EQ(raw_out[5], 0x0000FFFFu);
    EXPECT_EQ(raw_out[9], 0x00010203u);
  }
}

TEST_F(ViewColour, TransientEmphasisesRises) {
  // Identity tables with the strongest transient: T = 127. A flat area keeps 127/255 of its
  // value; the first pixel after black gets the rest back in proportion to the rise.
  display_sets(kGammaSet1, {{0, 128}}, 255);
  std::vector<uint32_t> out = apply({0xFF000000, 0xFFC8C8C8, 0xFFC8C8C8, 0xFFC8C8C8}, 4, 1, 1);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[1], 0xFFB2B2B2u);  // 100 + 200 x 100 / 255
  EXPECT_EQ(out[2], 0xFF646464u);  // 127 x 200 / 255
  EXPECT_EQ(out[3], 0xFF646464u);
}

TEST_F(ViewColour, MovieCorrectionComesFirst) {
  display_sets(kGammaSet1, {{0, 192}});
  MovieRecord movie{};
  gamma_record_init(&movie.gamma);
  movie.gamma.flags = kGammaSet1 | kGammaMovieOwn;
  set_curve(movie.gamma.curves[0], 0, 64, 255, 0);
  movie.flags = kMovieGammaChanged;
  // Inner (movie) 0x80 -> 0x40, outer (display, 0 192 255) 0x40 -> its value at 64.
  uint8_t display_table[768];
  curve_tables_build(display_table, display_gamma()->curves[0]);
  std::vector<uint32_t> out = apply({0xFF808080}, 1, 1, 1, &movie);
  EXPECT_EQ(out[0], 0xFF000000u | uint32_t(display_table[0x40]) * 0x010101u);
  EXPECT_FALSE(movie.flags & kMovieGammaChanged);
  // Display set 1 off: the movie's tables alone.
  display_sets(0, {});
  EXPECT_EQ(apply({0xFF808080}, 1, 1, 1, &movie)[0], 0xFF404040u);
  // Own correction off: the movie lends only its transient, the display's tables apply.
  display_sets(kGammaSet3, {{2, 128}});
  movie.gamma.flags = kGammaSet3;
  movie.gamma.curves[2][9] = 255;
  std::vector<uint32_t> lent = apply({0xFF000000, 0xFFC8C8C8, 0xFFC8C8C8}, 3, 1, 3, &movie);
  EXPECT_EQ(lent[2], 0xFF646464u);
  free(movie.gamma.block);
}

int g_calls[2];
void count_call(ColourListener* listener, MovieRecord*) {
  ++g_calls[reinterpret_cast<intptr_t>(listener->user_data)];
  // Unlinking from inside the call is allowed.
  colour_listener_unlink(listener);
}

TEST_F(ViewColour, ListenersAndUnchangedRecords) {
  display_sets(kGammaSet1 | kGammaSet4, {{0, 100}, {3, 100}});
  ColourListener a, b;
  colour_listener_init(&a);
  colour_listener_init(&b);
  a.callback = b.callback = count_call;
  a.user_data = reinterpret_cast<void*>(0);
  b.user_data = reinterpret_cast<void*>(1);
  a.mask = kGammaSet1;
  b.mask = kGammaSet4;
  g_calls[0] = g_calls[1] = 0;
  GammaRecord same;
  view_colour_tables(&same, kColourTablesRead, nullptr);
  EXPECT_EQ(gamma_settings_compare(&same, display_gamma()), 0);
  EXPECT_EQ(view_colour_tables(&same, kColourTablesSet, nullptr), STATUS_NONE);
  EXPECT_EQ(g_calls[0] + g_calls[1], 0);
  // Set 1 and set 4 change together: both rebuilt, both listeners told once.
  same.curves[0][1] = 60;
  same.curves[3][1] = 60;
  EXPECT_EQ(gamma_settings_compare(&same, display_gamma()), 5);
  EXPECT_EQ(view_colour_tables(&same, kColourTablesSet, nullptr), STATUS_OK);
  EXPECT_EQ(g_calls[0], 1);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(display_gamma()->block[3 * 768 + 128], 60);
  EXPECT_EQ(view_colour_tables(nullptr, 7, nullptr), STATUS_DENIED);
  EXPECT_EQ(gamma_settings_compare(nullptr, display_gamma()), 5);
  view_colour_tables(nullptr, kColourTablesReset, nullptr);
  EXPECT_EQ(gamma_settings_compare(nullptr, display_gamma()), 0);
  EXPECT_EQ(display_gamma()->block, nullptr);
}

}  // namespace
