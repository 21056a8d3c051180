// An x-sheet window open while German is chosen in the preferences is made anew in German and
// goes on where the animator left it: "Item:" shows the same text, which is the text the
// window's commands use, the side list keeps its row (an effect's on the Effects page too), and
// the cursor, the block and the page stay; "Next" afterwards enters what it entered before.
#include "tests/program/language_choosing.h"

#include <X11/keysym.h>

#include <fstream>
#include <string>
#include <vector>

#include "gui/list_view.h"
#include "gui/text_input.h"
#include "scene/scene_notify.h"

namespace {

class XsheetLanguageSwitch : public ChosenLanguageProgram {
 protected:
  void german_file_write() {
    std::ofstream(language_path()) << "/* GERM base */\nthumbnails = \"Miniaturbilder der Ebenen in der Liste\"\n";
  }
  ListGadget& side_list() { return xsheet_gadget_entry(w_, kXsSideList)->list; }
  // The text the "Item:" field shows: the runs it laid out to draw.
  std::string item_shown() {
    const InputGadget& in = xsheet_gadget_entry(w_, kXsItem)->input;
    std::string shown;
    for (const InputSegment& s : in.segments)
      if (s.text) shown.append(s.text, size_t(s.length));
    return shown;
  }
  // A new scene's window with items a001 to a005 listed on its Items page, the cursor on A2.
  std::vector<Step> opened(const char* scene) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, &w_);
    steps.push_back({[this] {
      items_made(w_, {"a001", "a002", "a003", "a004", "a005"});
      scene_notify_contents(w_->xsheet->scene, 0);
      return true;
    }});
    steps.push_back({[this] { return list_row_count(&side_list()) == 5; }, 10});
    for (const Step& s : cursor_to(&w_, 0, 1)) steps.push_back(s);
    return steps;
  }
  Step row_pressed(uint32_t row) {
    return acted([this, row] { list_row_press(&w_->window, side_list(), row); });
  }

  XsheetWindow* w_ = nullptr;
};

// An item chosen on the side list; in the second case a001 is entered into the cursor cell and
// the cell is clicked again after it, which copies that cell as a block into the cell clipboard
// and so makes "Item:" "/".
// Faults: "Item:" went on showing what it had laid out last (empty, or the item chosen before
// the click) while the window used "/"; the rebuild after the language change laid it out
// anew, so that the field showed "/" where it had shown the item.
struct ItemCase {
  const char* scene;
  bool cursor_cell_clicked;
  const char* item;  // what "Item:" holds and shows
};
void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.scene; }
class XsheetLanguageSwitchItem : public XsheetLanguageSwitch, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(XsheetLanguageSwitchItem, ItemShowsAndEntersTheSameAfterTheSwitch) {
  const ItemCase& c = GetParam();
  german_file_write();
  std::vector<Step> steps = opened(c.scene);
  steps.push_back(row_pressed(1));
  if (c.cursor_cell_clicked) {
    // The click that gives the table the keys makes a block of the empty cell, which copies
    // nothing.
    steps.push_back(acted([this] { click_cell(w_, 0, 1); }));
    for (const Step& s : typed_entry(&w_, "a001", 2)) steps.push_back(s);
    for (const Step& s : cursor_to(&w_, 0, 1)) steps.push_back(s);
    steps.push_back(acted([this] { click_cell(w_, 0, 1); }));
  }
  ASSERT_TRUE(run_steps(steps));
  ASSERT_TRUE(wait_idle());
  EXPECT_STREQ(w_->item_text, c.item);
  EXPECT_EQ(item_shown(), c.item) << "before the switch";
  XsheetTable* t = w_->active_table;
  const TableColumn* block = t->selection_column;
  const uint32_t block_first = t->selection_first, block_last = t->selection_last;
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_TRUE(wait_idle());
  EXPECT_STREQ(w_->item_text, c.item);
  EXPECT_EQ(item_shown(), c.item) << "after the switch";
  EXPECT_EQ(w_->side_row, 1u);
  EXPECT_EQ(side_list().current_row, 1u);
  EXPECT_EQ(w_->state & (kXsheetWindowActionsTab | kXsheetWindowEffectsTab), 0u) << "the Items page";
  ASSERT_EQ(w_->active_table, t);
  EXPECT_EQ(t->cursor_column, column_at(t, 0));
  EXPECT_EQ(t->cursor_row, 1u);
  EXPECT_EQ(t->selection_column, block);
  if (block) {
    EXPECT_EQ(t->selection_first, block_first);
    EXPECT_EQ(t->selection_last, block_last);
  }
  // The preferences, which lie over the side panel, closed; then "Next" steps the side list on
  // to a003 and enters it at the cursor.
  steps = {acted([this] { click_gadget_of(&prefs()->window, prefs()->close_button.gadget); }),
           {[] { return prefs() == nullptr; }, 5}};
  for (const Step& s : activate(&w_->window)) steps.push_back(s);
  steps.push_back(acted([this] { click_gadget_of(&w_->window, *xsheet_window_gadget(w_, kXsNext)); }));
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(w_->side_row, 2u);
  const std::vector<std::string> cells = column_texts(w_, 0);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1], "a003");
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed(c.scene));
}

INSTANTIATE_TEST_SUITE_P(Items, XsheetLanguageSwitchItem,
                         ::testing::Values(ItemCase{"langitem", false, "a002"}, ItemCase{"langblock", true, "/"}),
                         [](const ::testing::TestParamInfo<ItemCase>& info) {
                           return std::string(info.param.cursor_cell_clicked ? "CursorCellClicked" : "ItemChosen");
                         });

// An effect chosen on the Effects page stays chosen: the list made anew shows it again.
// Fault: the list showed the first effect while the window kept the chosen one's row, so
// "Adjust" and "Paste" took another effect than the one shown.
TEST_F(XsheetLanguageSwitch, TheChosenEffectStaysChosen) {
  german_file_write();
  std::vector<Step> steps = opened("langeffect");
  steps.push_back(acted([this] { click_gadget_of(&w_->window, *xsheet_window_gadget(w_, kXsTabEffects)); }));
  steps.push_back({[this] { return (w_->state & kXsheetWindowEffectsTab) != 0; }, 10});
  steps.push_back(row_pressed(3));
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(w_->side_row, 3u);
  ASSERT_EQ(side_list().current_row, 3u);
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_TRUE(wait_idle());
  EXPECT_NE(w_->state & kXsheetWindowEffectsTab, 0u) << "the Effects page";
  EXPECT_EQ(w_->side_row, 3u);
  EXPECT_EQ(side_list().current_row, 3u) << "the row the list shows chosen";
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("langeffect"));
}

// An item far down a long side list, reached with the list's scroll bar, is still in view
// after the switch.
// Fault: the list made anew was scrolled to its top, its chosen row out of view.
TEST_F(XsheetLanguageSwitch, AChosenItemFarDownStaysInView) {
  german_file_write();
  ASSERT_NE(scene_made("langlong", {"main"}), nullptr);
  ASSERT_TRUE(run_steps(xsheet_opening("langlong", 0, &w_)));
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("b" + std::to_string(100 + i));
  std::vector<const char*> texts;
  for (const std::string& n : names) texts.push_back(n.c_str());
  ASSERT_TRUE(run_steps({{[&] {
                           items_made(w_, texts);
                           scene_notify_contents(w_->xsheet->scene, 0);
                           return true;
                         }},
                         {[&] { return list_row_count(&side_list()) == names.size(); }, 10}}));
  const uint32_t row = 50;
  int passes = 0;
  ASSERT_TRUE(run_steps({{[&] { return list_row_click_by_arrows(&w_->window, side_list(), int32_t(row), &passes); }},
                         handled()}));
  ASSERT_EQ(w_->side_row, row);
  ASSERT_STREQ(w_->item_text, "b150");
  ASSERT_TRUE(run_steps(german_choosing()));
  ASSERT_TRUE(wait_idle());
  const ListGadget& list = side_list();
  EXPECT_EQ(list.current_row, row);
  EXPECT_STREQ(w_->item_text, "b150");
  EXPECT_EQ(item_shown(), "b150");
  const int32_t top = int32_t(row) * list.row_height - (int32_t(list.top_row) * list.row_height + list.top_offset);
  EXPECT_GE(top, 0) << "the chosen row lies above the list's view";
  EXPECT_LE(top + list.row_height, list.view.y2 - list.view.y1) << "the chosen row lies below the list's view";
  EXPECT_TRUE(run_steps(closing_unsaved(&w_)));
  EXPECT_TRUE(scene_removed("langlong"));
}

}  // namespace

