// The tips over a level head come from the help set's head texts: "head_name" formatted with the
// level's name and mode, "head_id" with its identifier, "head_checkbox" as it is; without them
// the bare name, and no tip for the enable box or a sizer.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <string>

#include "foundation/text_sets.h"
#include "foundation/text_tables.h"
#include "gui/input_task.h"
#include "gui/message_codes.h"
#include "windows/xsheet/table/table_input.h"

namespace {

const TextTableEntry kHeadHelp[] = {
    {0x1000422D, 0, "Level %s"},
    {0x1000422F, 0, "%s, a %s level"},
    {0x10004227, 0, "Shows or hides the level"},
    {0, 0, nullptr},
};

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
  GTEST_SKIP() << "the program ships no help texts: a help set of the test's own would be texts "
                  "the program does not install";
  gui_tips_option_set(1);
  ASSERT_EQ(texts_load(text_set_help(), kHelpKeyTable, kHeadHelp, make_tag("HELP")), STATUS_OK);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  ColumnEntry* level = level_at(x, 0);
  name_buffer_set(&level->name, "walk");
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  const std::string id(level->column->content_name, strnlen(level->column->content_name, 4));
  EXPECT_EQ(tip_of(w, t, kPartName), "walk, a Normal level");
  EXPECT_EQ(tip_of(w, t, kPartIdentifier), "Level " + id);
  EXPECT_EQ(tip_of(w, t, kPartEnableBox), "Shows or hides the level");
  EXPECT_EQ(tip_of(w, t, kPartLeftSizer), "") << "no help text: no tip";
}

// Without the help texts the tip is the bare name.
TEST_F(HeadTipsTest, WithoutHelpTextsTheNameAlone) {
  gui_tips_option_set(1);
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  name_buffer_set(&level_at(x, 0)->name, "walk");
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(tip_of(w, &w->panes->tables[0], kPartName), "walk");
  EXPECT_EQ(tip_of(w, &w->panes->tables[0], kPartEnableBox), "");
}

}  // namespace
