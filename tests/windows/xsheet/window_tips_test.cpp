// Tips of the x-sheet window through the real event loop: a button names itself with the keys of
// its actions (both of them when it has two), a cell under the resting pointer shows its item's
// or effect's tip, and a palette change rebuilds the thumbnail rows at the next idle pass.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include "files/message_texts.h"
#include "foundation/key_map.h"
#include "foundation/shortcut_names.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "gui/input_task.h"
#include "display/view_colour.h"
#include "image/gamma_record.h"
#include "scene/movie_record.h"
#include "scene/movie_watchers.h"
#include "scene/scene_notify.h"
#include "windows/level/item_list_rows.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_rows.h"
#include "windows/xsheet/table/table_input.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr int32_t kFirstSlot = 27, kSecondSlot = 68;

int g_side_row_paints = 0;
int (*g_side_row_paint)(ListRowDrawer*) = nullptr;

int counting_side_row_paint(ListRowDrawer* d) {
  ++g_side_row_paints;
  return g_side_row_paint(d);
}

class WindowTipsTest : public XsheetFixture {
 protected:
  void SetUp() override {
    XsheetFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    gui_tips_option_set(1);
    help_complexity_ = theme_complexity(THEME_HELP);
    theme_complexity_set(THEME_HELP, 2);
  }
  // The program's key bindings (its defaults: a fresh data root holds no key file) and its help
  // look come back.
  void TearDown() override {
    keymap_clear();
    EXPECT_EQ(keymap_fill_defaults(), STATUS_OK);
    theme_complexity_set(THEME_HELP, help_complexity_);
    XsheetFixture::TearDown();
  }
  uint32_t help_complexity_ = 0;
  // Only the two test slots carry keys: the first action's and the second's.
  static void bind_only(const char* first, const char* second) {
    keymap_clear();
    const uint32_t a[2] = {action_by_name(first), kActionDisable};
    ASSERT_NE(a[0], 0u) << first;
    ASSERT_EQ(keymap_set_key(kFirstSlot, a, nullptr), STATUS_OK);
    if (!second) return;
    const uint32_t b[2] = {action_by_name(second), kActionDisable};
    ASSERT_NE(b[0], 0u) << second;
    ASSERT_EQ(keymap_set_key(kSecondSlot, b, nullptr), STATUS_OK);
  }
  static std::string key_names(bool both) {
    ShortcutList list = uint32_t(kFirstSlot + 1) << 24;
    if (both) list |= uint32_t(kSecondSlot + 1) << 16;
    char text[256];
    key_combo_name(list, text, sizeof text, 0);
    return text;
  }
  // What a tip showed once the pointer rested at a point: its text and its key line.
  struct Shown {
    std::string text, keys;
  };
  // Steps that move the pointer to a point of the window and, once the tip that was up went and
  // a new one came up, keep what it shows; `before` runs first. With `away` the pointer first
  // goes onto that gadget, which takes down a tip the table still shows.
  std::vector<Step> rest_steps(XsheetWindow* w, std::function<void(int*, int*)> point, Shown* shown,
                               std::function<void()> before = nullptr, GadgetRecord* away = nullptr) {
    const Window xw = w->window.platform.x_window;
    std::vector<Step> steps;
    if (away) {
      steps.push_back({[this, xw, away] {
        int x, y;
        hit_centre(*away, &x, &y);
        xtest_move_to(observer_, xw, x, y);
        return true;
      }});
      // The pointer is over the other gadget before it moves on.
      steps.push_back({[w, away] { return (away->flags & GADGET_HOVER) && !(w->window.flags & WINDOW_OVERLAY); }});
    }
    steps.push_back({[this, xw, point, before] {
      if (before) before();
      int x, y;
      point(&x, &y);
      xtest_move_to(observer_, xw, x, y);
      return true;
    }});
    steps.push_back({[w] { return !(w->window.flags & WINDOW_OVERLAY); }});
    steps.push_back({[w, shown] {
      if (!(w->window.flags & WINDOW_OVERLAY) || !w->window.overlay_data) return false;
      shown->text = static_cast<const char*>(w->window.overlay_data);
      shown->keys = w->window.overlay_text;
      return true;
    }});
    return steps;
  }
};

TEST_F(WindowTipsTest, AButtonsTipNamesItWithTheKeysOfItsActions) {
  struct Case {
    uint32_t code;
    uint32_t choice;  // the insert-mode choice shown
    uint32_t text;
    const char* first;
    const char* second;
  } cases[] = {
      {kXsPlay, 0, 4129, "xs_play_dialog", nullptr},
      {kXsPlus, 0, 4157, "xs_frame_add", "xs_peg_plus"},
      {kXsUndo, 0, 4175, "xs_undo", "xs_undo_keep_crsr"},
      {kXsStepValue, 0, 4147, "xs_step_minus", "xs_step_plus"},
      {kXsInsertMode, 1, 4291, "xs_insmode_step", "xs_insmode_clrstp"},
  };
  constexpr size_t n = sizeof cases / sizeof cases[0];
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  Shown shown[n];
  std::vector<Step> steps = {focus_step(w)};
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    GadgetRecord* g = xsheet_window_gadget(w, c.code);
    ASSERT_NE(g, nullptr) << c.code;
    auto point = [g](int* px, int* py) { hit_centre(*g, px, py); };
    auto before = [w, c] {
      bind_only(c.first, c.second);
      if (c.code == kXsInsertMode) {
        xsheet_gadget_entry(w, kXsInsertMode)->value.choice = c.choice;
        xsheet_insert_mode_mark(w);
      }
    };
    for (Step& s : rest_steps(w, point, &shown[i], before)) steps.push_back(s);
  }
  EXPECT_TRUE(run_steps(steps));
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << "gadget " << cases[i].code);
    EXPECT_EQ(shown[i].text, message_text_or_empty(cases[i].text));
    EXPECT_EQ(shown[i].keys, key_names(cases[i].second != nullptr));
  }
}

// A mover item's cell shows the mover tip and its code is taken back; an effect cell shows the
// effect with its values at the pointed frame of its run.
TEST_F(WindowTipsTest, ACellUnderTheRestingPointerShowsItsTip) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  const ObjectId mover = add_object("pan", 'M');
  ASSERT_NE(mover, 0u);
  const uint32_t effect = kEffectCellCodes[0];
  expose(level_at(x, 0), {{4, item_cell(mover)}});
  expose(level_at(x, 1), {{1, 0}, {5, effect}});
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_NE(t->info_out, nullptr) << "the program's theme gives the tables their cell tips";
  ASSERT_NE(t->columns, nullptr);
  ASSERT_NE(t->columns->next, nullptr);
  char expected_effect[100];
  effect_tip_text(effect, 2, 5, expected_effect, sizeof expected_effect);
  ASSERT_NE(expected_effect[0], 0);
  auto cell = [t](const TableColumn* c, uint32_t frame) {
    return [t, c, frame](int* px, int* py) {
      *px = xsheet_table_window_x(t, (c->x_start + c->x_end) / 2);
      *py = xsheet_table_row_y(t, frame) + t->row_height / 2;
    };
  };
  Shown on_mover, on_effect, mover_again;
  CellInfo after_effect{}, after_mover{};
  std::vector<Step> steps = {focus_step(w)};
  for (Step& s : rest_steps(w, cell(t->columns, 2), &on_mover)) steps.push_back(s);
  GadgetRecord* help = xsheet_window_gadget(w, kXsHelp);
  ASSERT_NE(help, nullptr);
  for (Step& s : rest_steps(w, cell(t->columns->next, 3), &on_effect, nullptr, help)) steps.push_back(s);
  steps.push_back({[&] {
    after_effect = w->cell_info;
    return true;
  }});
  for (Step& s : rest_steps(w, cell(t->columns, 1), &mover_again, nullptr, help)) steps.push_back(s);
  steps.push_back({[&] {
    after_mover = w->cell_info;
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(on_mover.text, item_tip_gui_text(kTipItemMover));
  EXPECT_EQ(on_effect.text, expected_effect);
  EXPECT_EQ(mover_again.text, item_tip_gui_text(kTipItemMover));
  EXPECT_EQ(after_effect.run_length, 5u) << "an effect's cell information stays";
  // Once an item's tip is shown its code and run length are taken back.
  EXPECT_EQ(after_mover.cell_code, 0u);
  EXPECT_EQ(after_mover.resolved_code, 0u);
  EXPECT_EQ(after_mover.run_length, 0u);
}

// A palette change of the shown x-sheet, while thumbnails are shown on the items page, drops the
// thumbnails' palette tables and rebuilds the side list at the next idle pass; plain rows, the
// effects and other attributes ask for nothing.
TEST_F(WindowTipsTest, APaletteChangeRedrawsTheThumbnailRows) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  add_object("walk", 'P');
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  GadgetRecord* glyphs = xsheet_window_gadget(w, kXsThumbnails);
  ASSERT_NE(glyphs, nullptr) << "the program's theme draws the list's own rows";
  g_side_row_paint = w->side_drawer.paint;
  w->side_drawer.paint = counting_side_row_paint;
  struct Case {
    bool thumbnails, effects;
    uint8_t subtag;
    bool rebuilt;
  } cases[] = {
      {true, false, 'e', true},
      {false, false, 'e', false},
      {true, true, 'e', false},
      {true, false, 'd', false},
  };
  constexpr size_t n = sizeof cases / sizeof cases[0];
  struct Seen {
    bool marked = false, dropped = false, cleared = false;
    int painted_before = 0, painted_after = 0;
  } seen[n];
  std::vector<Step> steps = {focus_step(w)};
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    Seen& s = seen[i];
    steps.push_back({[w, glyphs, c] {
                       xsheet_window_tab_select(w, c.effects ? kXsTabEffects : kXsTabItems);
                       static_cast<GadgetValue*>(glyphs->value)->choice = c.thumbnails ? 1 : 0;
                       side_list_thumbnails_command(w);
                       return true;
                     }, 20});
    steps.push_back({[this, w, x, c, &s] {
                       w->side_binding.palette_built = true;  // as after a thumbnail with a palette
                       s.painted_before = g_side_row_paints;
                       scene_notify(scene_, kNotifyXsheetAttribute, x, 'P', c.subtag);
                       s.marked = (w->state & kXsheetWindowRelist) != 0;
                       s.dropped = !w->side_binding.palette_built;
                       return true;
                     }, 30});
    steps.push_back({[w, &s] {
                       s.cleared = !(w->state & (kXsheetWindowRelist | kXsheetWindowRelistUnfollowed));
                       s.painted_after = g_side_row_paints;
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps));
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << c.thumbnails << c.effects << int(c.subtag));
    EXPECT_EQ(seen[i].marked, c.rebuilt);
    EXPECT_EQ(seen[i].dropped, c.rebuilt);
    EXPECT_TRUE(seen[i].cleared) << "the idle pass did the rebuild";
    if (c.rebuilt) EXPECT_GT(seen[i].painted_after, seen[i].painted_before) << "the rows were drawn again";
  }
}

// The shown scene's movie: a new frame rate is taken and lays the window out at the idle pass,
// the title follows the movie's name; another movie's notice changes nothing.
TEST_F(WindowTipsTest, TheWindowFollowsItsMoviesFrameRateAndName) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  MovieRecord movie{}, other{};
  char name[] = "Films", renamed[] = "Shorts", other_name[] = "Other";
  movie.name = name;
  movie.frame_rate = 24 * 256;
  other.name = other_name;
  other.frame_rate = 30 * 256;
  scene_->movie = &movie;
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->frame_rate, 24u * 256);
  struct Seen {
    uint32_t rate = 0;
    bool relayout = false, laid_out = false;
    std::string title;
  } after_other, after_own;
  const bool done = run_steps({
      focus_step(w),
      {[&] {
         movie_notify(&other, kMovieSettingsChanged);
         after_other = {w->frame_rate, (w->state & kXsheetWindowRelayout) != 0, false, w->title};
         movie.frame_rate = 25 * 256;
         movie.name = renamed;
         movie_notify(&movie, kMovieSettingsChanged);
         after_own = {w->frame_rate, (w->state & kXsheetWindowRelayout) != 0, false, w->title};
         return true;
       }, 20},
      {[&] {
         after_own.laid_out = !(w->state & kXsheetWindowRelayout);
         return true;
       }},
  });
  scene_->movie = nullptr;
  EXPECT_TRUE(done);
  EXPECT_EQ(after_other.rate, 24u * 256);
  EXPECT_FALSE(after_other.relayout);
  EXPECT_EQ(after_other.title.find("Shorts"), std::string::npos);
  EXPECT_EQ(after_own.rate, 25u * 256);
  EXPECT_TRUE(after_own.relayout);
  EXPECT_NE(after_own.title.find("\"Shorts\""), std::string::npos) << after_own.title;
  EXPECT_TRUE(after_own.laid_out) << "the idle pass laid the window out";
}

// The display's view colours changing redraws the thumbnail rows, and only while thumbnails are
// shown.
TEST_F(WindowTipsTest, ViewColourChangesRedrawTheThumbnailRows) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  add_object("walk", 'P');
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  GadgetRecord* glyphs = xsheet_window_gadget(w, kXsThumbnails);
  ASSERT_NE(glyphs, nullptr);
  g_side_row_paint = w->side_drawer.paint;
  w->side_drawer.paint = counting_side_row_paint;
  int painted[2][2] = {};
  uint8_t shade = 0;
  std::vector<Step> steps = {focus_step(w)};
  for (int on = 1; on >= 0; --on) {
    steps.push_back({[w, glyphs, on] {
                       static_cast<GadgetValue*>(glyphs->value)->choice = uint32_t(on);
                       side_list_thumbnails_command(w);
                       return true;
                     }, 20});
    steps.push_back({[&painted, &shade, on] {
                       painted[on][0] = g_side_row_paints;
                       GammaRecord curves{};
                       view_colour_tables(&curves, kColourTablesRead, nullptr);
                       curves.flags |= kGammaSet1;
                       curves.curves[0][0] = ++shade;
                       view_colour_tables(&curves, kColourTablesSet, nullptr);
                       return true;
                     }, 20});
    steps.push_back({[&painted, on] {
                       painted[on][1] = g_side_row_paints;
                       return true;
                     }});
  }
  EXPECT_TRUE(run_steps(steps));
  view_colour_tables(nullptr, kColourTablesReset, nullptr);
  EXPECT_GT(painted[1][1], painted[1][0]) << "thumbnails shown: the rows are drawn again";
  EXPECT_EQ(painted[0][1], painted[0][0]) << "plain rows: nothing to draw again";
}

}  // namespace
