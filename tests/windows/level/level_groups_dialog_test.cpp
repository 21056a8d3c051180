// The level groups dialog on a private X server: levels added to a group and taken out again by
// clicks on their mark boxes after the group was chosen with a click in the groups list; the
// membership operations: copy in one group and paste in another, "Common with group" without a
// selection, group 0 left alone, "Find unused" and its bell when every group is used; the group
// name replaced in place when its rounded size stays, with no notice for an equal name; the
// selection of level rows by plain, toggling and range clicks; the groups menu's refusals and
// its "Include group"; the levels menu's disabled entries and its selection entries; the Clear
// key excluding the selected levels on its press, and doing nothing for group 0.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "scene/attribute_chain.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_groups_dialog.h"

namespace {

bool member(const ColumnEntry* l, uint32_t g) { return (l->groups[g >> 5] >> (g & 31)) & 1; }

void group_set(ColumnEntry* l, uint32_t g, bool on) {
  if (on) l->groups[g >> 5] |= 1u << (g & 31);
  else l->groups[g >> 5] &= ~(1u << (g & 31));
}

class LevelGroupsDialogTest : public SceneDialogFixture {
 protected:
  bool with_movie() const override { return false; }
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    xsheet_ = xsheet_new(nullptr, "groups", nullptr, 4);
    ASSERT_NE(xsheet_, nullptr);
    dialog_ = static_cast<LevelGroupsDialog*>(std::calloc(1, sizeof(LevelGroupsDialog)));
    log_.clear();
    scene_watcher_add(&watcher_, xsheet_->scene);
    watcher_.user_data = this;
    watcher_.numbered_message = [](SceneWatcher* w, int32_t n, void*, uint8_t tag, uint8_t subtag) {
      static_cast<LevelGroupsDialogTest*>(w->user_data)->log_.push_back(
          std::to_string(n) + char(tag) + std::to_string(subtag));
      return Status(STATUS_OK);
    };
  }
  void TearDown() override {
    level_groups_close_if_open(dialog_);
    std::free(dialog_);
    list_unlink(&watcher_);
    scene_release(xsheet_->scene);
    SceneDialogFixture::TearDown();
  }
  void script_ending() override { level_groups_close_if_open(dialog_); }
  using SceneDialogFixture::xid;
  Window xid() const { return dialog_->window.platform.x_window; }
  ColumnEntry* level(int i) {
    ColumnEntry* l = xsheet_->levels;
    while (l && i-- > 0) l = l->next;
    return l;
  }
  static void row_point(const ListGadget& list, int32_t row, int x_in_row, int* x, int* y) {
    *x = list.view.x1 + x_in_row;
    *y = list.view.y1 + row * list.row_height - list.top_offset + list.row_height / 2 -
         int32_t(list.top_row) * list.row_height;
  }
  void open() { ASSERT_EQ(level_groups_open(dialog_, xsheet_, nullptr, nullptr, 400, 400, 0, 0, 0), STATUS_OK); }

  XsheetRecord* xsheet_ = nullptr;
  LevelGroupsDialog* dialog_ = nullptr;
  SceneWatcher watcher_{};
  std::vector<std::string> log_;
};

TEST_F(LevelGroupsDialogTest, ClicksAddLevelsToAGroupAndTakeThemOut) {
  open();
  LevelGroupsDialog* d = dialog_;
  std::vector<Step> steps = activate(&d->window);
  steps.push_back({[&] {
    int x, y;
    row_point(d->groups_list, 2, 20, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }});
  steps.push_back({[&] { return d->selected_group == 2; }, 5});
  for (int row : {0, 2, 0}) {
    steps.push_back({[&, row] {
      int x, y;
      row_point(d->levels_list, row, d->levels_list.check_width / 2, &x, &y);
      xtest_move_to(observer_, xid(), x, y);
      button(true);
      button(false);
      return true;
    }, 10});
  }
  steps.push_back({[&] { return member(level(2), 2) && !member(level(0), 2); }, 10});
  steps.push_back({[&] {
    EXPECT_FALSE(member(level(1), 2));
    EXPECT_FALSE(member(level(3), 2));
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "level_groups_dialog"), 0);
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

TEST_F(LevelGroupsDialogTest, CopyPasteCommonAndGroupZero) {
  open();
  LevelGroupsDialog* d = dialog_;
  // Group 3 holds levels 0 and 1; level 2 is in group 7 only.
  group_set(level(0), 3, true);
  group_set(level(1), 3, true);
  group_set(level(2), 7, true);
  level_groups_select(d, 3);
  level_groups_row_select(d, 1, true);
  level_groups_row_select(d, 2, true);
  level_groups_copy(d, false);
  level_groups_select(d, 5);
  level_groups_paste(d);
  EXPECT_TRUE(member(level(1), 5)) << "level 1 was in group 3";
  EXPECT_FALSE(member(level(2), 5)) << "level 2 was not";
  EXPECT_FALSE(member(level(0), 5)) << "level 0 was not copied";
  for (uint32_t row = 0; row < 4; ++row) {
    EXPECT_EQ(level_groups_row_selected(d, row), row == 1 || row == 2) << row;
  }
  // Common with group 7, nothing selected: group 5 keeps only levels that are in group 7.
  group_set(level(2), 5, true);
  for (uint32_t row = 0; row < 4; ++row) level_groups_row_select(d, row, false);
  EXPECT_TRUE(level_groups_combine(d, 7, kGroupCommon));
  EXPECT_FALSE(member(level(1), 5));
  EXPECT_TRUE(member(level(2), 5));
  EXPECT_FALSE(level_groups_combine(d, 9, kGroupCopy)) << "a group holding no level is refused";
  EXPECT_FALSE(level_groups_combine(d, 5, kGroupCopy)) << "the group itself is refused";
  // Group 0 is never changed.
  level_groups_select(d, 0);
  level_groups_row_select(d, 3, true);
  level_groups_membership(d, kGroupExclude);
  level_groups_toggle(d, 3);
  EXPECT_TRUE(member(level(3), 0));
}

TEST_F(LevelGroupsDialogTest, FindUnusedAndNames) {
  open();
  LevelGroupsDialog* d = dialog_;
  group_set(level(0), 1, true);
  level(1)->settings[kLevelOwnGroupByte] = 2;
  level_groups_find_unused(d);
  EXPECT_EQ(d->selected_group, 3u) << "groups of sets and own groups count as used";
  // Every group used: the selection stays.
  for (uint32_t g = 1; g < kGroupCount; ++g) group_set(level(3), g, true);
  level_groups_find_unused(d);
  EXPECT_EQ(d->selected_group, 3u);
  // Names: added, replaced in place at the same rounded size, an equal one says nothing.
  log_.clear();
  std::snprintf(d->name_text, sizeof d->name_text, "%s", "fx");
  level_groups_name_store(d);
  void* first = attribute_find_simple(xsheet_->scene->attributes, '*', 3, nullptr);
  ASSERT_NE(first, nullptr);
  std::snprintf(d->name_text, sizeof d->name_text, "%s", "ab");
  level_groups_name_store(d);
  EXPECT_EQ(attribute_find_simple(xsheet_->scene->attributes, '*', 3, nullptr), first) << "in place";
  EXPECT_STREQ(static_cast<char*>(first) + 8, "ab");
  level_groups_name_store(d);
  EXPECT_EQ(log_, (std::vector<std::string>{"1*3", "1*3"})) << "no notice for an equal name";
  d->name_text[0] = 0;
  level_groups_name_store(d);
  EXPECT_EQ(attribute_find_simple(xsheet_->scene->attributes, '*', 3, nullptr), nullptr);
  EXPECT_EQ(log_.back(), "33*3");
}

TEST_F(LevelGroupsDialogTest, RowClicksSelectRangesAndToggles) {
  open();
  LevelGroupsDialog* d = dialog_;
  level_groups_select(d, 4);
  struct Click {
    uint32_t row;
    RowClickKind kind;
  };
  struct Case {
    std::vector<Click> clicks;
    std::vector<uint32_t> selected;
  };
  const Case cases[] = {
      {{{1, kRowClickPlain}}, {1}},
      {{{1, kRowClickPlain}, {3, kRowClickRange}}, {1, 2, 3}},
      {{{1, kRowClickPlain}, {3, kRowClickRange}, {2, kRowClickRange}}, {1, 2}},
      {{{2, kRowClickPlain}, {0, kRowClickRange}}, {0, 1, 2}},
      {{{1, kRowClickPlain}, {3, kRowClickRange}, {0, kRowClickRange}}, {0, 1}},
      {{{0, kRowClickPlain}, {2, kRowClickToggle}}, {0, 2}},
      {{{0, kRowClickPlain}, {0, kRowClickToggle}}, {}},
      {{{0, kRowClickPlain}, {0, kRowClickToggle}, {3, kRowClickToggle}}, {0, 3}},
      {{{3, kRowClickToggle}, {1, kRowClickRange}}, {1, 2, 3}},
      {{{2, kRowClickPlain}, {9, kRowClickRange}}, {2}},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (uint32_t row = 0; row < 4; ++row) level_groups_row_select(d, row, false);
    d->anchor_row = -1;
    d->last_row = 0;
    for (const Click& k : c.clicks) level_groups_row_click(d, k.row, k.kind);
    std::vector<uint32_t> got;
    for (uint32_t row = 0; row < 4; ++row) {
      if (level_groups_row_selected(d, row)) got.push_back(row);
    }
    EXPECT_EQ(got, c.selected) << "case " << n;
    ++n;
  }
}

TEST_F(LevelGroupsDialogTest, ContextMenus) {
  open();
  LevelGroupsDialog* d = dialog_;
  group_set(level(0), 3, true);
  group_set(level(1), 3, true);
  // Group 0 selected, the group itself, a group holding no level: refused, the selection stays.
  EXPECT_FALSE(level_groups_menu_open(d, 3, 50, 50));
  EXPECT_EQ(d->selected_group, 0u);
  level_groups_select(d, 6);
  EXPECT_FALSE(level_groups_menu_open(d, 6, 50, 50));
  EXPECT_FALSE(level_groups_menu_open(d, 9, 50, 50));
  EXPECT_EQ(d->selected_group, 6u);
  // Group 6 holds no level: its exclude and common entries are disabled.
  ASSERT_TRUE(level_groups_menu_open(d, 3, 50, 50));
  EXPECT_EQ(d->menu.disabled_entries, (1u << kGroupExcludeGroup) | (1u << kGroupCommon));
  level_groups_menu_answer(d, kGroupIncludeGroup);
  EXPECT_TRUE(member(level(0), 6));
  EXPECT_TRUE(member(level(1), 6));
  EXPECT_FALSE(member(level(2), 6));
  // The levels menu: nothing selected, no copy marks.
  const uint32_t none = level_groups_levels_menu_mask(d);
  EXPECT_EQ(none, (1u << kLevelsCut) | (1u << kLevelsCopy) | (1u << kLevelsPaste));
  level_groups_levels_menu_answer(d, kLevelsCut);
  EXPECT_TRUE(member(level(0), 6)) << "a disabled entry does nothing";
  level_groups_levels_menu_answer(d, kLevelsSelectAll);
  for (uint32_t row = 0; row < 4; ++row) EXPECT_TRUE(level_groups_row_selected(d, row)) << row;
  EXPECT_EQ(level_groups_levels_menu_mask(d), (1u << kLevelsPaste) | (1u << kLevelsSelectAll));
  level_groups_row_select(d, 1, false);
  level_groups_levels_menu_answer(d, kLevelsInvertSelection);
  for (uint32_t row = 0; row < 4; ++row) EXPECT_EQ(level_groups_row_selected(d, row), row == 1) << row;
  level_groups_levels_menu_answer(d, kLevelsExclude);
  EXPECT_FALSE(member(level(1), 6));
  EXPECT_TRUE(member(level(0), 6));
  ASSERT_TRUE(level_groups_levels_menu_open(d, 60, 60));
  level_groups_menu_answer(d, kLevelsCopy);
  EXPECT_EQ(level_groups_levels_menu_mask(d) & (1u << kLevelsPaste), 0u) << "marks to paste";
  level_groups_select(d, 0);
  EXPECT_FALSE(level_groups_levels_menu_open(d, 60, 60)) << "no levels menu for group 0";
}

TEST_F(LevelGroupsDialogTest, ClearKeyExcludesTheSelectedLevels) {
  open();
  LevelGroupsDialog* d = dialog_;
  for (int i = 0; i < 3; ++i) group_set(level(i), 6, true);
  auto clear_key = [&](bool release) {
    MessageRecord m{};
    m.target = &d->window;
    m.code = MSG_KEY;
    m.flags = release ? MF_OFF : 0;
    KeyPayload* k = key_payload(&m);
    k->key_code = 173;
    k->count = 1;
    level_groups_handler(&m);
  };
  level_groups_row_select(d, 1, true);
  clear_key(false);
  EXPECT_TRUE(member(level(1), 6)) << "group 0 selected: nothing changes";
  level_groups_select(d, 6);
  level_groups_row_select(d, 1, true);
  level_groups_row_select(d, 2, true);
  clear_key(true);
  EXPECT_TRUE(member(level(1), 6)) << "the release does nothing";
  clear_key(false);
  EXPECT_TRUE(member(level(0), 6));
  EXPECT_FALSE(member(level(1), 6));
  EXPECT_FALSE(member(level(2), 6));
}

// On a rich theme the name is stored as it is typed, before the edit ends; a name changed
// elsewhere shows in the field of the selected group.
TEST_F(LevelGroupsDialogTest, NamesStoredWhileTypedAndReloadedFromElsewhere) {
  open();
  LevelGroupsDialog* d = dialog_;
  level_groups_select(d, 3);
  std::vector<Step> steps = activate(&d->window);
  steps.push_back({[&] {
    click_gadget(xid(), d->name_field.gadget);
    return true;
  }, 5});
  steps.push_back({[&] {
    key(XK_f);
    key(XK_x);
    return true;
  }, 5});
  steps.push_back({[&] {
    const auto* data = static_cast<const char*>(attribute_find_simple(xsheet_->scene->attributes, '*', 3, nullptr));
    return data && std::strcmp(data + 8, "fx") == 0;
  }, 5});
  steps.push_back({[&] {
    EXPECT_STREQ(d->group_texts[3], "fx") << "the groups list shows the name";
    // Another window renames group 3 while the field is not being edited.
    auto* data = static_cast<char*>(attribute_find_simple(xsheet_->scene->attributes, '*', 3, nullptr));
    std::memcpy(data + 8, "ab", 3);
    d->name_field.input_flags &= ~INPUT_EDITING;
    scene_notify(xsheet_->scene, 1, nullptr, '*', 3);
    EXPECT_STREQ(d->name_text, "ab");
    return true;
  }});
  ASSERT_TRUE(run_steps(steps));
}

}  // namespace
