// The view scroller: its frame, knob and step arithmetic over the edge cases (a visible part
// larger than the total, positions beyond the end, the smallest steps), and the gadget under real
// input in a window on a private X server: the knob dragged both ways at once, a press held
// beside the knob paging until it is let go, and the wheel stepping once. A screenshot is kept.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <memory>
#include <vector>

#include "gui/message_codes.h"
#include "windows/level/view_scroller.h"

namespace {

TEST(ViewScrollerArithmetic, FrameFollowsAspectAndShape) {
  struct Case {
    int32_t w, h;
    uint32_t aspect;
    int32_t num, den;
    Rect frame;
  } cases[] = {
      {100, 60, 0x8000, 1, 1, {20, 0, 80, 60}},   // square: the full height, centred
      {60, 100, 0x8000, 1, 1, {0, 20, 60, 80}},   // square: the full width, centred
      {100, 60, 37449, 1, 1, {10, 0, 89, 60}},    // 4:3 at 60 high: 79.99 truncated to 79
      {100, 100, 0x8000, 1, 2, {0, 25, 100, 75}}, // the shape ratio halves the height
      {61, 60, 0x8000, 1, 1, {0, 0, 60, 60}},     // 61 x 61 does not fit: width 60, left offset 0
  };
  for (const Case& c : cases) {
    const Rect r = view_scroller_frame(c.w, c.h, c.aspect, c.num, c.den);
    EXPECT_EQ(r.x1, c.frame.x1) << c.w << "x" << c.h << " " << c.aspect;
    EXPECT_EQ(r.y1, c.frame.y1) << c.w << "x" << c.h << " " << c.aspect;
    EXPECT_EQ(r.y2, c.frame.y2) << c.w << "x" << c.h << " " << c.aspect;
    EXPECT_EQ(r.x2, c.frame.x2) << c.w << "x" << c.h << " " << c.aspect;
  }
}

TEST(ViewScrollerArithmetic, KnobSizeAndOffsetEdgeCases) {
  struct Case {
    int32_t track;
    uint32_t total, visible, position;
    int32_t min, size, offset;
  } cases[] = {
      {100, 1000, 100, 0, 6, 10, 0},
      {100, 1000, 100, 900, 6, 10, 90},        // at the end the knob touches the end
      {100, 1000, 100, 450, 6, 10, 45},
      {100, 100, 100, 0, 6, 100, 0},           // total not above visible: a full knob
      {100, 50, 400, 0, 6, 100, 0},            // visible larger than total: full, no wrap
      {100, 1000, 100, 1900, 6, 6, 94},        // beyond the end: counted against visible + position
      {100, 1000, 100, 1900, 2, 5, 95},
      {100, 100000, 10, 50000, 6, 6, 47},      // the smallest knob
      {100, 0, 0, 0, 6, 6, 0},                 // nothing at all
      {100, 0xFFFFFFFFu, 0xFFFFFFF0u, 0xF, 6, 99, 1},  // 32-bit extremes stay in 64 bits
  };
  for (const Case& c : cases) {
    const ViewScrollerKnob k = view_scroller_knob(c.track, c.total, c.visible, c.position, c.min);
    EXPECT_EQ(k.size, c.size) << c.total << "/" << c.visible << "@" << c.position;
    EXPECT_EQ(k.offset, c.offset) << c.total << "/" << c.visible << "@" << c.position;
  }
}

TEST(ViewScrollerArithmetic, StepsStopAtBothEnds) {
  struct Case {
    uint32_t position, total, visible;
    bool forward;
    uint32_t next;
  } cases[] = {
      {50, 1000, 100, true, 57},   // visible 100: steps of 7
      {50, 1000, 100, false, 43},
      {5, 1000, 100, false, 0},    // a step of 7 from 5 stops at 0
      {7, 1000, 100, false, 0},
      {895, 1000, 100, true, 900}, // stops at total - visible
      {900, 1000, 100, true, 900},
      {10, 1000, 0, true, 11},     // visible 0: steps of 1
      {10, 1000, 0, false, 9},
      {0, 50, 400, true, 0},       // visible beyond the total: stays at 0
      {3, 50, 400, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_scroller_step(c.position, c.total, c.visible, c.forward), c.next)
        << c.position << (c.forward ? "+" : "-") << " in " << c.total << "/" << c.visible;
}

class ViewScrollerWindow : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  struct Parts {
    ViewScroller scroller;
    ViewScrollerValue value{113, 0, 0, 0};
  };
  void build(TestWindow* w) {
    parts_ = std::make_unique<Parts>();
    ViewScroller* s = view_scroller_create(&parts_->scroller, &parts_->value, &w->window);
    place(&s->gadget, w, {20, 20, 220, 140});
    s->total_x = s->total_y = 1000;
    s->visible_x = s->visible_y = 100;
    s->aspect = 0x8000;
    notify_activate(&s->gadget);
  }
  // The knob's middle in window coordinates.
  void knob_centre(int* x, int* y) {
    const ViewScroller& s = parts_->scroller;
    *x = s.gadget.box.rect.x1 + s.gadget.hit_x0 + s.knob_x + s.knob_w / 2;
    *y = s.gadget.box.rect.y1 + s.gadget.hit_y0 + s.knob_y + s.knob_h / 2;
  }
  std::unique_ptr<Parts> parts_;
};

TEST_F(ViewScrollerWindow, DragPagingAndWheel) {
  TestWindow* w = open_window("Scroller", 40, 40, 260, 180);
  build(w);
  ViewScroller& s = parts_->scroller;
  ViewScrollerValue& v = parts_->value;
  ASSERT_FALSE(s.gadget.flags & GADGET_TOO_SMALL);
  const int32_t track_w = s.gadget.hit_x1 - s.gadget.hit_x0, track_h = s.gadget.hit_y1 - s.gadget.hit_y0;
  EXPECT_EQ(track_w, track_h) << "a square frame";
  EXPECT_EQ(s.knob_w, std::max(s.knob_min_w, track_w / 10));
  int x0 = 0, y0 = 0;
  uint32_t paged = 0;
  size_t notices_after_release = 0;
  std::vector<Step> steps = activate(w);
  // Drag the knob 20 pixels right and 10 down.
  steps.push_back({[&] {
    knob_centre(&x0, &y0);
    move_to(w, x0, y0);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    move_to(w, x0 + 10, y0 + 5);
    return true;
  }, 5});
  steps.push_back({[&] {
    move_to(w, x0 + 20, y0 + 10);
    return true;
  }, 5});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  steps.push_back(handled());
  steps.push_back({[&] {
    const int64_t room_x = track_w - s.knob_w, room_y = track_h - s.knob_h;
    EXPECT_EQ(s.knob_x, 20);
    EXPECT_EQ(s.knob_y, 10);
    EXPECT_EQ(v.x, uint32_t(20 * 900 / room_x));
    EXPECT_EQ(v.y, uint32_t(10 * 900 / room_y));
    EXPECT_FALSE(notices("Scroller").empty());
    EXPECT_EQ(notices("Scroller").back(), 113u);
    received().clear();
    // Press beside the knob, below and right of it, and hold: it pages toward the pointer.
    const int32_t x = s.gadget.box.rect.x1 + s.gadget.hit_x1 - 2;
    const int32_t y = s.gadget.box.rect.y1 + s.gadget.hit_y1 - 2;
    paged = v.x;
    move_to(w, x, y);
    button(true);
    return true;
  }});
  steps.push_back({[&] { return v.x >= paged + 3 * 7; }, 0});
  steps.push_back({[&] {
    button(false);
    return true;
  }});
  // The release is seen when the next message comes: the paging ends there.
  steps.push_back({[&] { return !(s.scroll_state & kViewScrollRepeat); }, 30});
  steps.push_back({[&] {
    EXPECT_EQ((v.x - paged) % 7, 0u) << "pages of visible / 16 + 1";
    EXPECT_EQ(v.x - paged, v.y - (10 * 900 / (track_h - s.knob_h))) << "both ways at once";
    paged = v.x;
    notices_after_release = notices("Scroller").size();
    return true;
  }, 40});
  steps.push_back({[&] {
    EXPECT_EQ(v.x, paged) << "paging ended with the release";
    EXPECT_EQ(notices("Scroller").size(), notices_after_release);
    EXPECT_FALSE(s.scroll_state & kViewScrollRepeat);
    paged = v.y;
    int x, y;
    knob_centre(&x, &y);
    move_to(w, x, y);
    button(true, 5);
    button(false, 5);
    return true;
  }, 10});
  steps.push_back(handled());
  steps.push_back({[&] {
    const uint32_t moved = v.y > paged ? v.y - paged : paged - v.y;
    EXPECT_EQ(moved, 7u) << "one wheel turn is one step";
    EXPECT_GT(screenshot(w, "view_scroller"), 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  view_scroller_release(&s);
}

TEST_F(ViewScrollerWindow, AspectZeroOrATinyGadgetShowOnlyTheWindowColour) {
  TestWindow* w = open_window("Tiny", 40, 40, 200, 120);
  build(w);
  ViewScroller& s = parts_->scroller;
  s.aspect = 0;
  view_scroller_layout(&s);
  EXPECT_TRUE(s.gadget.flags & GADGET_TOO_SMALL);
  s.aspect = 0x8000;
  s.gadget.box.rect = {20, 20, 23, 23};
  view_scroller_layout(&s);
  EXPECT_TRUE(s.gadget.flags & GADGET_TOO_SMALL);
  s.gadget.box.rect = {20, 20, 120, 80};
  view_scroller_layout(&s);
  EXPECT_FALSE(s.gadget.flags & GADGET_TOO_SMALL);
  // Hidden: an inactive gadget is neither laid out nor drawn.
  gadget_deactivate(&s.gadget);
  s.knob_w = -1;
  view_scroller_layout(&s);
  EXPECT_EQ(s.knob_w, -1);
  view_scroller_release(&s);
}

}  // namespace
