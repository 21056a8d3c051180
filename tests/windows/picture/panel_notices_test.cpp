// The Paint variant's edit keys, notices and idle pass in a picture window on a private X server,
// driven with XTest through the level window's event loop: a stroke taken back by the "Undo"
// button and the Undo key, the selection inverted and cleared by keys with its outline timer
// stopping, the pivot keys, the pick keys reaching the picker, the canvas following the strip's
// item, the shadow mask colouring the canvas and the strip's record, and the end of a batch.
// Also the colour editor's two modes, the level window's colour record and "Delete".
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "capture/picture_view_overlays.h"
#include "capture/selection_masks.h"
#include "capture/sublayers.h"
#include "gui/message_codes.h"
#include "image/palette_chunk.h"
#include "gui/message_routing.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/model_sheet.h"
#include "windows/picture/model_sheet_view.h"
#include "windows/picture/panel_actions.h"
#include "windows/picture/palette_colours.h"
#include "windows/picture/panel_events.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr int32_t kNoticeW = 40, kNoticeH = 30;
constexpr uint32_t kNoticeInk = 0xFF0000FF, kNoticePaper = 0xFFFFFFFF;

class PanelNoticesTest : public PictureWindowTest {
 protected:
  // The Paint variant on a new white item with the side panel wide enough for its columns.
  PictureWindow* open_paper(const char* name, uint32_t colour = kNoticePaper) {
    const ObjectId item = picture_item(name, std::vector<uint32_t>(size_t(kNoticeW) * kNoticeH, colour), kNoticeW, kNoticeH);
    PictureWindow* w = open_on_item(item);
    if (!w) return nullptr;
    w->paint_panel_extent = 760;
    EXPECT_EQ(level_window_layout(level_), STATUS_OK);
    PictureWindowState& s = w->state;
    s.pen_mode = 0;
    s.pen_colour = 0;
    s.colour_slot_index = 0;
    s.colour_slots[0] = kNoticeInk;
    s.pen_size = 10;
    s.pen_pressure = 255;
    s.pen_shape = 0;
    s.pressure_mode = s.opacity_mode = s.thickness_mode = 0;
    return w;
  }
  // The canvas pixel the pointer reads at the window point of canvas pixel (x, y).
  void pointer_pixel(PictureWindow* w, int32_t x, int32_t y, int32_t* px, int32_t* py) {
    ViewPoint v{};
    canvas_point(w, x, y, &v.x, &v.y);
    view_to_picture_fine(&w->state, &v);
    *px = v.picture_x;
    *py = v.picture_y;
  }
  Step pointer_at(PictureWindow* w, int32_t x, int32_t y, int wait = 5) {
    return {[this, w, x, y] {
              int32_t wx, wy;
              canvas_point(w, x, y, &wx, &wy);
              xtest_move_to(observer_, xid(), wx, wy);
              return true;
            }, wait};
  }
  void press_button(const GadgetRecord& g) {
    int x, y;
    hit_centre(g, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }
  void undo_key() {
    const KeyCode undo = XKeysymToKeycode(observer_, XK_Undo);
    if (undo) {
      XTestFakeKeyEvent(observer_, undo, True, CurrentTime);
      XTestFakeKeyEvent(observer_, undo, False, CurrentTime);
      XFlush(observer_);
      return;
    }
    // Shift with Escape is the Undo key too.
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L), escape = XKeysymToKeycode(observer_, XK_Escape);
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    XTestFakeKeyEvent(observer_, escape, True, CurrentTime);
    XTestFakeKeyEvent(observer_, escape, False, CurrentTime);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }
  // A drag over the canvas with the left button from (x0, y0) to (x1, y1), canvas pixels.
  void stroke_steps(std::vector<Step>& steps, PictureWindow* w, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    steps.push_back(pointer_at(w, x0, y0));
    steps.push_back(act([this] { button(true); }, 5));
    steps.push_back(pointer_at(w, (x0 + x1) / 2, (y0 + y1) / 2));
    steps.push_back(pointer_at(w, x1, y1));
    steps.push_back(act([this] { button(false); }, 10));
  }
};

// A stroke drawn with the pointer is taken back by a click on "Undo", and the next one by the
// Undo key: each time the picture is back as it was.
TEST_F(PanelNoticesTest, UndoButtonAndUndoKeyGiveThePictureBack) {
  PictureWindow* w = open_paper("undone");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolDraw, 0);
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  ASSERT_TRUE(shown(w->panel.undo.gadget.gadget));
  std::vector<uint32_t> blank;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    blank = canvas_words(w);
    EXPECT_EQ(count_of(blank, kNoticePaper), int64_t(kNoticeW) * kNoticeH) << "the item is on the canvas";
  }, 1));
  for (const bool by_key : {false, true}) {
    stroke_steps(steps, w, 5, 5, 30, 20);
    steps.push_back(act([&, by_key] {
      EXPECT_GT(count_of(canvas_words(w), kNoticeInk), 20) << "the stroke is drawn";
      EXPECT_GT(screenshot(xid(), by_key ? "undo_key_before" : "undo_button_before"), 0);
      if (by_key) undo_key();
      else press_button(w->panel.undo.gadget.gadget);
    }, 10));
    steps.push_back(until([&] { return canvas_words(w) == blank; }, 2));
  }
  ASSERT_TRUE(run_steps(steps));
}

// During a batch and while the pointer is pressed undo does nothing.
TEST_F(PanelNoticesTest, UndoWaitsWhileABatchRunsOrThePointerIsDown) {
  PictureWindow* w = open_paper("busy");
  ASSERT_NE(w, nullptr);
  const struct {
    uint32_t flags;
    const char* why;
  } cases[] = {{kPictureFlagBatch, "batch"}, {kPictureFlagPointerPressed, "pressed"}};
  for (const auto& c : cases) {
    w->input.operation_code = kOpToolWhole;
    w->state.flags |= c.flags;
    MessageRecord m{};
    m.target = &level_->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, kPanelUndo, 0);
    picture_panel_event(&m);
    EXPECT_EQ(w->input.operation_code, kOpToolWhole) << c.why;
    w->state.flags &= ~c.flags;
  }
}

// "i" inverts the (empty) selection into a selection of everything and starts its outline
// timer; "c" clears it, and the timer's next tick finds no selection and stops.
TEST_F(PanelNoticesTest, SelectionKeysInvertAndClearAndTheOutlineTimerStops) {
  PictureWindow* w = open_paper("selected");
  ASSERT_NE(w, nullptr);
  tool_page_switch(w, kToolMask, 0);
  std::vector<Step> steps = focused();
  steps.push_back(pointer_at(w, 10, 10));
  steps.push_back(act([&] { key(XK_i); }));
  steps.push_back(until([&] { return (w->state.flags & kPictureFlagSelectionActive) != 0; }));
  steps.push_back(until([&] { return (w->state.flags & kDisplayTimerRuns) != 0; }));
  steps.push_back(act([&] {
    ASSERT_NE(w->state.selection_mask, nullptr);
    EXPECT_NE(w->state.selection_mask[5 * w->state.canvas_width + 5], 0);
    w->state.seed_colours[3] = 0x1234;
    key(XK_c);
  }));
  steps.push_back(until([&] { return !(w->state.flags & kPictureFlagSelectionActive); }));
  steps.push_back(act([&] { EXPECT_EQ(w->state.seed_colours[3], 0xFFFFu) << "the fill forgets its colours"; }, 1));
  steps.push_back(until([&] { return !(w->state.flags & kDisplayTimerRuns); }));
  ASSERT_TRUE(run_steps(steps, 40000));
}

// "x" puts the pivot under the pointer, "h" the alternative pivot; the same point again changes
// nothing; outside the canvas the key removes the pivot.
TEST_F(PanelNoticesTest, PivotKeysFollowThePointer) {
  PictureWindow* w = open_paper("pivot");
  ASSERT_NE(w, nullptr);
  PictureWindowState& s = w->state;
  const struct {
    KeySym key;
    int32_t x, y;  // canvas pixel, or -1: over the side panel
    int32_t pivot_x, pivot_y;
    uint8_t alternative;
  } presses[] = {{XK_x, 12, 7, 12, 7, 0}, {XK_h, 20, 15, 20, 15, 1}, {XK_x, 20, 15, 20, 15, 1},
                 {XK_x, -1, -1, -1, 15, 1}, {XK_x, -1, -1, -1, 15, 1}};
  std::vector<Step> steps = focused();
  for (const auto& p : presses) {
    if (p.x >= 0) {
      steps.push_back(pointer_at(w, p.x, p.y));
    } else {
      steps.push_back(act([&] {
        int x, y;
        hit_centre(w->panel.undo.gadget.gadget, &x, &y);
        xtest_move_to(observer_, xid(), x, y);
      }, 5));
    }
    // The pivot the press gives; a press that changes nothing is checked once it is handled.
    const auto given = [&] {
      int32_t x = -1, y = 0;
      if (p.pivot_x >= 0) pointer_pixel(w, p.pivot_x, p.pivot_y, &x, &y);
      return s.pivot_x[1] == x && (p.pivot_x < 0 || s.pivot_y[1] == y) && s.free_scaling[1] == p.alternative;
    };
    steps.push_back(act([&] { key(p.key); }, 0));
    steps.push_back(handled());
    steps.push_back(settled(given));
    steps.push_back(act([&] {
      int32_t x = -1, y = 0;
      if (p.pivot_x >= 0) pointer_pixel(w, p.pivot_x, p.pivot_y, &x, &y);
      EXPECT_EQ(s.pivot_x[1], x) << p.x;
      if (p.pivot_x >= 0) EXPECT_EQ(s.pivot_y[1], y);
      EXPECT_EQ(s.free_scaling[1], p.alternative) << p.x;
    }, 1));
  }
  ASSERT_TRUE(run_steps(steps));
}

// "g" takes the colour of the picture under the pointer into the current slot, "t" into the
// target colour: each from the point the pointer is over, on a picture whose left and right
// halves differ.
TEST_F(PanelNoticesTest, PickKeysTakeTheColourUnderThePointer) {
  constexpr uint32_t kRight = 0xFF00FF00;
  constexpr int32_t kTarget = 4;  // the target colour's slot
  std::vector<uint32_t> halves(size_t(kNoticeW) * kNoticeH, kNoticePaper);
  for (int32_t y = 0; y < kNoticeH; ++y)
    for (int32_t x = kNoticeW / 2; x < kNoticeW; ++x) halves[size_t(y) * kNoticeW + size_t(x)] = kRight;
  const ObjectId item = picture_item("halves", halves, kNoticeW, kNoticeH);
  PictureWindow* w = open_on_item(item);
  ASSERT_NE(w, nullptr);
  w->paint_panel_extent = 760;
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  w->pen_page = 0;
  w->state.colour_slot_index = 0;
  w->state.colour_slots[0] = kNoticeInk;
  std::vector<Step> steps = focused();
  steps.push_back(pointer_at(w, 9, 4));
  steps.push_back(act([&] { key(XK_g); }));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kNoticePaper; }, 5));
  steps.push_back(pointer_at(w, 30, 17));
  steps.push_back(act([&] { key(XK_t); }));
  steps.push_back(until([&] { return w->state.colour_slots[kTarget] == kRight; }, 5));
  steps.push_back(act([&] { key(XK_g); }));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kRight; }, 5));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.colour_slots[0], kRight) << "the current slot took the right half's colour";
    EXPECT_EQ(w->state.colour_slots[kTarget], kRight) << "the target took the right half's colour";
    EXPECT_TRUE(seen_messages().empty());
  }, 1));
  EXPECT_TRUE(run_steps(steps));
}

// The strip's item changed (46): the next idle pass takes the new item onto the canvas.
TEST_F(PanelNoticesTest, TheCanvasFollowsTheStripsItem) {
  PictureWindow* w = open_paper("first", kNoticePaper);
  ASSERT_NE(w, nullptr);
  const ObjectId second = picture_item("second", std::vector<uint32_t>(size_t(kNoticeW) * kNoticeH, kNoticeInk),
                                       kNoticeW, kNoticeH);
  ASSERT_NE(second, 0u);
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    EXPECT_EQ(count_of(canvas_words(w), kNoticePaper), int64_t(kNoticeW) * kNoticeH);
    w->state.flags |= kDisplayCoupling;
    level_->current_item = second;
    level_window_hook_command(level_, kLevelItemChanged);
    EXPECT_FALSE(w->state.flags & kDisplayCoupling) << "coupling goes with the item";
  }, 1));
  steps.push_back(until([&] { return w->state.current_item_id == second; }));
  steps.push_back(until([&] { return count_of(canvas_words(w), kNoticeInk) == int64_t(kNoticeW) * kNoticeH; }));
  steps.push_back(act([&] { EXPECT_GT(screenshot(xid(), "strip_item_followed"), 0); }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// Space switches the shadow mask to signal colours: the canvas shows the pen colour's usage
// instead of the picture, the strip's thumbnails take the pen colour; Space again gives the
// picture back.
TEST_F(PanelNoticesTest, ShadowMaskRecolorsTheCanvasAndTheStripRecord) {
  PictureWindow* w = open_paper("shadowed", kNoticeInk);
  ASSERT_NE(w, nullptr);
  w->panel.shadow.value.choice = 0;
  std::vector<uint32_t> natural;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    natural = canvas_words(w);
    EXPECT_EQ(count_of(natural, kNoticeInk), int64_t(kNoticeW) * kNoticeH);
    key(XK_space);
  }));
  steps.push_back(until([&] { return canvas_words(w) != natural; }));
  steps.push_back(act([&] {
    EXPECT_EQ(w->panel.shadow.value.choice, 1u);
    EXPECT_TRUE(level_->strip_binding.flags & kBindingTintLayer);
    EXPECT_EQ(level_->strip_binding.tint_weights[0], w->state.colour_slots[w->pen_page]);
    EXPECT_GT(screenshot(xid(), "shadow_signal"), 0);
    key(XK_space);
  }));
  steps.push_back(until([&] { return canvas_words(w) == natural; }));
  steps.push_back(act([&] { EXPECT_FALSE(level_->strip_binding.flags & kBindingTintLayer); }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// A batch whose list is used up ends at the next idle pass: its bit goes, the progress window
// closes and "Capture" and "Undo" can be used again.
TEST_F(PanelNoticesTest, ABatchWithItsListUsedUpEndsAtTheIdlePass) {
  PictureWindow* w = open_paper("batched");
  ASSERT_NE(w, nullptr);
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    w->state.flags |= kPictureFlagBatch;
    w->panel.capture.gadget.gadget.flags |= GADGET_INACTIVE_LOOK;
    w->panel.undo.gadget.gadget.flags |= GADGET_INACTIVE_LOOK;
    level_window_poll_start(level_);
  }, 1));
  steps.push_back(until([&] { return !(w->state.flags & kPictureFlagBatch); }));
  steps.push_back(act([&] {
    EXPECT_FALSE(w->panel.capture.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_FALSE(w->panel.undo.gadget.gadget.flags & GADGET_INACTIVE_LOOK);
    EXPECT_EQ(w->progress_window, nullptr);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// The colour editor between a slot's direct colour and its palette colour: a transparent direct
// colour becomes the transparent word; the page follows unless a model sheet is shown.
TEST_F(PanelNoticesTest, ColourEditorModeSetsTheSlotAndThePage) {
  PictureWindow* w = open_paper("editor");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  w->pen_page = 2;
  w->state.resolved_colours[2] = 0x00123456;
  w->state.colour_slots[2] = 0xFF000000;
  p.palette_colours.value.choice = 1;
  EXPECT_EQ(colour_editor_mode(w, 0, 0, 1), 1);
  EXPECT_EQ(w->state.colour_slots[2], 0xFFFFu) << "alpha 0 is the transparent word";
  EXPECT_EQ(p.colour_sliders[1].value.position, 0x12u);
  EXPECT_EQ(p.colour_sliders[3].value.position, 0x56u);
  EXPECT_EQ(p.colour_sliders[0].value.position, 0u) << "the direct colour's alpha";
  for (int32_t i = 0; i < kColourRows; ++i)
    EXPECT_EQ(p.colour_sliders[i].value.value, i < kColourInputs ? kPanelAlpha + 2 * uint32_t(i) : kPanelHue + uint32_t(i - 4))
        << "slider " << i << " keeps its gadget code";
  EXPECT_EQ(p.palette_colours.value.choice, 0u);
  EXPECT_EQ(w->panel_page, 0);
  w->state.colour_slots[2] = 0x00800203;
  EXPECT_EQ(colour_editor_mode(w, 1, 0, 1), 1);
  EXPECT_EQ(p.colour_sliders[0].value.position, 0x80u) << "the strength in the alpha slider";
  EXPECT_EQ(p.colour_sliders[0].value.value, uint32_t(kPanelAlpha));
  EXPECT_EQ(p.palette_colours.value.choice, 1u);
  EXPECT_EQ(w->panel_page, 1);
  p.model_sheet.value.choice = 1;
  EXPECT_EQ(colour_editor_mode(w, 0, 0, 1), 0);
  EXPECT_EQ(w->panel_page, 1) << "the model sheet keeps its page";
  p.model_sheet.value.choice = 0;
}

// The level window's colour record: the mask always, the colours only with a shadow mask (or
// flag 1 going on without them); flag 4 asks for no idle pass.
TEST_F(PanelNoticesTest, ColourSyncFillsTheLevelWindowsRecord) {
  PictureWindow* w = open_paper("synced");
  ASSERT_NE(w, nullptr);
  ItemListBinding& r = level_->strip_binding;
  w->state.sublayer_not_on_mask = 0x24;
  w->state.colour_slots[1] = 0xFF445566;
  w->state.colour_slots[4] = 0xFF010101;
  w->state.palette_page = 9;
  w->state.draw_layer = 5;
  w->pen_page = 1;
  const struct {
    uint32_t shadow, flags;
    bool colours, polls;
  } cases[] = {{0, 0, false, false}, {0, 1, false, true}, {1, 4, true, false}, {2, 0, true, true}};
  for (const auto& c : cases) {
    r.tint_weights[0] = r.tint_weights[1] = r.tint_weights[2] = 0;
    r.tint_layer = 0;
    r.hidden_layers = 0;
    w->state.flags |= kDisplayEnclosePass;
    w->panel.shadow.value.choice = c.shadow;
    level_window_colour_sync(w, c.flags);
    SCOPED_TRACE(testing::Message() << "shadow " << c.shadow << " flags " << c.flags);
    EXPECT_EQ(r.hidden_layers, 0x24u);
    EXPECT_EQ(r.tint_weights[0], c.colours ? 0xFF445566u : 0u);
    EXPECT_EQ(r.tint_weights[1], c.colours ? 0xFF010101u : 0u);
    EXPECT_EQ(r.tint_weights[2], c.colours ? 9u : 0u);
    EXPECT_EQ(r.tint_layer, c.colours ? 5 : 0);
    EXPECT_EQ((w->state.flags & kDisplayEnclosePass) == 0, c.polls);
  }
  // The target slot current: nothing is copied.
  w->pen_page = 4;
  w->panel.shadow.value.choice = 1;
  r.tint_weights[0] = 0;
  level_window_colour_sync(w, 0);
  EXPECT_EQ(r.tint_weights[0], 0u);
}

// "Delete" acting on sublayers: usable for a sublayer row with data, a strip range of two items
// or when forced; a palette row alone leaves it disabled; nothing while it acts on palettes.
TEST_F(PanelNoticesTest, DeleteButtonFollowsTheRowAndTheStripRange) {
  PictureWindow* w = open_paper("deleting");
  ASSERT_NE(w, nullptr);
  GadgetRecord& button = w->panel.remove.gadget.gadget;
  SublayerEntry sublayer{};
  sublayer.kind = kRowSublayer | kSublayerOn;
  int data = 0;
  sublayer.stored_data = &data;
  SublayerEntry empty = sublayer;
  empty.stored_data = nullptr;
  SublayerEntry palette{};
  palette.kind = kRowPalette | 1;
  palette.stored_data = &data;
  const struct {
    const SublayerEntry* entry;
    uint32_t flags, range;
    bool sublayer_mode, enabled;
  } cases[] = {
      {&sublayer, 0, 0, true, true}, {&empty, 0, 0, true, false},    {&palette, 0, 0, true, false},
      {&palette, 0, 2, true, true},  {&palette, 2, 0, true, true},   {&palette, 0, 1, true, false},
      {&sublayer, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    button.flags |= GADGET_INACTIVE_LOOK;
    level_->selection_first = 3;
    level_->selection_end = 3 + c.range;
    if (c.sublayer_mode) w->state.flags |= kDisplaySublayerRow;
    else w->state.flags &= ~kDisplaySublayerRow;
    picture_panel_delete_button_update(w, c.entry, c.flags | 1);
    EXPECT_EQ(!(button.flags & GADGET_INACTIVE_LOOK), c.enabled)
        << "kind " << c.entry->kind << " flags " << c.flags << " range " << c.range;
  }
  level_->selection_end = level_->selection_first;
  w->state.flags &= ~kDisplaySublayerRow;
}

// A pen slot with a palette colour shows the palette page, a direct colour the colour page; the
// model sheet keeps its page.
TEST_F(PanelNoticesTest, PenSlotsChooseTheColourSourcePage) {
  PictureWindow* w = open_paper("slots");
  ASSERT_NE(w, nullptr);
  SidePanel& p = w->panel;
  p.slot_palette[1] = true;
  w->state.colour_slots[1] = 0x00FF0001;
  p.slot_palette[2] = false;
  w->state.colour_slots[2] = 0xFF808080;
  pen_slot_select(w, 1, 0);
  EXPECT_EQ(w->panel_page, kPagePalette);
  pen_slot_select(w, 2, 0);
  EXPECT_EQ(w->panel_page, kPageColour);
  p.model_sheet.value.choice = 1;
  w->panel_page = kPageModelSheet;
  pen_slot_select(w, 1, 0);
  EXPECT_EQ(w->panel_page, kPageModelSheet);
  p.model_sheet.value.choice = 0;
}

}  // namespace

namespace {

TEST(ModelSheetZoomTest, AStepAddsAnEighthOfWhatIsLeft) {
  const struct {
    int32_t zoom, k, expected;
  } cases[] = {{0, 1, 33}, {255, 1, 255}, {250, 1, 252}, {100, -1, 79}, {10, -5, 0}, {0, 8, 255}};
  for (const auto& c : cases) EXPECT_EQ(model_sheet_zoom_step(c.zoom, c.k), c.expected) << c.zoom << " " << c.k;
}

TEST(ModelSheetZoomTest, TheWindowKeepsItsCentreInsideTheSheet) {
  ModelSheetView v{};
  v = {3, 200, 100, 0, {0, 0, 200, 100}, 0, {0, 0}, 0, 0, 0, 0, 0, {0, 0}, false, {}, false};
  const ModelSheetArea area{200, 100, 200 * 65536 / 300, 1, 1};  // the sheet's own shape
  model_sheet_window_fit(&v, area);
  EXPECT_EQ(v.window[0], 0);
  EXPECT_EQ(v.window[2], 200) << "zoom 0 shows the whole sheet";
  v.zoom = 130;
  model_sheet_window_fit(&v, area);
  EXPECT_EQ(v.window[0], 50);
  EXPECT_EQ(v.window[1], 25);
  EXPECT_EQ(v.window[2], 150);
  EXPECT_EQ(v.window[3], 75) << "half the sheet each way around the old centre";
  v.window[0] = 190;  // a centre near the right edge is held inside
  v.window[2] = 200;
  model_sheet_window_fit(&v, area);
  EXPECT_EQ(v.window[2], 200);
  EXPECT_EQ(v.window[0], 100);
}

// The wheel over the model sheet view zooms it around the pointer; a click takes the sheet's
// colour under the pointer into the current slot.
TEST_F(PanelNoticesTest, TheModelSheetViewZoomsWithTheWheelAndPicks) {
  constexpr uint32_t kSheetColour = 0xFF00FF00;
  const ObjectId sheet = picture_item("model", std::vector<uint32_t>(size_t(200) * 100, kSheetColour), 200, 100);
  PictureWindow* w = open_paper("sheet");
  ASSERT_NE(w, nullptr);
  w->pen_page = 0;
  w->view.wheel_zooms = true;
  w->model_sheet = ModelSheetView{3, 200, 100, 100, {0, 0, 200, 100}, 0, {0, 0}, 0, 0, 0, 0, 0, {0, 0}, false, {}, false};
  w->panel.model_sheet.value.choice = 1;
  picture_panel_page_set(w, kPageModelSheet);
  ASSERT_EQ(level_window_layout(level_), STATUS_OK);
  GadgetRecord& view = w->panel.model_view.gadget;
  ASSERT_TRUE(shown(view)) << "the model sheet page shows its view";
  model_sheet_fit(w);
  int32_t centre_before[2] = {};
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    int x, y;
    hit_centre(view, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    centre_before[0] = (w->model_sheet.window[0] + w->model_sheet.window[2]) / 2;
    centre_before[1] = (w->model_sheet.window[1] + w->model_sheet.window[3]) / 2;
  }, 5));
  steps.push_back(act([&] {
    button(true, 4);
    button(false, 4);
  }, 10));
  steps.push_back(until([&] { return w->model_sheet.zoom != 100; }));
  steps.push_back(act([&] {
    const ModelSheetView& v = w->model_sheet;
    EXPECT_TRUE(v.zoom == 121 || v.zoom == 79) << v.zoom;
    EXPECT_EQ(v.window[2] - v.window[0], 200 * (260 - v.zoom) / 260);
    EXPECT_NEAR((v.window[0] + v.window[2]) / 2, centre_before[0], 2) << "the point under the pointer stays";
    EXPECT_NEAR((v.window[1] + v.window[3]) / 2, centre_before[1], 2);
    // The view shows the scene's item now, whose colour the click takes.
    w->model_sheet.sheet = int32_t(sheet);
    button(true);
    button(false);
  }, 10));
  steps.push_back(until([&] { return w->state.colour_slots[0] == kSheetColour; }, 5));
  EXPECT_TRUE(run_steps(steps)) << "the click took the sheet's colour";
}

}  // namespace

namespace {

// The scene's palettes changed (48): a pen slot bound to a palette colour takes the colour the
// palette now holds, not the one the window's colour tables were first made with.
TEST_F(PanelNoticesTest, ChangedPalettesReachTheSlotsBoundToThem) {
  const uint32_t colours[2] = {0xFF000000, 0xFF00FF00};
  MemHandle handle = 0;
  uint8_t* record = palette_chunk_build(colours, "Two", nullptr, nullptr, &handle, 2, 2);
  ASSERT_NE(record, nullptr);
  reinterpret_cast<AttributeRecord*>(record)->next = scene_->attributes;
  scene_->attributes = handle;
  PictureWindow* w = open_paper("bound");
  ASSERT_NE(w, nullptr);
  // Slot 0 is not the current one: its colour comes through the colour tables.
  w->pen_page = 1;
  w->state.colour_slots[1] = 0xFF808080;
  w->panel.slot_palette[1] = false;
  w->state.colour_slots[0] = 0x00FF0201;
  w->panel.slot_palette[0] = true;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] { level_window_hook_command(level_, kLevelPalettesChanged); }, 2));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.resolved_colours[0], 0xFF00FF00u);
    EXPECT_TRUE(w->panel.slot_palette[0]) << "still bound to its palette";
    // Colour 1 of the palette turns red: A, R, G, B from the third data byte on, five a colour.
    uint8_t* data = attribute_data(attribute_record(handle));
    data[2 + 5 + 1] = 0xFF;
    data[2 + 5 + 2] = 0x00;
    level_window_hook_command(level_, kLevelPalettesChanged);
  }, 2));
  steps.push_back(act([&] { EXPECT_EQ(w->state.resolved_colours[0], 0xFFFF0000u) << "the palette as it is now"; }, 1));
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// "Checkered background" on greys out "Backlight:" and its label, off brings them back.
TEST_F(PanelNoticesTest, TheCheckerboardTakesTheBacklightAway) {
  PictureWindow* w = open_paper("checkered");
  ASSERT_NE(w, nullptr);
  CheckBoxGadget& box = w->top.checkerboard;
  ASSERT_TRUE(shown(box.gadget));
  GadgetRecord* backlight[] = {&w->panel.backlight.gadget.gadget, &w->panel.backlight_label.gadget.gadget};
  std::vector<Step> steps = focused();
  for (const bool checkered : {true, false}) {
    steps.push_back(act([&] {
      const Rect& r = box.gadget.box.rect;
      xtest_move_to(observer_, xid(), r.x1 + (box.box_x0 + box.box_x1) / 2, r.y1 + (box.box_y0 + box.box_y1) / 2);
      button(true);
      button(false);
    }, 10));
    steps.push_back(until([&, checkered] { return bool(w->top.checkerboard_value.choice & 1) == checkered; }));
    steps.push_back(act([&, checkered] {
      for (GadgetRecord* g : backlight) EXPECT_EQ(bool(g->flags & GADGET_INACTIVE_LOOK), checkered) << checkered;
    }, 1));
  }
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// A slot switch to a state with another drawing sublayer and the signal colours: the sublayer
// menu shows the layer, the canvas is loaded again in the signal colours and the strip's record
// takes the shadow flag; switching back gives the picture as it was.
TEST_F(PanelNoticesTest, ASlotSwitchCarriesTheLayerAndTheShadowMaskToTheCanvas) {
  PictureWindow* w = open_paper("switched", kNoticeInk);
  ASSERT_NE(w, nullptr);
  for (int32_t& slot : picture_settings()->slots) slot = -1;
  w->current_slot = 0;
  w->current_device = 0;
  picture_settings()->slots[0] = 0;
  w->panel.shadow.value.choice = 0;
  tool_page_switch(w, kToolDraw, 0);
  std::vector<uint32_t> natural;
  std::vector<Step> steps = focused();
  steps.push_back(act([&] {
    natural = canvas_words(w);
    uint8_t* target = w->drawing.states.slots[4];
    drawing_state_pack(w, target);
    target[11] = uint8_t(0x80 | 2);  // signal colours, sublayer 3
    EXPECT_TRUE(panel_slot_event(w, nullptr, kPanelPreset1 + 4));
  }, 1));
  steps.push_back(until([&] { return w->current_slot == 4 && canvas_words(w) != natural; }));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.draw_layer, 2);
    EXPECT_EQ(w->panel.sublayer.value.choice, 2u);
    EXPECT_EQ(w->panel.shadow.value.choice, 1u);
    EXPECT_TRUE(level_->strip_binding.flags & kBindingTintLayer);
    EXPECT_TRUE(panel_slot_event(w, nullptr, kPanelPreset1));
  }, 1));
  steps.push_back(until([&] { return w->current_slot == 0 && canvas_words(w) == natural; }));
  steps.push_back(act([&] {
    EXPECT_EQ(w->state.draw_layer, 0);
    EXPECT_FALSE(level_->strip_binding.flags & kBindingTintLayer);
  }, 1));
  ASSERT_TRUE(run_steps(steps));
}

// Confirming the name field as a new name while it names the current picture steps the name to
// the next number before the canvas is stored; confirming it plainly, or with another name,
// leaves the name as typed.
TEST_F(PanelNoticesTest, ANewNameOverTheCurrentPictureStoresUnderTheNextNumber) {
  const struct {
    uint32_t code;
    bool sheet;  // "Exposure sheet mode"
    const char* current;
    const char* typed;
    const char* stored;
  } cases[] = {
      {kLevelNameConfirmed, false, "a001", "a001", "a002"},
      {kLevelNameConfirmed, false, "b001", "other", "other"},
      {kLevelItemOpened, false, "c001", "c001", "c001"},
      // The next item is moved up to d003 to make room, and the name steps only once.
      {kLevelNameConfirmed, true, "d001", "d001", "d002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    PictureWindow* w = open_paper(c.current, kNoticeInk);
    ASSERT_NE(w, nullptr);
    ObjectId next = 0;
    if (c.sheet) {
      next = picture_item("d002", std::vector<uint32_t>(size_t(kNoticeW) * kNoticeH, kNoticePaper), kNoticeW, kNoticeH);
      w->top.sheet_mode_value.choice = 1;
    }
    std::vector<Step> steps = focused();
    steps.push_back(act([&] {
      std::snprintf(level_->item_name, sizeof level_->item_name, "%s", c.typed);
      level_window_hook_command(level_, c.code);
      EXPECT_STREQ(level_->item_name, c.stored) << "the name field";
      if (next) {
        ObjectSlot* moved = object_slot_find(scene_, next);
        ASSERT_NE(moved, nullptr);
        EXPECT_STREQ(moved->node.name, "d003") << "the following item made room";
      }
    }, 1));
    EXPECT_TRUE(run_steps(steps));
  }
}

}  // namespace
