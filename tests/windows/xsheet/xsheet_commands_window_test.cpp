// The x-sheet window's cell commands worked with real input: a cell clicked, "Item:" pasted into it
// with the Paste button, a blank from the Blank button and from the cell menu, the "+" button,
// Undo, the x-sheet searched from the Search button's menu; Edit opening the level window on
// the cursor level; the paste of another scene's block asking about its missing items, answered
// each way; Play opening the player view, which the table's cursor follows.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <X11/keysym.h>

#include <chrono>
#include <cstring>

#include "gui/button.h"
#include "scene/cell_clipboard.h"
#include "scene/object_paths.h"
#include "windows/level/playback_override.h"
#include "windows/level/render_file_dialog.h"
#include "windows/level/level_window.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/effect_cell_dialog.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_items.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetCommandsWindowTest : public XsheetMessageFixture {
 protected:
  void TearDown() override {
    XsheetMessageFixture::TearDown();
    for (SceneRecord* s : others_) scene_destroy(s);
  }
  // Two levels of 12 frames: "aabbcc..." and all "d".
  XsheetRecord* two_levels() {
    XsheetRecord* x = new_xsheet(2);
    if (!x) return nullptr;
    for (char letter = 'a'; letter <= 'e'; ++letter) {
      const char name[2] = {letter, 0};
      ids_[letter - 'a'] = add_object(name, 'P');
    }
    std::vector<ExposureRun> runs;
    for (uint32_t k = 0; k < 6; ++k) runs.push_back({2, item_cell(ids_[k % 3])});
    expose(level_at(x, 0), runs);
    expose(level_at(x, 1), {{12, item_cell(ids_[3])}});
    return x;
  }
  static uint32_t code_at(ColumnEntry* level, uint32_t frame) {
    const uint32_t c = cell_code_at(level, frame);
    return c == ~0u ? c : c & ~0xFFFu;
  }
  static void cell_point(const XsheetTable* t, const TableColumn* c, uint32_t frame, int* x, int* y) {
    *x = xsheet_table_window_x(t, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4);
    *y = xsheet_table_row_y(t, frame) + t->row_height / 2;
  }
  Step click_cell_step(Window xw, XsheetTable* t, TableColumn** c, uint32_t frame) {
    return {[this, xw, t, c, frame] {
              int px, py;
              cell_point(t, *c, frame, &px, &py);
              xtest_move_to(observer_, xw, px, py);
              button(true);
              button(false);
              return true;
            }, 10};
  }
  Step click_step(XsheetWindow* w, uint32_t code) {
    return {[this, w, code] {
              click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, code));
              return true;
            }, 10};
  }
  ObjectId ids_[5] = {};
  std::vector<SceneRecord*> others_;
};

TEST_F(XsheetCommandsWindowTest, CellCommandsFromButtonsAndMenus) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  TableColumn* first = t->columns;
  TableColumn* second = first->next;
  ColumnEntry* one = level_at(x, 0);
  ColumnEntry* two = level_at(x, 1);
  const Window xw = w->window.platform.x_window;
  struct {
    uint32_t pasted = 0, blank = 0, menu_blank = 0, undone = 0, searched_row = 0;
    TableColumn* searched_column = nullptr;
    uint32_t lengthened = 0;
    long shot = 0;
  } seen;
  std::vector<Step> steps = {focus_step(w), click_cell_step(xw, t, &first, 4)};
  steps.push_back({[&] {
    std::strcpy(w->item_text, "e");
    return true;
  }});
  for (Step& s : choice_pick(w, kXsPaste, 0)) steps.push_back(s);
  steps.push_back(settled([&] { return code_at(one, 4) == ids_[4]; }));
  steps.push_back({[&] {
    seen.pasted = code_at(one, 4);
    return true;
  }});
  steps.push_back(click_cell_step(xw, t, &first, 6));
  steps.push_back(click_step(w, kXsBlank));
  steps.push_back(settled([&] { return code_at(one, 6) == 0; }));
  steps.push_back({[&] {
    seen.blank = code_at(one, 6);
    return true;
  }});
  // The cell menu's "Blank" (its fifth entry) on frame 9 of the second level.
  for (Step& s : context_menu_choose(
           xw, [&](int* px, int* py) { cell_point(t, second, 9, px, py); }, w->popup, 4))
    steps.push_back(s);
  steps.push_back(settled([&] { return code_at(two, 9) == 0; }));
  steps.push_back({[&] {
    seen.menu_blank = code_at(two, 9);
    return true;
  }});
  steps.push_back(click_step(w, kXsUndo));
  steps.push_back(settled([&] { return code_at(two, 9) == ids_[3]; }));
  steps.push_back({[&] {
    seen.undone = code_at(two, 9);
    return true;
  }});
  // "+" on frame 0 of the first level: its run grows by one frame.
  steps.push_back(click_cell_step(xw, t, &first, 0));
  for (Step& s : choice_pick(w, kXsPlus, 0)) steps.push_back(s);
  steps.push_back(settled([&] { return one->column->total_length == 13; }));
  steps.push_back({[&] {
    seen.lengthened = one->column->total_length;
    return true;
  }});
  // The Search button's "Search the X-sheet" for "d" from frame 0 of the first level: the second
  // level shows it on the cursor row.
  steps.push_back({[&] {
    std::strcpy(w->item_text, "d");
    return true;
  }});
  for (Step& s : choice_pick(w, kXsSearch, 1)) steps.push_back(s);
  steps.push_back(settled([&] { return t->cursor_column == second && t->cursor_row == 0; }));
  steps.push_back({[&] {
    seen.searched_column = t->cursor_column;
    seen.searched_row = t->cursor_row;
    seen.shot = screenshot(xw, "xsheet_cell_commands");
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(seen.pasted, ids_[4]) << "Paste enters \"Item:\"";
  EXPECT_EQ(seen.blank, 0u) << "Blank empties the cursor cell";
  EXPECT_EQ(seen.menu_blank, 0u);
  EXPECT_EQ(seen.undone, ids_[3]) << "Undo takes the menu's blank back";
  EXPECT_EQ(seen.lengthened, 13u);
  EXPECT_EQ(seen.searched_column, second);
  EXPECT_EQ(seen.searched_row, 0u);
  EXPECT_GT(seen.shot, 0);
}

// A paste of another scene's block that names items missing here asks first; "Do not copy"
// pastes the cells alone, "Also copy items" brings the items along.
TEST_F(XsheetCommandsWindowTest, PastingAnotherScenesBlockAsksAboutItsItems) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetRecord* other = xsheet_new(nullptr, "other", nullptr, 1);
  ASSERT_NE(other, nullptr);
  others_.push_back(other->scene);
  PathContext root = path_context_root(other->scene);
  AttributeRecord* head = object_create_at_path("stranger", &root, 'P', 0);
  ASSERT_NE(head, nullptr);
  const ObjectId stranger = head->size & ~0xFFFu;
  expose(other->levels, {{2, item_cell(stranger)}});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  TableColumn* first = t->columns;
  const Window xw = w->window.platform.x_window;
  PathContext here = path_context_root(scene_);
  bool asked_first = false, asked_second = false, copied_first = true, copied_second = false;
  std::vector<Step> steps = {focus_step(w)};
  const int answers[2] = {1, 0};  // "Do not copy", then "Also copy items"
  for (int round = 0; round < 2; ++round) {
    steps.push_back({[&] {
      // The other scene's block goes to its cell clipboard as a selection there puts it.
      ColumnCursor c;
      column_cursor_init(&c, other->levels->column, 0);
      clipboard_fill(other->scene, &c, 2);
      return true;
    }});
    steps.push_back(click_cell_step(xw, t, &first, 2 + 4 * uint32_t(round)));
    steps.push_back({[&] {
      std::strcpy(w->item_text, "/");
      return true;
    }});
    for (Step& s : choice_pick(w, kXsPaste, 0)) steps.push_back(s);
    steps.push_back(settled([&] { return open_message(kTextPasteQuestion) != nullptr; }));
    steps.push_back({[&, round] {
      (round ? asked_second : asked_first) = open_message(kTextPasteQuestion) != nullptr;
      return true;
    }});
    steps.push_back({[&, round] { return answer(kTextPasteQuestion, answers[round]); }, 10});
    steps.push_back({[&, round, tries = 0]() mutable {
      if (open_message(kTextPasteQuestion) && ++tries < 300) return false;
      (round ? copied_second : copied_first) =
          object_path_parse(&here, "stranger", nullptr, nullptr, nullptr) != nullptr;
      return true;
    }, 10});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(asked_first);
  EXPECT_FALSE(copied_first) << "\"Do not copy\"";
  EXPECT_TRUE(asked_second);
  EXPECT_TRUE(copied_second) << "\"Also copy items\"";
}

// Edit opens the level window on the cursor level with the selected item; Play opens the player
// view on the x-sheet, and a frame it shows moves the table's cursor.
TEST_F(XsheetCommandsWindowTest, EditOpensTheLevelWindowAndPlayIsFollowed) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  TableColumn* second = t->columns->next;
  const Window xw = w->window.platform.x_window;
  bool level_open = false, player_open = false;
  uint32_t followed = 0, viewed = 0;
  ColumnEntry* level_shown = nullptr;
  std::vector<Step> steps = {focus_step(w), click_cell_step(xw, t, &second, 3)};
  steps.push_back({[&] {
    std::strcpy(w->item_text, "d");
    return true;
  }});
  steps.push_back(click_step(w, kXsTabActions));
  steps.push_back(click_step(w, kXsEdit));
  steps.push_back({[&, tries = 0]() mutable {
    level_open = w->level_window && (w->level_window->window.flags & WINDOW_OPEN);
    if (!level_open && ++tries < 300) return false;
    level_shown = level_open ? w->level_window->column : nullptr;
    if (level_open) screenshot(w->level_window->window.platform.x_window, "xsheet_level_window");
    return true;
  }, 20});
  steps.push_back({[&] {
    xsheet_play(w, t);
    player_open = (w->state & kXsheetWindowPlayerOpen) != 0;
    if (player_open) level_play_follow(w, 7);
    followed = t->cursor_row;
    // The cursor moved in the table: the player view goes to its row at the window's next message.
    xsheet_table_set_cursor(t, t->cursor_column, 5);
    click_gadget(xw, *xsheet_window_gadget(w, kXsTabItems));
    return true;
  }, 20});
  ObjectId revealed = 0;
  steps.push_back({[&] {
    viewed = player_open ? w->player->view.play.current : 0;
    // The player stopped: the cursor cell's item is revealed on the side list.
    w->side_select = 0;
    level_play_follow(w, -1);
    revealed = w->side_select;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(level_open);
  EXPECT_EQ(level_shown, level_at(x, 1)) << "the cursor level";
  EXPECT_TRUE(player_open);
  EXPECT_EQ(followed, 7u);
  EXPECT_EQ(viewed, 5u) << "the player view follows the table's cursor";
  EXPECT_EQ(revealed, ids_[3]) << "stopping reveals the cursor cell's item";
}

// The "+" menu's pattern entries retime the block's runs: entry 4 + p applies pattern p, as the
// same pattern applied to an identical level shows.
TEST_F(XsheetCommandsWindowTest, ThePlusMenuPatternsRetimeTheBlock) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  for (char letter = 'a'; letter <= 'c'; ++letter) {
    const char name[2] = {letter, 0};
    ids_[letter - 'a'] = add_object(name, 'P');
  }
  const std::vector<ExposureRun> runs = {{1, item_cell(ids_[0])}, {3, item_cell(ids_[1])}, {2, item_cell(ids_[2])}};
  ColumnEntry* one = level_at(x, 0);
  ColumnEntry* two = level_at(x, 1);
  expose(one, runs);
  expose(two, runs);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->columns, nullptr);
  auto runs_of = [](ColumnEntry* level) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t f = 0; f < level->column->total_length;) {
      ColumnCursor c;
      if (column_cursor_init(&c, level->column, f) != STATUS_OK) break;
      const ExposureRun* run = column_cursor_run(&c);
      if (!run) break;
      out.push_back({run->length - c.offset, run->code});
      f += run->length - c.offset;
    }
    return out;
  };
  std::vector<Step> steps = {focus_step(w), {[&] {
                                               xsheet_table_set_cursor(t, t->columns, 0);
                                               xsheet_table_select(t, t->columns, 0, 5);
                                               return true;
                                             }, 10}};
  // Pattern 2 is the menu's seventh entry (choice 6).
  for (Step& s : choice_pick(w, kXsPlus, 5)) steps.push_back(s);
  // The choice handled before the runs are read.
  steps.push_back(handled());
  std::vector<std::pair<uint32_t, uint32_t>> picked;
  steps.push_back({[&] {
    picked = runs_of(one);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  column_runs_retime(two, 0, 6, 2);
  EXPECT_EQ(picked, runs_of(two));
  EXPECT_NE(picked, (std::vector<std::pair<uint32_t, uint32_t>>{{1, item_cell(ids_[0])}, {3, item_cell(ids_[1])}, {2, item_cell(ids_[2])}}));
}

}  // namespace

namespace {

// A click on Delete deletes one frame at the cursor; holding it down repeats the deletion while
// it is held and stops when it is let go.
TEST_F(XsheetCommandsWindowTest, HoldingDeleteRepeatsItUntilReleased) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns);
  TableColumn* first = t->columns;
  ColumnEntry* one = level_at(x, 0);
  const Window xw = w->window.platform.x_window;
  uint32_t after_click = 0, after_hold = 0, settled = 0;
  bool flashing = false, flash_after = true;
  using Clock = std::chrono::steady_clock;
  Clock::time_point since;
  std::vector<Step> steps = {focus_step(w), click_cell_step(xw, t, &first, 0), click_step(w, kXsDelete)};
  steps.push_back({[&, tries = 0]() mutable {
    if (w->flash_button && (w->flash_button->flags & GADGET_PRESS_GRAB) && ++tries < 300) return false;
    after_click = one->column->total_length;
    int px, py;
    hit_centre(*xsheet_window_gadget(w, kXsDelete), &px, &py);
    xtest_move_to(observer_, xw, px, py);
    button(true);
    since = Clock::now();
    return true;
  }, 10});
  steps.push_back({[&] {
    flashing = flashing || (w->state & kXsheetWindowFlash);
    return Clock::now() - since > std::chrono::milliseconds(1500);
  }, 20});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 20});
  // The release is read once the button lets go of the pointer (on a busy machine a repeat tick
  // can still come before the release is handled).
  steps.push_back({[&, tries = 0]() mutable {
    if ((xsheet_window_gadget(w, kXsDelete)->flags & GADGET_GRAB) && ++tries < 300) return false;
    after_hold = one->column->total_length;
    since = Clock::now();
    return true;
  }, 10});
  steps.push_back({[&] {
    if (Clock::now() - since < std::chrono::milliseconds(600)) return false;
    settled = one->column->total_length;
    flash_after = (w->state & kXsheetWindowFlash) != 0;
    return true;
  }, 20});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(after_click, 11u) << "a click deletes one frame";
  EXPECT_TRUE(flashing) << "the held button's flash timer runs";
  EXPECT_LE(after_hold + 3, after_click) << "the held button deleted again and again";
  EXPECT_EQ(settled, after_hold) << "letting go stops the repeat";
  EXPECT_FALSE(flash_after) << "and the flash";
}

}  // namespace

namespace {

// "Adjust" from the side list: on the effects page the selected effect opens the effect cell
// dialog with that effect's code; on the items page a mover item opens it with the mover, and a
// picture does not.
TEST_F(XsheetCommandsWindowTest, AdjustFromTheSideListOpensTheEffectCellDialog) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  const ObjectId mover = add_object("move", 'M');
  ASSERT_NE(mover, 0u);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  const LevelGroupsDialog* d = &w->effect_edit.dialog;
  xsheet_window_tab_select(w, kXsTabEffects);
  for (uint32_t row : {0u, 6u, 34u}) {
    w->side_row = row;
    xsheet_window_command_send(w, 14, 0);
    EXPECT_TRUE(level_groups_is_open(d)) << row;
    EXPECT_TRUE(w->state & kXsheetWindowEffectDialog) << row;
    EXPECT_EQ(w->effect_edit.start_code, kEffectCellCodes[row]) << row;
    effect_cell_dialog_close(w);
  }
  xsheet_window_tab_select(w, kXsTabItems);
  side_list_reveal_item(w, ids_[1]);
  xsheet_window_command_send(w, 14, 0);
  EXPECT_FALSE(level_groups_is_open(d)) << "a picture has nothing to adjust";
  side_list_reveal_item(w, mover);
  xsheet_window_command_send(w, 14, 0);
  EXPECT_TRUE(level_groups_is_open(d));
  EXPECT_EQ(w->effect_edit.start_code & ~0xFFFu, mover & ~0xFFFu);
  effect_cell_dialog_close(w);
}

}  // namespace
namespace {

// Save with the alternate binding (Control and the left button) opens the render-file dialog for
// the x-sheet; the Play button's second entry opens the playback-override dialog.
TEST_F(XsheetCommandsWindowTest, SaveWithAltRendersAndPlayOffersThePlaybackOverride) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  // A new x-sheet's scene belongs to the program's current movie; this one is kept outside any.
  x->scene->movie = nullptr;
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  const Window xw = w->window.platform.x_window;
  bool rendered = false, overridden = false;
  std::vector<Step> steps = {focus_step(w)};
  steps.push_back({[&] {
    int px, py;
    hit_centre(*xsheet_window_gadget(w, kXsSave), &px, &py);
    xtest_move_to(observer_, xw, px, py);
    const KeyCode control = XKeysymToKeycode(observer_, XK_Control_L);
    XTestFakeKeyEvent(observer_, control, True, CurrentTime);
    button(true);
    button(false);
    XTestFakeKeyEvent(observer_, control, False, CurrentTime);
    XFlush(observer_);
    return true;
  }, 10});
  steps.push_back({[&] {
    rendered = w->render_file && (w->render_file->window.flags & WINDOW_OPEN);
    if (!rendered) return false;
    render_file_close(w->render_file, 0);
    return true;
  }, 10});
  for (const Step& step : choice_pick(w, kXsPlay, 1)) steps.push_back(step);
  // The dialog record is made and asked to open; a scene kept outside any movie has no movie
  // format to override, so it stays closed.
  steps.push_back({[&] {
    overridden = w->playback_override != nullptr;
    if (overridden) EXPECT_FALSE(w->playback_override->window.flags & WINDOW_OPEN);
    return overridden;
  }, 10});
  EXPECT_TRUE(run_steps(steps, 4000));
  EXPECT_TRUE(rendered) << "the render-file dialog opened";
  EXPECT_TRUE(overridden) << "the playback-override dialog was asked for";
}

}  // namespace

namespace {

// Opening the cell under the cursor: a mover item's cell opens the effect cell dialog with that
// mover, over the cell's run.
TEST_F(XsheetCommandsWindowTest, AMoverCellOpensTheEffectCellDialog) {
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  const ObjectId mover = add_object("move", 'M');
  ASSERT_NE(mover, 0u);
  expose(level_at(x, 1), {{4, item_cell(mover)}});  // frames 12 to 15, after the picture's run
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns && t->columns->next);
  xsheet_table_set_cursor(t, t->columns->next, 13);
  xsheet_window_command_send(w, 12, 0);
  EXPECT_TRUE(level_groups_is_open(&w->effect_edit.dialog));
  EXPECT_EQ(w->effect_edit.start_code & ~0xFFFu, mover & ~0xFFFu);
  effect_cell_dialog_close(w);
  xsheet_table_set_cursor(t, t->columns, 1);
  xsheet_window_command_send(w, 12, 0);
  EXPECT_FALSE(level_groups_is_open(&w->effect_edit.dialog)) << "a picture cell has nothing to adjust";
}

}  // namespace

namespace {

// The menu buttons "+", "-" and Back act once on a click; held down they repeat their step until
// let go, and the release adds no step of its own after the repeats.
TEST_F(XsheetCommandsWindowTest, HoldingTheMenuButtonsRepeatsTheirStep) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    uint32_t code;
    int32_t sign;  // of the change a step makes
    bool rows;     // the cursor row changes, else the level's length (Back enters the previous
                   // item and moves on)
    int32_t before, after_click, after_hold, settled;
  };
  Case cases[] = {{kXsPlus, 1, false, 0, 0, 0, 0}, {kXsMinus, -1, false, 0, 0, 0, 0}, {kXsBack, 1, true, 0, 0, 0, 0}};
  XsheetRecord* x = two_levels();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = w->active_table;
  ASSERT_TRUE(t && t->columns);
  TableColumn* first = t->columns;
  ColumnEntry* one = level_at(x, 0);
  const Window xw = w->window.platform.x_window;
  Clock::time_point since;
  std::vector<Step> steps = {focus_step(w)};
  for (Case& c : cases) {
    auto measure = [&c, t, one] { return int32_t(c.rows ? t->cursor_row : one->column->total_length); };
    steps.push_back(click_cell_step(xw, t, &first, 11));
    steps.push_back({[&c, measure] {
      c.before = measure();
      return true;
    }});
    steps.push_back(click_step(w, c.code));
    steps.push_back({[&, measure, tries = 0]() mutable {
      if ((xsheet_window_gadget(w, c.code)->flags & GADGET_GRAB) && ++tries < 300) return false;
      c.after_click = measure();
      int px, py;
      hit_centre(*xsheet_window_gadget(w, c.code), &px, &py);
      xtest_move_to(observer_, xw, px, py);
      button(true);
      since = Clock::now();
      return true;
    }, 10});
    steps.push_back({[&] { return Clock::now() - since > std::chrono::milliseconds(1500); }, 20});
    steps.push_back({[&, measure] {
      c.after_hold = measure();
      button(false);
      return true;
    }, 20});
    steps.push_back({[&, tries = 0]() mutable {
      if ((xsheet_window_gadget(w, c.code)->flags & GADGET_GRAB) && ++tries < 300) return false;
      since = Clock::now();
      return true;
    }, 10});
    steps.push_back({[&, measure] {
      if (Clock::now() - since < std::chrono::milliseconds(600)) return false;
      c.settled = measure();
      return true;
    }, 20});
  }
  EXPECT_TRUE(run_steps(steps));
  for (const Case& c : cases) {
    EXPECT_EQ(c.after_click - c.before, c.sign) << c.code << ": a click makes one step";
    EXPECT_GE((c.after_hold - c.after_click) * c.sign, 3) << c.code << ": held, the step repeats";
    EXPECT_LE((c.settled - c.after_hold) * c.sign, 1) << c.code << ": letting go stops the repeat";
  }
}

}  // namespace
