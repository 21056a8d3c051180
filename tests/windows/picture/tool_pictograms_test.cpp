// The pictograms of the tool toggles and the presets: the box scales with the room and stays
// centred, falls back to units of one pixel, is not drawn in a room below 8 pixels, and every
// line of every tool and of the preset's frame lies inside it.
#include <gtest/gtest.h>

#include "windows/picture/tool_pictograms.h"

namespace {

TEST(ToolPictograms, TheBoxScalesWithItsRoom) {
  const struct {
    int32_t A, B;
    uint32_t style;
    int32_t a, b;
  } cases[] = {
      {96, 88, 0, 8, 8},     // 8 units a side
      {96, 88, 8, 7, 7},     // an outline takes two pixels
      {95, 87, 0x10, 8, 8},  // a shadow gives one back
      {10, 10, 0, 1, 1},     // units of 0 become 1: an 8 x 8 box
      {30, 12, 0, 2, 1},
  };
  const Rect inner{100, 200, 200, 300};
  for (const auto& c : cases) {
    const PictogramBox box = pictogram_box(c.A, c.B, c.style, inner, false);
    ASSERT_TRUE(box.drawn) << c.A << 'x' << c.B;
    EXPECT_EQ(box.a, c.a) << c.A << 'x' << c.B << " style " << c.style;
    EXPECT_EQ(box.b, c.b) << c.A << 'x' << c.B << " style " << c.style;
    EXPECT_EQ(box.x, 150 - 4 * c.a) << "centred";
    EXPECT_EQ(box.y, 250 - 4 * c.b);
  }
  EXPECT_EQ(pictogram_box(96, 88, 0, inner, true).y, 219) << "one pixel lower while pressed";
  EXPECT_FALSE(pictogram_box(7, 40, 0, inner, false).drawn) << "no room for 8 pixels";
  EXPECT_FALSE(pictogram_box(40, 7, 0, inner, false).drawn);
}

TEST(ToolPictograms, EveryLineLiesInsideTheBox) {
  const struct {
    uint32_t code;
    int32_t polylines;
  } tools[] = {{329, 8}, {330, 4}, {331, 1}, {332, 1}, {333, 1}, {334, 2}};
  for (const int32_t room : {8, 17, 40, 96}) {
    const PictogramBox box = pictogram_box(room, room, 0, Rect{0, 0, room, room}, false);
    ASSERT_TRUE(box.drawn);
    const int32_t R = box.x + 8 * box.a - 1, Bt = box.y + 8 * box.b - 1;
    DrawPoint points[32];
    int32_t counts[10];
    auto inside = [&](int32_t n, const char* what) {
      for (int32_t i = 0, at = 0; i < n; at += counts[i++]) {
        for (int32_t k = 0; k < counts[i]; ++k) {
          const DrawPoint& p = points[at + k];
          EXPECT_TRUE(p.x >= box.x && p.x <= R && p.y >= box.y && p.y <= Bt)
              << what << " room " << room << " point " << p.x << ',' << p.y;
        }
      }
    };
    for (const auto& t : tools) {
      const int32_t n = tool_pictogram_lines(t.code, box, points, counts);
      EXPECT_EQ(n, t.polylines) << t.code;
      inside(n, "tool");
    }
    EXPECT_EQ(tool_pictogram_lines(335, box, points, counts), 0) << "no pictogram for another code";
    EXPECT_EQ(preset_frame_lines(box, points, counts), 6);
    inside(6, "preset frame");
  }
  // The line tool is the box's rising diagonal.
  const PictogramBox box = pictogram_box(40, 40, 0, Rect{0, 0, 40, 40}, false);
  DrawPoint points[32];
  int32_t counts[10];
  ASSERT_EQ(tool_pictogram_lines(332, box, points, counts), 1);
  EXPECT_EQ(points[0].x, box.x);
  EXPECT_EQ(points[0].y, box.y + 8 * box.b - 1);
  EXPECT_EQ(points[1].x, box.x + 8 * box.a - 1);
  EXPECT_EQ(points[1].y, box.y);
}

}  // namespace
