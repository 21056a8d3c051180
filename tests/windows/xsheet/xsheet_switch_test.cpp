// Switching, saving and closing the x-sheet of an x-sheet window in the started program, the
// questions answered by clicking their buttons; the module settings a closing window leaves for
// the next; the window's own keys and tabs.
#include "tests/windows/xsheet/xsheet_message_fixture.h"

#include <X11/keysym.h>

#include "files/file_module.h"
#include "gui/engine_module.h"
#include "files/rights_file.h"
#include "foundation/data_tree.h"
#include "foundation/key_map.h"
#include "foundation/path_buffer.h"
#include "scene/access_rights.h"
#include "scene/movie_record.h"
#include "tests/support/log_capture.h"
#include "tests/windows/open_messages.h"
#include "windows/message/message_window.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

constexpr uint32_t kLoadOther = 0x200048, kNewScene = 0x20004A, kCloseUnsaved = 0x20002C,
                   kSaveFailed = 0x100076;

class XsheetSwitchTest : public XsheetMessageFixture {
 protected:
  void TearDown() override {
    while (XsheetWindow* w = xsheet_windows_first()) xsheet_window_close(w, 0);
    open_messages_close();
    for (SceneRecord* s : others_) scene_destroy(s);
    XsheetMessageFixture::TearDown();
  }
  // A further scene's x-sheet, destroyed with the test.
  XsheetRecord* other_xsheet() {
    XsheetRecord* x = xsheet_new(nullptr, "other", nullptr, 1);
    if (x) others_.push_back(x->scene);
    return x;
  }
  void click_gadget_of(XsheetWindow* w, uint32_t code) {
    GadgetRecord* g = xsheet_window_gadget(w, code);
    ASSERT_NE(g, nullptr) << code;
    click_gadget(w->window.platform.x_window, *g);
  }
  std::vector<SceneRecord*> others_;
};

// A switch away from a modified scene asks; "Continue" shows the new x-sheet and lets the old
// scene go, "Cancel" keeps the old one and gives back the reference to the new one.
TEST_F(XsheetSwitchTest, ASwitchFromAModifiedSceneAsksAndFollowsTheAnswer) {
  XsheetRecord* a = new_xsheet(1);
  XsheetRecord* b = other_xsheet();
  XsheetRecord* c = other_xsheet();
  ASSERT_TRUE(a && b && c);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(xsheet_window_gadget(w, kXsSave), nullptr);
  a->scene->flags |= kSceneModified;
  const uint32_t a_refs = a->scene->reference_count, b_refs = b->scene->reference_count;
  uint32_t b_refs_cancelled = 0, c_refs_shown = 0, a_refs_after = 0;
  XsheetRecord* after_cancel = nullptr;
  long question_shot = -1;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         EXPECT_EQ(xsheet_window_switch(w, b), STATUS_OK);
         return true;
       }, 5},
      {[&] {
         // Scene b was never saved: the question speaks of a new scene.
         MessageWindow* q = open_message(kNewScene);
         if (!q || !q->built) return false;
         question_shot = screenshot(q->window.platform.x_window, "xsheet_switch_question");
         return true;
       }, 5},
      {[&] { return answer(kNewScene, 2); }, 10},  // "Cancel"
      {[&] {
         if (open_message(kNewScene)) return false;
         after_cancel = w->xsheet;
         b_refs_cancelled = b->scene->reference_count;
         c->scene->scene_number = 5;  // a registered scene: the question names a different scene
         EXPECT_EQ(xsheet_window_switch(w, c), STATUS_OK);
         return true;
       }, 5},
      {[&] { return answer(kLoadOther, 1); }, 10},  // "Continue"
      {[&] {
         if (w->xsheet != c) return false;
         c_refs_shown = c->scene->reference_count;
         a_refs_after = a->scene->reference_count;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GE(question_shot, 0);
  EXPECT_EQ(after_cancel, a);
  EXPECT_EQ(b_refs_cancelled, b_refs);
  EXPECT_EQ(a_refs_after, a_refs - 1);
  EXPECT_EQ(c_refs_shown, b_refs + 1);  // the window's own hold
  c->scene->scene_number = 0;
}

// "Save" for a scene that is not registered in a movie cannot save it: the user is told and the
// window keeps the modified scene.
TEST_F(XsheetSwitchTest, ASaveThatCannotBeDoneKeepsTheOldXsheet) {
  XsheetRecord* a = new_xsheet(1);
  XsheetRecord* b = other_xsheet();
  ASSERT_TRUE(a && b);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  a->scene->flags |= kSceneModified;
  bool told = false;
  XsheetRecord* kept = nullptr;
  XsheetRecord* pending = b;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         xsheet_window_switch(w, b);
         return true;
       }, 5},
      {[&] { return answer(kNewScene, 0); }, 10},  // "Save"
      {[&] {
         told = open_message(kSaveFailed) != nullptr;
         kept = w->xsheet;
         pending = w->pending;
         return told;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(told);
  EXPECT_EQ(kept, a);
  EXPECT_EQ(pending, nullptr);
  EXPECT_TRUE(a->scene->flags & kSceneModified);
}

// No question when nothing would be lost: the scene is unchanged, or another window shows it.
TEST_F(XsheetSwitchTest, ASwitchAsksOnlyWhenChangesWouldBeLost) {
  struct Case {
    bool modified, second_window;
  };
  for (const Case& k : {Case{false, false}, Case{true, true}}) {
    XsheetRecord* a = other_xsheet();
    XsheetRecord* b = other_xsheet();
    ASSERT_TRUE(a && b);
    XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
    XsheetWindow* second = k.second_window ? xsheet_window_open(nullptr, a, nullptr, 0) : nullptr;
    ASSERT_NE(w, nullptr);
    // A new scene counts as changed: the case says.
    if (k.modified) a->scene->flags |= kSceneModified;
    else a->scene->flags &= ~kSceneModified;
    EXPECT_EQ(xsheet_window_switch(w, b), STATUS_OK);
    EXPECT_EQ(w->xsheet, b) << k.modified;
    EXPECT_EQ(w->switch_question, nullptr);
    EXPECT_EQ(open_message(kNewScene), nullptr);
    xsheet_window_close(w, 0);
    if (second) xsheet_window_close(second, 0);
    a->scene->flags &= ~kSceneModified;
  }
}

// A closing window leaves its rectangle, side width, Advance, Step and entry mode for the next
// window, which opens where it was; the x-sheet keeps its own rectangle for its next window.
TEST_F(XsheetSwitchTest, TheNextWindowTakesWhatTheClosingOneLeft) {
  XsheetRecord* a = new_xsheet(1);
  ASSERT_NE(a, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  auto number = [](XsheetWindow* x, uint32_t code) -> NumberValue& {
    for (XsheetGadget& g : x->gadgets)
      if (g.made == xsheet_window_gadget(x, code)) return g.number;
    static NumberValue none{};
    return none;
  };
  auto value = [](XsheetWindow* x, uint32_t code) -> GadgetValue& {
    for (XsheetGadget& g : x->gadgets)
      if (g.made == xsheet_window_gadget(x, code)) return g.value;
    static GadgetValue none{};
    return none;
  };
  number(w, kXsAdvanceValue) = NumberValue{kXsAdvanceValue, 4, 9999, 1};
  number(w, kXsStepValue).magnitude = 3;
  value(w, kXsInsertMode).choice = 2;
  value(w, kXsAdvance).choice = 1;
  w->side_width = 230;
  const int32_t x0 = w->window.x, y0 = w->window.y, width = w->window.width;
  xsheet_window_close(w, 0);
  const ShguiSettings& s = shgui_state()->settings;
  EXPECT_EQ(s.advance, -4);
  EXPECT_EQ(s.step, 3);
  EXPECT_EQ(s.flags & (kShguiAdvanceOn | kShguiInsertHigh | kShguiInsertLow), kShguiAdvanceOn | kShguiInsertHigh);
  EXPECT_EQ(s.rect[2], width);
  EXPECT_EQ(s.side_width_plus1, 231);
  EXPECT_EQ(a->side_width, 230);
  // A window on another x-sheet takes the remembered rectangle once.
  XsheetRecord* b = other_xsheet();
  ASSERT_NE(b, nullptr);
  XsheetWindow* next = xsheet_window_open(nullptr, b, nullptr, 0);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->placement, 99);
  EXPECT_EQ(next->window.width, width);
  EXPECT_EQ(next->side_width, 230);
  EXPECT_EQ(int32_t(number(next, kXsAdvanceValue).magnitude), 4);
  EXPECT_EQ(number(next, kXsAdvanceValue).negative, 1u);
  EXPECT_EQ(number(next, kXsStepValue).magnitude, 3u);
  EXPECT_EQ(value(next, kXsInsertMode).choice, 2u);
  EXPECT_EQ(value(next, kXsAdvance).choice, 1u);
  EXPECT_EQ(shgui_state()->settings.rect[2], -1);
  // The x-sheet's own window opens where it was (moved on by the cascade step).
  XsheetWindow* again = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->placement, 100);
  EXPECT_EQ(again->window.x, x0);
  EXPECT_EQ(again->window.y, y0);
  EXPECT_EQ(again->side_width, 230);
}

// The entry-mode key steps Overwrite, Insert, Sync (All), Sync (Actives) and back; the choice
// shows on for every mode but Overwrite.
TEST_F(XsheetSwitchTest, TheEntryModeKeyStepsTheModes) {
  XsheetRecord* a = new_xsheet(1);
  ASSERT_NE(a, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  auto* mode = reinterpret_cast<ButtonGadget*>(xsheet_window_gadget(w, kXsInsertMode));
  ASSERT_NE(mode, nullptr);
  std::vector<std::pair<uint32_t, bool>> seen;
  std::vector<Step> steps = {focus_step(w)};
  for (int i = 0; i < 4; ++i) {
    steps.push_back({[&] {
      key(XK_Tab);
      return true;
    }, 10});
    steps.push_back({[&] {
      const auto* v = static_cast<const GadgetValue*>(mode->gadget.value);
      seen.push_back({v->choice, (mode->button_flags & BUTTON_ON) != 0});
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  const std::vector<std::pair<uint32_t, bool>> expected = {{1, true}, {2, true}, {3, true}, {0, false}};
  EXPECT_EQ(seen, expected);
}

// The print key prints only for a user whom the rights allow printing, as the Print button
// exists only then; it acts on the key's release.
TEST_F(XsheetSwitchTest, ThePrintKeyAsksForThePrintRight) {
  const uint32_t saved = file_state()->rights;
  XsheetRecord* a = new_xsheet(1);
  ASSERT_NE(a, nullptr);
  for (uint32_t rights : {0u, kRightPrint}) {
    file_state()->rights = rights;
    XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(xsheet_window_gadget(w, kXsPrint) != nullptr, rights == 0);
    // A print asks for the printer settings: the window's print job is made then.
    MessageRecord m{};
    m.target = &w->window;
    m.code = MSG_KEY;
    key_payload(&m)->key_code = 111;
    key_payload(&m)->count = 1;
    xsheet_window_command(&m);
    const bool on_press = w->print_job != nullptr;
    m.flags = MESSAGE_RELEASE;
    xsheet_window_command(&m);
    EXPECT_FALSE(on_press);
    EXPECT_EQ(w->print_job != nullptr, rights == 0) << rights;
    // A second release finds no key down.
    xsheet_print_release(w);
    xsheet_window_command(&m);
    EXPECT_EQ(w->print_job, nullptr);
    open_messages_close();
    xsheet_window_close(w, 0);
  }
  file_state()->rights = saved;
}

// The key actions that play and record act on the release and only when the rights give the
// window its Play or Record button.
TEST_F(XsheetSwitchTest, ThePlayAndRecordKeysAskForTheirRights) {
  const uint32_t saved = file_state()->rights;
  XsheetRecord* a = new_xsheet(1);
  ASSERT_NE(a, nullptr);
  // The key of an action in the window's key context.
  auto key_of = [](const char* name) -> int {
    const uint32_t action = action_by_name(name);
    for (int code = 1; code < 255; ++code) {
      const KeyInput input{uint8_t(code), 0, 1, 0};
      if (keymap_lookup(input, 0x11500) == action) return code;
    }
    return -1;
  };
  const uint32_t kNoRecord = kRightDigitizePicture | kRightDrawPicture | kRightDigitizeSound |
                             kRightEditSound | kRightEditMovements;
  const struct {
    const char* action;
    uint32_t withheld;
    uint32_t opened;
  } cases[] = {
      {"xs_play_dialog", kRightPlayScene, kXsheetWindowPlayerOpen},  // opens the player view
      {"xs_grab_dialog", kNoRecord, kXsheetWindowLevelOpen},          // opens the level window
  };
  for (const auto& c : cases) {
    const int code = key_of(c.action);
    ASSERT_GT(code, 0) << c.action;
    for (uint32_t rights : {0u, c.withheld}) {
      file_state()->rights = rights;
      XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
      ASSERT_NE(w, nullptr);
      MessageRecord m{};
      m.target = &w->window;
      m.code = MSG_KEY;
      key_payload(&m)->key_code = uint8_t(code);
      key_payload(&m)->count = 1;
      xsheet_window_command(&m);
      auto acted = [&] { return (w->state & c.opened) != 0; };
      const bool on_press = acted();
      m.flags = MESSAGE_RELEASE;
      xsheet_window_command(&m);
      EXPECT_FALSE(on_press) << c.action;
      EXPECT_EQ(acted(), rights == 0) << c.action << " " << rights;
      open_messages_close();
      xsheet_window_close(w, 0);
    }
  }
  file_state()->rights = saved;
}

// The tabs turn the side panel's page; each page is kept as a screenshot.
TEST_F(XsheetSwitchTest, TheTabsTurnTheSidePanel) {
  XsheetRecord* a = new_xsheet(2);
  ASSERT_NE(a, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  std::vector<uint32_t> states, rows;
  ListGadget* list = reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
  ASSERT_NE(list, nullptr);
  std::vector<Step> steps = {focus_step(w)};
  const std::pair<uint32_t, const char*> tabs[] = {{kXsTabActions, "xsheet_tab_actions"},
                                                   {kXsTabEffects, "xsheet_tab_effects"},
                                                   {kXsTabItems, "xsheet_tab_items"}};
  for (const auto& [code, name] : tabs) {
    steps.push_back({[&, code = code] {
      click_gadget_of(w, code);
      return true;
    }, 10});
    steps.push_back({[&, name = name] {
      states.push_back(w->state & (kXsheetWindowActionsTab | kXsheetWindowEffectsTab));
      rows.push_back(list_row_count(list));
      XSync(g_display.main.display, False);
      screenshot(w->window.platform.x_window, name);
      return true;
    }});
  }
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(states, (std::vector<uint32_t>{kXsheetWindowActionsTab, kXsheetWindowEffectsTab, 0}));
  // The Effects page lists the 35 effects; the Items page has no entries of an empty scene.
  EXPECT_EQ(rows, (std::vector<uint32_t>{0, 35, 0}));
}

// A language or theme change rebuilds the window's gadgets: the values, the tab and its list
// stay, and the rebuilt buttons work; the Thumbnails value set on the effects page survives and
// brings thumbnail rows to the rebuilt list once the items are shown again.
TEST_F(XsheetSwitchTest, ARebuildKeepsTheValuesAndThePage) {
  XsheetRecord* a = new_xsheet(2);
  ASSERT_NE(a, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  uint32_t rows_after = 0, step_after = 0, state_after = 0, rows_items = 99, mode_items = 0;
  bool bound_to_rebuilt = false;
  auto thumbnails_value = [&]() -> uint32_t& {
    return static_cast<GadgetValue*>(xsheet_window_gadget(w, kXsThumbnails)->value)->choice;
  };
  ASSERT_NE(xsheet_window_gadget(w, kXsThumbnails), nullptr);
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         click_gadget_of(w, kXsTabEffects);
         return true;
       }, 10},
      {[&] {
         for (XsheetGadget& g : w->gadgets)
           if (g.made == xsheet_window_gadget(w, kXsStepValue)) g.number.magnitude = 5;
         thumbnails_value() = 5;  // on, size "m"
         engine_rebuild(0);
         return true;
       }, 10},
      {[&] {
         auto* list = reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
         rows_after = list ? list_row_count(list) : 0;
         for (XsheetGadget& g : w->gadgets)
           if (g.made == xsheet_window_gadget(w, kXsStepValue)) step_after = g.number.magnitude;
         state_after = w->state & kXsheetWindowEffectsTab;
         click_gadget_of(w, kXsTabItems);
         return true;
       }, 10},
      {[&] {
         auto* list = reinterpret_cast<ListGadget*>(xsheet_window_gadget(w, kXsSideList));
         rows_items = list ? list_row_count(list) : 99;
         mode_items = w->side_binding.view_mode;
         bound_to_rebuilt = list && w->side_binding.list == list;
         return (w->state & kXsheetWindowEffectsTab) == 0;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(rows_after, 35u);
  EXPECT_EQ(step_after, 5u);
  EXPECT_EQ(state_after, kXsheetWindowEffectsTab);
  EXPECT_EQ(rows_items, 0u);
  EXPECT_EQ(mode_items, 5u);
  EXPECT_TRUE(bound_to_rebuilt);
}

// Without an entry list the item buttons that need one are greyed and a click on them does
// nothing; the buttons that need none still answer.
TEST_F(XsheetSwitchTest, ItemButtonsWithoutEntriesAreGreyedAndDoNothing) {
  XsheetRecord* a = new_xsheet(1);
  ASSERT_NE(a, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  for (uint32_t code : {kXsDeleteItem, kXsRename, kXsRevert, kXsMark, kXsEmpty, kXsParent}) {
    GadgetRecord* g = xsheet_window_gadget(w, code);
    ASSERT_NE(g, nullptr) << code;
    EXPECT_TRUE(g->flags & GADGET_INACTIVE_LOOK) << code;
  }
  EXPECT_FALSE(xsheet_window_gadget(w, kXsNewItem)->flags & GADGET_INACTIVE_LOOK);
  std::string after_greyed;
  bool edit_opened = false;
  LogCapture log;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         click_gadget_of(w, kXsTabActions);
         return true;
       }, 10},
      {[&] {
         click_gadget_of(w, kXsEmpty);
         return true;
       }, 10},
      {[&] {
         after_greyed = log.text();
         click_gadget_of(w, kXsEdit);
         return true;
       }, 10},
      {[&] {
         edit_opened = (w->state & kXsheetWindowLevelOpen) != 0;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(after_greyed.find("not available"), std::string::npos) << after_greyed;
  EXPECT_TRUE(edit_opened) << "Edit opens the level window";
}

// "Enabled levels only" narrows a disabled level's column to nothing in both tables, and
// unticked it comes back; the setting goes with the window into the module settings.
TEST_F(XsheetSwitchTest, EnabledLevelsOnlyHidesDisabledLevels) {
  XsheetRecord* a = new_xsheet(3);
  ASSERT_NE(a, nullptr);
  level_at(a, 1)->groups[0] &= ~1u;
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->panes, nullptr);
  auto widths = [&] {
    std::vector<int32_t> out;
    for (XsheetTable& t : w->panes->tables)
      for (TableColumn* c = t.columns; c; c = c->next) out.push_back(c->x_end - c->x_start);
    return out;
  };
  std::vector<int32_t> before, on, off;
  uint8_t flags_kept = 0;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         before = widths();
         click_gadget_of(w, kXsEnabledOnly);
         return true;
       }, 10},
      {[&] {
         on = widths();
         click_gadget_of(w, kXsEnabledOnly);
         return true;
       }, 10},
      {[&] {
         off = widths();
         click_gadget_of(w, kXsEnabledOnly);
         return true;
       }, 10},
      {[&] {
         xsheet_window_close(w, 0);
         flags_kept = shgui_state()->settings.flags;
         return true;
       }},
  };
  EXPECT_TRUE(run_steps(steps));
  ASSERT_EQ(before.size(), 6u);
  ASSERT_EQ(on.size(), 6u);
  for (size_t i : {0u, 2u, 3u, 5u}) EXPECT_EQ(on[i], before[i]) << i;
  EXPECT_GT(before[1], 0);
  EXPECT_EQ(on[1], 0);
  EXPECT_EQ(on[4], 0);
  EXPECT_EQ(off, before);
  EXPECT_TRUE(flags_kept & kShguiEnabledOnly);
}

// An effect cell is found on its row: a special effect by letter and number whatever its
// options, another by its letter whatever its values; item cells and unknown letters have none.
TEST(EffectRows, AnEffectCellFindsItsRow) {
  const struct {
    uint32_t cell;
    int32_t row;
  } cases[] = {
      {0x4000ff00, 0},   // Fade as a new cell has it
      {0x40123456, 0},   // Fade with other values and a group
      {0x5f000702, 30},  // Inverted
      {0x5f000002, 30},  // Inverted without its options
      {0x5f000803, 31},  // Alpha from RGB
      {0x5f000009, 34},  // Render the group to file
      {0x5f000809, 34},  // ... with its option on
      {0x5300ffff, 25},  // Ease other effects
      {0x5f00000a, -1},  // no special effect 10
      {0x5e000000, -1},  // a letter without an effect
      {0x3f000000, -1},  // no effect bit
      {0xFFFFF000, -1},  // an item cell
  };
  for (const auto& c : cases) EXPECT_EQ(effect_row_of_cell(c.cell), c.row) << std::hex << c.cell;
  for (int32_t row = 0; row < kEffectCount; ++row) EXPECT_EQ(effect_row_of_cell(kEffectCellCodes[row]), row);
}

}  // namespace

namespace {

// "Continue" away from a registered scene that the user may only read drops its change mark and
// deletes the movie folder's file of its unsaved changes; the scene of another movie is left.
TEST_F(XsheetSwitchTest, ContinueForgetsTheUnsavedChangesOfAReadOnlyScene) {
  // The user anna is logged in, and the owner is another: the program's file module as a rights
  // file naming them leaves it.
  FileModuleState* files = file_state();
  const FileModuleState saved = *files;
  std::snprintf(files->login, sizeof files->login, "anna");
  std::snprintf(files->owners, sizeof files->owners, "boss");
  ASSERT_STREQ(login_name(), "anna");
  const std::string root = data_root() + "/";
  std::string folder = root + "movies/readonly";
  mkdir(folder.c_str(), 0775);
  MovieRecord movie{};
  movie.readers = const_cast<char*>("anna");
  movie.directory = folder.data();
  ASSERT_NE(object_access_check(&movie, kAccessChange), STATUS_OK);
  XsheetRecord* a = new_xsheet(1);
  XsheetRecord* b = other_xsheet();
  ASSERT_TRUE(a && b);
  SceneRecord* scene = a->scene;
  scene->movie = &movie;
  scene->movie_number = 0x1200;
  scene->scene_number = 5;
  scene->flags |= kSceneModified | kSceneChangeBegun;
  char path[kMoviePathSize];
  ASSERT_EQ(object_file_path(path, movie.directory, scene->movie_number, scene->scene_number, 7), STATUS_OK);
  const std::string file = path;
  const std::string parent = file.substr(0, file.rfind('/'));
  std::system(("mkdir -p '" + parent + "'").c_str());
  FILE* unsaved = std::fopen(file.c_str(), "w");
  ASSERT_NE(unsaved, nullptr);
  std::fputs("changes", unsaved);
  std::fclose(unsaved);
  XsheetWindow* w = xsheet_window_open(nullptr, a, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetRecord* shown = nullptr;
  std::vector<Step> steps = {
      focus_step(w),
      {[&] {
         xsheet_window_switch(w, b);
         return true;
       }, 5},
      {[&] { return answer(kNewScene, 1); }, 10},  // "Continue"
      {[&] {
         shown = w->xsheet;
         return true;
       }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(shown, b);
  EXPECT_FALSE(scene->flags & kSceneChangeBegun);
  EXPECT_NE(access(file.c_str(), F_OK), 0) << "the unsaved changes' file is gone";
  scene->movie = nullptr;
  std::snprintf(files->login, sizeof files->login, "%s", saved.login);
  std::snprintf(files->owners, sizeof files->owners, "%s", saved.owners);
}

}  // namespace
