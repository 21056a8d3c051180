// The Paint variant's setup on a private X server: the pen colours, the opacity curves, the two
// colour ranges and the empty work it starts with, the drawing state chosen with a click that
// the next window takes up again, and the hooks through which the capture layer reaches the
// window.
#include "tests/windows/picture/picture_window_fixture.h"

#include "capture/area_fill.h"
#include "capture/item_switch.h"
#include "capture/selection_masks.h"
#include "windows/picture/side_panel.h"

namespace {

// The window fixture under a name of its own: test files of this folder share batches.
class PaintSetupTest : public PictureWindowTest {};

TEST_F(PaintSetupTest, APaintWindowStartsWithItsColoursCurvesRangesAndEmptyWork) {
  // Each time the Paint variant is built, also after a Record variant in the same window.
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  for (int32_t round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const PictureWindowState& s = w->state;
    const uint32_t slots[5] = {0xFF000000, 0x80000000, 0x40FF0000, 0xFFFF, 0xFFFF};
    const uint32_t shown[5] = {0xFF000000, 0x80000000, 0x40FF0000, 0, 0xFFFF};
    for (int32_t i = 0; i < 5; ++i) {
      EXPECT_EQ(s.colour_slots[i], slots[i]) << i;
      EXPECT_EQ(s.resolved_colours[i], shown[i]) << i;
    }
    // A repeated fill before any click must not take black as the seed of a layer.
    for (uint32_t seed : s.seed_colours) EXPECT_EQ(seed, 0xFFFFu);
    EXPECT_TRUE(w->panel.pens[0].gadget.button_flags & BUTTON_ON);
    for (int32_t i = 1; i < kPenSlots; ++i) EXPECT_FALSE(w->panel.pens[i].gadget.button_flags & BUTTON_ON) << i;
    EXPECT_EQ(w->panel.colour_sliders[0].value.position, 255u) << "the editor shows the first colour's alpha";
    EXPECT_EQ(w->panel.colour_sliders[1].value.position, 0u);
    EXPECT_EQ(w->level->strip_binding.tint_weights[0], 0xFF000000u) << "the strip shows the current pen colour";
    EXPECT_EQ(w->level->strip_binding.flags & 0x140u, 0x140u);
    // No opacity falls to 0, and the channel curves are copies of the opacity curve.
    EXPECT_EQ(s.curve_tables[0][0], 1);
    EXPECT_EQ(s.curve_tables[0][128], 128);
    EXPECT_EQ(s.curve_tables[0][255], 255);
    for (int32_t t = 1; t < 4; ++t) EXPECT_EQ(std::memcmp(s.curve_tables[t], s.curve_tables[0], 256), 0) << t;
    for (uint8_t key : s.curve_keys) EXPECT_EQ(key, 0x80);
    // The hue range runs red, yellow, green ... back to red; the alpha range from almost
    // transparent to opaque black; entry 0 of each is the clear pixel.
    EXPECT_EQ(s.gradient_tables[0][0], 0xFFFFu);
    EXPECT_EQ(s.gradient_tables[0][1], 0xFFFF0000u);
    EXPECT_EQ(s.gradient_tables[0][255], 0xFFFF0000u);
    EXPECT_EQ(s.gradient_tables[1][0], 0xFFFFu);
    EXPECT_EQ(s.gradient_tables[1][1], 0x01000000u);
    EXPECT_EQ(s.gradient_tables[1][255], 0xFF000000u);
    EXPECT_EQ(s.vector_set, &w->vectors) << "the vector commands find a working set";
    EXPECT_NE(vx_point_alloc(w->state.vector_set), nullptr);
    EXPECT_EQ(w->splines.count, 0);
    EXPECT_EQ(w->input.marker_press, -1);
    EXPECT_EQ(w->input.repeat_size[0], -1);
    EXPECT_TRUE(s.flags & kDisplayRefreshDue);
    if (round == 0) {
      // The colours change in use; the way through Record builds Paint from the start again.
      w->state.colour_slots[0] = 0xFF123456;
      w->state.seed_colours[3] = 0xFF000000;
      ASSERT_EQ(picture_variant_switch(level_, kVariantRecord), STATUS_OK);
      EXPECT_EQ(w->state.vector_set, nullptr) << "the working set went with the Paint variant";
      ASSERT_EQ(picture_variant_switch(level_, kVariantPaint), STATUS_OK);
    }
  }
}

TEST_F(PaintSetupTest, TheToolChosenWithAClickComesBackInTheNextWindow) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  ASSERT_NE(w->state.tool_page, kToolFill);
  // The tool row's order: mask, picker, fill, outline, line, draw.
  const GadgetRecord* fill = &w->panel.tools[2].gadget.gadget;
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {[&] { return (fill->flags & GADGET_VISIBLE) != 0; }, 20},
                             {[&] {
                                xtest_move_to(observer_, xid(), (fill->box.rect.x1 + fill->box.rect.x2) / 2,
                                              (fill->box.rect.y1 + fill->box.rect.y2) / 2);
                                button(true);
                                button(false);
                                return true;
                              }, 10},
                             {[&] { return w->state.tool_page == kToolFill; }, 20}};
  ASSERT_TRUE(run_steps(steps));
  level_window_close(level_, 0);
  picture_settings()->level_width = -1;
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->state.tool_page, kToolFill);
}

TEST_F(PaintSetupTest, TheCaptureLayerReachesTheWindowThroughItsHooks) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  PictureWindowState* s = &w->state;
  // The item switch names the new item in the level window's name field.
  ItemSwitchHooks* item = item_switch_hooks();
  ASSERT_NE(item->name_field_set, nullptr);
  item->name_field_set(s, "scene/drawing2");
  EXPECT_STREQ(level_->item_name, "scene/drawing2");
  // Without a remembered view the new item's view is fitted.
  ASSERT_NE(item->item_changed, nullptr);
  EXPECT_TRUE(item->item_changed(s, picture_, picture_));
  // The selection outline blinks on the window's timer.
  ASSERT_NE(selection_hooks()->timer_restart, nullptr);
  s->flags &= ~kDisplayTimerRuns;
  selection_hooks()->timer_restart(s);
  EXPECT_TRUE(s->flags & kDisplayTimerRuns);
  // "Repeat" is offered after a fill.
  GadgetRecord* repeat = &w->panel.repeat.gadget.gadget;
  repeat->flags |= GADGET_INACTIVE_LOOK;
  ASSERT_NE(area_fill_hooks()->repeat_enable, nullptr);
  area_fill_hooks()->repeat_enable(s);
  EXPECT_FALSE(repeat->flags & GADGET_INACTIVE_LOOK);
  // A state outside a level window is left alone.
  PictureWindowState alone{};
  item->name_field_set(&alone, "other");
  area_fill_hooks()->repeat_enable(&alone);
  EXPECT_STREQ(level_->item_name, "scene/drawing2");
}

}  // namespace
