// The picture tip's rectangle: the preview box from the window's size, shrunk to the picture's
// aspect and widened to the caption, beside the pointer on the right or the left, and below or
// above the point when neither side has room.
#include <gtest/gtest.h>

#include "windows/level/picture_tip.h"

namespace {

TEST(PictureTipPlacement, BesideThePointAndInsideTheWindow) {
  constexpr uint32_t kSquare = 32768, kWide = 0xC000, kTall = 0x4000;
  const struct {
    const char* what;
    int32_t wt, ht, x, y;
    uint32_t aspect;
    Rect rect;
  } cases[] = {
      {"square, right of the point", 800, 600, 100, 300, kSquare, {120, 212, 284, 388}},
      {"no room on the right: left of it", 800, 600, 700, 300, kSquare, {516, 212, 680, 388}},
      {"wide picture near the top", 800, 600, 100, 10, kWide, {120, 0, 284, 69}},
      {"tall picture near the bottom", 800, 600, 100, 590, kTall, {113, 424, 170, 600}},
      {"no room either side: below", 60, 600, 20, 100, kSquare, {0, 113, 44, 169}},
      {"no room either side or below: above", 60, 600, 20, 560, kSquare, {0, 490, 44, 546}},
      {"no room anywhere: at the bottom", 60, 60, 20, 30, kSquare, {0, 4, 44, 60}},
  };
  for (const auto& c : cases) {
    const Rect r = picture_tip_rect(c.wt, c.ht, c.x, c.y, 40, 12, 2, 2, c.aspect);
    EXPECT_EQ(r.x1, c.rect.x1) << c.what;
    EXPECT_EQ(r.y1, c.rect.y1) << c.what;
    EXPECT_EQ(r.x2, c.rect.x2) << c.what;
    EXPECT_EQ(r.y2, c.rect.y2) << c.what;
  }
}

}  // namespace
