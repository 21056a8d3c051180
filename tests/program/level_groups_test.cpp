// The level groups dialog of the program as it is assembled, opened from a level's properties as
// an animator opens it: in the list of levels a click chooses a level, Control and a click adds
// one and Shift and a click the levels from the last one clicked, without changing which levels
// belong to the group.
#include "tests/program/xsheet_table_driving.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/charmap.h"
#include "gui/list_view.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_groups_dialog.h"

namespace {

class LevelGroupsProgram : public XsheetTableDriving {
 protected:
  // A click on a row of a list of the dialog, with a modifier key held (none for a plain click),
  // in the middle of the row, clear of its check box.
  void row_click(LevelGroupsDialog* g, const ListGadget& list, uint32_t row, KeySym modifier) {
    list_row_press(&g->window, list, row, modifier);
  }

  // Steps that open the level groups dialog on a new scene's x-sheet, with more levels after
  // its first when asked, and choose group 1 in the dialog's list of groups.
  std::vector<Step> group_one_chosen(const char* scene, XsheetWindow** w, LevelPropertiesDialog** d,
                                     LevelGroupsDialog** g, uint32_t more_levels = 0) {
    std::vector<Step> steps = opened_at_a1(scene, w, {"a001"});
    if (more_levels) {
      steps.push_back({[w, more_levels] {
        return xsheet_levels_create((*w)->xsheet, (*w)->xsheet->levels, more_levels) != nullptr;
      }, 5});
    }
    for (const Step& s : level_groups_opening(w, d, g)) steps.push_back(s);
    steps.push_back({[this, g] {
      row_click(*g, (*g)->groups_list, 1, 0);
      return true;
    }, 5});
    steps.push_back({[g] { return (*g)->selected_group == 1; }, 10});
    return steps;
  }

  // The levels of the x-sheet that belong to the group, one bit a level row.
  static uint32_t members(const XsheetWindow* w, uint32_t group) {
    uint32_t bits = 0, row = 0;
    for (const ColumnEntry* l = w->xsheet->levels; l && row < 32; l = l->next, ++row)
      if (l->groups[group >> 5] & (1u << (group & 31))) bits |= 1u << row;
    return bits;
  }
};

// Fault: the list of levels read the buttons as a plain list does, so Shift and a click was a
// double click, which confirmed the row: it put the level into the group instead of choosing
// the levels from the last one clicked; Control and a click started a drag scroll.
TEST_F(LevelGroupsProgram, ControlAndShiftClicksChooseLevelsWithoutChangingTheGroup) {
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelGroupsDialog* g = nullptr;
  // Four more levels after the first: five rows in the dialog's list of levels.
  ASSERT_TRUE(run_steps(group_one_chosen("group picks", &w, &d, &g, 4)));
  ASSERT_GE(g->level_row_count, 5u);
  const uint32_t before = members(w, 1);
  const struct {
    uint32_t row;
    KeySym modifier;
    std::vector<uint32_t> chosen;  // the rows chosen after the click
  } clicks[] = {
      {0, 0, {0}},
      {2, XK_Control_L, {0, 2}},
      {4, XK_Shift_L, {0, 2, 3, 4}},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(run_steps({{[&] {
                             row_click(g, g->levels_list, c.row, c.modifier);
                             return true;
                           }},
                           handled()}));
    ASSERT_TRUE(level_groups_is_open(g)) << "the click confirmed the dialog";
    EXPECT_EQ(members(w, 1), before) << "the click changed the group's levels";
    if (c.row == 0) continue;  // a plain click chooses its row without marking it
    for (uint32_t row = 0; row < 5; ++row) {
      const bool chosen = std::find(c.chosen.begin(), c.chosen.end(), row) != c.chosen.end();
      EXPECT_EQ(level_groups_row_selected(g, row), chosen) << "row " << row;
    }
  }
  EXPECT_TRUE(run_steps(level_groups_cancelling(g)));
  EXPECT_EQ(members(w, 1), before);
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("group picks"));
}

// A group named with accented letters in the dialog's name field is listed as it was typed.
// Fault: the list of groups took the names as texts to show as they are, so a plain list (and
// the row text the list hands on) gave the escaped form the program keeps texts in
// ("Gr\:un \'e" for the name typed).
TEST_F(LevelGroupsProgram, AGroupNamedWithAccentsIsListedAsTyped) {
  const std::string name = "Gr\xc3\xbcn \xc3\xa9";
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelGroupsDialog* g = nullptr;
  ASSERT_TRUE(run_steps(group_one_chosen("group names", &w, &d, &g)));
  std::vector<Step> steps = activate(&g->window);
  for (const Step& s : field_typing([&] { return &g->window; }, [&] { return &g->name_field; }, name))
    steps.push_back(s);
  // Until the whole name is stored as the group's name (as the field holds it).
  steps.push_back(settled([&] {
    char typed[64] = {};
    text_encode_into(g->group_texts[1], typed, sizeof typed, nullptr);
    return g->group_texts[1] != g->number_texts[1] && typed == name;
  }));
  ASSERT_TRUE(run_steps(steps)) << "the group was not named";
  screenshot(&g->window, "level_groups_named");
  list_entry_fetch(&g->groups_list, 1);
  ASSERT_NE(g->groups_list.cached_text, nullptr);
  EXPECT_EQ(std::string(g->groups_list.cached_text), name);
  EXPECT_TRUE(run_steps(level_groups_cancelling(g)));
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("group names"));
}

// Level rows show at most eight bytes of the level's name as the user reads it: a name whose
// accented letter (kept as its escape, "\'e") ends within those bytes shows the letter, as the
// same name kept in plain UTF-8 does; a name of only the letters before it shows no such letter.
// Fault: the eight bytes were cut from the kept form, inside the letter's escape, so the row
// showed a broken escape in place of the letter.
TEST_F(LevelGroupsProgram, ALevelNameIsCutAsItIsShownNotInsideAnEscape) {
  XsheetWindow* w = nullptr;
  LevelPropertiesDialog* d = nullptr;
  LevelGroupsDialog* g = nullptr;
  // Rows 1 to 3: the accented letter kept as an escape (9 bytes), the same name in UTF-8 (the 8
  // bytes shown), and the letters before it.
  const char* names[] = {"abcdef\\'e", "abcdef\xc3\xa9", "abcdef"};
  std::vector<Step> steps = opened_at_a1("level row names", &w, {"a001"});
  steps.push_back({[&w, &names] {
    if (!xsheet_levels_create(w->xsheet, w->xsheet->levels, 3)) return false;
    ColumnEntry* l = w->xsheet->levels->next;
    for (const char* name : names) {
      if (!l || !l->column) return false;
      std::strcpy(l->column->content_name, name);
      l = l->next;
    }
    return true;
  }, 5});
  for (const Step& s : level_groups_opening(&w, &d, &g)) steps.push_back(s);
  steps.push_back({[this, &g] {
    row_click(g, g->groups_list, 1, 0);
    return true;
  }, 5});
  steps.push_back({[&g] { return g->selected_group == 1; }, 10});
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  const ListGadget& list = g->levels_list;
  ASSERT_EQ(list.top_row, 0u);
  auto row_pixels = [&](int32_t row) {
    const int32_t y = list.view.y1 + row * list.row_height - list.top_offset;
    return region_pixels(xid(&g->window), Rect{list.view.x1 + list.row_height, y, list.view.x2, y + list.row_height});
  };
  const std::vector<uint32_t> escaped = row_pixels(1), plain = row_pixels(2), before = row_pixels(3);
  ASSERT_FALSE(escaped.empty());
  EXPECT_TRUE(escaped == plain) << "the name kept with an escape is not shown as the same name in UTF-8";
  EXPECT_FALSE(escaped == before) << "the accented letter is not shown";
  EXPECT_TRUE(run_steps(level_groups_cancelling(g)));
  EXPECT_TRUE(run_steps(properties_closing(d)));
  EXPECT_TRUE(run_steps(closing_unsaved(&w)));
  EXPECT_TRUE(scene_removed("level row names"));
}

}  // namespace
