// The level properties dialog: the 26 level types and their mode bytes, a change applied in each
// scope, a redirect sharing another level's exposure, and the dialog worked with real input from
// a click on a level head (a value typed, a type chosen from its menu).
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <X11/keysym.h>

#include <set>

#include "gui/message_codes.h"
#include "gui/message_routing.h"
#include "scene/scene_notify.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class LevelPropertiesTest : public XsheetMessageFixture {
 protected:
  static void group_of(ColumnEntry* level, uint32_t g) {
    level->settings[kLevelOwnGroupByte] = uint8_t(g);
    level->groups[g >> 5] |= 1u << (g & 31);
  }
};

// Every type maps to its own mode byte and back; a mode byte outside the table shows "Normal";
// choosing each type stores its byte and asks for the level's flag string again.
TEST_F(LevelPropertiesTest, TheLevelTypesMapToTheirModeBytes) {
  std::set<uint8_t> modes;
  std::set<char> keys;
  for (int i = 0; i < kLevelTypeCount; ++i) {
    EXPECT_EQ(level_type_index(kLevelTypes[i].mode), i) << i;
    modes.insert(kLevelTypes[i].mode);
    if (kLevelTypes[i].key) keys.insert(kLevelTypes[i].key);
  }
  EXPECT_EQ(modes.size(), size_t(kLevelTypeCount)) << "the modes 0 to 25, each once";
  EXPECT_EQ(*modes.rbegin(), 25);
  EXPECT_EQ(keys.size(), size_t(kLevelTypeCount - 1)) << "every type but Normal has a key of its own";
  EXPECT_EQ(level_type_index(26), 0);
  EXPECT_EQ(level_type_index(200), 0);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  LevelPropertiesDialog d{};
  d.level = x->levels;
  for (int i = kLevelTypeCount - 1; i >= 0; --i) {
    x->levels->flags = 0;
    level_properties_change(&d, kLpType, uint32_t(i));
    EXPECT_EQ(x->levels->settings[6], kLevelTypes[i].mode) << i;
    if (i != kLevelTypeCount - 1) EXPECT_TRUE(x->levels->flags & 0x100000) << i;
  }
  x->levels->flags = 0;
  level_properties_change(&d, kLpType, 0);
  EXPECT_EQ(x->levels->flags, 0u) << "a value equal to the present one changes nothing";
  // The key letters: a letter typed with a modifier picks its type, without one it does nothing.
  const struct {
    char typed;
    uint32_t flags;
    uint8_t mode;
  } typed_keys[] = {{'a', 0x4, 7}, {'m', 0x1, 16}, {'%', 0x4, 18}, {'s', 0, 18}, {'q', 0x4, 18}};
  for (const auto& k : typed_keys) {
    MessageRecord m{};
    m.target = &d.window;
    m.code = MSG_KEY;
    m.flags = k.flags;
    key_payload(&m)->character = uint8_t(k.typed);
    key_payload(&m)->count = 1;
    level_properties_handler(&m);
    EXPECT_EQ(x->levels->settings[6], k.mode) << k.typed << " " << k.flags;
  }
}

// A change applies to this level alone, to every enabled level, or to the levels of its group;
// each change marks the scene modified.
TEST_F(LevelPropertiesTest, AChangeAppliesInItsScope) {
  const struct {
    const char* what;
    uint32_t scope;
    std::vector<int> changed;  // which of the four levels take the new fade
  } cases[] = {
      {"this level", kScopeLevel, {1, 0, 0, 0}},
      {"enabled levels", kScopeEnabled, {1, 1, 0, 0}},
      {"its group", kScopeGroup, {1, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    XsheetRecord* x = new_xsheet(4);
    ASSERT_NE(x, nullptr);
    ColumnEntry* l[4] = {level_at(x, 0), level_at(x, 1), level_at(x, 2), level_at(x, 3)};
    for (ColumnEntry* e : l) e->groups[0] &= ~1u;
    l[0]->groups[0] |= 1;
    l[1]->groups[0] |= 1;
    group_of(l[0], 5);
    group_of(l[2], 5);
    group_of(l[3], 6);
    x->scene->flags &= ~kSceneModified;
    LevelPropertiesDialog d{};
    d.level = l[0];
    d.scope = c.scope;
    level_properties_change(&d, kLpFade, 77);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l[i]->settings[0] == 77, c.changed[size_t(i)] == 1) << c.what << " " << i;
    EXPECT_TRUE(x->scene->flags & kSceneModified) << c.what;
    scene_destroy(scene_);
    scene_ = nullptr;
  }
}

// "Redirect" makes the level show the chosen level's exposure; its own exposure, used by no
// other level, goes.
TEST_F(LevelPropertiesTest, ARedirectSharesTheOtherExposure) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  const ObjectId item = add_object("p", 'P');
  expose(a, {{3, item_cell(item)}});
  LevelPropertiesDialog d{};
  d.level = b;
  level_properties_redirect(&d, a->column);
  EXPECT_EQ(b->column, a->column);
  EXPECT_EQ(a->column->reference_count, 2u);
  EXPECT_EQ(b->column->total_length, 3u);
  int columns = 0;
  for (ExposureColumn* e = scene_->columns; e; e = e->next) ++columns;
  EXPECT_EQ(columns, 1);
}

// With real input: a click on a level head's identifier opens the dialog; a fade typed into its
// field and the type "Add" chosen from its menu reach the level.
TEST_F(LevelPropertiesTest, TheDialogOpensFromALevelHeadAndChangesTheLevel) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  const Window xw = w->window.platform.x_window;
  ColumnEntry* level = column_level(t->columns);
  w->level_properties = new LevelPropertiesDialog{};
  LevelPropertiesDialog* d = w->level_properties;
  auto dialog_xw = [&] { return d->window.platform.x_window; };
  uint8_t fade = 0, mode = 0;
  ColumnEntry* shown = nullptr;
  bool opened = false;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         TableColumn* c = t->columns;
         const int px = xsheet_table_window_x(t, c->x_start + (t->column_width + c->id_end) / 2);
         const int py = xsheet_table_inner(t).y1 + t->header_height / 2;
         xtest_move_to(observer_, xw, px, py);
         button(true);
         button(false);
         return true;
       }, 10},
      {[&] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20},
      {[&] {
         opened = d->built;
         shown = d->level;
         if (opened) xtest_focus(observer_, dialog_xw());
         return true;
       }},
      {[&] {
         if (!opened) return true;
         if (!(d->window.flags & WINDOW_ACTIVE)) return false;
         click_gadget(dialog_xw(), d->values[0].input.gadget);
         return true;
       }, 10},
      {[&] {
         key(XK_End);
         for (int i = 0; i < 3; ++i) key(XK_BackSpace);
         key(XK_1);
         key(XK_2);
         key(XK_8);
         key(XK_Return);
         return true;
       }, 20},
      // The typing handled before the level is read.
      handled(),
      {[&] {
         fade = level->settings[0];
         if (!opened) return true;
         int px, py;
         hit_centre(d->type.button.gadget, &px, &py);
         xtest_move_to(observer_, dialog_xw(), px, py);
         button(true);
         return true;
       }, 10},
      {[&] {
         if (!opened) return true;
         if (!(d->type.button.button_flags & BUTTON_POPUP_OPEN)) return false;
         int px, py;
         popup_entry_centre(d->type.button, 2, &px, &py);
         xtest_move_to(observer_, dialog_xw(), px, py);
         return true;
       }, 10},
      {[&] {
         button(false);
         return true;
       }, 20},
      handled(),
      {[&] {
         mode = level->settings[6];
         if (opened) screenshot(dialog_xw(), "level_properties");
         return true;
       }},
  };
  // The redirect list: the other level's exposure chosen; "Cancel" puts the list back, then
  // "Redirect" makes the level show that exposure.
  ExposureColumn* own = level->column;
  ExposureColumn* other = column_level(t->columns->next)->column;
  ExposureColumn* after_cancel = nullptr;
  uint32_t list_after_cancel = ~0u, present_after_cancel = 0;
  for (int answer_index : {1, 0}) {
    steps.push_back({[&] {
      if (!opened) return true;
      int px, py;
      hit_centre(d->redirect_choice.gadget, &px, &py);
      xtest_move_to(observer_, dialog_xw(), px, py);
      button(true);
      return true;
    }, 10});
    steps.push_back({[&] {
      if (!opened) return true;
      if (!(d->redirect_choice.button_flags & BUTTON_POPUP_OPEN)) return false;
      int other_row = 0;
      while (other_row < kRedirectEntries && d->redirect_columns[other_row] != other) ++other_row;
      int px, py;
      popup_entry_centre(d->redirect_choice, other_row, &px, &py);
      xtest_move_to(observer_, dialog_xw(), px, py);
      return true;
    }, 10});
    steps.push_back({[&] {
      button(false);
      return true;
    }, 20});
    steps.push_back({[&, answer_index] { return !opened || answer(2097230, answer_index); }, 10});
    steps.push_back({[&, answer_index] {
      if (open_message(2097230)) return false;
      if (answer_index == 1) {
        after_cancel = level->column;
        list_after_cancel = d->redirect_value.choice;
        present_after_cancel = d->redirect_present;
      }
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps));
  ASSERT_TRUE(opened);
  EXPECT_EQ(shown, level);
  EXPECT_EQ(fade, 128) << "fade typed";
  EXPECT_EQ(mode, kLevelTypes[2].mode) << "\"Add\"";
  EXPECT_EQ(after_cancel, own) << "Cancel keeps the level's exposure";
  EXPECT_EQ(list_after_cancel, present_after_cancel) << "and puts the list back";
  EXPECT_EQ(level->column, other) << "Redirect";
  EXPECT_EQ(other->reference_count, 2u);
}

// "Unshare" is inactive for a level whose exposure no other level shows and active once another
// level is redirected to it; it gives the level an exposure of its own. "Delete" frees the level
// and the dialog closes with it.
TEST_F(LevelPropertiesTest, UnshareAndDeleteTheLevel) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ColumnEntry* a = level_at(x, 0);
  ColumnEntry* b = level_at(x, 1);
  xsheet_level_action(nullptr, b, nullptr, 40, 40, 0);
  LevelPropertiesDialog* d = w->level_properties;
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->built);
  EXPECT_TRUE(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK);
  level_properties_redirect(d, a->column);
  EXPECT_FALSE(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK);
  auto press = [&](uint32_t code) {
    MessageRecord m{};
    m.target = &d->window;
    m.code = MSG_CHANGED;
    payload_put_u32(&m, code);
    level_properties_handler(&m);
  };
  press(kLpUnshare);
  EXPECT_NE(b->column, a->column);
  EXPECT_EQ(a->column->reference_count, 1u);
  EXPECT_TRUE(d->unshare_button.gadget.flags & GADGET_INACTIVE_LOOK);
  press(kLpDelete);
  EXPECT_EQ(x->levels, a);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(d->level, nullptr);
  EXPECT_FALSE(d->window.flags & WINDOW_OPEN);
}

}  // namespace

namespace {

// While the dialog is open on one level, the head of a level of another exposure offers itself
// as the redirect target and the dialog's own level does not; choosing that head selects its
// exposure in the redirect list and asks the question, whose "Redirect" makes the level show it.
TEST_F(LevelPropertiesTest, AnotherLevelsHeadOffersItselfAsTheRedirectTarget) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns && t->columns->next && t->level_action);
  ColumnEntry* a = column_level(t->columns);
  ColumnEntry* b = column_level(t->columns->next);
  ExposureColumn* target = b->column;
  w->level_properties = new LevelPropertiesDialog{};
  LevelPropertiesDialog* d = w->level_properties;
  auto mark_of = [&](ColumnEntry* level) {
    uint8_t mark = 0;
    t->level_action(&t->level_action, level, &mark, 0, 0, kLevelActionHeadQuery);
    return mark;
  };
  uint8_t closed_mark = 0xFF, own_mark = 0xFF, other_mark = 0;
  bool asked = false, list_on_target = false;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         closed_mark = mark_of(b);
         t->level_action(&t->level_action, a, nullptr, 40, 40, kLevelActionOpen);
         return true;
       }, 10},
      {[&] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20},
      {[&] {
         own_mark = mark_of(a);
         other_mark = mark_of(b);
         t->level_action(&t->level_action, b, nullptr, 0, 0, kLevelActionHeadRedirect);
         return true;
       }, 10},
      {[&] {
         if (!open_message(2097230)) return false;
         asked = open_message(2097230) != nullptr;
         list_on_target = d->redirect_value.choice < kRedirectEntries && d->redirect_columns[d->redirect_value.choice] == target;
         return true;
       }, 10},
      {[&] { return !asked || answer(2097230, 0); }, 10},
      {[] { return !open_message(2097230); }, 10},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(closed_mark, 0) << "no dialog: no head is offered";
  EXPECT_EQ(own_mark & kHeadRedirectTarget, 0) << "the dialog's own level";
  EXPECT_EQ(other_mark & kHeadRedirectTarget, kHeadRedirectTarget);
  EXPECT_TRUE(asked) << "the redirect question";
  EXPECT_TRUE(list_on_target) << "the list shows the chosen head's exposure";
  EXPECT_EQ(a->column, target) << "Redirect";
}

}  // namespace

// The apply scope is a check box: a press on it opens the scope menu at the pointer, the entry
// let go on becomes the scope and the box shows it (off for this level only, on for the enabled
// levels, half for the group).
TEST_F(LevelPropertiesTest, TheScopeBoxChoosesFromItsMenu) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns);
  w->level_properties = new LevelPropertiesDialog{};
  LevelPropertiesDialog* d = w->level_properties;
  ASSERT_EQ(level_properties_dialog(d, column_level(t->columns), w, 40, 40, 0), STATUS_OK);
  auto dialog_xw = [&] { return d->window.platform.x_window; };
  std::vector<std::pair<uint32_t, uint32_t>> seen;  // scope, box state after each choice
  std::vector<Step> steps = activate(&d->window);
  for (int entry : {2, 1, 0}) {
    steps.push_back({[&] {
      int px, py;
      hit_centre(d->scope_box.gadget, &px, &py);
      xtest_move_to(observer_, dialog_xw(), px, py);
      button(true);
      return true;
    }, 10});
    // The menu is open before the pointer goes onto the entry, and the entry let go on is the
    // scope before the box is read: on a loaded machine either takes more passes than a count.
    steps.push_back({[&, entry] {
      if (!(d->scope_menu.button_flags & BUTTON_POPUP_OPEN)) return false;
      int px, py;
      popup_entry_centre(d->scope_menu, entry, &px, &py);
      xtest_move_to(observer_, dialog_xw(), px, py);
      return true;
    }, 10});
    steps.push_back({[&] {
      button(false);
      return true;
    }});
    steps.push_back({[&, entry] { return d->scope == uint32_t(entry) && !(d->scope_menu.button_flags & BUTTON_POPUP_OPEN); }, 5});
    steps.push_back({[&, entry] {
      if (entry == 2) screenshot(dialog_xw(), "level_properties_scope");
      seen.push_back({d->scope, d->scope_value.choice});
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  const std::vector<std::pair<uint32_t, uint32_t>> wanted = {{2, 2}, {1, 1}, {0, 0}};
  EXPECT_EQ(seen, wanted);
}
