// The x-sheet window and its player view: the frames the player shows move the table's cursor
// into the column of the layer picked in the player, a level window playing on its own keeps its
// place, and a change of the x-sheet's format gives the player its new range. Also which rights
// leave Edit its level window.
#include "tests/windows/xsheet/level_window_fixture.h"

#include "camera/column_layer.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "player/player_services.h"
#include "scene/object_paths.h"
#include "scene/xsheet_format.h"
#include "gui/theme.h"
#include "windows/level/level_groups_dialog.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetPlayFollowTest : public LevelWindowFixture {
 protected:
  // A step that starts playing the x-sheet from the table's cursor; *view is the player view
  // when it opened.
  Step play_step(XsheetWindow* w, XsheetTable* t, PlayerWindow** view) {
    return {[w, t, view] {
              xsheet_play(w, t);
              *view = view_of(w);
              return true;
            }, 20};
  }

  // Two levels of ten frames, each exposing its own picture, open in an x-sheet window with the
  // cursor on the first level's row 1.
  struct PlayedSheet {
    XsheetWindow* window = nullptr;
    XsheetTable* table = nullptr;
    ObjectId items[2] = {};
    ColumnEntry* level[2] = {};
    TableColumn* column[2] = {};
  };
  PlayedSheet open_sheet(const char* prefix) {
    PlayedSheet s;
    XsheetRecord* x = new_xsheet(2);
    if (!x || !x->levels || !x->levels->next) return s;
    PathContext root = path_context_root(scene_);
    for (int i = 0; i < 2; ++i) {
      char name[40];
      std::snprintf(name, sizeof name, "%s%d", prefix, i);
      AttributeRecord* head = object_create_at_path(name, &root, 'P', 0);
      if (!head) return s;
      s.items[i] = head->size & ~0xFFFu;
    }
    s.level[0] = x->levels;
    s.level[1] = x->levels->next;
    for (int i = 0; i < 2; ++i) expose(s.level[i], {{10, item_cell(s.items[i])}});
    XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
    if (!w || !w->active_table) return s;
    for (TableColumn* c = w->active_table->columns; c; c = c->next)
      for (int i = 0; i < 2; ++i)
        if (column_level(c) == s.level[i]) s.column[i] = c;
    if (!s.column[0] || !s.column[1]) return s;
    xsheet_table_set_cursor(w->active_table, s.column[0], 1);
    s.window = w;
    s.table = w->active_table;
    return s;
  }

  static PlayerWindow* view_of(XsheetWindow* w) {
    return w->player && (w->state & kXsheetWindowPlayerOpen) ? &w->player->view : nullptr;
  }

  // The level of the layer row selected in the player's layer list.
  static const ColumnEntry* selected_level(const PlayerWindow* p) {
    const int32_t row = p->list_value.choice;
    if (!p->rows || row < 0 || uint32_t(row) >= p->row_count || !p->rows[row].layer) return nullptr;
    return p->rows[row].layer->level;
  }
};

// The player shows frames while the second level's layer is picked in it: the cursor goes to
// that level's column at each frame shown. A frame shown while the level window plays on its own
// leaves the cursor where it was.
TEST_F(XsheetPlayFollowTest, ThePlayerMovesTheCursorToThePickedLayersColumn) {
  const PlayedSheet s = open_sheet("pf");
  ASSERT_NE(s.window, nullptr);
  XsheetWindow* w = s.window;
  XsheetTable* t = s.table;
  PlayerWindow* p = nullptr;
  TableColumn* column_after_pick = nullptr;
  uint32_t row_after_pick = 0, row_while_level_plays = 0;
  TableColumn* column_while_level_plays = nullptr;
  bool level_open = false;
  std::vector<Step> steps = {
      focus_step(w),
      play_step(w, t, &p),
      {[&, tries = 0]() mutable {
         // The player's layer rows exist once it has composed a frame.
         if (!p) return true;
         view_goto_frame(p, 2, s.level[1]);
         return selected_level(p) == s.level[1] || ++tries > 300;
       }},
      {[&] {
         if (p) player_show_frame(p, 6);
         return true;
       }},
      {[&, tries = 0]() mutable {
         if (t->cursor_row != 6 && ++tries < 300) return false;
         column_after_pick = t->cursor_column;
         row_after_pick = t->cursor_row;
         return true;
       }},
      {[&] {
         xsheet_table_set_cursor(t, s.column[0], 1);
         level_open = xsheet_level_window_open(w, s.items[0] | 0x80000000u, kLevelModeChoose) == STATUS_OK &&
                      w->level_window->sheet_pane;
         if (level_open) w->level_window->content_playing = 1;
         return true;
       }, 20},
      {[&] {
         if (p) player_show_frame(p, 8);
         return true;
       }, 30},
      {[&] {
         column_while_level_plays = t->cursor_column;
         row_while_level_plays = t->cursor_row;
         if (level_open) w->level_window->content_playing = 0;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr) << "the player view opened";
  EXPECT_EQ(column_after_pick, s.column[1]) << "the picked layer's column";
  EXPECT_EQ(row_after_pick, 6u);
  ASSERT_TRUE(level_open);
  EXPECT_EQ(column_while_level_plays, s.column[0]) << "a level window playing on its own is left alone";
  EXPECT_EQ(row_while_level_plays, 1u);
}

// The x-sheet's format gets a range (frames 3 to 7): the showing player plays in it; a block in
// the table keeps the block's range.
TEST_F(XsheetPlayFollowTest, AFormatChangeGivesThePlayerItsRange) {
  const PlayedSheet s = open_sheet("fr");
  ASSERT_NE(s.window, nullptr);
  XsheetWindow* w = s.window;
  XsheetTable* t = s.table;
  PlayerWindow* p = nullptr;
  uint32_t first = ~0u, length = ~0u, block_first = ~0u, block_length = ~0u;
  std::vector<Step> steps = {
      focus_step(w),
      play_step(w, t, &p),
      {[&] {
         FrameFormat f{};
         xsheet_format_get(w->xsheet, &f);
         f.interval_first = 3;
         f.interval_second = 7;
         EXPECT_EQ(xsheet_format_set(w->xsheet, &f), STATUS_OK);
         return true;
       }},
      {[&, tries = 0]() mutable {
         if (!p) return true;
         if (p->play.first != 2 && ++tries < 300) return false;
         first = p->play.first;
         length = p->play.length;
         return true;
       }},
      {[&] {
         // A block in the table: the format's next change leaves the block's range.
         t->selection_column = s.column[0];
         t->selection_first = 4;
         t->selection_last = 5;
         t->flags |= kTableSelectionChanged;
         window_add_polled(&w->window);
         return true;
       }, 20},
      {[&] {
         FrameFormat f{};
         xsheet_format_get(w->xsheet, &f);
         f.interval_second = 9;
         EXPECT_EQ(xsheet_format_set(w->xsheet, &f), STATUS_OK);
         return true;
       }, 20},
      {[&] {
         if (p) {
           block_first = p->play.first;
           block_length = p->play.length;
         }
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(p, nullptr) << "the player view opened";
  EXPECT_EQ(first, 2u) << "the format's first frame less one";
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(block_first, 4u) << "a block keeps its own range";
  EXPECT_EQ(block_length, 2u);
}

// A group picked with the pointer in the effect cell dialog opened on a mover cell: a rich
// dialog theme writes the cell at once (the cell previews the change), a plain one leaves the
// cell as it was until the dialog ends.
TEST_F(XsheetPlayFollowTest, TheEffectCellDialogPreviewsInTheCellOnlyInARichTheme) {
  const uint32_t kept = theme_complexity(THEME_LOOK_DIALOG);
  const struct {
    uint32_t complexity;
    bool written;
  } cases[] = {{1, false}, {2, true}};
  for (const auto& c : cases) {
    theme_complexity_set(THEME_LOOK_DIALOG, c.complexity);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "ep%u", c.complexity);
    const PlayedSheet s = open_sheet(prefix);
    ASSERT_NE(s.window, nullptr);
    XsheetWindow* w = s.window;
    PathContext root = path_context_root(scene_);
    std::snprintf(prefix, sizeof prefix, "mv%u", c.complexity);
    AttributeRecord* head = object_create_at_path(prefix, &root, 'M', 0);
    ASSERT_NE(head, nullptr);
    const ObjectId mover = head->size & ~0xFFFu;
    expose(s.level[1], {{4, item_cell(mover)}});  // frames 10 to 13
    const uint32_t before = cell_code_at(s.level[1], 12);
    xsheet_table_set_cursor(s.table, s.column[1], 12);
    xsheet_window_command_send(w, 12, 0);
    LevelGroupsDialog* d = &w->effect_edit.dialog;
    ASSERT_TRUE(level_groups_is_open(d)) << c.complexity;
    uint32_t during = 0;
    std::vector<Step> steps = activate(&d->window);
    steps.push_back({[&] {
      if (!d->built) return false;
      const ListGadget& list = d->groups_list;
      const int x = list.view.x1 + 20;
      const int y = list.view.y1 + 3 * list.row_height - list.top_offset + list.row_height / 2 -
                    int32_t(list.top_row) * list.row_height;
      xtest_move_to(observer_, d->window.platform.x_window, x, y);
      button(true);
      button(false);
      return true;
    }});
    steps.push_back({[&] { return d->selected_group == 3; }, 10});
    steps.push_back({[&] {
      during = cell_code_at(s.level[1], 12);
      return true;
    }});
    // The script's end closes the windows.
    EXPECT_TRUE(run_steps(steps)) << c.complexity;
    if (c.written) {
      EXPECT_EQ(during & 0x7F, 3u) << "the picked group is in the cell";
      EXPECT_EQ(during & ~0xFFFu, before & ~0xFFFu) << "the same mover";
    } else {
      EXPECT_EQ(during, before) << "a plain theme writes nothing while the dialog is open";
    }
  }
  theme_complexity_set(THEME_LOOK_DIALOG, kept);
}

// Edit from the Actions tab opens the level window on the cursor level only for a user who
// keeps at least one capture entry of the Record button.
TEST_F(XsheetPlayFollowTest, EditOpensTheLevelWindowOnlyWithACaptureEntry) {
  const uint32_t saved = file_state()->rights;
  const uint32_t no_capture = kRightDigitizePicture | kRightDrawPicture | kRightDigitizeSound |
                              kRightEditSound | kRightEditMovements;
  const struct {
    uint32_t rights;
    bool opens;
  } cases[] = {{0, true}, {no_capture & ~kRightEditMovements, true}, {no_capture, false}};
  for (const auto& c : cases) {
    file_state()->rights = c.rights;
    const PlayedSheet s = open_sheet(c.opens ? "ed" : "en");
    ASSERT_NE(s.window, nullptr);
    XsheetWindow* w = s.window;
    bool opened = false;
    std::vector<Step> steps = {focus_step(w)};
    for (uint32_t code : {uint32_t(kXsTabActions), uint32_t(kXsEdit)})
      steps.push_back({[this, w, code] {
                         click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, code));
                         return true;
                       }, 10});
    steps.push_back({[&, tries = 0]() mutable {
      opened = w->level_window && (w->level_window->window.flags & WINDOW_OPEN);
      return opened || ++tries > 60;
    }});
    EXPECT_TRUE(run_steps(steps)) << std::hex << c.rights;
    EXPECT_EQ(opened, c.opens) << std::hex << c.rights;
  }
  file_state()->rights = saved;
}

// Edit needs a capture entry of the Record button: withholding every one of them (pictures,
// painting, sound capture and editing, movers) leaves none; any one left is enough.
TEST(XsheetCapturePermitted, EveryCaptureEntryMustBeWithheldToRefuse) {
  const uint32_t all = kRightDigitizePicture | kRightDrawPicture | kRightDigitizeSound | kRightEditSound |
                       kRightEditMovements;
  const struct {
    uint32_t rights;
    bool permitted;
  } cases[] = {
      {0, true},
      {all, false},
      {all & ~kRightDigitizePicture, true},
      {all & ~kRightDrawPicture, true},
      {all & ~kRightDigitizeSound, true},  // editing sounds alone withheld: sound capture stays
      {all & ~kRightEditMovements, true},
      {all | kRightPaintPicture | kRightPrint, false},
  };
  for (const auto& c : cases) EXPECT_EQ(xsheet_capture_permitted(c.rights), c.permitted) << std::hex << c.rights;
}

}  // namespace
