// Drawing states of the side panel: the 24-byte packed record read back with a struct parser of
// its own, its edge cases, the slider markings; and in a picture window on a private X server,
// the slots each tablet device takes, a switch between slots bringing the tool page and the pen
// settings back, a preset clicked, and the link entry telling that it is not available.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "capture/picture_settings_chunk.h"
#include "foundation/key_map.h"
#include "tests/windows/picture/python_cases.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/panel_actions.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/side_panel.h"

namespace {

// Checks the packed drawing state on three levels: the bytes alone, the slots that hold such
// records, and the panel that shows them. Plain tests encode and decode records and need no
// window. The window tests then write records or tool numbers straight into the slots, switch by
// tablet device, preset or menu, and compare the panel's gadgets with the picture state. Those
// tests share the settings' table from device to slot, so open_panel resets it before they set up
// their own case. This table of names follows the fields of DrawingStateFields from tool onward.
const char* const kStateFieldNames[] = {
    "tool", "pen_page", "gradient_on", "patching", "tolerance", "pen_size", "pen_mode", "pen_shape", "fill_inside",
    "shape", "to_edges", "draw_layer", "action", "gradient_kind", "pressure", "opacity", "thickness", "trace",
    "unfocus", "underflow", "recolor", "step_palette", "closure", "use_range", "range2", "pattern", "pen_pressure",
    "shadow", "clone_pattern", "healer", "healer_mode"};

TEST(PackedDrawingState, ReadsLikeAStructParserOfTheLayout) {
  python_cases_check("drawing_state_pack.py", "struct", "packed_states_", [](std::ofstream& out) {
    // A fixed seed makes the same 400 records in each run, so a failing case can be found again.
    std::mt19937 random(86);
    for (int32_t n = 0; n < 400; ++n) {
      uint8_t record[kPackedStateBytes];
      for (uint8_t& b : record) b = uint8_t(random());
      // Bytes 14 and 15 are cleared because the encoder leaves them 0, as the next test asserts.
      record[14] = record[15] = 0;
      DrawingStateFields f;
      drawing_state_decode(record, &f);
      char hex[3];
      for (uint8_t b : record) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out << hex;
      }
      // The fields are walked as an array that starts at tool, so the name table must match them
      // in order and number: v[0] is tool and v[5] is pen_size. A field added in the struct needs
      // its name at the same place. The two sublayer masks are outside the walk and are written by
      // name.
      const int32_t* v = &f.tool;
      for (size_t i = 0; i < std::size(kStateFieldNames); ++i) out << ' ' << kStateFieldNames[i] << '=' << v[i];
      out << " hidden_sublayers=" << f.hidden_sublayers << " sublayer_mask2=" << f.sublayer_mask2 << '\n';
    }
  });
}

TEST(PackedDrawingState, EveryFieldInItsRangeComesBack) {
  std::mt19937 random(7);
  for (int32_t n = 0; n < 500; ++n) {
    DrawingStateFields f{};
    // The upper bound is included: pick(5) takes the remainder by 6 and gives 0 to 5, so tool runs
    // from 1 to 6.
    const auto pick = [&](int32_t hi) { return int32_t(random() % uint32_t(hi + 1)); };
    f.tool = 1 + pick(5);
    f.pen_page = pick(3);
    f.gradient_on = pick(1);
    f.patching = pick(255), f.tolerance = pick(255), f.pen_size = pick(255);
    // Shapes stop at 29 because 30 and 31 would fit the bits but read back as 29, which would
    // break the round trip.
    f.pen_mode = pick(15), f.pen_shape = pick(29), f.fill_inside = pick(1), f.shape = pick(6), f.to_edges = pick(1);
    f.draw_layer = pick(7), f.action = pick(3), f.gradient_kind = pick(3);
    f.pressure = pick(2), f.opacity = pick(2), f.thickness = pick(2), f.trace = pick(1);
    f.unfocus = pick(255), f.underflow = pick(255), f.recolor = pick(1), f.step_palette = pick(1);
    f.closure = pick(1), f.use_range = pick(1), f.range2 = pick(1), f.pattern = pick(1), f.pen_pressure = pick(255);
    f.shadow = pick(2), f.clone_pattern = pick(1), f.healer = pick(1), f.healer_mode = pick(2);
    f.hidden_sublayers = uint32_t(random()), f.sublayer_mask2 = uint32_t(random());
    uint8_t record[kPackedStateBytes];
    drawing_state_encode(f, record);
    EXPECT_EQ(record[14], 0);
    EXPECT_EQ(record[15], 0);
    DrawingStateFields back;
    drawing_state_decode(record, &back);
    const int32_t* a = &f.tool;
    const int32_t* b = &back.tool;
    for (size_t i = 0; i < std::size(kStateFieldNames); ++i) EXPECT_EQ(b[i], a[i]) << kStateFieldNames[i] << " case " << n;
    EXPECT_EQ(back.hidden_sublayers, f.hidden_sublayers);
    EXPECT_EQ(back.sublayer_mask2, f.sublayer_mask2);
  }
}

TEST(PackedDrawingState, ValuesPastTheirMenusReadAsTheLastEntryOrNone) {
  // A pen shape is split over two bytes: its low three bits are bits 4 to 6 of byte 4, its high
  // two are bits 2 and 3 of byte 9. So 0x70 in byte 4 reads as 7, and 0x0C in byte 9 as 3 times 8,
  // or 24. The shadow mode is the top two bits of byte 11 less one, not below 0: 0x40 gives 0,
  // 0x80 gives 1 and 0xC5 gives 2.
  const struct {
    int32_t byte;
    uint8_t value;
    int32_t DrawingStateFields::*field;
    int32_t read;
  } cases[] = {
      {4, 0x70, &DrawingStateFields::pen_shape, 7},
      {9, 0x0C, &DrawingStateFields::pen_shape, 24},   // bits 3..4 only
      {4, 0x60, &DrawingStateFields::pen_shape, 6},
      {5, 7, &DrawingStateFields::shape, 6},           // 7 reads as Flood
      {13, 0x0C, &DrawingStateFields::healer_mode, 0},  // 3 reads as 0
      {13, 0x08, &DrawingStateFields::healer_mode, 2},
      {11, 0x40, &DrawingStateFields::shadow, 0},       // bit 6 alone is no shadow mode
      {11, 0x80, &DrawingStateFields::shadow, 1},
      {11, 0xC5, &DrawingStateFields::shadow, 2},
      {12, 0x01, &DrawingStateFields::pressure, 2},
      {6, 0x40, &DrawingStateFields::thickness, 1},
  };
  for (const auto& c : cases) {
    // Byte 0 starts as tool 3 and the rest as zero, so the value read comes from the one byte the
    // case sets.
    uint8_t record[kPackedStateBytes] = {3};
    record[c.byte] = c.value;
    DrawingStateFields f;
    drawing_state_decode(record, &f);
    // The case's member pointer is fetched first and then applied to f, so one loop can check a
    // different field for each row.
    EXPECT_EQ(f.*c.field, c.read) << "byte " << c.byte << " value " << int(c.value);
  }
  // Pen shapes 30 and 31 (bits in two bytes) read as 29.
  for (int32_t shape : {30, 31}) {
    uint8_t record[kPackedStateBytes] = {3};
    // Shape 30 is 11110 in binary: its low bits 110 become 0x60 here, and its high bits 11 become
    // 0x0C in byte 9.
    record[4] = uint8_t((shape & 7) << 4);
    record[9] = uint8_t((shape >> 3) << 2);
    DrawingStateFields f;
    drawing_state_decode(record, &f);
    EXPECT_EQ(f.pen_shape, 29) << shape;
  }
  // A check at value 3 counts as on (odd), not as its half state.
  DrawingStateFields f{};
  f.tool = 3;
  f.opacity = 3;
  uint8_t record[kPackedStateBytes];
  drawing_state_encode(f, record);
  // Byte 6 holds the on bits of the three-state checks and byte 12 their half states, as bit 0
  // there made pressure read 2 above. An odd value sets the on bit and must leave byte 12 empty.
  EXPECT_EQ(record[6] & 0x20, 0x20);
  EXPECT_EQ(record[12], 0);
}

TEST(PackedDrawingState, SliderMarkings) {
  // The rows stand on both sides of each limit: pressure is marked from 251 to 254 and unfocus at
  // 1 and 2, while the end values 0 and 255 are marked for neither.
  const struct {
    int32_t value;
    bool pressure, unfocus;
  } cases[] = {{0, false, false}, {1, false, true},     {2, false, true},     {3, false, false},
               {250, false, false}, {251, true, false}, {254, true, false}, {255, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(pressure_look_marked(c.value), c.pressure) << c.value;
    EXPECT_EQ(unfocus_look_marked(c.value), c.unfocus) << c.value;
  }
}

// Adds a paint window with a known slot table to the fixture. A device's entry in the table is the
// slot it uses, or -1 for none. A slot's record starts with its tool in the low four bits, and
// tool 0 marks the slot as empty.
class DrawingSlotsTest : public PictureWindowTest {
 protected:
  // Returns nothing because the ASSERT macros leave the function they stand in with a plain
  // return.
  void open_panel() {
    ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
    ASSERT_NE(window(), nullptr);
    // The extent is set before the layout runs, so the gadget rectangles used for clicks are
    // worked out with it.
    window()->paint_panel_extent = 760;
    ASSERT_EQ(level_window_layout(level_), STATUS_OK);
    // The table lives in the settings and not in the window, so the devices are cleared first;
    // device 0 then gets the window's current slot.
    for (int32_t& s : picture_settings()->slots) s = -1;
    picture_settings()->slots[0] = window()->current_slot;
  }
  void slot_tool(int32_t slot, int32_t tool) { window()->drawing.states.slots[slot][0] = uint8_t(tool); }
};

TEST_F(DrawingSlotsTest, TabletDevicesTakeSlotsOfTheirOwn) {
  open_panel();
  PictureWindow* w = window();
  // Points into the live settings, so the checks below see what tablet_slot_select stores.
  int32_t* tablet = picture_settings()->slots;
  w->current_slot = 0;
  w->current_device = 0;
  // All six slots are emptied and slot 0 is given a tool, which makes slot 1 the first empty one.
  for (int32_t k = 0; k < 6; ++k) slot_tool(k, 0);
  slot_tool(0, 3);
  // A new device while device 0 is current shares the current slot.
  tablet_slot_select(w, -1, 1);
  EXPECT_EQ(tablet[1], 0);
  EXPECT_EQ(w->current_slot, 0);
  EXPECT_EQ(w->current_device, 1);
  // Another new device while device 1 is current takes the first empty slot (skipping the
  // current one); the slot it leaves keeps the settings that were in use.
  tablet_slot_select(w, -1, 3);
  EXPECT_EQ(tablet[3], 1);
  EXPECT_EQ(w->current_slot, 1);
  EXPECT_EQ(w->drawing.states.slots[0][0] & 15, w->state.tool_page == 0 ? 0 : 3) << "slot 0 was packed";
  // A device with a slot asks for another one: it switches.
  tablet_slot_select(w, 4, 3);
  EXPECT_EQ(tablet[3], 4);
  EXPECT_EQ(w->current_slot, 4);
  // The preset buttons must follow the slot: the new one is lit and the one left goes dark.
  EXPECT_TRUE(w->panel.presets[4].gadget.button_flags & BUTTON_ON);
  EXPECT_FALSE(w->panel.presets[1].gadget.button_flags & BUTTON_ON);
}

TEST_F(DrawingSlotsTest, WithEverySlotHeldANewDeviceSharesTheCurrentOne) {
  open_panel();
  PictureWindow* w = window();
  int32_t* tablet = picture_settings()->slots;
  // Devices 1 to 6 take slots 0 to 5 and each slot has a tool, so none is empty and none is
  // without a device.
  for (int32_t k = 0; k < 6; ++k) {
    slot_tool(k, 2);
    tablet[k + 1] = k;
  }
  // Slot 2 belongs to device 3 by the loop above, so the current slot and device agree.
  w->current_slot = 2;
  w->current_device = 3;
  tablet_slot_select(w, -1, 7);
  EXPECT_EQ(tablet[7], 2);
  EXPECT_EQ(w->current_slot, 2);
  // One slot no device holds: it is taken.
  tablet[4] = 5;  // device 4 now holds slot 5 too; slot 3 is free of devices
  w->current_device = 3;
  // Device 7 must count as new again. Slot 3 has a tool and is not empty, so it can be taken here
  // just because no device holds it.
  tablet[7] = -1;
  tablet_slot_select(w, -1, 7);
  EXPECT_EQ(tablet[7], 3);
  EXPECT_EQ(w->current_slot, 3);
}

TEST_F(DrawingSlotsTest, ASlotSwitchBringsItsPageAndPenSettingsBack) {
  open_panel();
  PictureWindow* w = window();
  SidePanel& p = w->panel;
  w->current_device = 0;
  DrawingStateFields f{};
  f.tool = kToolOutline;
  f.pen_mode = 5;
  f.pen_shape = 17;
  f.pen_size = 40;
  f.pen_pressure = 252;
  f.opacity = 2;
  f.pen_page = 2;
  // The masks are copied from the window, so the slot asks for the sublayers as they already are.
  f.hidden_sublayers = w->state.sublayer_not_on_mask;
  f.sublayer_mask2 = w->state.sublayer_not_inactive_mask;
  drawing_state_encode(f, w->drawing.states.slots[3]);
  // The fill page is shown before the switch, so the record packed for the slot being left can be
  // told from slot 3's outline page.
  tool_page_switch(w, kToolFill, 0);
  // The slot left must differ from slot 3, or choosing preset 3 would not be a switch at all.
  const int32_t from = w->current_slot == 3 ? 0 : w->current_slot;
  w->current_slot = from;
  std::vector<Step> steps{{[this] {
                             xtest_focus(observer_, xid());
                             return true;
                           }},
                          {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  // A click on the third pen slot makes it current.
  steps.push_back({[&] {
    const Rect& r = p.pens[2].gadget.gadget.box.rect;
    xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return w->pen_page == 2; }, 40});
  steps.push_back({[&] {
    EXPECT_TRUE(p.pens[2].gadget.button_flags & BUTTON_ON);
    EXPECT_FALSE(p.pens[0].gadget.button_flags & BUTTON_ON);
    // The pen page goes back to 0 first, so the page 2 seen after the switch must come from the
    // slot's record and not from the click before.
    pen_slot_select(w, 0, 0);
    // The preset's plain choice, as the button hands it to the panel.
    EXPECT_TRUE(panel_slot_event(w, nullptr, kPanelPreset1 + 3));
    return true;
  }});
  steps.push_back({[&] { return w->current_slot == 3; }, 40});
  steps.push_back({[&] {
    EXPECT_EQ(w->state.tool_page, kToolOutline);
    EXPECT_EQ(p.pen_mode.value.choice, 5u);
    EXPECT_EQ(p.pen_shape.value.choice, 21u) << "shape 17 is the menu's 22nd entry";
    EXPECT_EQ(p.pensize.value.position, 40u) << "the slider shows the slot's pen size";
    EXPECT_EQ(p.pensize.value.value, uint32_t(kPanelPenSize)) << "and keeps its gadget code";
    EXPECT_EQ(w->state.pen_size, 40) << "the next stroke draws with the slot's pen";
    EXPECT_EQ(w->state.pen_pressure, 252);
    EXPECT_EQ(w->state.pen_shape, 17);
    EXPECT_EQ(p.opacity.value.choice, 2u);
    EXPECT_EQ(w->pen_page, 2);
    EXPECT_TRUE(w->pressure_look & 0x8000) << "pressure 252 is marked";
    // The low four bits are compared because they hold the tool.
    EXPECT_EQ(w->drawing.states.slots[from][0] & 15, kToolFill) << "the slot left keeps the fill page";
    EXPECT_GT(screenshot(xid(), "drawing_slot_switched"), 0);
    return true;
  }});
  steps.push_back({[&] {
    // Back to the first slot: the fill page returns.
    tablet_slot_select(w, from, 0);
    EXPECT_EQ(w->state.tool_page, kToolFill);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

// A pen shape chosen from the menu is packed as that shape and comes back as it: the menu's
// entries are not in shape order (entry 4 is shape 29, entry 13 is shape 4).
TEST_F(DrawingSlotsTest, APenShapeChosenFromTheMenuComesBackFromTheSavedState) {
  open_panel();
  PictureWindow* w = window();
  SidePanel& p = w->panel;
  // Puts the panel on a page with the pen shape menu; the last of the opening steps waits until
  // that gadget is active before an entry is chosen.
  tool_page_switch(w, kToolDraw, 0);
  static const struct {
    int entry;
    int32_t shape;
  } cases[] = {{4, 29}, {13, 4}, {21, 17}};
  std::vector<Step> steps{{[this] {
                             xtest_focus(observer_, xid());
                             return true;
                           }},
                          {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                          {[&p] { return (p.pen_shape.gadget.gadget.flags & GADGET_ACTIVE) != 0; }, 20}};
  for (const auto& c : cases) {
    // The choice is itself a series of steps, moved into the list so that it runs in order with
    // the checks after it.
    for (Step& s : popup_choose(xid(), p.pen_shape.gadget, c.entry)) steps.push_back(std::move(s));
    // The row's address is copied into the step, so it keeps its own case when the loop has gone
    // on. The wait is needed because the choice reaches the state through events.
    steps.push_back({[&, c = &c] { return w->state.pen_shape == c->shape; }, 5});
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->entry);
      // Slot 5 serves as storage: the window's live settings are packed into it and decoded to
      // show what was saved.
      drawing_state_slot_pack(w, 5);
      DrawingStateFields f{};
      drawing_state_decode(w->drawing.states.slots[5], &f);
      EXPECT_EQ(f.pen_shape, c->shape) << "saved as the shape chosen";
      // Another shape, then the saved state brought back whole.
      p.pen_shape.value.choice = 0;
      // Both the menu and the state are set to 0, so the values checked after drawing_state_apply
      // can only come from the record.
      w->state.pen_shape = 0;
      drawing_state_apply(w, w->drawing.states.slots[5], 1);
      EXPECT_EQ(w->state.pen_shape, c->shape);
      EXPECT_EQ(p.pen_shape.value.choice, uint32_t(c->entry)) << "the menu shows the entry again";
      // The tip follows the shape and not the menu entry: entry 4 is shape 29 and gives 9729 + 58
      // = 9787.
      EXPECT_EQ(p.pen_shape.gadget.gadget.tip_text, 9729u + 2u * uint32_t(c->shape));
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(DrawingSlotsTest, TheEraserOnAnEmptySlotTakesTheTransparentPen) {
  open_panel();
  PictureWindow* w = window();
  for (int32_t k = 0; k < 6; ++k) slot_tool(k, 0);
  slot_tool(w->current_slot, 3);
  // The top byte is the alpha: colours 0 and 1 are opaque, 2 and 3 have alpha 0, so the first
  // transparent pen is page 2.
  w->state.colour_slots[0] = 0xFF000000;
  w->state.colour_slots[1] = 0xFFFFFFFF;
  w->state.colour_slots[2] = 0xFFFF;
  w->state.colour_slots[3] = 0xFFFF;
  w->current_device = 1;
  // Device 1 holds the one slot in use, so device 2 arrives as a new device.
  picture_settings()->slots[1] = w->current_slot;
  tablet_device_follow(w, 2);  // the stylus turned over: its eraser end is tablet 2
  EXPECT_EQ(w->current_device, 2);
  EXPECT_EQ(w->pen_page, 2) << "the first transparent pen";
  const int32_t slot = w->current_slot;
  tablet_device_follow(w, 2);
  EXPECT_EQ(w->current_slot, slot) << "the same tablet again changes nothing";
  tablet_device_follow(w, 9);
  EXPECT_EQ(w->current_device, 2) << "no such tablet";
}

TEST_F(DrawingSlotsTest, ToolPagesFollowTheirRequests) {
  open_panel();
  PictureWindow* w = window();
  // A request outside the pages 1 to 6 shows the picker, whether it is too low as 0 and -3 or too
  // high as 7.
  const struct {
    int32_t asked, shown;
  } cases[] = {{kToolFill, kToolFill}, {0, kToolPicker}, {7, kToolPicker}, {kToolMask, kToolMask}, {-3, kToolPicker}};
  for (const auto& c : cases) {
    tool_page_switch(w, c.asked, 0);
    EXPECT_EQ(w->state.tool_page, c.shown) << c.asked;
    for (PanelButton& t : w->panel.tools) {
      // Pages count from 1 and tab codes from kPanelToolMask, so page 1 has that very code. The
      // tab of the page shown must be lit and the others dark.
      const bool lit = t.value.value == kPanelToolMask + uint32_t(c.shown - 1);
      EXPECT_EQ(bool(t.gadget.button_flags & BUTTON_ON), lit) << c.asked << " tab " << t.value.value;
    }
  }
}

}  // namespace

namespace {

TEST_F(DrawingSlotsTest, ReferenceTogglesKeepEachModeAndSublayerKeysChooseTheLayer) {
  open_panel();
  PictureWindow* w = window();
  MessageRecord m{};
  m.target = &level_->window;
  // The two toggles get different modes and are switched off before either returns, so a
  // remembered mode shared between them would show up.
  w->top.under_value.choice = 2;
  w->top.over_value.choice = 3;
  ASSERT_GE(top_bar_key_action(level_, &m, action_by_name("pic_under_toggle")), 0);
  // The mode is in the low two bits, so the rest of the choice is masked away.
  EXPECT_EQ(w->top.under_value.choice & 3, 0u);
  ASSERT_GE(top_bar_key_action(level_, &m, action_by_name("pic_over_toggle")), 0);
  EXPECT_EQ(w->top.over_value.choice & 3, 0u);
  ASSERT_GE(top_bar_key_action(level_, &m, action_by_name("pic_under_toggle")), 0);
  EXPECT_EQ(w->top.under_value.choice & 3, 2u) << "Under comes back with its own mode";
  ASSERT_GE(top_bar_key_action(level_, &m, action_by_name("pic_over_toggle")), 0);
  EXPECT_EQ(w->top.over_value.choice & 3, 3u);
  // A toggle that was never off before comes on with mode 1.
  w->top.onion_value.choice = 0;
  ASSERT_GE(top_bar_key_action(level_, &m, action_by_name("pic_onion_toggle")), 0);
  EXPECT_EQ(w->top.onion_value.choice & 3, 1u);

  // Action names count layers from 1 and the state from 0. The last row leaves layer 0, which the
  // batch check below relies on.
  const struct {
    const char* action;
    int32_t layer;
  } keys[] = {{"layer_3", 2}, {"layer_8", 7}, {"layer_1", 0}};
  for (const auto& k : keys) {
    ASSERT_TRUE(panel_action_run(w, action_by_name(k.action))) << k.action;
    EXPECT_EQ(w->state.draw_layer, k.layer) << k.action;
    EXPECT_EQ(w->panel.sublayer.value.choice, uint32_t(k.layer)) << k.action;
  }
  // During a batch the keys leave the layer.
  w->state.flags |= kPictureFlagBatch;
  // The action still answers true, as it belongs to the panel, though the layer stays at 0.
  EXPECT_TRUE(panel_action_run(w, action_by_name("layer_5")));
  EXPECT_EQ(w->state.draw_layer, 0);
  w->state.flags &= ~kPictureFlagBatch;
  // Tool actions switch the page; actions of other parts are left alone.
  EXPECT_TRUE(panel_action_run(w, action_by_name("paint_outline")));
  EXPECT_EQ(w->state.tool_page, kToolOutline);
  EXPECT_TRUE(panel_action_run(w, action_by_name("paint_pen3")));
  EXPECT_EQ(w->pen_page, 2);
  // False tells the caller that the action is not the panel's; action number 0 gets the same
  // answer.
  EXPECT_FALSE(panel_action_run(w, action_by_name("undo")));
  EXPECT_FALSE(panel_action_run(w, 0));
}

}  // namespace
