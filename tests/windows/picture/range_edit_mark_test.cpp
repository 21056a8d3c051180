// The colour ranges of the picker page and the painting's tinted copy of a range: choosing the
// other range, getting a range from the picture and mirroring it each make the next gradient
// stroke tint the range anew instead of painting with the copy of the range as it was; a
// gradient stroke paints with the range that is chosen.
#include "tests/windows/picture/picture_window_fixture.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "capture/colour_range.h"
#include "capture/sublayer_commit.h"
#include "gui/gadget_services.h"
#include "foundation/key_map.h"
#include "paint/pen_modes.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picker.h"
#include "windows/picture/panel_store_events.h"
#include "windows/picture/side_panel.h"

namespace {

class RangeEditMarkTest : public PictureWindowTest {};

TEST_F(RangeEditMarkTest, EveryRangeChangeDropsTheTintedCopy) {
  constexpr int32_t kW = 8, kH = 6;
  std::vector<uint32_t> raw(size_t(kW) * kH, 0xFF336699u);
  for (int32_t i = 0; i < kW; ++i) raw[size_t(i)] = 0xFF000000u | uint32_t(i * 30) << 16;
  PictureWindow* w = open_on_item(picture_item("ranges", raw, kW, kH));
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  auto active = [&] { return s.gradient_tables[(p.range1.gadget.button_flags & BUTTON_ON) ? 0 : 1]; };
  constexpr uint32_t kPen = 0xFF90A070u;
  const struct {
    uint32_t code;
    const char* what;
  } cases[] = {
      {kPanelMirrorRange, "Mirror"},
      {kPanelRange1, "the first range chosen"},
      {kPanelGetRange, "Get range"},
      {kPanelRange2, "the second range chosen"},
  };
  for (const auto& c : cases) {
    gradient_tint_build(&s, active(), kPen);
    ASSERT_EQ(s.tint_key, kPen & 0xFFFFFF);
    const uint32_t before = active()[1];
    MessageRecord m{};
    m.code = MSG_CHANGED;
    ASSERT_TRUE(panel_store_event(w, &m, c.code)) << c.what;
    EXPECT_EQ(s.tint_key, 0u) << c.what << ": the pen's next gradient stroke tints the range anew";
    if (c.code == kPanelMirrorRange) EXPECT_NE(active()[1], before) << "the range turned round";
  }
  EXPECT_FALSE(p.range1.gadget.button_flags & BUTTON_ON);
  EXPECT_TRUE(p.range2.gadget.button_flags & BUTTON_ON) << "the toggles stay one of a pair";
}


class RangeChoiceTest : public PictureWindowTest {
 protected:
  // A stroke dragged with the pointer from (x0, y) to (x1, y) on the canvas.
  std::vector<Step> level_stroke(PictureWindow* w, int32_t x0, int32_t x1, int32_t y) {
    auto to = [this, w, y](int32_t x) {
      return Step{[this, w, x, y] {
                    int32_t wx = 0, wy = 0;
                    canvas_point(w, x, y, &wx, &wy);
                    xtest_move_to(observer_, xid(), wx, wy);
                    return true;
                  }, 5};
    };
    return {to(x0), act([this] { button(true); }, 5), to((x0 + x1) / 2), to(x1), act([this] { button(false); }, 10)};
  }
};

// With "Gradient:" on, a stroke takes its colours from the chosen range: the first range is all
// red, the second all blue, and the pen black (which leaves the range untinted). Choosing a
// range on the picker page, or a drawing state that holds the other range, decides the colour.
TEST_F(RangeChoiceTest, AGradientStrokePaintsWithTheChosenRange) {
  constexpr int32_t kW = 40, kH = 30;
  constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kPaper = 0x0000FFFFu;
  PictureWindow* w = open_on_item(picture_item("gradients", std::vector<uint32_t>(size_t(kW) * kH, kPaper), kW, kH));
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  PictureWindowState& s = w->state;
  SidePanel& p = w->panel;
  for (int32_t i = 1; i < 256; ++i) {
    s.gradient_tables[0][i] = kRed;
    s.gradient_tables[1][i] = kBlue;
  }
  range_edit_mark_clear(w);
  EXPECT_EQ(s.gradient_choice, (p.range1.gadget.button_flags & BUTTON_ON) ? 0 : 1)
      << "from the start the pen takes the range that Get and Mirror act on";
  auto ready = [&] {
    s.tool_page = kToolDraw;
    s.pen_colour = 0;
    s.colour_slot_index = 0;
    s.colour_slots[0] = 0xFF000000u;
    s.pen_mode = 0;
    s.pen_size = 12;
    s.pen_pressure = 255;
    s.pen_shape = 0;
    s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
    s.fill_inside = s.trace_on = s.line_gradient = 0;
    w->line_smoothing = 0;
    p.gradient.value.choice = 1;
    s.gradient_on = 1;
  };
  auto choose = [&](uint32_t code) {
    MessageRecord m{};
    m.code = MSG_CHANGED;
    EXPECT_TRUE(panel_store_event(w, &m, code));
  };
  auto from_drawing_state = [&](bool second) {
    uint8_t record[kPackedStateBytes];
    drawing_state_pack(w, record);
    record[9] = uint8_t(second ? record[9] | 0x40 : record[9] & ~0x40);
    drawing_state_apply(w, record, 1);
  };
  const struct {
    const char* what;
    std::function<void()> choose;
    int32_t row;
    uint32_t colour;
  } cases[] = {
      {"the second range chosen", [&] { choose(kPanelRange2); }, 5, kBlue},
      {"the first range chosen", [&] { choose(kPanelRange1); }, 12, kRed},
      {"a drawing state with the second range", [&] { from_drawing_state(true); }, 19, kBlue},
      {"a drawing state with the first range", [&] { from_drawing_state(false); }, 26, kRed},
  };
  std::vector<Step> steps = focused();
  for (const auto& c : cases) {
    steps.push_back(act([&] {
      c.choose();
      ready();
    }));
    for (Step& st : level_stroke(w, 6, 34, c.row)) steps.push_back(std::move(st));
    steps.push_back(act([&] {
      const std::vector<uint32_t> now = canvas_words(w);
      ASSERT_EQ(now.size(), size_t(kW) * kH);
      EXPECT_EQ(now[size_t(c.row) * kW + 20], c.colour) << c.what;
    }));
  }
  ASSERT_TRUE(run_steps(steps));
}


class RangePointTest : public PictureWindowTest {
 protected:
  PictureWindow* open_ranges() {
    constexpr int32_t kW = 8, kH = 6;
    PictureWindow* w = open_on_item(picture_item("range points", std::vector<uint32_t>(size_t(kW) * kH, 0xFFFFFFFFu), kW, kH));
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    for (int32_t i = 1; i < 256; ++i) w->state.gradient_tables[0][i] = kRangeRed;
    return w;
  }
  static constexpr uint32_t kRangeRed = 0xFFFF0000u, kRangeBlue = 0xFF0000FFu;
};

// A point set on a strip takes the pen's colour and draws its neighbours toward it, more the
// nearer they are; the range's ends keep their colour.
TEST_F(RangePointTest, ASetPointBlendsItsNeighboursTowardThePen) {
  PictureWindow* w = open_ranges();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  w->pen_page = 0;
  s.colour_slots[0] = kRangeBlue;
  // The strip where the picker page would put it: 256 pixels wide.
  Rect& strip = w->panel.range1.gadget.gadget.box.rect;
  strip = Rect{100, 10, 356, 24};
  picker_step(w, 0, 0, 0, (strip.x1 + strip.x2) / 2, strip.y1, nullptr, nullptr, kPickRange | kPickRangeSet);
  const uint32_t* range = s.gradient_tables[0];
  int32_t at = 0;
  for (int32_t i = 1; i < 256 && !at; ++i)
    if (range[i] == kRangeBlue) at = i;
  ASSERT_GT(at, 2);
  ASSERT_LT(at, 254);
  auto blue_of = [](uint32_t c) { return int32_t(c & 0xFF); };
  EXPECT_GT(blue_of(range[at - 1]), 0) << "the entry before moved toward the pen";
  EXPECT_GT(blue_of(range[at + 1]), 0) << "the entry after moved toward the pen";
  EXPECT_GE(blue_of(range[at - 1]), blue_of(range[at - 20])) << "nearer entries move more";
  EXPECT_EQ(range[255], kRangeRed);
}

// Setting a point with the alternate click of a lit strip keeps the range for undo first, so
// that the undo brings the range back as it was.
TEST_F(RangePointTest, ASetPointIsTakenBackByUndo) {
  PictureWindow* w = open_ranges();
  ASSERT_NE(w, nullptr);
  // The point takes the current pen slot's colour.
  w->pen_page = 0;
  w->state.colour_slots[0] = 0xFF0000FFu;
  SidePanel& p = w->panel;
  p.range1.gadget.button_flags |= BUTTON_ON;
  p.range1.value.choice = 1;
  uint32_t before[256];
  std::copy(w->state.gradient_tables[0], w->state.gradient_tables[0] + 256, before);
  MessageRecord m{};
  m.code = MSG_CHANGED;
  m.flags = MESSAGE_POSITION | kInputLeftButton | kInputControl;
  m.x = p.range1.gadget.gadget.box.rect.x1 + 4;
  m.y = p.range1.gadget.gadget.box.rect.y1 + 2;
  ASSERT_TRUE(panel_store_event(w, &m, kPanelRange1));
  ASSERT_FALSE(std::equal(before, before + 256, w->state.gradient_tables[0])) << "the point was set";
  EXPECT_NE(std::find(w->state.gradient_tables[0], w->state.gradient_tables[0] + 256, 0xFF0000FFu),
            w->state.gradient_tables[0] + 256)
      << "in the pen's colour";
  picture_compose(&w->state, nullptr, kCommitDecode);
  EXPECT_TRUE(std::equal(before, before + 256, w->state.gradient_tables[0])) << "undo brought the range back";
}

// A click on the lit range strip picks the colour under the pointer into the pen: the strip
// is read at the pointer's place along it, through the window's own picker.
TEST_F(RangePointTest, AClickOnTheLitStripPicksTheColourUnderThePointer) {
  PictureWindow* w = open_ranges();
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  for (int32_t i = 1; i < 256; ++i) s.gradient_tables[0][i] = 0xFF000000u | uint32_t(i);
  w->pen_page = 0;
  s.colour_slots[0] = 0xFFFFFFFFu;
  tool_page_switch(w, kToolPicker, 0);
  SidePanel& p = w->panel;
  const Rect& strip = p.range1.gadget.gadget.box.rect;
  ASSERT_GT(strip.x2 - strip.x1, 40) << "the strip is shown on the picker page";
  auto click_at = [this, &strip](int32_t x) {
    return act([this, &strip, x] {
      xtest_move_to(observer_, xid(), x, (strip.y1 + strip.y2) / 2);
      button(true);
      button(false);
    });
  };
  const int32_t middle = (strip.x1 + strip.x2) / 2;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    if (!(p.range1.gadget.button_flags & BUTTON_ON)) {
      xtest_move_to(observer_, xid(), middle, (strip.y1 + strip.y2) / 2);
      button(true);
      button(false);
    }
  }));
  steps.push_back({[&] { return (p.range1.gadget.button_flags & BUTTON_ON) != 0; }, 20});
  steps.push_back(click_at(middle));
  uint32_t picked = 0;
  steps.push_back({[&, tries = 0]() mutable {
    picked = s.colour_slots[0];
    return picked != 0xFFFFFFFFu || ++tries > 300;
  }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NEAR(int32_t(picked & 0xFF), 128, 8) << "the middle of the strip, not a picture coordinate";
  EXPECT_EQ(picked & 0xFFFFFF00u, 0xFF000000u) << std::hex << picked;
}

}  // namespace
