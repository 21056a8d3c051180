// The colour ranges of the picker page and the painting's tinted copy of a range: choosing the
// other range, getting a range from the picture and mirroring it each make the next gradient
// stroke tint the range anew instead of painting with the copy of the range as it was.
#include "tests/windows/picture/picture_window_fixture.h"

#include <vector>

#include "gui/gadget_services.h"
#include "paint/pen_modes.h"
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

}  // namespace
