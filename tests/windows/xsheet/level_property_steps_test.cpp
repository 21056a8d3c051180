// The level properties dialog's changes as undo steps: every property stores its own bits, one
// change with the levels of its scope is one step that undo takes back with the cursor put back,
// property and exposure steps go back in the order they were made, the linked colour and audio
// sliders, the self-mask choice, the keys, new levels beside the level, the group toggled from a
// level head, and the dialog reopened at the offset the user moved it to.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <X11/keysym.h>

#include <cstring>

#include "foundation/key_map.h"
#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/scene_change.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "windows/level/level_groups_dialog.h"
#include "scene/attribute_chain.h"
#include "windows/xsheet/level_choice_rows.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/level_property_undo.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelPropertyStepsTest : public XsheetMessageFixture {
 protected:
  // A window on three levels of four frames each, the cursor on the third level at row 3, and a
  // dialog record on the first level (not opened: the changes go straight to the level).
  XsheetWindow* window_on_three(XsheetRecord** out) {
    XsheetRecord* x = new_xsheet(3);
    if (!x) return nullptr;
    const ObjectId item = add_object("p", 'P');
    for (int i = 0; i < 3; ++i) expose(level_at(x, i), {{4, item_cell(item)}});
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (!w || !w->active_table) return nullptr;
    xsheet_table_set_cursor(w->active_table, column_of(w, level_at(x, 2)), 3);
    *out = x;
    return w;
  }
  // That window (*w) with its first level's fade at 255 and a dialog record on that level; the
  // level, or null.
  ColumnEntry* faded_level(XsheetWindow** w, LevelPropertiesDialog* d) {
    XsheetRecord* x = nullptr;
    *w = window_on_three(&x);
    if (!*w) return nullptr;
    ColumnEntry* level = level_at(x, 0);
    level->settings[0] = 255;
    d->level = level;
    d->owner = *w;
    return level;
  }
  static TableColumn* column_of(XsheetWindow* w, ColumnEntry* level) {
    for (TableColumn* c = w->active_table->columns; c; c = c->next)
      if (column_level(c) == level) return c;
    return nullptr;
  }
  // The module's state with a remembered dialog size of 300 by 400 and no offset; null when the
  // module is not started.
  static ShguiState* settings_sized() {
    ShguiState* s = shgui_state();
    if (!s) return nullptr;
    s->settings.props_size[0] = 300;
    s->settings.props_size[1] = 400;
    s->settings.props_offset[0] = s->settings.props_offset[1] = 0;
    return s;
  }
  static void to_group(ColumnEntry* level, uint32_t g) {
    level->settings[kLevelOwnGroupByte] = uint8_t(g);
    level->groups[g >> 5] |= 1u << (g & 31);
  }
  static void send_key(LevelPropertiesDialog* d, uint8_t key_code, uint8_t character, uint32_t flags) {
    MessageRecord m{};
    m.target = &d->window;
    m.code = MSG_KEY;
    m.flags = flags;
    key_payload(&m)->key_code = key_code;
    key_payload(&m)->character = character;
    key_payload(&m)->ascii = character;
    key_payload(&m)->count = 1;
    level_properties_handler(&m);
  }
};

// Each property: the gadget value stores its bits, sets the change bits the table reacts to, and
// undo brings every bit back and puts the cursor back where the change was made.
TEST_F(LevelPropertyStepsTest, EachPropertyChangeIsOneStepThatUndoTakesBack) {
  const struct {
    const char* what;
    uint32_t code, value;
    bool flag_string;
    bool (*stored)(const ColumnEntry*);
  } cases[] = {
      {"fade", kLpFade, 40, false, [](const ColumnEntry* l) { return l->settings[0] == 40; }},
      {"focus slider", kLpFade + 1, 41, false, [](const ColumnEntry* l) { return l->settings[1] == 41; }},
      {"alpha", kLpAlpha, 7, false, [](const ColumnEntry* l) { return l->settings[11] == 7; }},
      {"right audio", kLpRightAudio, 9, false, [](const ColumnEntry* l) { return l->settings[9] == 9; }},
      {"stereoscopic right eye", kLpStereo, 2, true, [](const ColumnEntry* l) { return (l->flags & 0x60) == 0x40; }},
      {"stereo audio mono", kLpStereoAudio, 2, false, [](const ColumnEntry* l) { return (l->flags & 0x700) == 0x200; }},
      {"type Multiply", kLpType, 4, true, [](const ColumnEntry* l) { return (l->settings[6] & 0x1F) == 16; }},
      {"linear", kLpLinear, 1, true, [](const ColumnEntry* l) { return (l->flags & 0x10) != 0; }},
      {"group 9", kLpGroup, 9, true, [](const ColumnEntry* l) { return l->settings[kLevelOwnGroupByte] == 9; }},
      {"pegbar 3", kLpPegs, 5, true, [](const ColumnEntry* l) { return ((l->flags >> 12) & 0xF) == 5; }},
      {"self-mask negative", kLpSelfMask, 2, true, [](const ColumnEntry* l) { return (l->settings[10] & 0x88) == 0x08; }},
      {"self-mask sublayer 6", kLpSelfMaskLayer, 5, false, [](const ColumnEntry* l) { return (l->settings[10] & 7) == 5; }},
      {"sublayer 3 off", kLpSublayer1 + 2, 0, false, [](const ColumnEntry* l) { return (l->settings[5] & 0x4) == 0; }},
      {"all sublayers", kLpAllSublayers, 0x0F, false, [](const ColumnEntry* l) { return l->settings[5] == 0x0F; }},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = nullptr;
    XsheetWindow* w = window_on_three(&x);
    ASSERT_NE(w, nullptr) << c.what;
    ColumnEntry* level = level_at(x, 0);
    level->settings[5] = 0xFF;
    level->settings[10] = 0x88;
    uint8_t before[kLevelSettingBytes];
    std::memcpy(before, level->settings, sizeof before);
    const uint32_t flags_before = level->flags & ~0x10010Cu;
    LevelPropertiesDialog d{};
    d.level = level;
    d.owner = w;
    level_properties_change(&d, c.code, c.value);
    EXPECT_TRUE(c.stored(level)) << c.what;
    EXPECT_TRUE(level->flags & 0x4) << c.what;
    EXPECT_EQ((level->flags & 0x100000) != 0, c.flag_string) << c.what;
    ASSERT_NE(level_undo_newest(scene_), nullptr) << c.what;
    // The same value again is no step.
    const LevelPropertyStep* step = level_undo_newest(scene_);
    level_properties_change(&d, c.code, c.value);
    EXPECT_EQ(level_undo_newest(scene_), step) << c.what;
    XsheetTable* t = w->active_table;
    xsheet_table_set_cursor(t, column_of(w, level_at(x, 1)), 0);
    xsheet_table_undo(t, 0);
    EXPECT_EQ(std::memcmp(before, level->settings, sizeof before), 0) << c.what;
    EXPECT_EQ(level->flags & ~0x10010Cu, flags_before) << c.what;
    EXPECT_EQ(t->cursor_column, column_of(w, level_at(x, 2))) << c.what;
    EXPECT_EQ(t->cursor_row, 3u) << c.what;
    EXPECT_EQ(level_undo_newest(scene_), nullptr) << c.what;
    xsheet_window_close(w, 0);
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// In the scope "Levels of the group" a fade reaches every level of the group and no other, and
// one undo takes the whole change back.
TEST_F(LevelPropertyStepsTest, AChangeOverItsGroupIsOneUndoStep) {
  XsheetRecord* x = nullptr;
  XsheetWindow* w = window_on_three(&x);
  ASSERT_NE(w, nullptr);
  ColumnEntry* l[3] = {level_at(x, 0), level_at(x, 1), level_at(x, 2)};
  to_group(l[0], 5);
  to_group(l[2], 5);
  for (ColumnEntry* e : l) e->settings[0] = 200;
  LevelPropertiesDialog d{};
  d.level = l[0];
  d.owner = w;
  d.scope = kScopeGroup;
  level_properties_change(&d, kLpFade, 10);
  EXPECT_EQ(l[0]->settings[0], 10);
  EXPECT_EQ(l[1]->settings[0], 200);
  EXPECT_EQ(l[2]->settings[0], 10);
  xsheet_table_undo(w->active_table, 1);
  for (ColumnEntry* e : l) EXPECT_EQ(e->settings[0], 200);
  // All sublayer bits are copied to every level of the scope even where they are equal.
  d.scope = kScopeEnabled;
  for (ColumnEntry* e : l) e->groups[0] |= 1;
  l[1]->settings[5] = 0x0F;
  l[1]->flags = 0;
  level_properties_change(&d, kLpAllSublayers, 0x0F);
  EXPECT_EQ(l[0]->settings[5], 0x0F);
  EXPECT_TRUE(l[1]->flags & 0x4) << "marked although equal";
}

// Property steps and exposure steps go back in the order they were made.
TEST_F(LevelPropertyStepsTest, PropertyAndExposureStepsGoBackInOrder) {
  LevelPropertiesDialog d{};
  XsheetWindow* w = nullptr;
  ColumnEntry* level = faded_level(&w, &d);
  ASSERT_NE(level, nullptr);
  level_properties_change(&d, kLpFade, 100);
  ColumnCursor cursor;
  ASSERT_EQ(column_cursor_init(&cursor, level->column, 0), STATUS_OK);
  const uint64_t held = scene_->history.steps_held;
  const ExposureRun run{2, item_cell(add_object("q", 'P'))};
  ASSERT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
  scene_commit_pending(scene_);
  ASSERT_GT(scene_->history.steps_held, held) << "the exposure edit is in the history";
  level_properties_change(&d, kLpFade, 50);
  XsheetTable* t = w->active_table;
  xsheet_table_undo(t, 1);
  EXPECT_EQ(level->settings[0], 100);
  EXPECT_EQ(level->column->total_length, 6u);
  xsheet_table_undo(t, 1);
  EXPECT_EQ(level->settings[0], 100);
  EXPECT_EQ(level->column->total_length, 4u);
  xsheet_table_undo(t, 1);
  EXPECT_EQ(level->settings[0], 255);
}

// The order holds when the exposure history has reused its oldest block since the property step:
// the step goes back only after every exposure change made after it, not when the history's
// count of steps held happens to come down to the count it had then.
TEST_F(LevelPropertyStepsTest, PropertyStepsKeepTheirTurnWhenTheHistoryIsReused) {
  LevelPropertiesDialog d{};
  XsheetWindow* w = nullptr;
  ColumnEntry* level = faded_level(&w, &d);
  ASSERT_NE(level, nullptr);
  const ExposureRun run{1, item_cell(add_object("q", 'P'))};
  auto changes = [&](int n) {
    for (int i = 0; i < n; ++i) {
      ColumnCursor cursor;
      ASSERT_EQ(column_cursor_init(&cursor, level->column, 0), STATUS_OK);
      ASSERT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
      scene_commit_pending(scene_);
    }
  };
  changes(200);
  level_properties_change(&d, kLpFade, 100);
  const uint32_t frames = level->column->total_length;
  changes(1400);
  ASSERT_LE(scene_->history.steps_held, kHistoryMaxSteps) << "the oldest block was reused";
  XsheetTable* t = w->active_table;
  for (int i = 0; i < 1500 && level->settings[0] != 255; ++i) xsheet_table_undo(t, 1);
  EXPECT_EQ(level->settings[0], 255);
  EXPECT_EQ(level->column->total_length, frames) << "the exposure changes made after it went back first";
}

// The colour sliders with the modifier set all three colours, the audio sliders both levels, in
// one step; without it only the slider's own value changes.
TEST_F(LevelPropertyStepsTest, LinkedSlidersMoveTheirSiblings) {
  const struct {
    uint32_t code;
    bool linked;
    uint8_t red, green, blue, left, right;
  } cases[] = {
      {kLpRed, false, 9, 255, 255, 255, 255},   {kLpRed, true, 9, 9, 9, 255, 255},
      {kLpBlue, true, 9, 9, 9, 255, 255},       {kLpLeftAudio, true, 255, 255, 255, 9, 9},
      {kLpRightAudio, false, 255, 255, 255, 255, 9}, {kLpFade, true, 255, 255, 255, 255, 255},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = new_xsheet(1);
    ASSERT_NE(x, nullptr);
    ColumnEntry* l = x->levels;
    for (int b : {2, 3, 4, 8, 9}) l->settings[b] = 255;
    LevelPropertiesDialog d{};
    d.level = l;
    level_properties_change_linked(&d, c.code, 9, c.linked);
    EXPECT_EQ(l->settings[2], c.red) << c.code << c.linked;
    EXPECT_EQ(l->settings[3], c.green) << c.code << c.linked;
    EXPECT_EQ(l->settings[4], c.blue) << c.code << c.linked;
    EXPECT_EQ(l->settings[8], c.left) << c.code << c.linked;
    EXPECT_EQ(l->settings[9], c.right) << c.code << c.linked;
    int steps = 0;
    for (const LevelPropertyStep* s = level_undo_newest(scene_); s; s = s->next) steps += s->scene == scene_;
    EXPECT_EQ(steps, 1) << c.code << c.linked;
    level_undo_forget(scene_);
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// The self-mask choices and their mode bits both ways; a mode not among them reads as Shadow.
TEST_F(LevelPropertyStepsTest, SelfMaskChoicesAndTheirBits) {
  const struct {
    uint8_t byte;
    uint32_t choice;
  } cases[] = {{0x88, 0}, {0x8F, 0}, {0x80, 1}, {0x08, 2}, {0x00, 3}, {0x07, 3}};
  for (const auto& c : cases) EXPECT_EQ(self_mask_choice(c.byte), c.choice) << int(c.byte);
  for (uint32_t choice = 0; choice < 4; ++choice) EXPECT_EQ(self_mask_choice(self_mask_bits(choice)), choice);
}

// Keys in the dialog: a typed letter that names no level type picks the pegs; the sublayer,
// "clear" and "invert" actions work the sublayer bits.
TEST_F(LevelPropertyStepsTest, KeysPickPegsAndSublayers) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ColumnEntry* l = x->levels;
  LevelPropertiesDialog d{};
  d.level = l;
  const struct {
    char typed;
    uint32_t flags;
    uint32_t pegs;
  } pegs[] = {{'l', 0x4, 1}, {'g', 0x1, 2}, {'3', 0x4, 5}, {'j', 0x4, 14}, {'0', 0x1, 14}, {'0', 0x4, 0}};
  for (const auto& p : pegs) {
    send_key(&d, 0, uint8_t(p.typed), p.flags);
    EXPECT_EQ((l->flags >> 12) & 0xF, p.pegs) << p.typed << " " << p.flags;
  }
  l->settings[5] = 0x0F;
  const struct {
    const char* action;
    uint8_t after;
  } layer_keys[] = {{"layer_2", 0x0D}, {"layer_8", 0x8D}, {"invert", 0x72}, {"clear", 0x00}};
  for (const auto& k : layer_keys) {
    const uint32_t a = action_by_name(k.action);
    ASSERT_NE(a, 0u) << k.action;
    // The key bound to the action in the dialog's context.
    bool sent = false;
    for (uint32_t code = 1; code < 256 && !sent; ++code)
      for (uint32_t mods : {0u, 0x1u, 0x4u}) {
        if (keymap_lookup(KeyInput{uint8_t(code), 0, 0, mods}, 0x400) != a) continue;
        send_key(&d, uint8_t(code), 0, mods);
        sent = true;
        break;
      }
    if (!sent) continue;  // the key map binds no key to it
    EXPECT_EQ(l->settings[5], k.after) << k.action;
  }
}

// New under and New over: the new level stands before or after the level, modelled on it; the
// "Redirect to this" entry shares the level's exposure and "Set group for this" puts it into
// the level's group.
TEST_F(LevelPropertyStepsTest, NewLevelsBesideTheLevel) {
  const struct {
    bool over;
    uint32_t entry;
    int index;  // where the new level stands among the four
    bool shares, grouped;
  } cases[] = {
      {false, kNewLevelEmpty, 1, false, false},
      {true, kNewLevelEmpty, 2, false, false},
      {true, kNewLevelRedirect, 2, true, false},
      {false, kNewLevelGroup, 1, false, true},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = new_xsheet(3);
    ASSERT_NE(x, nullptr);
    ColumnEntry* level = level_at(x, 1);
    to_group(level, 7);
    level->settings[0] = 33;
    LevelPropertiesDialog d{};
    d.level = level;
    ColumnEntry* made = level_properties_new_level(&d, c.over, c.entry, false);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(level_at(x, c.index), made);
    EXPECT_EQ(made->column == level->column, c.shares);
    EXPECT_EQ(made->settings[0], 33) << "modelled on the level";
    if (c.grouped) EXPECT_TRUE((made->groups[0] >> 7) & 1);
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// With the level groups dialog open, a level head's query marks members and others of the chosen
// group, and the toggle puts a level into the group and takes it out again.
TEST_F(LevelPropertyStepsTest, TheLevelGroupsDialogTogglesLevelsFromTheirHeads) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  to_group(a, 3);
  xsheet_level_action(nullptr, a, nullptr, 40, 40, kLevelActionOpen);
  LevelPropertiesDialog* d = w->level_properties;
  ASSERT_TRUE(d && d->built);
  auto mark = [&](ColumnEntry* l) {
    uint8_t m = 0;
    xsheet_level_action(nullptr, l, &m, 0, 0, kLevelActionHeadQuery);
    return m & (kHeadGroupMember | kHeadGroupOther);
  };
  EXPECT_EQ(mark(b), 0) << "no groups dialog";
  MessageRecord m{};
  m.target = &d->window;
  m.code = MSG_CHANGED;
  payload_put_u32(&m, kLpGroups);
  level_properties_handler(&m);
  ASSERT_NE(d->groups, nullptr);
  ASSERT_TRUE(level_groups_is_open(d->groups));
  EXPECT_EQ(d->groups->selected_group, 3u) << "the level's group preselected";
  EXPECT_EQ(mark(a), kHeadGroupMember);
  EXPECT_EQ(mark(b), kHeadGroupOther);
  xsheet_level_action(nullptr, b, nullptr, 0, 0, kLevelActionToggleGroup);
  EXPECT_TRUE((b->groups[0] >> 3) & 1);
  EXPECT_EQ(mark(b), kHeadGroupMember);
  xsheet_level_action(nullptr, b, nullptr, 0, 0, kLevelActionToggleGroup);
  EXPECT_FALSE((b->groups[0] >> 3) & 1);
  // Closing the properties dialog closes the groups dialog it opened.
  payload_put_u32(&m, kLpClose);
  level_properties_handler(&m);
  EXPECT_FALSE(level_groups_is_open(d->groups));
  EXPECT_FALSE(d->window.flags & WINDOW_OPEN);
}

// The dialog reopens at the offset from the asked point it was moved to, clamped to the screen,
// and keeps the size it had.
TEST_F(LevelPropertyStepsTest, TheDialogReopensAtTheOffsetItWasMovedTo) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ShguiState* s = settings_sized();
  ASSERT_NE(s, nullptr);
  LevelPropertiesDialog d{};
  ASSERT_EQ(level_properties_dialog(&d, x->levels, nullptr, 500, 100, 0), STATUS_OK);
  EXPECT_EQ(d.window.x, 350);
  EXPECT_EQ(d.window.y, 100);
  d.window.x += 30;
  d.window.y += 20;
  level_properties_close(&d, 0);
  EXPECT_EQ(s->settings.props_offset[0], 30);
  EXPECT_EQ(s->settings.props_offset[1], 20);
  ASSERT_EQ(level_properties_dialog(&d, x->levels, nullptr, 600, 200, 0), STATUS_OK);
  EXPECT_EQ(d.window.x, 600 - 150 + 30);
  EXPECT_EQ(d.window.y, 220);
  EXPECT_EQ(d.window.width, 300);
  level_properties_close(&d, 0);
  // Near the screen's corner it stays on the screen.
  ASSERT_EQ(level_properties_dialog(&d, x->levels, nullptr, 1270, 1000, 0), STATUS_OK);
  EXPECT_EQ(d.window.x, 1280 - 300);
  EXPECT_EQ(d.window.y, 1024 - 400);
  level_properties_free(&d);
}

// Mode -1 (the release pass of a language change) lets the gadgets go but keeps the window and
// its level, and remembers nothing; the build pass makes them again; mode 0 closes, and a
// second close does nothing.
TEST_F(LevelPropertyStepsTest, ClosingReleasesOnlyTheGadgetsBeforeARebuild) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ShguiState* s = settings_sized();
  ASSERT_NE(s, nullptr);
  LevelPropertiesDialog d{};
  ASSERT_EQ(level_properties_dialog(&d, x->levels, nullptr, 500, 100, 0), STATUS_OK);
  ASSERT_TRUE(d.built);
  d.window.x += 40;
  level_properties_close(&d, -1);
  EXPECT_FALSE(d.built) << "the gadgets are released";
  EXPECT_TRUE(d.window.flags & WINDOW_OPEN) << "the window stays";
  EXPECT_EQ(d.level, x->levels);
  EXPECT_NE(d.watcher, nullptr);
  EXPECT_EQ(s->settings.props_offset[0], 0) << "nothing is remembered before a rebuild";
  MessageRecord m{};
  m.target = &d.window;
  m.code = MSG_REBUILD;
  level_properties_handler(&m);
  EXPECT_TRUE(d.built) << "the build pass makes the gadgets again";
  EXPECT_EQ(level_properties_dialog(&d, x->levels, nullptr, 0, 0, -1), STATUS_OK) << "built already";
  level_properties_close(&d, 0);
  EXPECT_EQ(level_properties_dialog(&d, x->levels, nullptr, 0, 0, -1), STATUS_DENIED) << "nothing open";
  EXPECT_FALSE(d.window.flags & WINDOW_OPEN);
  EXPECT_EQ(d.level, nullptr);
  EXPECT_EQ(d.watcher, nullptr);
  EXPECT_EQ(s->settings.props_offset[0], 40);
  level_properties_close(&d, 0);
  EXPECT_EQ(s->settings.props_offset[0], 40);
  level_properties_free(&d);
}

}  // namespace

namespace {

// With real input: the dialog opened from a level head; a sublayer box and "Linear color space"
// clicked and the fade slider's knob dragged to its start in three moves change the level; the x-sheet window's Undo
// button takes the three changes back one by one, the newest first.
TEST_F(LevelPropertyStepsTest, TheDialogsChangesAreUndoneFromTheXsheetWindow) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns);
  ColumnEntry* level = column_level(t->columns);
  level->settings[0] = 255;
  level->settings[5] = 0xFF;
  level->flags &= ~0x10u;
  const Window xw = w->window.platform.x_window;
  w->level_properties = new LevelPropertiesDialog{};
  LevelPropertiesDialog* d = w->level_properties;
  auto dxw = [d] { return d->window.platform.x_window; };
  struct Seen {
    uint8_t fade, sublayers;
    bool linear;
  };
  Seen changed{}, undone[3]{};
  bool opened = false;
  long shot = 0;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         TableColumn* c = t->columns;
         xtest_move_to(observer_, xw, xsheet_table_window_x(t, c->x_start + (t->column_width + c->id_end) / 2),
                       xsheet_table_inner(t).y1 + t->header_height / 2);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&, tries = 0]() mutable { return ((d->window.flags & WINDOW_OPEN) && d->built) || ++tries > 300; }, 20},
      {[&] {
         opened = d->built && d->level == level;
         if (opened) click_gadget(dxw(), d->sublayers[2].gadget);
         return true;
       }, 20},
      {[&] {
         // On the box itself: its caption may be empty.
         if (!opened) return true;
         const GadgetRecord& g = d->linear_box.gadget;
         xtest_move_to(observer_, dxw(), g.box.rect.x1 + g.hit_x1 / 2, (g.box.rect.y1 + g.box.rect.y2) / 2);
         button(true);
         button(false);
         return true;
       }, 20},
      {[&] {
         // The fade slider's knob dragged to the start.
         if (!opened) return true;
         const ScrollerGadget& s = d->values[0].slider;
         const Rect& r = s.gadget.box.rect;
         xtest_move_to(observer_, dxw(), s.knob_start + s.knob_length / 2, (r.y1 + r.y2) / 2);
         button(true);
         return true;
       }, 10},
      {[&] {
         // Three moves of one drag: one undo step.
         const Rect& r = d->values[0].slider.gadget.box.rect;
         xtest_move_to(observer_, dxw(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
         return true;
       }, 10},
      {[&] {
         const Rect& r = d->values[0].slider.gadget.box.rect;
         xtest_move_to(observer_, dxw(), (3 * r.x1 + r.x2) / 4, (r.y1 + r.y2) / 2);
         return true;
       }, 10},
      {[&] {
         const Rect& r = d->values[0].slider.gadget.box.rect;
         xtest_move_to(observer_, dxw(), r.x1 + 1, (r.y1 + r.y2) / 2);
         return true;
       }, 10},
      {[&] {
         button(false);
         return true;
       }, 20},
      {[&] {
         changed = {level->settings[0], level->settings[5], (level->flags & 0x10) != 0};
         if (opened) shot = screenshot(dxw(), "level_properties_dialog");
         return true;
       }, 10},
  };
  for (int i = 0; i < 3; ++i) {
    steps.push_back({[&] {
      click_gadget(xw, *xsheet_window_gadget(w, kXsUndo));
      return true;
    }, 20});
    steps.push_back({[&, i] {
      undone[i] = {level->settings[0], level->settings[5], (level->flags & 0x10) != 0};
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_TRUE(opened);
  EXPECT_GT(shot, 0);
  EXPECT_LT(changed.fade, 255) << "the slider pressed at its start";
  EXPECT_EQ(changed.sublayers, 0xFB) << "sublayer 3 switched off";
  EXPECT_TRUE(changed.linear);
  EXPECT_EQ(undone[0].fade, 255);
  EXPECT_TRUE(undone[0].linear);
  EXPECT_FALSE(undone[1].linear);
  EXPECT_EQ(undone[1].sublayers, 0xFB);
  EXPECT_EQ(undone[2].sublayers, 0xFF);
}

}  // namespace

namespace {

// The dialog follows changes made elsewhere: Unshare becomes active when another level is made to
// show the dialog's level's exposure, and the list and label follow; deleting the x-sheet's level
// from the table closes the dialog.
TEST_F(LevelPropertyStepsTest, TheDialogFollowsChangesMadeElsewhere) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  xsheet_level_action(nullptr, a, nullptr, 40, 40, kLevelActionOpen);
  LevelPropertiesDialog* d = w->level_properties;
  ASSERT_TRUE(d && d->built);
  EXPECT_TRUE(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK);
  // Another level redirected to a's exposure, the way the table's head menu does it.
  LevelPropertiesDialog other{};
  other.level = b;
  level_properties_redirect(&other, a->column);
  ASSERT_EQ(a->column->reference_count, 2u);
  EXPECT_FALSE(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK) << "shared now";
  int entries = 0;
  while (entries < kRedirectEntries && d->redirect_texts[entries]) ++entries;
  EXPECT_EQ(entries, 1) << "the list lost b's old exposure";
  level_free(a);
  scene_commit_pending(scene_);
  EXPECT_FALSE(d->window.flags & WINDOW_OPEN) << "its level gone, the dialog closes";
}

}  // namespace

namespace {

// The pegs menu's marks: a pegbar defined in the scene is outlined, one some level of any
// x-sheet uses is filled, the group pegbar is filled when the x-sheet has it for the level's
// group.
TEST_F(LevelPropertyStepsTest, ThePegsMenuMarksDefinedAndUsedPegbars) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetRecord* other = xsheet_new(scene_, "other", x, 1);
  ASSERT_NE(other, nullptr);
  ColumnEntry* level = level_at(x, 0);
  level->settings[kLevelOwnGroupByte] = 4;
  auto add = [](MemHandle* chain, uint8_t subtag) {
    AttributeRecord* r = attribute_add(chain, 16);
    ASSERT_NE(r, nullptr);
    r->tag = '_';
    r->subtag = subtag;
  };
  PegbarMarks m = pegbar_marks(level);
  EXPECT_EQ(m.defined, 0);
  EXPECT_EQ(m.used, 0);
  add(&scene_->attributes, 1);   // pegbar 1 defined (entry 3)
  add(&scene_->attributes, 5);   // pegbar 5 defined (entry 7) and used on the other x-sheet
  other->levels->flags |= 7u << 12;
  add(&x->attributes, 9);        // a group pegbar of another group
  m = pegbar_marks(level);
  EXPECT_EQ(m.defined, (1u << 3) | (1u << 7));
  EXPECT_EQ(m.used, 1u << 7);
  add(&x->attributes, 4);        // the level's group's pegbar
  m = pegbar_marks(level);
  EXPECT_EQ(m.used, (1u << 7) | (1u << 2));
}

// The level-type menu drawn with its symbols and key letters still picks the entry under the
// pointer.
TEST_F(LevelPropertyStepsTest, TheLevelTypeMenuWithItsSymbolsPicksTheEntry) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  xsheet_level_action(nullptr, x->levels, nullptr, 60, 60, kLevelActionOpen);
  LevelPropertiesDialog* d = w->level_properties;
  ASSERT_TRUE(d && d->built);
  const bool drawn = d->type.button.face_drawer == &d->type_rows;
  long shot = 0;
  uint64_t lit_seen = 0;
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, d->window.platform.x_window);
                                return true;
                              }, 20}};
  for (Step& s : popup_choose(d->window.platform.x_window, d->type.button, 4)) steps.push_back(s);
  // The entry lit under the pointer before the picture and the release.
  steps.insert(steps.end() - 1, {[&, tries = 0]() mutable {
                 const uint64_t lit = (d->type.button.button_flags & BUTTON_HIGHLIGHT) >> kButtonHighlightShift;
                 if (lit != 5 && ++tries < 300) return false;
                 lit_seen = lit;
                 shot = screenshot(d->window.platform.x_window, "level_type_menu");
                 return true;
               }, 5});
  // The release is served before the script ends.
  steps.push_back({[&, tries = 0]() mutable { return (x->levels->settings[6] & 0x1F) != 0 || ++tries > 300; }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(lit_seen, 5u) << "the entry lit under the pointer";
  EXPECT_EQ(x->levels->settings[6] & 0x1F, kLevelTypes[4].mode) << "Multiply";
  EXPECT_GT(shot, 0);
  EXPECT_TRUE(drawn) << "the program's theme is rich enough for the drawn rows";
}

}  // namespace

namespace {

// The changes made under one merge key (one slider drag) are one step; another key, a change
// without a key, or an exposure step in between starts a new one.
TEST_F(LevelPropertyStepsTest, OneDragIsOneUndoStep) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ColumnEntry* l = x->levels;
  const ObjectId item = add_object("p", 'P');
  expose(l, {{2, item_cell(item)}});
  auto change = [&](uint32_t key, uint8_t fade) {
    level_undo_begin(x, l, 0, key);
    l->settings[0] = fade;
    return level_undo_end();
  };
  auto steps = [&] {
    int n = 0;
    for (const LevelPropertyStep* s = level_undo_newest(scene_); s; s = s->next) n += s->scene == scene_;
    return n;
  };
  l->settings[0] = 200;
  EXPECT_TRUE(change(0x10005, 150));
  EXPECT_TRUE(change(0x10005, 100));
  EXPECT_TRUE(change(0x10005, 50));
  EXPECT_EQ(steps(), 1) << "one drag";
  EXPECT_TRUE(change(0, 40));
  EXPECT_TRUE(change(0x10005, 30));
  EXPECT_EQ(steps(), 3) << "a change without a key in between";
  ColumnCursor cursor;
  ASSERT_EQ(column_cursor_init(&cursor, l->column, 0), STATUS_OK);
  const ExposureRun run{1, item_cell(item)};
  ASSERT_EQ(column_insert_runs(&cursor, &run, 1), STATUS_OK);
  scene_commit_pending(scene_);
  EXPECT_TRUE(change(0x10005, 20));
  EXPECT_EQ(steps(), 4) << "an exposure step in between";
  ColumnEntry* at = nullptr;
  int32_t row = 0;
  ASSERT_TRUE(level_undo_take(scene_, &at, &row));
  EXPECT_EQ(l->settings[0], 30);
  level_undo_forget(scene_);
  EXPECT_EQ(steps(), 0);
}

}  // namespace
