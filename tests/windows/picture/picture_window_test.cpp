// The picture window inside a level window on a private X server: a picture level opened in
// the Paint and the Record variant, its top bar laid out in the level window's side panel and
// the canvas in the content area, the variant switched with a click on the top bar, a resize,
// and the close that leaves the user's choices for the next window.
#include "tests/windows/picture/picture_window_fixture.h"

#include "files/file_module.h"
#include "files/settings_file.h"

namespace {

TEST_F(PictureWindowTest, BothVariantsOpenLayOutAndCloseRemembered) {
  const struct {
    int32_t mode;
    uint8_t variant;
    const char* name;
  } cases[] = {{kLevelModePaint, kVariantPaint, "picture_window_paint"},
               {kLevelModeCapture, kVariantRecord, "picture_window_record"}};
  for (const auto& c : cases) {
    ASSERT_EQ(open(c.mode), STATUS_OK) << c.name;
    PictureWindow* w = window();
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->picture_window_variant, c.variant);
    EXPECT_EQ(static_cast<void*>(&w->state), level_->content_state) << "the state heads the record";
    EXPECT_TRUE((c.variant == kVariantRecord ? w->top.record : w->top.paint).button_flags & BUTTON_ON);
    EXPECT_STREQ(w->reference_menu[9], c.variant == kVariantRecord ? "Add to mask" : "Set as fill pattern");
    EXPECT_EQ(w->xsheet_row, -1);
    EXPECT_EQ(w->xsheet_cursor_seen, -2);
    expect_laid_out(c.name);
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), c.name), 0);
    // The slot and the rectangle of the cascade; the close frees the slot and remembers where
    // the window was.
    EXPECT_EQ(level_->cascade_slot, 0);
    EXPECT_EQ(paint_memory()->cascade_mask & 1u, 1u);
    w->top.mix_value.position = 200;
    w->top.onion_level_value.position = 20;
    level_window_close(level_, 0);
    EXPECT_EQ(level_->content_state, nullptr);
    EXPECT_EQ(paint_memory()->cascade_mask & 1u, 0u);
    EXPECT_EQ(picture_settings()->options_a & kOptionsAVariant, c.variant);
    EXPECT_EQ(picture_settings()->onion_strength, 20 - 128);
    EXPECT_GT(picture_settings()->level_width, 0);
    picture_settings()->level_width = -1;
  }
}

TEST_F(PictureWindowTest, VariantZeroFollowsTheLastClosedWindowAndStrengthsComeBackInRange) {
  const struct {
    uint8_t last;
    int8_t onion;
    uint8_t mix;
    uint8_t variant;
    uint32_t onion_value, mix_value;
  } cases[] = {
      {kVariantPaint, 10, 100, kVariantPaint, 138, 100},
      {kVariantRecord, 97, 15, kVariantRecord, 128, 128},  // out of range: 128
      {0, -112, 224, kVariantRecord, 16, 224},             // a fresh start gives Record
  };
  for (const auto& c : cases) {
    picture_settings()->options_a = uint8_t(c.last);
    picture_settings()->onion_strength = c.onion;
    gui_options()[1] = c.mix;
    ASSERT_EQ(open(kLevelModePicture), STATUS_OK);
    PictureWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->picture_window_variant, c.variant) << c.last;
    EXPECT_EQ(w->top.onion_level_value.position, c.onion_value) << int(c.onion);
    EXPECT_EQ(w->top.mix_value.position, c.mix_value) << int(c.mix);
    level_window_close(level_, 0);
    picture_settings()->level_width = -1;
  }
}

TEST_F(PictureWindowTest, AClickOnTheTopBarSwitchesTheVariantAndAResizeLaysOutAgain) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  ASSERT_NE(window(), nullptr);
  PictureWindow* w = window();
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  auto click = [this](const GadgetRecord* g) {
    return Step{[this, g] {
                  xtest_move_to(observer_, xid(), (g->box.rect.x1 + g->box.rect.x2) / 2,
                                (g->box.rect.y1 + g->box.rect.y2) / 2);
                  button(true);
                  button(false);
                  return true;
                }, 10};
  };
  steps.push_back(click(&w->top.record.gadget));
  steps.push_back({[&] { return w->picture_window_variant == kVariantRecord; }, 20});
  steps.push_back({[&] {
    EXPECT_EQ(level_->variant, kVariantRecord);
    EXPECT_TRUE(w->top.record.button_flags & BUTTON_ON);
    EXPECT_FALSE(w->top.paint.button_flags & BUTTON_ON);
    EXPECT_EQ(window(), w) << "the record stays where the engine holds its gadgets";
    expect_laid_out("after the switch");
    return true;
  }});
  steps.push_back(click(&w->top.paint.gadget));
  steps.push_back({[&] { return w->picture_window_variant == kVariantPaint; }, 20});
  steps.push_back({[&] {
    XResizeWindow(observer_, xid(), 900, 760);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return level_->window.width == 900 && level_->last_width == 900; }, 50});
  steps.push_back({[&] {
    expect_laid_out("after the resize");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The onion strength and the onion menus survive a restart: left in a window, closed, written
// into the window-layout file and read back into a fresh memory, they are there in the next one.
TEST_F(PictureWindowTest, TheOnionStrengthAndMenusComeBackThroughTheLayoutFile) {
  // Nothing remembered from an earlier case (this one run before leaves "=" on).
  picture_settings()->onion_strength = 0;
  file_state()->view_options[3] = 0;
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  ASSERT_FALSE(w->top.onion_current.button_flags & BUTTON_ON);
  w->top.onion_level_value.position = 60;
  w->top.before_value.choice = 3;
  w->top.after_value.choice = 1;
  std::vector<Step> steps = {{[this] {
                                xtest_focus(observer_, xid());
                                return true;
                              }},
                             {[this] { return (level_->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                             {[&] {
                                const Rect& r = w->top.onion_current.gadget.box.rect;
                                xtest_move_to(observer_, xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
                                button(true);
                                button(false);
                                return true;
                              }, 10},
                             {[&] { return (w->top.onion_current.button_flags & BUTTON_ON) != 0; }, 20}};
  ASSERT_TRUE(run_steps(steps));
  level_window_close(level_, 0);
  picture_settings()->level_width = -1;
  uint8_t record[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 'x', 'y', 'z'};
  save_settings_file(record);
  // A fresh start: nothing remembered until the file is read.
  picture_settings()->onion_strength = 0;
  file_state()->view_options[3] = 0;
  ASSERT_NE(load_settings_file(nullptr, nullptr), nullptr);
  EXPECT_EQ(picture_settings()->onion_strength, 60 - 128);
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->top.onion_level_value.position, 60u);
  EXPECT_EQ(w->top.before_value.choice, 3u);
  EXPECT_EQ(w->top.after_value.choice, 1u);
  EXPECT_TRUE(w->top.onion_current.button_flags & BUTTON_ON) << "the click on \"=\" is remembered";
}

TEST_F(PictureWindowTest, ARebuildKeepsTheValuesAndTheSheetEchoOnlyResetsTheFollowState) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  std::strcpy(w->state.references[0].name, "over_name");
  w->top.zoom_value.position = 77;
  w->top.onion_value.choice = 1;
  level_window_close(level_, 1);
  ASSERT_EQ(level_window_open(level_, nullptr, nullptr, scene_->xsheets, scene_, picture_,
                              kLevelModePaint, 1, 1), STATUS_OK);
  EXPECT_EQ(window(), w);
  EXPECT_STREQ(w->top.over_name_value.text, "over_name");
  EXPECT_EQ(w->top.zoom_value.position, 77u);
  EXPECT_EQ(w->top.onion_value.choice, 1u);
  EXPECT_EQ(w->picture_window_variant, kVariantPaint);
  expect_laid_out("after the rebuild");
  w->xsheet_cursor_seen = -3;
  w->xsheet_row = 4;
  level_window_sheet_follow(level_, 9);
  EXPECT_EQ(w->xsheet_cursor_seen, -2);
  EXPECT_EQ(w->xsheet_row, 4) << "the echo of the window's own request changes nothing else";
  level_window_sheet_follow(level_, 9);
  EXPECT_EQ(w->xsheet_row, 9);
}

}  // namespace

namespace {

TEST_F(PictureWindowTest, TheChromaKeyMemoryGoesThroughTheDisplaySettings) {
  ASSERT_EQ(open(kLevelModeCapture), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  // Nothing stored yet: the threshold and the luminance minimum read their own defaults, a slot
  // is off, and the size comes from the screen, never below 20.
  level_window_geometry(level_, kGeometryChromaRestore);
  EXPECT_EQ(w->chroma.slots[2].threshold, 0x30);
  EXPECT_EQ(w->chroma.slots[2].luma_min, 0x20);
  EXPECT_FALSE(w->chroma.slots[2].on);
  EXPECT_GE(w->chroma.width, 20);
  EXPECT_GE(w->chroma.height, 20);
  const ChromaKeySlot slots[kChromaSlots] = {
      {10, 20, 200, 5, 1, true, 0xFF123456},
      {11, 21, 201, 127, 2, false, 0xFFABCDEF},
      {12, 22, 202, 0, 3, true, 0xFF000000},
      {13, 23, 203, 64, 4, false, 0xFFFFFFFF},
  };
  // The keys live in the capture settings the frames are keyed with; the memory is their form in
  // the display settings.
  ChromaKeySettings& keys = w->capture.chroma;
  keys.flags = kChromaSwitch;
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    const ChromaKeySlot& m = slots[k];
    keys.keys[k] = ChromaKey{m.colour, m.threshold, m.luma_min, m.luma_max, m.softness, m.removal};
    if (m.on) keys.flags |= uint8_t(1u << k);
  }
  w->chroma.width = 300;
  w->chroma.height = 200;
  level_window_geometry(level_, kGeometryChromaStore);
  w->chroma = ChromaKeyMemory{};
  keys = ChromaKeySettings{};
  w->chroma_dialog.slot = 7;  // taken as slot 0
  level_window_geometry(level_, kGeometryChromaRestore);
  for (int32_t k = 0; k < kChromaSlots; ++k) {
    const ChromaKeySlot& got = w->chroma.slots[k];
    EXPECT_EQ(got.threshold, slots[k].threshold) << k;
    EXPECT_EQ(got.luma_min, slots[k].luma_min) << k;
    EXPECT_EQ(got.luma_max, slots[k].luma_max) << k;
    EXPECT_EQ(got.softness, slots[k].softness) << k;
    EXPECT_EQ(got.removal, slots[k].removal) << k;
    EXPECT_EQ(got.on, slots[k].on) << k;
    EXPECT_EQ(got.colour, slots[k].colour) << k;
    EXPECT_EQ(keys.keys[k].colour, slots[k].colour) << k;
    EXPECT_EQ(keys.keys[k].luma_max, slots[k].luma_max) << k;
    EXPECT_EQ(keys.keys[k].softness, slots[k].softness) << k;
    EXPECT_EQ(bool(keys.flags & (1u << k)), slots[k].on) << k;
  }
  EXPECT_TRUE(w->chroma.dialog_switch);
  EXPECT_TRUE(keys.flags & kChromaSwitch);
  EXPECT_EQ(w->chroma.width, 300);
  EXPECT_EQ(w->chroma.height, 200);
  EXPECT_EQ(w->chroma_dialog.slot, 0);
  // The dialog's gadgets show the current slot.
  EXPECT_EQ(w->chroma_dialog.slider_values[0].position, 0x12u);
  EXPECT_EQ(w->chroma_dialog.slider_values[2].position, 0x56u);
  w->chroma_dialog.slot = 1;
  level_window_geometry(level_, kGeometryChromaApply);
  EXPECT_EQ(w->chroma_dialog.slider_values[0].position, 0xABu);
  EXPECT_EQ(w->chroma_dialog.slider_values[6].position, 127u);
  // The switch off is kept too.
  keys.flags &= uint8_t(~kChromaSwitch);
  level_window_geometry(level_, kGeometryChromaStore);
  level_window_geometry(level_, kGeometryChromaRestore);
  EXPECT_FALSE(w->chroma.dialog_switch);
}

TEST_F(PictureWindowTest, ThePaintModuleCountsItsStartsAndRegistersItsChunkOnce) {
  // The program started it.
  ClassRecord* record = nullptr;
  EXPECT_NE(class_handler_find(make_tag("PINT"), make_tag("BASE"), &record), nullptr);
  ASSERT_EQ(init_paint(), STATUS_OK);
  exit_paint();
  EXPECT_NE(class_handler_find(make_tag("PINT"), make_tag("BASE"), &record), nullptr)
      << "one end of two starts leaves the module running";
  // Ended as often as it was started, the chunk is gone with the last end.
  int starts = 0;
  while (class_handler_find(make_tag("PINT"), make_tag("BASE"), &record) && starts < 100) {
    exit_paint();
    ++starts;
  }
  EXPECT_EQ(class_handler_find(make_tag("PINT"), make_tag("BASE"), &record), nullptr);
  // A live 'PINT' of someone else: the start answers 4 and leaves nothing started.
  ClassRecord other{};
  other.tag = make_tag("PINT");
  other.base = make_tag("BASE");
  static const uint32_t descriptor = 0;
  other.descriptor = &descriptor;
  ASSERT_EQ(class_register(nullptr, &other), STATUS_OK);
  EXPECT_EQ(init_paint(), 4);
  class_unregister(&other);
  // The program's starts again, for the rest of its run.
  for (int i = 0; i < starts; ++i) ASSERT_EQ(init_paint(), STATUS_OK);
}

TEST_F(PictureWindowTest, ADroppedObjectIsLetGoOnlyWhereTheWindowHoldsIt) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  const ObjectId held = 0x80000055;  // no picture of the scene: the release finds nothing to let go
  w->held_ids[1] = held;
  w->held_ids[4] = held;
  w->held_ids[5] = 0x80000077;
  level_->notify_id = 0x80000099;  // not held: nothing changes
  EXPECT_EQ(picture_window_handler(level_, kContentObjectDropped), STATUS_OK);
  EXPECT_EQ(w->held_ids[1], held);
  level_->notify_id = held;
  EXPECT_EQ(picture_window_handler(level_, kContentObjectDropped), STATUS_OK);
  EXPECT_EQ(w->held_ids[1], 0u);
  EXPECT_EQ(w->held_ids[4], 0u);
  EXPECT_EQ(w->held_ids[5], 0x80000077u);
  w->held_ids[5] = 0;
  // Codes above 13 are answered 0 without effect.
  EXPECT_EQ(picture_window_handler(level_, 14), STATUS_OK);
  EXPECT_EQ(picture_window_handler(level_, 200), STATUS_OK);
  EXPECT_EQ(window(), w);
}

}  // namespace

namespace {

// Makes tablet `number` (1-based) of `count` known tablets the current one, as its proximity
// event would; 0 forgets the current tablet.
void tablets_fake(int count, int number) {
  g_display.tablet_count = count;
  for (int i = 0; i < count; ++i) {
    g_display.tablets[i] = TabletSlot{};
    g_display.tablets[i].device_id = XID(100 + i);
    g_display.tablets[i].proximity_type = 90;
  }
  tablet_current_clear();
  if (number > 0) {
    XEvent event{};
    auto* proximity = reinterpret_cast<XProximityNotifyEvent*>(&event);
    proximity->type = 90;
    proximity->deviceid = XID(100 + number - 1);
    ASSERT_TRUE(tablet_proximity_event(&event));
  }
  ASSERT_EQ(tablet_current(), number);
}

TEST_F(PictureWindowTest, TheDrawingSlotFollowsTheCurrentTablet) {
  const struct {
    int tablets, current;
    int32_t slot0, slot_of_current;
    int32_t slot, device;
  } cases[] = {
      {0, 0, -1, -1, 0, 0},  // nothing remembered
      {0, 0, 4, 4, 4, 0},    // the mouse's slot
      {7, 7, 2, 5, 5, 7},    // the seventh tablet's own slot
      {7, 7, 3, -1, 3, 0},   // none for it: the first slot with device 0
      {7, 3, -1, -1, 0, 0},
  };
  for (const auto& c : cases) {
    tablets_fake(c.tablets, c.current);
    int32_t* slots = picture_settings()->slots;
    for (int32_t i = 0; i < 8; ++i) slots[i] = -1;
    slots[0] = c.slot0;
    if (c.current > 0) slots[c.current] = c.slot_of_current;
    if (c.current == 0) slots[0] = c.slot_of_current;
    ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
    PictureWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->current_slot, c.slot) << c.tablets << "/" << c.current;
    EXPECT_EQ(w->current_device, c.device) << c.tablets << "/" << c.current;
    level_window_close(level_, 0);
    picture_settings()->level_width = -1;
  }
  tablets_fake(0, 0);
}

TEST_F(PictureWindowTest, TheProgressWindowCountsAsPlaybackUntilItCloses) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  const int32_t busy = *fx_playback_busy();
  w->batch_counter = 5;
  picture_progress_show(level_, 1);
  ASSERT_NE(w->progress_window, nullptr);
  MessageRequest* first = w->progress_window;
  EXPECT_EQ(w->batch_counter, 0);
  EXPECT_EQ(*fx_playback_busy(), busy + 1);
  picture_progress_show(level_, 3);
  EXPECT_EQ(w->progress_window, first) << "an open progress window is updated, not opened again";
  EXPECT_EQ(*fx_playback_busy(), busy + 1);
  level_window_close(level_, 0);
  EXPECT_EQ(*fx_playback_busy(), busy) << "closing the picture window ends the count";
  picture_settings()->level_width = -1;
}

}  // namespace

namespace {

TEST_F(PictureWindowTest, RenumberingMakesRoomAfterTheItemName) {
  PathContext root = path_context_root(scene_);
  for (const char* name : {"shot1", "shot2", "shot3", "take2"}) {
    ASSERT_NE(object_create_at_path(name, &root, 'P', 0), nullptr) << name;
  }
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  std::strcpy(level_->item_name, "shot1");
  sheet_items_renumber(level_);
  EXPECT_STREQ(level_->item_name, "shot2") << "the name's number is stepped first";
  EXPECT_FALSE(level_->flags & kLevelRenumbering);
  const struct {
    const char* name;
    bool exists;
  } names[] = {{"shot1", true}, {"shot2", false}, {"shot3", true}, {"shot4", true}, {"take2", true}};
  for (const auto& n : names) {
    PathContext context = path_context_root(scene_);
    EXPECT_EQ(object_path_resolve(&context, n.name, nullptr, nullptr) != nullptr, n.exists) << n.name;
  }
}

}  // namespace

namespace {

TEST_F(PictureWindowTest, CascadeSlotsAndTheRememberedRectangle) {
  DisplayGeometry screen{};
  display_geometry_get(&screen);
  ASSERT_GT(screen.width, 0);
  std::vector<LevelWindow> windows(15);
  for (LevelWindow& w : windows) {
    w = LevelWindow{};
    w.mode = kLevelModeChoose;
    level_window_geometry(&w, kGeometryOpen);
  }
  for (int32_t k = 0; k < 14; ++k) EXPECT_EQ(windows[size_t(k)].cascade_slot, k);
  EXPECT_EQ(windows[14].cascade_slot, 13) << "a fifteenth window shares the last slot";
  EXPECT_EQ(windows[0].mode, kLevelModePicture) << "a mode not set yet becomes the picture mode";
  const Rect first = cascade_rect(screen.width, screen.height, screen.window_factor, 0);
  EXPECT_EQ(windows[0].window.x, first.x1);
  EXPECT_EQ(windows[0].window.width, first.x2 - first.x1);
  // A window closed with no size leaves the remembered rectangle alone; closing one of the two
  // windows of slot 13 frees the slot.
  windows[14].window.width = 0;
  level_window_geometry(&windows[14], kGeometryClose);
  EXPECT_LT(picture_settings()->level_width, 0);
  EXPECT_EQ(paint_memory()->cascade_mask & (1u << 13), 0u);
  // A closed window's rectangle and mode are taken once by the next window, which holds no slot.
  windows[3].window = WindowRecord{};
  windows[3].window.x = 40;
  windows[3].window.y = 50;
  windows[3].window.width = 600;
  windows[3].window.height = 400;
  windows[3].mode = kLevelModeSound;
  level_window_geometry(&windows[3], kGeometryClose);
  LevelWindow next{};
  next.mode = kLevelModeChoose;
  level_window_geometry(&next, kGeometryOpen);
  EXPECT_EQ(next.cascade_slot, kCascadeRemembered);
  EXPECT_EQ(next.window.x, 40);
  EXPECT_EQ(next.window.width, 600);
  EXPECT_EQ(next.mode, kLevelModeSound);
  LevelWindow after{};
  after.mode = kLevelModeChoose;
  level_window_geometry(&after, kGeometryOpen);
  EXPECT_EQ(after.cascade_slot, 3) << "the freed slot is taken by the window after";
  for (LevelWindow* w : {&next, &after}) level_window_geometry(w, kGeometryClose);
  for (LevelWindow& w : windows) level_window_geometry(&w, kGeometryClose);
  EXPECT_EQ(paint_memory()->cascade_mask, 0u);
  picture_settings()->level_width = -1;
}

// A pane that answers one item under its cursor.
struct PaneAnswer {
  uint32_t item;
  int32_t row;
  int asked;
} g_pane_answer;

TEST_F(PictureWindowTest, TheSheetFollowAsksThePaneOnlyInExposureSheetMode) {
  ASSERT_EQ(open(kLevelModePaint), STATUS_OK);
  PictureWindow* w = window();
  ASSERT_NE(w, nullptr);
  g_pane_answer = PaneAnswer{picture_, 6, 0};
  sheet_pane_queries()->cursor_item = [](LevelWindow*, int32_t* row) {
    ++g_pane_answer.asked;
    *row = g_pane_answer.row;
    return g_pane_answer.item;
  };
  // Off: the row is only remembered.
  level_window_sheet_follow(level_, 3);
  EXPECT_EQ(g_pane_answer.asked, 0);
  EXPECT_EQ(w->xsheet_row, 3);
  EXPECT_EQ(w->xsheet_cursor_seen, -2);
  // On: the pane's answer is followed, its row remembered in both fields.
  w->top.sheet_mode_value.choice = 1;
  level_window_sheet_follow(level_, 4);
  EXPECT_EQ(g_pane_answer.asked, 1);
  EXPECT_EQ(w->xsheet_row, 6);
  EXPECT_EQ(w->xsheet_cursor_seen, 6);
  // Following switched off (-2): the pane is not asked.
  w->xsheet_row = -2;
  level_window_sheet_follow(level_, 5);
  EXPECT_EQ(g_pane_answer.asked, 1);
  EXPECT_EQ(w->xsheet_row, 5);
  sheet_pane_queries()->cursor_item = nullptr;
}

TEST_F(PictureWindowTest, AChangedFolderOfTheShownItemAsksPaintToComposeAgain) {
  const struct {
    int32_t mode;
    bool shown_item;
    Status answer;
  } cases[] = {{kLevelModePaint, true, 41487},
               {kLevelModePaint, false, STATUS_OK},
               {kLevelModeCapture, true, STATUS_OK}};
  for (const auto& c : cases) {
    ASSERT_EQ(open(c.mode), STATUS_OK);
    level_->notify_id = c.shown_item ? level_->current_item : 0x80000123;
    EXPECT_EQ(picture_window_handler(level_, kContentFolderChanged), c.answer) << c.mode << c.shown_item;
    level_window_close(level_, 0);
    picture_settings()->level_width = -1;
  }
}

}  // namespace
