// The top bar's placement toggles and key actions in the Record variant, driven with XTest
// through the level window's event loop: each mouse button's meaning on a "+" toggle, the
// reference switches that bring back their own remembered mode, the picture steps that ask the
// exposure sheet's owner, the flip to a neighbouring item and the capture key for the shadow
// mask.
#include "tests/windows/picture/picture_window_fixture.h"

#include <cstring>
#include <vector>

#include "capture/capture_page.h"
#include "capture/capture_parameters.h"
#include "capture/capture_tables.h"
#include "capture/field_aspects.h"
#include "scene/column_edits.h"
#include "scene/movie_ops.h"
#include "foundation/key_map.h"
#include "image/bitmask.h"
#include "tests/windows/picture/sheet_owner.h"
#include "windows/picture/picture_parts.h"
#include "windows/picture/record_panel.h"

namespace {

class TopBarKeysTest : public PictureWindowTest {
 protected:
  // A key with Shift held (the shifted function keys carry the picture window's switches).
  void shifted(KeySym sym) {
    const KeyCode shift = XKeysymToKeycode(observer_, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(observer_, sym);
    XTestFakeKeyEvent(observer_, shift, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, True, CurrentTime);
    XTestFakeKeyEvent(observer_, code, False, CurrentTime);
    XTestFakeKeyEvent(observer_, shift, False, CurrentTime);
    XFlush(observer_);
  }
  Step focused() {
    return {[this] {
              xtest_focus(observer_, xid());
              return (level_->window.flags & WINDOW_ACTIVE) != 0;
            }, 10};
  }
  Step press(const GadgetRecord& g, unsigned which) {
    return {[this, &g, which] {
              click_gadget(xid(), g, which);
              return true;
            }, 15};
  }
  bool lit(const ButtonGadget& b) { return (b.button_flags & BUTTON_ON) != 0; }
};

bool neutral(const LayerPlacement& p) { return p.x == 0 && p.y == 0 && p.r == 0 && p.s == 1; }

TEST_F(TopBarKeysTest, EachMouseButtonOnAPlacementToggleHasItsOwnMeaning) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  TopBar& b = w->top;
  std::strcpy(level_->item_name, "drawing");
  b.over_value.choice = 1;
  top_bar_command(level_, kTopOver, nullptr);
  b.onion_value.choice = 1;
  top_bar_command(level_, kTopOnion, nullptr);
  ASSERT_FALSE(b.plus[0].gadget.flags & GADGET_INACTIVE_LOOK);
  const LayerPlacement moved{0.25, -0.5, 0.1, 1.5};
  PictureWindowState& s = w->state;
  std::vector<Step> steps = {focused(), press(b.plus[0].gadget, 1)};
  steps.push_back({[&] { return lit(b.plus[0]); }, 5});
  // A second toggle put on puts the first out; a click on a lit toggle puts it out.
  steps.push_back(press(b.plus[2].gadget, 1));
  steps.push_back(act([&] {
    EXPECT_TRUE(lit(b.plus[2]));
    EXPECT_FALSE(lit(b.plus[0])) << "at most one placement toggle is lit";
  }, 0));
  steps.push_back(press(b.plus[2].gadget, 1));
  steps.push_back(act([&] { EXPECT_FALSE(lit(b.plus[2])); }, 0));
  // The middle button ("drag_only") puts the others out and leaves its own toggle alone.
  steps.push_back(press(b.plus[3].gadget, 1));
  steps.push_back(press(b.plus[0].gadget, 2));
  steps.push_back(act([&] {
    EXPECT_FALSE(lit(b.plus[3]));
    EXPECT_FALSE(lit(b.plus[0]));
    s.layer_placements[0] = moved;
    s.layer_placements[1] = moved;
  }, 0));
  // The right button ("pic_clear_offset") puts a switched-on reference back in its place, and
  // does nothing to a reference that is off.
  steps.push_back(press(b.plus[0].gadget, 3));
  steps.push_back({[&] { return neutral(s.layer_placements[0]); }, 5});
  steps.push_back(act([&] {
    EXPECT_FALSE(lit(b.plus[0])) << "the offset cleared, the toggle untouched";
    b.under_value.choice = 0;
    top_bar_command(level_, kTopUnder, nullptr);
    MessageRecord m{};
    m.flags = kInputRightButton;
    EXPECT_EQ(top_bar_command(level_, kTopUnderPlus, &m), STATUS_OK);
    EXPECT_FALSE(neutral(s.layer_placements[1])) << "Under is off: its placement stays";
    EXPECT_EQ(top_bar_command(level_, kTopOverPlus, &m), STATUS_OK) << "already neutral: nothing to compose";
  }, 0));
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(TopBarKeysTest, ReferenceKeysBringBackTheirOwnModes) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  TopBar& b = w->top;
  std::strcpy(level_->item_name, "drawing");
  b.over_value.choice = 2;  // "Mix with content"
  top_bar_command(level_, kTopOver, nullptr);
  std::vector<Step> steps = {focused()};
  steps.push_back(act([&] { shifted(XK_F5); }));  // Over off
  steps.push_back({[&] { return b.over_value.choice == 0; }, 5});
  steps.push_back(act([&] {
    EXPECT_TRUE(b.mix_level.gadget.flags & GADGET_INACTIVE_LOOK) << "both references off";
    shifted(XK_F6);  // Under on: its own memory, not the Over's
  }));
  steps.push_back({[&] { return b.under_value.choice == 1; }, 5});
  steps.push_back(act([&] {
    EXPECT_STREQ(w->state.references[1].name, "drawing") << "switched on empty: the name is filled";
    shifted(XK_F5);
  }));
  steps.push_back({[&] { return b.over_value.choice == 2; }, 5});
  steps.push_back(act([&] { shifted(XK_F6); }, 0));
  steps.push_back(settled([&] { return b.under_value.choice == 0; }));
  steps.push_back(act([&] { shifted(XK_F6); }, 0));
  steps.push_back(settled([&] { return b.under_value.choice == 1; }));
  steps.push_back(act([&] {
    EXPECT_EQ(b.under_value.choice, 1u);
    EXPECT_EQ(b.over_value.choice, 2u);
    // The exposure-sheet mode by key, as its box.
    shifted(XK_F3);
  }));
  steps.push_back({[&] { return (b.sheet_mode_value.choice & 1) == 1; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

// In the exposure-sheet mode Page Up and Page Down move the cursor of the x-sheet window that
// owns the level window by runs of the level's exposure: back to the start of the run, on to the
// next run; without the mode they step the item list and the x-sheet's cursor stays.
TEST_F(TopBarKeysTest, PictureStepsAskTheSheetOwnerOnlyInExposureSheetMode) {
  // Three runs of two frames, of two pictures in turn.
  PathContext root = path_context_root(scene_);
  AttributeRecord* other = object_create_at_path("other", &root, 'P', 0);
  ASSERT_NE(other, nullptr);
  const uint32_t first = picture_ & ~0xFFFu, second = (other->size & ~kIdModifierMask) & ~0xFFFu;
  ColumnCursor cursor;
  column_cursor_init(&cursor, xsheet_->levels->column, 0);  // an empty column: the cursor at its start
  const ExposureRun runs[] = {{2, first}, {2, second}, {2, first}};
  ASSERT_EQ(column_insert_runs(&cursor, runs, 3), STATUS_OK);
  const SheetOwner o = sheet_owner_open(xsheet_, xsheet_->levels, 3, picture_ | 0x80000000u, kLevelModeCapture);
  ASSERT_NE(o.level_window, nullptr);
  LevelWindow* l = o.level_window;
  // The level window follows the cursor onto each cell's picture: its content is asked anew.
  const auto sheet_mode = [l](uint32_t on) {
    PictureWindow* w = picture_window_of(l);
    if (w) w->top.sheet_mode_value.choice = on;
    return w != nullptr;
  };
  ASSERT_TRUE(sheet_mode(1));
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, xid(&l->window));
                                return (l->window.flags & WINDOW_ACTIVE) != 0;
                              }, 10}};
  steps.push_back(act([&] { key(XK_Prior); }));
  steps.push_back({[&] { return sheet_owner_cursor_row(o) == 2 && sheet_mode(1); }, 5});
  steps.push_back(act([&] { key(XK_Next); }));
  steps.push_back({[&] { return sheet_owner_cursor_row(o) == 4 && sheet_mode(0); }, 5});
  steps.push_back(act([&] { key(XK_Next); }));
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(wait_idle());
  EXPECT_EQ(sheet_owner_cursor_row(o), 4u) << "without the mode the x-sheet's cursor stays";
  // Without the mode the step goes to the item list as an item strip step.
  MessageRecord m{};
  m.code = MESSAGE_INPUT;
  key_payload(&m)->key_code = 119;
  key_payload(&m)->count = 1;
  EXPECT_EQ(top_bar_key_action(l, &m, action_by_name("pic_next")), STATUS_OK);
  EXPECT_EQ(key_payload(&m)->key_code, 175) << "an item strip step";
  EXPECT_EQ(top_bar_key_action(l, &m, action_by_name("vdigi_scan")), -1) << "not a top bar action";
  sheet_owner_close(o);
}

TEST_F(TopBarKeysTest, FlipShowsTheNextItemUntilTheNextCommand) {
  PathContext root = path_context_root(scene_);
  AttributeRecord* head = object_create_at_path("later", &root, 'P', 0);
  ASSERT_NE(head, nullptr);
  const ObjectId later = head->size & ~kIdModifierMask;
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  std::strcpy(level_->item_name, "drawing");
  std::vector<Step> steps = {focused()};
  steps.push_back(act([&] { key(XK_End); }));
  steps.push_back({[&] { return w->flip_item != 0; }, 5});
  steps.push_back(act([&] {
    EXPECT_EQ(uint32_t(w->flip_item), later);
    EXPECT_EQ(w->capture.flip_held, later) << "the flipped picture is held while shown";
  }, 0));
  // A command drops the flip and lets the picture go.
  steps.push_back(press(w->top.checkerboard.gadget, 1));
  steps.push_back({[&] { return w->flip_item == 0; }, 5});
  steps.push_back(act([&] {
    EXPECT_EQ(w->capture.flip_id, 0u);
    EXPECT_EQ(w->capture.flip_held, 0u);
  }, 0));
  EXPECT_TRUE(run_steps(steps));
}

// Outside the exposure-sheet mode the picture window's next and previous item keys (the list
// steps on Down and Up, the picture steps on Page Down and Page Up) move through the item strip:
// next goes one row down, previous one row up, and the ends hold.
TEST_F(TopBarKeysTest, ItemKeysStepThroughTheStripInTheirOwnDirection) {
  PathContext root = path_context_root(scene_);
  ASSERT_NE(object_create_at_path("second", &root, 'P', 0), nullptr);
  ASSERT_NE(object_create_at_path("third", &root, 'P', 0), nullptr);
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  w->top.sheet_mode_value.choice = 0;
  ListGadget& strip = level_->item_strip;
  const struct {
    KeySym key;
    uint32_t row;  // the strip's row after the key
  } cases[] = {
      {XK_Up, 0},   {XK_Down, 1},  {XK_Down, 2},  {XK_Down, 2},
      {XK_Up, 1},   {XK_Prior, 0}, {XK_Next, 1},  {XK_Next, 2},
  };
  std::vector<Step> steps = {focused()};
  steps.push_back(act([&] {
    ASSERT_EQ(list_row_count(&strip), 3u) << "three items in the strip";
    list_select_row(&strip, 0);
  }, 0));
  for (const auto& c : cases) {
    steps.push_back(act([&] { key(c.key); }, 10));
    steps.push_back(act([&] { EXPECT_EQ(strip.current_row, c.row) << XKeysymToString(c.key); }, 0));
  }
  EXPECT_TRUE(run_steps(steps));
}

TEST_F(TopBarKeysTest, TheShadowMaskKeySwitchesItsRow) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  int32_t* p = w->capture.parameters.values;
  p[kCapShadowMask] = 0;
  std::vector<Step> steps = {focused()};
  steps.push_back(act([&] { shifted(XK_F2); }));
  steps.push_back({[&] { return p[kCapShadowMask] == 1; }, 5});
  steps.push_back(act([&] { shifted(XK_F2); }));
  steps.push_back({[&] { return p[kCapShadowMask] == 0; }, 5});
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace

namespace {

// The capture slider's pop-up: the alternate button on the slider opens the selected
// parameter's values, and the entry chosen becomes the parameter.
class CaptureSliderPopupTest : public TopBarKeysTest {
 protected:
  void select(PictureWindow* w, int32_t row) {
    w->record.page.selected = w->capture_row = row;
    capture_slider_update(&w->state, row);
  }
  // The right button held on the slider, let go on the popup's entry `entry`.
  std::vector<Step> choose(PictureWindow* w, int entry) {
    const GadgetRecord* g = &w->record.page.slider.gadget;
    return context_menu_choose(
        xid(),
        [g](int* x, int* y) {
          *x = g->box.rect.x1 + 20;
          *y = (g->box.rect.y1 + g->box.rect.y2) / 2;
        },
        w->popup, entry);
  }
};

TEST_F(CaptureSliderPopupTest, SizesShapesAndResetComeFromTheSlidersPopup) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->record.built);
  int32_t* p = w->capture.parameters.values;
  uint32_t widths = 0;
  const int32_t* width = standard_frame_sizes(0, &widths);
  ASSERT_GT(widths, 3u);
  p[kCapFieldWidth] = 0;
  std::vector<Step> steps = {focused(), act([&] { select(w, kCapFieldWidth); }, 5)};
  for (const Step& s : choose(w, 3)) steps.push_back(s);
  steps.push_back({[&] { return p[kCapFieldWidth] == width[3]; }, 5});
  steps.push_back(act([&] {
    EXPECT_FALSE(w->record.page.slider.scroll_flags & SCROLL_MENU_SERVED);
    // The field shapes: the TV 4:3 preset, the parameter holding its fraction less 100.
    p[kCapFieldAspect] = 32767 - 100;
    select(w, kCapFieldAspect);
  }, 5));
  int tv = 0;
  while (tv < 15 && aspect_size_preset_step(tv, 6) != 37449) ++tv;
  ASSERT_LT(tv, 15);
  for (const Step& s : choose(w, tv)) steps.push_back(s);
  steps.push_back({[&] { return p[kCapFieldAspect] == 37449 - 100; }, 5});
  // A parameter with only "Reset this" on offer is reset by it.
  steps.push_back(act([&] {
    p[kCapBrightness] = 300;
    select(w, kCapBrightness);
  }, 5));
  for (const Step& s : choose(w, 0)) steps.push_back(s);
  steps.push_back({[&] { return p[kCapBrightness] != 300; }, 5});
  steps.push_back(act([&] {
    EXPECT_EQ(p[kCapBrightness], capture_parameter_remembered(&w->state, kCapBrightness));
    EXPECT_GT(screenshot(xid(), "capture_slider_popup"), 0);
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
}

}  // namespace

namespace {

TEST_F(TopBarKeysTest, TheAlternateButtonOnAReferenceBoxChoosesItsMode) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  TopBar& b = w->top;
  std::strcpy(level_->item_name, "drawing");
  const GadgetRecord* box = &b.over.gadget;
  std::vector<Step> steps = {focused()};
  std::vector<Step> menu = context_menu_choose(
      xid(), [box](int* x, int* y) { hit_centre(*box, x, y); }, w->popup, 2);
  steps.insert(steps.end(), menu.begin(), menu.end());
  steps.push_back({[&] { return b.over_value.choice == 2; }, 5});
  steps.push_back(act([&] {
    EXPECT_STREQ(w->state.references[0].name, "drawing") << "switched on as by a click";
    EXPECT_NE(w->state.references[0].id, 0u);
    EXPECT_FALSE(b.mix_level.gadget.flags & GADGET_INACTIVE_LOOK);
  }, 0));
  EXPECT_TRUE(run_steps(steps, 4000));
}

}  // namespace

namespace {

TEST_F(TopBarKeysTest, ARotationWithoutPegsKeepsTheDroppedMaskForUndo) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  CaptureState& c = w->capture;
  ASSERT_EQ(bitmask_alloc(&c.clip_mask, w->state.picture_width, w->state.picture_height), STATUS_OK);
  reinterpret_cast<uint32_t*>(c.clip_mask.buffer)[0] = 0x9;
  w->record.rotate_value.choice = 8;  // the pegs keep the mask
  record_page_command(w, nullptr, kRecRotate);
  ASSERT_NE(c.clip_mask.buffer, nullptr);
  w->record.rotate_value.choice = 0;  // "None" drops it
  record_page_command(w, nullptr, kRecRotate);
  EXPECT_EQ(c.clip_mask.buffer, nullptr);
  record_page_command(w, nullptr, kRecMaskUndo);
  ASSERT_NE(c.clip_mask.buffer, nullptr) << "the dropped mask comes back with undo";
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(c.clip_mask.buffer)[0] & 0xF, 0x9u);
}

}  // namespace
