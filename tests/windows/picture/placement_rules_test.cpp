// The placing rules of the picture window that need no window: the level window cascade, the
// widths of the side area and the capture panel's parameter column, and the capture info text
// built from a custom format.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows/picture/level_placement.h"
#include "windows/picture/picture_layout.h"

namespace {

TEST(LevelCascade, SlotsFillFromZeroAndTheFifteenthSharesTheLast) {
  uint32_t mask = 0;
  for (int32_t k = 0; k < 14; ++k) {
    const int32_t slot = cascade_slot_take(mask);
    EXPECT_EQ(slot, k);
    mask |= 1u << slot;
  }
  EXPECT_EQ(cascade_slot_take(mask), 13) << "a fifteenth window shares slot 13";
  // A freed slot in the middle is taken first again.
  EXPECT_EQ(cascade_slot_take(mask & ~(1u << 5)), 5);
  // Slot 13 is only taken when all of 0..12 are.
  EXPECT_EQ(cascade_slot_take(1u << 13), 0);
}

TEST(LevelCascade, RectanglesOnAFullHdScreen) {
  const struct {
    int32_t slot, x, y, width, height;
  } cases[] = {
      {0, 30, 1080 - 67 - 945, 1680, 945},           // bottom left
      {1, 1920 - 60 - 1680, 1080 - 67 - 945, 1680, 945},  // bottom right
      {2, 30, 16, 1680, 945},                        // top left
      {3, 1920 - 60 - 1680, 16, 1680, 945},          // top right
      {4, 30 + 30, 1080 - 67 - 945 + 33, 1680, 945}, // one step along
      {13, 1920 - 60 - 1680 + 3 * 30, 1080 - 67 - 945 + 3 * 33, 1680, 945},
  };
  for (const auto& c : cases) {
    const Rect r = cascade_rect(1920, 1080, 70, c.slot);
    EXPECT_EQ(r.x1, c.x) << c.slot;
    EXPECT_EQ(r.y1, c.y) << c.slot;
    EXPECT_EQ(r.x2 - r.x1, c.width) << c.slot;
    EXPECT_EQ(r.y2 - r.y1, c.height) << c.slot;
  }
}

TEST(LevelCascade, SmallAndOddScreensKeepTheWindowOnTheScreen) {
  const struct {
    int32_t sw, sh, width, height;
  } cases[] = {
      {800, 600, 750, 500},    // the height kept to 10/16 of the width
      {755, 620, 745, 471},    // the minimum width reaches the screen edge: ten pixels less
      {3840, 1000, 1600, 875}, // a wide screen: the width follows the height's 16:10
  };
  for (const auto& c : cases) {
    const Rect r = cascade_rect(c.sw, c.sh, 70, 0);
    EXPECT_EQ(r.x2 - r.x1, c.width) << c.sw << "x" << c.sh;
    EXPECT_EQ(r.y2 - r.y1, c.height) << c.sw << "x" << c.sh;
    EXPECT_GE(r.x1, 0);
    EXPECT_GE(r.y1, 0);
  }
}

TEST(PictureLayoutRules, ParameterColumnAndSideWidth) {
  const struct {
    int32_t c, list, width;
  } columns[] = {{900, 0, 250}, {300, 0, 150}, {200, 0, 100}, {301, 0, 150}, {900, 251, 0}};
  for (const auto& c : columns) {
    EXPECT_EQ(capture_parameter_column(c.c, c.list), c.width) << c.c;
  }
  // F < d + s: no side area; else the panel's width, capped at F - 10; P at least d.
  EXPECT_EQ(paint_side_width(10, 6, 5, 200, 4), 0);
  EXPECT_EQ(paint_side_width(1000, 6, 5, 200, 4), 6 + 5 + 200 + 4);
  EXPECT_EQ(paint_side_width(100, 6, 5, 200, 4), 90);
  EXPECT_EQ(paint_side_width(1000, 6, 5, 1, 4), 6 + 5 + 6 + 4);
}

TEST(CaptureInfoText, CustomFormats) {
  const struct {
    const char* format;
    const char* text;
  } cases[] = {
      {"%Wx%H", "720x576"},
      {"%w by %h (%r)", "720 by 576 (PAL)"},
      {"100%% %W", "100% 720"},
      {"%d %s %n", "%d %s %n"},  // other sequences reach the text as they are, never as arguments
      {"end %", "end "},
      {"%W%W%W%W%W%W%W", "720720720720720720%W"},
  };
  for (const auto& c : cases) {
    char out[80];
    capture_info_format(c.format, uint32_t(std::strlen(c.format)), 720, 576, "PAL", out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.format;
  }
  // A custom text is read whole up to the 255 bytes its length byte allows (a code far in is
  // still replaced), never past them, and a small output is never overrun.
  const std::string far_in = std::string(200, 'a') + "%W";
  char out[256];
  capture_info_format(far_in.c_str(), uint32_t(far_in.size()), 720, 1, "", out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(200, 'a') + "720");
  const std::string too_long = std::string(255, 'b') + "%W";
  capture_info_format(too_long.c_str(), 300, 720, 1, "", out, sizeof out);
  EXPECT_EQ(std::string(out), std::string(255, 'b'));
  char tiny[4];
  capture_info_format("%W", 2, 123456, 0, "", tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "123");
}

}  // namespace
