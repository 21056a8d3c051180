// The frame ruler: how densely it labels frames for the room each frame has, how a drag moves
// its first frame (never before frame 0, not at all without room), and the marked range.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include "foundation/key_map.h"
#include "gui/gadget_services.h"
#include "gui/message_codes.h"
#include "display/theme_colours.h"
#include "windows/xsheet/table/frame_ruler.h"

namespace {

class FrameRulerTest : public XsheetFixture {
 protected:
  FrameRuler* ruler_on(TestWindow* w, Rect rect, uint32_t first = 0) {
    value_ = RulerValue{165, first, 0, 0};
    frame_ruler_create(&ruler_, &value_, &w->window);
    ruler_.ruler_flags &= ~kRulerAlongX;
    ruler_.spacing = 20;
    place(&ruler_.gadget, w, rect);
    frame_ruler_relayout(&ruler_);
    return &ruler_;
  }

  void TearDown() override {
    frame_ruler_release(&ruler_);
    XsheetFixture::TearDown();
  }

  // A drag step of d pixels along the ruler while it holds the grab; answers the message code.
  uint32_t drag(FrameRuler* r, int32_t d) {
    MessageRecord m{};
    m.code = MSG_GRAB;
    m.y = 100;
    frame_ruler_handler(&m, &r->gadget);
    r->gadget.flags |= GADGET_GRAB;
    MessageRecord move{};
    move.code = MSG_MOTION;
    move.y = 100 + d;
    frame_ruler_handler(&move, &r->gadget);
    r->gadget.flags &= ~GADGET_GRAB;
    return move.code;
  }

  FrameRuler ruler_{};
  RulerValue value_{};
};

TEST_F(FrameRulerTest, LabelsThinOutToEveryTwoFourOrEightFrames) {
  TestWindow* w = open_window("ruler", 0, 0, 200, 400);
  FrameRuler* r = ruler_on(w, {0, 0, 40, 400});
  // The labels' extent along the axis (their height on an upright ruler): every label of these
  // one- and two-digit numbers has the same, the line height of the font.
  int32_t box[6];
  frame_ruler_measure_label(r, box, 3);
  const int32_t H = box[5] - box[3];  // the height + 1 of the measured extent
  ASSERT_GT(H, 4);
  // The smallest spacing at which 4L - 4, 2L - 4 and L - 4 reach H. For labels 12 pixels high
  // (H = 13) these are 5, 9 and 17: spacing 4 shows every 8th number, 10 every 2nd, 17 all.
  const int32_t every8 = 1;
  const int32_t every4 = (H + 4 + 3) / 4;
  const int32_t every2 = (H + 4 + 1) / 2;
  const int32_t every1 = H + 4;
  const struct {
    int32_t spacing;
    uint32_t mask;
  } cases[] = {{every8, 0x101}, {every4 - 1, 0x101}, {every4, 0x111}, {every2 - 1, 0x111},
               {every2, 0x155}, {every1 - 1, 0x155}, {every1, 0x1FF}, {every1 + 20, 0x1FF}};
  for (const auto& c : cases) {
    r->spacing = c.spacing;
    r->ruler_flags &= ~kRulerBoxesValid;
    frame_ruler_fit_labels(r, 8);
    EXPECT_EQ(r->label_mask, c.mask) << "spacing " << c.spacing << " label height " << H;
    EXPECT_EQ(r->block_start, 8u);
  }
}

TEST_F(FrameRulerTest, DraggingTowardsTheEndStopsAtFrameZero) {
  TestWindow* w = open_window("ruler", 0, 0, 200, 400);
  FrameRuler* r = ruler_on(w, {0, 0, 40, 400});
  // At frame 0 offset 0 a drag towards the end does nothing.
  EXPECT_NE(drag(r, 15), MSG_CHANGED);
  EXPECT_EQ(value_.first_frame, 0u);
  // From frame 3 a far drag stops at frame 0 offset 0.
  value_.first_frame = 3;
  frame_ruler_relayout(r);
  EXPECT_EQ(drag(r, 500), MSG_CHANGED);
  EXPECT_EQ(value_.first_frame, 0u);
  EXPECT_EQ(value_.offset, 0);
  // A drag towards the start carries whole frames out of the offset.
  EXPECT_EQ(drag(r, -45), MSG_CHANGED);
  EXPECT_EQ(value_.first_frame, 2u);
  EXPECT_EQ(value_.offset, 5);
  EXPECT_EQ(r->first_frame, 2u);
  // Back by 7 pixels: the offset 5 cannot give them, one frame goes back.
  EXPECT_EQ(drag(r, 7), MSG_CHANGED);
  EXPECT_EQ(value_.first_frame, 1u);
  EXPECT_EQ(value_.offset, 18);
}

TEST_F(FrameRulerTest, TheWheelMovesTheFirstFrameByItsCount) {
  TestWindow* w = open_window("ruler", 0, 0, 200, 400);
  FrameRuler* r = ruler_on(w, {0, 0, 40, 400}, 5);
  auto wheel = [r](int16_t count) {
    MessageRecord m{};
    m.code = MSG_KEY;
    m.flags = MESSAGE_WHEEL;
    KeyPayload* k = key_payload(&m);
    k->key_code = kKeyWheel;
    k->count = count;
    frame_ruler_handler(&m, &r->gadget);
    return m.code;
  };
  const struct {
    int16_t count;
    uint32_t first;
    bool changed;
  } cases[] = {{3, 8, true}, {-2, 6, true}, {-10, 0, true}, {-1, 0, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(wheel(c.count) == MSG_CHANGED, c.changed) << c.count;
    EXPECT_EQ(value_.first_frame, c.first) << c.count;
    EXPECT_EQ(r->first_frame, c.first) << c.count;
  }
}

TEST_F(FrameRulerTest, ARulerWithoutRoomIgnoresDrags) {
  TestWindow* w = open_window("ruler", 0, 0, 200, 400);
  FrameRuler* r = ruler_on(w, {0, 0, 40, 400}, 5);
  r->ruler_flags |= kRulerNoRoom;
  EXPECT_NE(drag(r, -100), MSG_CHANGED);
  EXPECT_EQ(value_.first_frame, 5u);
}

TEST_F(FrameRulerTest, MarkingWithTheEndsReversedMarksTheFirstFrameAlone) {
  TestWindow* w = open_window("ruler", 0, 0, 200, 400);
  FrameRuler* r = ruler_on(w, {0, 0, 40, 400});
  frame_ruler_mark(r, 6, 2);
  EXPECT_EQ(r->mark_first, 6u);
  EXPECT_EQ(r->mark_last, 6u);
  // The marked slot shows the look's colour, its neighbours the label colour.
  const int32_t y6 = r->gadget.box.rect.y1 + r->gadget.hit_y0 + 6 * r->spacing + 2;
  const int32_t x = r->gadget.box.rect.x1 + r->gadget.hit_x0 + 1;
  EXPECT_NE(pixel(w, x, y6), pixel(w, x, y6 + r->spacing));
  EXPECT_EQ(pixel(w, x, y6 - r->spacing), pixel(w, x, y6 + r->spacing));
}

}  // namespace
