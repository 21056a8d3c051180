// The fill tool with the pointer on a private X server: a click inside a box whose outline on
// the sublayer below has a gap leaks out; a leak-closure line drawn across the gap with the
// closure button fills the same place again and keeps the fill inside (with the fill mask
// reused, and rebuilt after a changed tolerance); with "Step on palette" a fill in a palette
// colour moves the pen on to the palette's next colour.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <vector>

#include "capture/picture_view_overlays.h"
#include "capture/sublayer_commit.h"
#include "capture/sublayers.h"
#include "foundation/key_map.h"
#include "gui/list_view.h"
#include "image/palette_chunk.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "windows/picture/painting_input.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/picture_tools.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kFillW = 48, kFillH = 32;
// The clear value has zero alpha but nonzero low bits, and the checks below compare whole words,
// so a pixel counts as empty only when it equals 0x0000FFFF exactly, not merely when it is
// transparent.
constexpr uint32_t kFillLine = 0xFF000000, kFillColour = 0xFFE08020, kFillClear = 0x0000FFFF;

// Inside the box outline of (8, 6) .. (30, 22).
bool fill_inside_box(int32_t x, int32_t y) { return x > 8 && x < 30 && y > 6 && y < 22; }

// The pointer helpers return steps that do nothing until run_steps calls them, so a test first
// builds its whole script and then runs it. All positions are picture pixels, converted to window
// coordinates just before the pointer moves.
class FillGesturesTest : public PictureWindowTest {
 protected:
  // Layer 0: the box outline with a three-pixel gap in its right side; layer 1: empty.
  PictureWindow* open_box() {
    std::vector<uint32_t> lines(size_t(kFillW) * kFillH, kFillClear);
    for (int32_t x = 8; x <= 30; ++x) lines[size_t(6) * kFillW + x] = lines[size_t(22) * kFillW + x] = kFillLine;
    for (int32_t y = 6; y <= 22; ++y) lines[size_t(y) * kFillW + 8] = lines[size_t(y) * kFillW + 30] = kFillLine;
    // Column 30 is reopened in rows 13 to 15 only, so the box is closed everywhere else and these
    // three pixels are the one way out for a fill.
    for (int32_t y = 13; y <= 15; ++y) lines[size_t(y) * kFillW + 30] = kFillClear;
    const ObjectId id = picture_item("box", lines, kFillW, kFillH);
    AttributeRecord* head = object_head(object_slot_find(scene_, id));
    std::vector<uint32_t> empty(size_t(kFillW) * kFillH, kFillClear);
    // The blank layer is coded in place, runs first, then packing, then encoding. The encoder's
    // result is a count of 32-bit words, so the vector shrinks to it and the record is sized at
    // four bytes a word.
    compress_runs(empty.data(), kFillW, kFillH);
    empty.resize(size_t(picture_encode(empty.data(), picture_pack(empty.data(), kFillW, kFillH))));
    AttributeRecord* f = attribute_add(&head->next, uint32_t(empty.size() * 4));
    if (!f) return nullptr;
    f->tag = 'F';
    // The layer number sits above the low three bits: layer 1 gives subtag 8, and
    // fill_layer_row(w, 1) finds this layer's row in the window's list.
    f->subtag = uint8_t(1 << 3);
    std::memcpy(attribute_data(f), empty.data(), empty.size() * 4);
    // The second layer is attached before the window opens on the item, so the window's sublayer
    // list has a row for it.
    PictureWindow* w = open_on_item(id);
    if (w) w->state.tool_page = kToolFill;
    return w;
  }

  // The index counts every row, palettes included, because it is used both as sublayer_index and
  // as a row of the panel's list. The result is -1 when the layer has no row.
  static int32_t fill_layer_row(PictureWindow* w, uint32_t layer) {
    int32_t index = 0;
    for (const SublayerEntry* e = w->state.sublayers; e; e = e->next, ++index)
      if (row_is_sublayer(e) && row_layer(e) == layer) return index;
    return -1;
  }

  static std::vector<uint32_t> fill_canvas(PictureWindow* w) {
    // The idle work runs first so that a canvas marked stale is brought up to date before it is
    // read. The result is a copy, which later painting does not alter.
    painting_idle(w);
    const uint32_t* c = w->state.canvas_map.buffer;
    return c ? std::vector<uint32_t>(c, c + size_t(kFillW) * kFillH) : std::vector<uint32_t>{};
  }

  void fill_pointer_to(PictureWindow* w, int32_t x, int32_t y) {
    int32_t p[2] = {x, y};
    picture_points_to_view(&w->state, p, 1, true);
    xtest_move_to(observer_, xid(), p[0], p[1]);
  }

  Step fill_click(PictureWindow* w, int32_t x, int32_t y) {
    // The coordinates are captured by value because the step runs after this function has
    // returned.
    return {[this, w, x, y] {
              fill_pointer_to(w, x, y);
              button(true);
              button(false);
              return true;
            }, 10};
  }

  std::vector<Step> fill_activation() {
    // Focus reaches the window through the X server some time after the request, so a second step
    // checks for activation before any click is sent.
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
};

// The modifier keys that, held with the left button, draw a leak-closure line; 0 with none.
uint32_t closure_modifiers() {
  const uint32_t closure = action_by_name("paint_fill_closure");
  // Single modifiers are tried before pairs, so the binding with the fewest keys wins. The bare
  // left button is not tried, which leaves 0 free to mean that no binding was found.
  for (uint32_t m : {kInputShift, kInputControl, kInputAlt, kInputShift | kInputControl, kInputShift | kInputAlt,
                     kInputControl | kInputAlt})
    if (keymap_lookup_buttons(kInputLeftButton | m, 0x501000) == closure) return m;
  return 0;
}

// Both cases run one after the other in the same window: a click that leaks, the closure line, a
// check of every pixel off the outline, and a return to an empty sublayer.
TEST_F(FillGesturesTest, ALeakClosureLineAcrossTheGapKeepsTheFillInside) {
  PictureWindow* w = open_box();
  ASSERT_NE(w, nullptr);
  const uint32_t modifiers = closure_modifiers();
  ASSERT_NE(modifiers, 0u) << "a button binding draws leak-closure lines";
  const int32_t row = fill_layer_row(w, 1);
  ASSERT_GE(row, 0);
  PictureWindowState& s = w->state;
  static const struct {
    const char* name;
    bool rebuilt;  // the tolerance changes between the click and the closure
  } cases[] = {{"mask reused", false}, {"mask rebuilt", true}};
  std::vector<Step> steps = fill_activation();
  // Declared outside the loop because the steps hold it by reference and run only after the loop
  // has ended.
  std::vector<uint32_t> leaked;
  for (const auto& c : cases) {
    // Each case starts with the fill mask marked invalid, so its first click cannot use a mask
    // left by the case before it. The tolerance also goes back to 10 here.
    steps.push_back({[&] {
      s.sublayer_index = row;
      s.colour_slot_index = 0;
      s.colour_slots[0] = kFillColour;
      s.fill_tolerance = 10;
      s.fill_patching = s.fill_underflow = 0;
      s.flags &= ~kPictureFlagFillMaskValid;
      canvas_stale_whole(w->input);
      return true;
    }});
    steps.push_back(fill_click(w, 18, 14));
    steps.push_back({[&, c = &c] {
      leaked = fill_canvas(w);
      // Pixel (40, 2) is right of column 30 and above row 6, so the fill can have reached it only
      // through the gap.
      EXPECT_EQ(leaked[size_t(2) * kFillW + 40], kFillColour) << c->name << ": the fill leaks out of the gap";
      // The mask from the click was made at tolerance 10; moving to 12 before the line is drawn is
      // what sets the rebuilt case apart from the reused one.
      if (c->rebuilt) s.fill_tolerance = 12;
      return true;
    }});
    // The closure line, drawn down the gap with the closure button.
    const KeySym keys[] = {XK_Shift_L, XK_Control_L, XK_Alt_L};
    // Entry i is the modifier bit of key i above. Both arrays are copied into the steps, since
    // they go out of scope with each turn of the loop.
    const uint32_t bits[] = {kInputShift, kInputControl, kInputAlt};
    steps.push_back({[&, keys, bits] {
                       fill_pointer_to(w, 30, 11);
                       // The modifiers go down before the button so that the press already carries
                       // them. The last argument is a delay, and CurrentTime is 0, so the events
                       // are not held back.
                       for (int i = 0; i < 3; ++i)
                         if (modifiers & bits[i])
                           XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, keys[i]), True, CurrentTime);
                       button(true);
                       return true;
                     }, 5});
    // Separate steps give the window several motions to follow. The line runs from row 11 to row
    // 17, two rows beyond the gap at each end.
    for (int32_t y : {13, 15, 17}) steps.push_back({[&, y] {
                                                     fill_pointer_to(w, 30, y);
                                                     return true;
                                                   }, 5});
    steps.push_back({[&, keys, bits] {
                       // The button comes up while the modifiers are still held, so the release
                       // belongs to the same binding as the press. The flush sends the key events
                       // still waiting in Xlib's buffer.
                       button(false);
                       for (int i = 0; i < 3; ++i)
                         if (modifiers & bits[i])
                           XTestFakeKeyEvent(observer_, XKeysymToKeycode(observer_, keys[i]), False, CurrentTime);
                       XFlush(observer_);
                       return true;
                     }, 10});
    steps.push_back({[&, c = &c] {
      SCOPED_TRACE(c->name);
      const std::vector<uint32_t> closed = fill_canvas(w);
      int64_t wrong = 0;
      for (int32_t y = 0; y < kFillH; ++y)
        for (int32_t x = 0; x < kFillW; ++x) {
          // These columns and rows are skipped over the whole picture, not just along the box.
          // Everywhere else the earlier leak must be gone, so the closure has to take back pixels
          // already filled, not only stop new ones.
          if (x == 8 || x == 30 || y == 6 || y == 22) continue;  // the outline and the closure line
          wrong += closed[size_t(y) * kFillW + x] != (fill_inside_box(x, y) ? kFillColour : kFillClear);
        }
      EXPECT_EQ(wrong, 0) << "pixels filled outside the box or left empty inside it";
      EXPECT_EQ(closed[size_t(2) * kFillW + 40], kFillClear);
      EXPECT_EQ(closed[size_t(14) * kFillW + 18], kFillColour);
      EXPECT_GT(screenshot(xid(), std::string("leak_closure_") + (c->rebuilt ? "rebuilt" : "reused")), 0);
      // The next case starts from the empty sublayer.
      picture_compose(&s, nullptr, 0);
      // Without this the next case's click would begin with the provisional edit and closure state
      // of this line.
      s.flags &= ~(kPictureFlagProvisionalEdit | kInputClosure | kInputClosureEnded);
      return true;
    }});
  }
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(FillGesturesTest, StepOnPaletteMovesThePenToThePalettesNextColour) {
  MemHandle handle = 0;
  const uint32_t colours[] = {0xFF202020, 0xFF808080, 0xFF00C000};
  const char* names[] = {"ink", "grey", "green"};
  uint8_t* record = palette_chunk_build(colours, "Three", nullptr, names, &handle, 4, 3);
  ASSERT_NE(record, nullptr);
  // The new record takes the old first handle as its successor before the scene points to it,
  // which keeps the rest of the chain linked. This happens before the window opens, so the palette
  // gets a row.
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_box();
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  SidePanel& p = w->panel;
  PictureWindowState& s = w->state;
  // A palette row keeps its palette number in the byte at kRowOpacityShift; 4 is the number given
  // to palette_chunk_build above.
  int32_t palette_row = -1, index = 0;
  for (const SublayerEntry* e = s.sublayers; e; e = e->next, ++index)
    if ((e->kind & kRowPalette) && (e->kind >> kRowOpacityShift & 0xFF) == 4) palette_row = index;
  ASSERT_GE(palette_row, 0) << "the scene's palette is listed";
  const int32_t layer_row = fill_layer_row(w, 1);
  ASSERT_GE(layer_row, 0);
  const auto row_click = [this](const ListGadget& list, int32_t r) {
    // The row's position is worked out when the step runs, so a scroll made by an earlier step is
    // taken into account.
    return Step{[this, &list, r] {
                  int32_t x, y;
                  list_row_point(list, uint32_t(r), &x, &y);
                  xtest_move_to(observer_, xid(), x, y);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  };
  std::vector<Step> steps = fill_activation();
  steps.push_back(
      {[&] { return (p.entry_list.gadget.gadget.flags & GADGET_VISIBLE) && p.entry_list.gadget.row_height > 0; }, 20});
  steps.push_back(row_click(p.entry_list.gadget, palette_row));
  steps.push_back({[&] { return w->palette.handle_ref != nullptr && list_row_count(&p.colour_list.gadget) == 3; }, 20});
  steps.push_back(row_click(p.colour_list.gadget, 0));
  // A palette colour in a slot has a zero top byte, the palette number in bits 8 to 15 and the
  // colour index in the low byte: palette 4, colour 0 is 0x0400. Bits 16 to 23 are masked out of
  // the comparison.
  steps.push_back({[&] { return (s.colour_slots[s.colour_slot_index & 3] & 0xFF00FFFF) == 0x00000400u; }, 20});
  steps.push_back({[&] {
    s.tool_page = kToolFill;
    p.step_palette.value.choice |= 1;
    return true;
  }});
  // The sublayer to fill becomes the current entry again (the list scrolled to show it); the
  // palette stays the pen's.
  steps.push_back({[&] {
                     list_scroll_to(&p.entry_list.gadget, uint32_t(layer_row), 0, 0);
                     return true;
                   }, 10});
  steps.push_back(row_click(p.entry_list.gadget, layer_row));
  // The fill must wait for this, or it could go to another entry than layer 1.
  steps.push_back({[&] { return s.sublayer_index == layer_row; }, 20});
  steps.push_back(fill_click(w, 18, 14));
  steps.push_back({[&] {
    const std::vector<uint32_t> c = fill_canvas(w);
    // The canvas holds the resolved opaque colour, not the palette reference kept in the slot.
    // Only the clicked pixel is checked, so it does not matter here how far the fill spreads.
    EXPECT_EQ(c[size_t(14) * kFillW + 18], 0xFF202020u) << "the fill is in the palette's first colour";
    const uint32_t slot = s.colour_slots[s.colour_slot_index & 3];
    EXPECT_EQ(slot & 0xFF00FFFF, 0x00000401u) << "the pen steps on to the palette's next colour";
    // The panel follows the pen: choice 1 is the second row, and the name field shows that row's
    // name.
    EXPECT_EQ(p.colour_list.value.choice, 1u);
    EXPECT_STREQ(p.entry_name_text, "grey");
    return true;
  }});
  // The next fill is in the second colour and steps on to the third.
  steps.push_back(fill_click(w, 40, 28));
  steps.push_back({[&] {
    const std::vector<uint32_t> c = fill_canvas(w);
    EXPECT_EQ(c[size_t(28) * kFillW + 40], 0xFF808080u);
    // The index goes from 1 to 2, so the step starts from the pen's present colour and not from
    // the row that was clicked.
    EXPECT_EQ(s.colour_slots[s.colour_slot_index & 3] & 0xFF00FFFF, 0x00000402u);
    EXPECT_STREQ(p.entry_name_text, "green");
    EXPECT_GT(screenshot(xid(), "step_on_palette"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
