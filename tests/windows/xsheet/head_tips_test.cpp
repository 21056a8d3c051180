// The tips over a level head come from the program's help texts: "head_name" formatted with the
// level's name and mode, "head_noname" with the mode alone, "head_id" with its identifier, the
// enable box's and the sizers' texts as they are.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <string>

#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "windows/xsheet/table/table_input.h"

namespace {

class HeadTipsTest : public XsheetFixture {
 protected:
  // The tip the table shows when asked over a part of its first level's head.
  static std::string tip_of(XsheetWindow* w, XsheetTable* t, uint32_t part) {
    w->window.overlay_data = nullptr;
    t->hover_column = t->columns;
    t->hover_part = part;
    MessageRecord m{};
    m.code = MSG_TIP_REQUEST;
    xsheet_table_tip(t, &m);
    return w->window.overlay_data ? static_cast<const char*>(w->window.overlay_data) : "";
  }
};

TEST_F(HeadTipsTest, HeadTipsTakeTheHelpSetsTexts) {
  gui_tips_option_set(1);
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  ColumnEntry* level = level_at(x, 0);
  name_buffer_set(&level->name, "walk");
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  const std::string id(level->column->content_name, strnlen(level->column->content_name, 4));
  const struct {
    uint32_t part;
    std::string tip;
  } cases[] = {
      {kPartName, "walk, a Normal level"},
      {kPartIdentifier, "Level " + id},
      {kPartEnableBox, "Shows or hides the level"},
      {kPartLeftSizer, "Drag to move the level, click to add a level in front of it"},
      {kPartRightSizer, "Drag to move the level, click to add a level after it"},
  };
  for (const auto& c : cases) EXPECT_EQ(tip_of(w, t, c.part), c.tip) << "part " << c.part;
}

// A level without a name is told by its mode.
TEST_F(HeadTipsTest, ANamelessLevelIsToldByItsMode) {
  gui_tips_option_set(1);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  name_buffer_set(&level_at(x, 0)->name, "");
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(tip_of(w, &w->panes->tables[0], kPartName), "A Normal level");
}

}  // namespace
