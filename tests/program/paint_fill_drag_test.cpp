// A drag of the fill tool in the program as it is assembled: the fill covers the fillable pixels
// inside the box the pointer spanned, whether or not the open area there reaches the box's sides,
// and nothing outside the box; what the item stores is what the canvas shows, and after the
// release the screen holds no rubber band, only what the window draws afresh.
// Fault: a drag over open paper filled the whole open area of the picture around the box, as a
// click at the box's middle does, because only areas enclosed by the box were taken.
#include "tests/program/paint_driving.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class PaintFillDragProgram : public PaintWindowDriving {
 protected:
  // The pixels whose word differs between two canvases, counted inside and outside a box (right
  // and bottom exclusive), with the first one outside.
  struct Changes {
    int64_t inside = 0, outside = 0;
    int32_t first_x = -1, first_y = -1;
  };
  static Changes changes(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t w, const Rect& box) {
    Changes c;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
      if (before[i] == after[i]) continue;
      const int32_t x = int32_t(i % size_t(w)), y = int32_t(i / size_t(w));
      if (x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2) {
        ++c.inside;
      } else if (c.outside++ == 0) {
        c.first_x = x;
        c.first_y = y;
      }
    }
    return c;
  }

  // The picture pixels that one view pixel spans, at least one: the pointer lands on view
  // pixels, and the canvas may be shown smaller than the picture (a 768 x 576 picture fills a
  // view of some 220 pixels), so a point of the picture is reached only as near as that.
  static int32_t view_step(const PictureWindow* p) {
    const PictureWindowState& s = p->state;
    const int32_t across = s.visible_rect.x2 - s.visible_rect.x1, down = s.visible_rect.y2 - s.visible_rect.y1;
    const int32_t x = s.view_width > 0 ? (across + s.view_width - 1) / s.view_width : 1;
    const int32_t y = s.view_height > 0 ? (down + s.view_height - 1) / s.view_height : 1;
    return std::max({x, y, 1});
  }

  static bool near(const Rect& a, const Rect& b, int32_t reach) {
    return std::abs(a.x1 - b.x1) <= reach && std::abs(a.y1 - b.y1) <= reach && std::abs(a.x2 - b.x2) <= reach &&
           std::abs(a.y2 - b.y2) <= reach;
  }
};

// A black rectangle outline, the third pen slot's colour and drags of the fill tool: over open
// paper away from the outline, across the outline's lower edge, from right to left and upwards,
// and past the canvas's edge. Each fills the open paper inside its box, on both sides of the line
// there, and leaves every pixel outside the box, and the line, as it was; after each release the
// screen holds neither the rubber band nor any other mark the window does not draw afresh.
TEST_F(PaintFillDragProgram, ADragFillsTheOpenPaperInsideTheBoxAndNothingOutsideIt) {
  XsheetWindow* x = nullptr;
  PictureWindow* p = nullptr;
  std::vector<Step> steps = picture_shown("fill drag", &x, &p);
  for (Step& s : tool_choosing(&p, 3)) steps.push_back(s);  // O
  for (Step& s : stroke(&p, {{350, 200}, {425, 275}, {500, 350}})) steps.push_back(s);
  std::vector<uint32_t> outlined;
  steps.push_back({[&] {
    outlined = canvas(p);
    return std::count(outlined.begin(), outlined.end(), kBlack) > 0;
  }, 10});
  for (Step& s : pen_choosing(&p, 2)) steps.push_back(s);
  uint32_t colour = 0;
  steps.push_back(acted([&] { colour = p->state.colour_slots[2]; }));
  for (Step& s : tool_choosing(&p, 2)) steps.push_back(s);  // F
  struct Drag {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> points;
    Rect box;  // the box the points span, right and bottom exclusive
    std::vector<uint32_t> before, after;
    Rect taken;
    std::string screen;  // where the screen differs from the window drawn afresh
  };
  std::vector<Drag> drags = {
      {"over open paper", {{50, 50}, {150, 150}, {250, 250}}, {50, 50, 251, 251}, {}, {}, {}, {}},
      {"across the outline's lower edge", {{300, 300}, {400, 350}, {450, 400}}, {300, 300, 451, 401}, {}, {}, {}, {}},
      {"from the lower right up to the left", {{580, 420}, {560, 400}, {520, 380}}, {520, 380, 581, 421}, {}, {}, {}, {}},
      {"past the canvas's top edge", {{400, 120}, {440, 40}, {480, -40}}, {400, -40, 481, 121}, {}, {}, {}, {}},
  };
  ASSERT_TRUE(run_steps(steps));
  for (Drag& d : drags) {
    steps = {acted([&] { d.before = canvas(p); })};
    for (Step& s : stroke(&p, d.points)) steps.push_back(s);
    steps.push_back(acted([&] {
      d.after = canvas(p);
      d.taken = p->state.fill_segment;
    }));
    ASSERT_TRUE(run_steps(steps)) << d.what;
    ASSERT_TRUE(wait_idle());
    d.screen = afresh_difference(p);
  }
  std::vector<uint32_t> kept;
  ASSERT_TRUE(run_steps({acted([&] { kept = stored(p); })}));
  const int32_t w = p->state.canvas_width, h = p->state.canvas_height;
  const int32_t reach = view_step(p);
  ASSERT_NE(colour, kBlack);
  for (const Drag& d : drags) {
    ASSERT_TRUE(near(d.taken, d.box, reach)) << d.what << ": the drag spans the box (" << d.taken.x1 << ", " << d.taken.y1
                                             << ")-(" << d.taken.x2 << ", " << d.taken.y2 << "), " << reach
                                             << " picture pixels to a view pixel";
    const Changes c = changes(d.before, d.after, w, d.taken);
    EXPECT_GT(c.inside, 0) << d.what << ": the drag filled inside its box";
    EXPECT_EQ(c.outside, 0) << d.what << ": the drag changed " << c.outside << " pixels outside its box, the first at ("
                            << c.first_x << ", " << c.first_y << ")";
    int64_t open_left = 0, line_changed = 0;
    for (int32_t y = std::max(d.taken.y1, 0); y < std::min(d.taken.y2, h); ++y)
      for (int32_t px = std::max(d.taken.x1, 0); px < std::min(d.taken.x2, w); ++px) {
        const size_t i = size_t(int64_t(y) * w + px);
        if (d.before[i] == kTransparentWord && d.after[i] != colour) ++open_left;
        if (d.before[i] == kBlack && d.after[i] != kBlack) ++line_changed;
      }
    EXPECT_EQ(open_left, 0) << d.what << ": open paper inside the box left unfilled";
    EXPECT_EQ(line_changed, 0) << d.what << ": the outline's pixels keep their colour";
    EXPECT_EQ(d.screen, "") << d.what << ": after the release the screen shows only what the window draws afresh, "
                               "no rubber band";
  }
  EXPECT_EQ(kept, drags.back().after) << "the item stores what the canvas shows";

  // The first pen slot again for the cases after this one.
  steps = pen_choosing(&p, 0);
  for (Step& s : saving(&x)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
