// The colour editor in a picture window on a private X server: a colour slider and a ramp's
// field dragged with XTest through the event loop change the pen colour, which the next stroke
// paints with (and Undo takes back); the slot buttons' colour actions, the context menu's copy
// and paste, alpha and "Palette colors", and palette coupling writing the colour into the palette.
#include "tests/windows/picture/picture_window_fixture.h"

#include <string>
#include <vector>

#include "capture/sublayers.h"
#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "image/palette_chunk.h"
#include "windows/picture/colour_change.h"
#include "windows/picture/colour_editor.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kEditorW = 40, kEditorH = 30;
constexpr uint32_t kEditorInk = 0xFF0000FFu, kEditorPaper = 0xFFFFFFFFu;

class ColourEditorTest : public PictureWindowTest {
 protected:
  // The Paint variant on a white item, the pen slot 0 holding ink and shown in the editor.
  PictureWindow* open_paper(const char* name) {
    const ObjectId item =
        picture_item(name, std::vector<uint32_t>(size_t(kEditorW) * kEditorH, kEditorPaper), kEditorW, kEditorH);
    PictureWindow* w = open_on_item(item);
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    PictureWindowState& s = w->state;
    s.pen_mode = 0;
    s.pen_colour = 0;
    s.pen_size = 10;
    s.pen_pressure = 255;
    s.pen_shape = 0;
    s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
    slot_colour_set(w, 0, kEditorInk);
    return w;
  }
  // A slot takes a direct colour and becomes current, the editor showing it.
  static void slot_colour_set(PictureWindow* w, int32_t slot, uint32_t colour) {
    w->state.colour_slots[slot] = colour;
    w->state.resolved_colours[slot] = colour;
    w->panel.slot_palette[slot] = false;
    pen_slot_select(w, slot, 0);
  }
  static MessageRecord plain_message() {
    MessageRecord m{};
    m.code = MSG_CHANGED;
    return m;
  }
  static void gadget_event(PictureWindow* w, uint32_t code) {
    MessageRecord m = plain_message();
    EXPECT_TRUE(colour_editor_event(w, &m, code)) << code;
  }
  Step pointer(std::function<void(int*, int*)> where, int wait = 5) {
    return {[this, where] {
              int x, y;
              where(&x, &y);
              xtest_move_to(observer_, xid(), x, y);
              return true;
            }, wait};
  }
  void stroke_steps(std::vector<Step>& steps, PictureWindow* w) {
    steps.push_back(pointer([this, w](int* x, int* y) { canvas_point(w, 5, 5, x, y); }));
    steps.push_back(act([this] { button(true); }, 5));
    steps.push_back(pointer([this, w](int* x, int* y) { canvas_point(w, 18, 12, x, y); }));
    steps.push_back(pointer([this, w](int* x, int* y) { canvas_point(w, 30, 20, x, y); }));
    steps.push_back(act([this] { button(false); }, 10));
  }
  static bool visible(const GadgetRecord& g) {
    return (g.flags & (GADGET_VISIBLE | GADGET_ACTIVE)) == (GADGET_VISIBLE | GADGET_ACTIVE) && shown(g);
  }
  static int32_t centre_y(const GadgetRecord& g) { return (g.box.rect.y1 + g.box.rect.y2) / 2; }
};

// The red slider's knob dragged to the end: the pen colour, its HSV and the number field follow,
// the next stroke paints with it and Undo takes the stroke back.
TEST_F(ColourEditorTest, ADraggedSliderGivesTheNextStrokeItsColour) {
  PictureWindow* w = open_paper("slider");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolDraw, 0);
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  ScrollerGadget& red = p.colour_sliders[kRowRed].gadget;
  std::vector<uint32_t> blank;
  constexpr uint32_t kMagenta = 0xFFFF00FFu;
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return visible(red.gadget); }));
  steps.push_back(act([&] {
    blank = canvas_words(w);
    EXPECT_EQ(p.colour_sliders[kRowBlue].value.position, 255u) << "the editor shows the ink";
    EXPECT_EQ(p.colour_sliders[kRowHue].value.position, 240u);
  }, 1));
  steps.push_back(pointer([&](int* x, int* y) {
    *x = red.knob_start + red.knob_length / 2;
    *y = centre_y(red.gadget);
  }));
  steps.push_back(act([this] { button(true); }, 5));
  steps.push_back(pointer([&](int* x, int* y) {
    *x = (red.gadget.box.rect.x1 + red.gadget.box.rect.x2) / 2;
    *y = centre_y(red.gadget);
  }));
  steps.push_back(pointer([&](int* x, int* y) {
    *x = red.gadget.box.rect.x2 + 40;
    *y = centre_y(red.gadget);
  }));
  steps.push_back(act([this] { button(false); }, 10));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kMagenta; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.resolved_colours[0], kMagenta);
    EXPECT_FALSE(p.slot_palette[0]);
    EXPECT_EQ(p.colour_inputs[kRowRed].value.magnitude, 255u) << "the field follows the slider";
    EXPECT_EQ(p.colour_sliders[kRowHue].value.position, 300u);
    EXPECT_EQ(p.colour_sliders[kRowSaturation].value.position, 100u);
    EXPECT_EQ(p.colour_sliders[kRowValue].value.position, 100u);
    EXPECT_EQ(p.colour_sliders[kRowRed].value.value, uint32_t(kPanelRed)) << "the slider keeps its code";
  }, 1));
  stroke_steps(steps, w);
  steps.push_back(act([&] {
    EXPECT_GT(count_of(canvas_words(w), kMagenta), 20) << "the stroke takes the new colour";
    EXPECT_EQ(count_of(canvas_words(w), kEditorInk), 0) << "not the old one";
    EXPECT_GT(screenshot(xid(), "colour_editor_slider_stroke"), 0);
    int x, y;
    hit_centre(p.undo.gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }, 10));
  steps.push_back(until([&] { return canvas_words(w) == blank; }, 2));
  steps.push_back(act([&] { EXPECT_EQ(w->state.colour_slots[0], kMagenta) << "undo leaves the pen colour"; }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// A press on the red ramp opens its field above it; dragged to the field's top the other
// channels follow red toward grey; a press and release in place sets red at the pointer and
// keeps the others.
TEST_F(ColourEditorTest, ARampsFieldMixesTheColourWhereItIsDragged) {
  PictureWindow* w = open_paper("ramp");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  ASSERT_TRUE(p.ramps_built) << "the fixture's theme draws fancy looks";
  ButtonGadget& ramp = p.ramps[kRowRed].gadget;
  constexpr uint32_t kStart = 0xFF204080u;
  long shot = -1;
  uint32_t field_top = 0, field_bottom = 0;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    XResizeWindow(observer_, xid(), 1200, 1000);
    XFlush(observer_);
  }, 1));
  steps.push_back(until([&] { return level_->window.height == 1000; }, 50));
  steps.push_back(act([&] { slot_colour_set(w, 0, kStart); }, 10));
  steps.push_back(until([&] { return visible(ramp.gadget); }));
  // Three quarters along the ramp, in its middle.
  auto along = [&](int* x, int* y) {
    const Rect& r = ramp.gadget.box.rect;
    *x = r.x1 + 3 * (r.x2 - r.x1) / 4;
    *y = (r.y1 + r.y2) / 2;
  };
  steps.push_back(pointer(along));
  steps.push_back(act([this] { button(true); }, 5));
  steps.push_back(until([&] { return (ramp.button_flags & BUTTON_POPUP_OPEN) != 0; }, 5));
  steps.push_back(act([&] {
    const Rect& f = level_->window.overlay_rect;
    EXPECT_GE(f.y2 - f.y1, 30) << "the field is taller than the ramp";
    EXPECT_LE(f.y2, ramp.gadget.box.rect.y2) << "it stands above the ramp's middle";
    EXPECT_EQ(w->colour_editor.ramp_snapshot, kStart) << "the drag starts from the colour the field shows";
    field_top = pixel(xid(), (f.x1 + f.x2) / 2, f.y1 + 4);
    field_bottom = pixel(xid(), (f.x1 + f.x2) / 2, f.y2 - 4);
    shot = screenshot(xid(), "colour_editor_ramp_field");
  }, 1));
  steps.push_back(pointer([&](int* x, int* y) {
    int ax, ay;
    along(&ax, &ay);
    *x = ax;
    *y = level_->window.overlay_rect.y1 + 1;
  }));
  steps.push_back(act([this] { button(false); }, 10));
  steps.push_back(until([&] { return !(ramp.button_flags & BUTTON_POPUP_OPEN); }, 5));
  steps.push_back(act([&] {
    const uint32_t c = w->state.colour_slots[0];
    const int red = int(c >> 16 & 0xFF), green = int(c >> 8 & 0xFF), blue = int(c & 0xFF);
    EXPECT_NEAR(red, 191, 8) << std::hex << c << ": red where the pointer stood";
    EXPECT_NEAR(green, red, 6) << std::hex << c << ": at the top the others follow red";
    EXPECT_NEAR(blue, red, 6) << std::hex << c;
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_EQ(p.colour_sliders[kRowGreen].value.position, uint32_t(green));
    EXPECT_EQ(ramp.gadget.value ? static_cast<GadgetValue*>(ramp.gadget.value)->choice : 1u, 0u)
        << "the ramp's value word is cleared";
    slot_colour_set(w, 0, kStart);
  }, 5));
  // A press and release in place: red at the pointer, green and blue as they were.
  steps.push_back(pointer(along));
  steps.push_back(act([this] {
    button(true);
    button(false);
  }, 15));
  steps.push_back(until([&] { return w->state.colour_slots[0] != kStart; }, 5));
  steps.push_back(act([&] {
    const uint32_t c = w->state.colour_slots[0];
    EXPECT_NEAR(int(c >> 16 & 0xFF), 191, 8) << std::hex << c;
    EXPECT_NEAR(int(c >> 8 & 0xFF), 0x40, 1) << std::hex << c;
    EXPECT_NEAR(int(c & 0xFF), 0x80, 1) << std::hex << c;
  }, 1));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_GT(shot, 0);
  // The red field: grey at the top (the channels alike), the colour's green and blue below.
  EXPECT_NEAR(int(field_top >> 8 & 0xFF), int(field_top >> 16 & 0xFF), 12) << std::hex << field_top;
  EXPECT_NEAR(int(field_bottom >> 8 & 0xFF), 0x40, 12) << std::hex << field_bottom;
  EXPECT_NEAR(int(field_bottom & 0xFF), 0x80, 12) << std::hex << field_bottom;
}

// The colour actions of a pen slot toggle and remember; the target takes the pen's colour.
TEST_F(ColourEditorTest, ColourActionsToggleAndRememberTheColour) {
  PictureWindow* w = open_paper("actions");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  constexpr uint32_t kColour = 0xC0336699u;
  const uint32_t black = action_by_name("paint_color_black"), swap = action_by_name("paint_color_swap"),
                 transparent = action_by_name("paint_color_transparent"), grey = action_by_name("paint_color_gray");
  ASSERT_TRUE(black && swap && transparent && grey);
  slot_colour_set(w, 1, kColour);
  colour_slot_action(w, 1, black);
  EXPECT_EQ(s.colour_slots[1], 0xFF000000u);
  EXPECT_EQ(w->pen_page, 1);
  colour_slot_action(w, 1, black);
  EXPECT_EQ(s.colour_slots[1], kColour) << "black twice gives the colour back";
  EXPECT_EQ(w->panel.colour_sliders[kRowGreen].value.position, 0x66u) << "and the editor shows it";
  // Swap: black, transparent, the colour again, black.
  const uint32_t swapped[] = {0xFF000000u, 0xFFFFu, kColour, 0xFF000000u};
  for (uint32_t want : swapped) {
    colour_slot_action(w, 1, swap);
    EXPECT_EQ(s.colour_slots[1], want) << std::hex << want;
  }
  colour_slot_action(w, 2, grey);
  EXPECT_EQ(s.colour_slots[2], 0x80808080u);
  EXPECT_EQ(w->pen_page, 2) << "the slot acted on becomes current";
  colour_slot_action(w, 2, transparent);
  EXPECT_EQ(s.colour_slots[2], 0xFFFFu);
  colour_slot_action(w, 2, transparent);
  EXPECT_EQ(s.colour_slots[2], 0x80808080u) << "transparent again toggles back";

  // The key actions: transparent remembers, opaque gives full alpha.
  slot_colour_set(w, 3, kColour);
  ASSERT_TRUE(colour_editor_action(w, action_by_name("paint_transparent")));
  EXPECT_EQ(s.colour_slots[3], 0xFFFFu);
  ASSERT_TRUE(colour_editor_action(w, action_by_name("paint_transparent")));
  EXPECT_EQ(s.colour_slots[3], kColour);
  ASSERT_TRUE(colour_editor_action(w, action_by_name("paint_opaque")));
  EXPECT_EQ(s.colour_slots[3], 0xFF336699u);
  EXPECT_EQ(w->panel.colour_sliders[kRowAlpha].value.position, 255u);
  ASSERT_TRUE(colour_editor_action(w, action_by_name("paint_pen1")));
  EXPECT_EQ(w->pen_page, 0);

  // The target: a click copies the current pen's colour; once equal, a click changes nothing.
  s.colour_slots[4] = 0xFFFFu;
  gadget_event(w, kPanelTarget);
  EXPECT_EQ(s.colour_slots[4], kEditorInk);
  EXPECT_EQ(level_->strip_binding.tint_weights[1], kEditorInk) << "the level window's copy follows";
  level_->strip_binding.tint_weights[1] = 0;
  gadget_event(w, kPanelTarget);
  EXPECT_EQ(level_->strip_binding.tint_weights[1], 0u) << "nothing happens when the target has the colour";
  colour_slot_action(w, 4, black);
  EXPECT_EQ(s.colour_slots[4], 0xFF000000u);
  colour_slot_action(w, 4, black);
  EXPECT_EQ(s.colour_slots[4], kEditorInk) << "black on a black target takes the pen's colour";
}

// Alpha 0 makes the slot transparent and keeps the RGB; with "Palette colors" the alpha is a
// palette strength, at least 1.
TEST_F(ColourEditorTest, AlphaZeroIsTransparentAndPaletteStrengthsStayAboveIt) {
  PictureWindow* w = open_paper("alpha");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  PictureWindowState& s = w->state;
  slot_colour_set(w, 0, 0xFF123456u);
  p.colour_sliders[kRowAlpha].value.position = 0;
  gadget_event(w, kPanelAlpha);
  EXPECT_EQ(s.colour_slots[0], 0xFFFFu);
  EXPECT_EQ(s.resolved_colours[0], 0x00123456u) << "the direct colour keeps its RGB";
  EXPECT_EQ(p.colour_inputs[kRowAlpha].value.magnitude, 0u);
  // The field reports an entered value once.
  p.colour_inputs[kRowAlpha].value.magnitude = 200;
  gadget_event(w, kPanelAlphaInput);
  EXPECT_EQ(s.colour_slots[0], 0xFFFFu) << "a field that reported nothing changes nothing";
  p.colour_inputs[kRowAlpha].gadget.input_flags |= INPUT_ENDED;
  gadget_event(w, kPanelAlphaInput);
  EXPECT_EQ(s.colour_slots[0], 0xC8123456u);
  EXPECT_EQ(p.colour_sliders[kRowAlpha].value.position, 200u);
  EXPECT_FALSE(p.colour_inputs[kRowAlpha].gadget.input_flags & INPUT_ENDED);

  // A palette reference with "Palette colors" on: the alpha slider sets its strength.
  s.colour_slots[0] = 0x00800301u;
  p.slot_palette[0] = true;
  p.palette_colours.value.choice = 1;
  p.colour_sliders[kRowAlpha].value.position = 0;
  gadget_event(w, kPanelAlpha);
  EXPECT_EQ(p.colour_sliders[kRowAlpha].value.position, 1u) << "alpha 0 is raised to 1";
  EXPECT_EQ(s.colour_slots[0], 0x00010301u) << "the strength takes it";
  p.palette_colours.value.choice = 0;

  // The HSV sliders set red, green and blue.
  slot_colour_set(w, 0, 0xFF000000u);
  p.colour_sliders[kRowHue].value.position = 120;
  p.colour_sliders[kRowSaturation].value.position = 100;
  p.colour_sliders[kRowValue].value.position = 100;
  gadget_event(w, kPanelValue);
  EXPECT_EQ(s.colour_slots[0], 0xFF00FF00u);
  p.colour_sliders[kRowSaturation].value.position = 0;
  gadget_event(w, kPanelSaturation);
  EXPECT_EQ(s.colour_slots[0], 0xFFFFFFFFu) << "no saturation: white at full value";
}

// The slot's context menu: "Copy this color" on one slot and "Paste from copy" on another,
// chosen with the right button.
TEST_F(ColourEditorTest, TheSlotMenuCopiesAndPastes) {
  PictureWindow* w = open_paper("menu");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  copied_colour_set(0);
  slot_colour_set(w, 2, 0xFF405060u);
  slot_colour_set(w, 3, 0xFF000000u);
  slot_colour_set(w, 0, kEditorInk);
  auto on_pen = [&](int32_t n) {
    return [&p, n](int* x, int* y) { hit_centre(p.pens[n].gadget.gadget, x, y); };
  };
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return visible(p.pens[3].gadget.gadget); }));
  steps.push_back(act([&] {
    int x, y;
    on_pen(2)(&x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true, 3);
  }, 5));
  steps.push_back(until([&] { return w->popup_made && (w->popup.button_flags & BUTTON_POPUP_OPEN); }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->popup.disabled_entries, 1u << 4) << "nothing to paste yet";
    EXPECT_EQ(w->pen_page, 2) << "the slot became current";
    EXPECT_GT(screenshot(xid(), "colour_editor_slot_menu"), 0);
    int x, y;
    popup_entry_centre(w->popup, 3, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
  }, 5));
  steps.push_back(act([this] { button(false, 3); }, 10));
  steps.push_back(until([&] { return copied_colour() == 0xFF405060u; }, 5));
  for (const auto& s : menu_choose(xid(), on_pen(3), w->popup, 4, 3)) steps.push_back(s);
  steps.push_back(until([&] { return w->state.colour_slots[3] == 0xFF405060u; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->colour_editor.slot_menu_pending, 0u);
    EXPECT_EQ(w->panel.colour_sliders[kRowRed].value.position, 0x40u) << "the pasted colour is in the editor";
  }, 1));
  ASSERT_TRUE(run_steps(steps));
  copied_colour_set(0);
}

// The slot menu let go of outside its entries: it closes without a choice, nothing waits for an
// answer any more and the slots take plain clicks again.
TEST_F(ColourEditorTest, ASlotMenuClosedWithoutAChoiceIsForgotten) {
  PictureWindow* w = open_paper("menu_cancel");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  slot_colour_set(w, 2, 0xFF405060u);
  slot_colour_set(w, 0, kEditorInk);
  std::vector<Step> steps = focused();
  steps.push_back(until([&] { return visible(p.pens[3].gadget.gadget); }));
  steps.push_back(act([&] {
    int x, y;
    hit_centre(p.pens[2].gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true, 3);
  }, 5));
  steps.push_back(until([&] { return w->popup_made && (w->popup.button_flags & BUTTON_POPUP_OPEN); }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->colour_editor.slot_menu_pending, 3u);
    // Far from the menu, over the canvas.
    const Rect& c = w->canvas_view.gadget.box.rect;
    xtest_move_to(observer_, xid(), (c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2);
  }, 5));
  steps.push_back(act([this] { button(false, 3); }, 10));
  steps.push_back(until([&] { return !(w->popup.button_flags & BUTTON_POPUP_OPEN); }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->colour_editor.slot_menu_pending, 0u) << "no menu waits for an answer";
    EXPECT_EQ(w->state.colour_slots[2], 0xFF405060u) << "nothing was chosen";
    int x, y;
    hit_centre(p.pens[1].gadget.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }, 10));
  steps.push_back(until([&] { return w->pen_page == 1; }, 5));
  ASSERT_TRUE(run_steps(steps));
}

// Coupling on: the edited colour goes into the current palette at the selected row and the slot
// is bound to it; past the last colour it is appended.
TEST_F(ColourEditorTest, CouplingWritesTheColourIntoThePalette) {
  const uint32_t colours[3] = {0xFF000000u, 0xFF111111u, 0xFF222222u};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "Three", nullptr, nullptr, &handle, 5, 3);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_paper("coupled");
  ASSERT_NE(w, nullptr);
  sublayer_list_build(&w->state);
  int32_t row = 0;
  for (SublayerEntry* e = w->state.sublayers; e; e = e->next, ++row)
    if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == 5) palette_select(w, e, row);
  ASSERT_NE(w->palette.handle_ref, nullptr);
  SidePanel& p = w->panel;
  slot_colour_set(w, 0, 0xFF102030u);
  w->state.flags |= kDisplayCoupling;
  p.colour_list.value.choice = 1;
  p.colour_sliders[kRowRed].value.position = 0xA0;
  gadget_event(w, kPanelRed);
  ASSERT_EQ(w->palette.count, 3);
  EXPECT_EQ(w->palette.colours[1], 0xFFA02030u) << "the selected colour takes the edit";
  EXPECT_EQ(w->state.colour_slots[0], 0xFFA02030u);
  EXPECT_TRUE(p.slot_palette[0]) << "the slot is bound to the palette";
  AttributeRecord* scene_palette = attribute_record(scene_->attributes);
  ASSERT_NE(scene_palette, nullptr);
  EXPECT_EQ(scene_palette->owner, '1') << "the palette is marked with its owner's kind";
  // One past the last colour: appended.
  p.colour_list.value.choice = 3;
  p.colour_sliders[kRowBlue].value.position = 0xF0;
  gadget_event(w, kPanelBlue);
  ASSERT_EQ(w->palette.count, 4);
  EXPECT_EQ(w->palette.colours[3], 0xFFA020F0u);
  EXPECT_EQ(p.colour_list.value.choice, 3u);
  // Without coupling the palette stays.
  w->state.flags &= ~kDisplayCoupling;
  p.colour_sliders[kRowGreen].value.position = 0x77;
  gadget_event(w, kPanelGreen);
  EXPECT_EQ(w->palette.colours[3], 0xFFA020F0u);
  EXPECT_EQ(w->state.colour_slots[0], 0xFFA077F0u);
}

}  // namespace
