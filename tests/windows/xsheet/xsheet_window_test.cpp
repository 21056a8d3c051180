// The x-sheet window: which gadgets a user's rights allow, where windows open (the x-sheet's
// stored rectangle, moved on for the next window, or the cascade slots), the title, and a window
// on a small scene of picture, sound and mover levels that shows its cells and scrolls with its
// scroll bar under real input, its rulers following.
#include "tests/windows/xsheet/xsheet_fixture.h"

#include <algorithm>

#include "files/rights_file.h"
#include "gui/message_codes.h"
#include "scene/xsheet_format.h"
#include "sound/sound_markers.h"
#include "sound/wav_handler.h"
#include "tests/sound/wav_test_support.h"
#include "windows/xsheet/xsheet_show_frame.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class XsheetWindowTest : public XsheetFixture {
 protected:
  // The loop of a script ends when no window is open.

};

TEST_F(XsheetWindowTest, RightsDecideWhichCommandsTheWindowHas) {
  const uint32_t all[] = {kXsPlay, kXsRecord, kXsSave, kXsSaveAs, kXsLoadFrom, kXsStartNew,
                          kXsPrint, kXsHelp, kXsClose, kXsLoadItem, kXsSaveItem, kXsPrintItem};
  const struct {
    const char* who;
    uint32_t rights;
    bool owner;
    std::vector<uint32_t> missing;
  } cases[] = {
      {"everything allowed", 0, true, {}},
      {"no owner", 0, false, {kXsSaveAs, kXsLoadFrom, kXsStartNew}},
      {"no printing", kRightPrint, true, {kXsPrint, kXsPrintItem}},
      {"no scene writing", kRightWriteScene, true, {kXsSave, kXsSaveAs, kXsLoadFrom, kXsStartNew}},
      {"no x-sheet writing", kRightWriteXsheet, true, {kXsSave, kXsSaveAs, kXsLoadFrom, kXsStartNew}},
      {"no playing", kRightPlayScene, true, {kXsPlay}},
      {"no capture of any kind",
       kRightDigitizePicture | kRightDrawPicture | kRightDigitizeSound | kRightEditSound | kRightEditMovements,
       true,
       {kXsRecord}},
      {"sound capture alone withheld", kRightDigitizeSound, true, {}},
      {"no reading files", kRightReadFromFile, true, {kXsLoadItem}},
      {"no writing objects", kRightWriteObjects, true, {kXsSaveItem}},
      {"no writing files", kRightWriteToFile, true, {kXsSaveItem}},
  };
  for (const auto& c : cases) {
    for (uint32_t code : all) {
      const bool expected = std::find(c.missing.begin(), c.missing.end(), code) == c.missing.end();
      EXPECT_EQ(xsheet_window_gadget_present(code, c.rights, c.owner), expected) << c.who << ": gadget " << code;
    }
  }
}

TEST_F(XsheetWindowTest, AWindowHasTheGadgetsTheRightsAllow) {
  XsheetRecord* x = new_xsheet(2);
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  const uint32_t rights = read_rights_file();
  for (uint32_t code = kXsPlay; code <= kXsSideSizer; ++code) {
    if (code == 113 || code == kXsStepLabel) continue;
    EXPECT_EQ(xsheet_window_gadget(w, code) != nullptr, xsheet_window_gadget_present(code, rights, false))
        << "gadget " << code;
  }
  // The command column, the tabs and the pane's tables are shown.
  for (uint32_t code : {uint32_t(kXsHelp), uint32_t(kXsClose), uint32_t(kXsTabItems)}) {
    GadgetRecord* g = xsheet_window_gadget(w, code);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->flags & GADGET_ACTIVE) << code;
  }
  ASSERT_NE(w->panes, nullptr);
  EXPECT_TRUE(w->panes->tables[0].gadget.flags & GADGET_ACTIVE);
  EXPECT_EQ(w->active_table, &w->panes->tables[0]);
  // A new window starts on the Items tab.
  auto* items = reinterpret_cast<ButtonGadget*>(xsheet_window_gadget(w, kXsTabItems));
  EXPECT_TRUE(items->button_flags & BUTTON_ON) << "drawn chosen";
}

TEST_F(XsheetWindowTest, WindowsCascadeThroughThirteenSlotsThenShareTheLast) {
  // No rectangle is remembered from a window closed before.
  shgui_state()->settings.rect[2] = -1;
  std::vector<int32_t> slots;
  std::vector<std::pair<int32_t, int32_t>> places;
  for (int i = 0; i < 15; ++i) {
    XsheetWindow* w = xsheet_window_open(nullptr, nullptr, nullptr, 0);
    ASSERT_NE(w, nullptr);
    slots.push_back(w->placement);
    places.push_back({w->window.x, w->window.y});
  }
  for (int i = 0; i < 13; ++i) EXPECT_EQ(slots[size_t(i)], i);
  EXPECT_EQ(slots[13], 13);
  EXPECT_EQ(slots[14], 13);
  // Slots 0 to 3 stand in the four corners, each later group of four a step further in.
  EXPECT_LT(places[0].first, places[1].first);
  EXPECT_EQ(places[0].second, places[1].second);
  EXPECT_LT(places[0].second, places[2].second);
  EXPECT_GT(places[4].first, places[0].first);
  EXPECT_GT(places[4].second, places[0].second);
  // A closed window's slot is taken again by the next one, when the rectangle the closed window
  // left is not remembered.
  XsheetWindow* third = xsheet_windows_first();
  while (third && third->placement != 2) third = third->next;
  ASSERT_NE(third, nullptr);
  xsheet_window_close(third, 0);
  shgui_state()->settings.rect[2] = -1;
  XsheetWindow* again = xsheet_window_open(nullptr, nullptr, nullptr, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->placement, 2);
}

TEST_F(XsheetWindowTest, TwoWindowsOnAStoredRectangleOpenTenPixelsApart) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  x->window_rect[0] = 100;
  x->window_rect[1] = 80;
  x->window_rect[2] = 500;
  x->window_rect[3] = 400;
  XsheetWindow* a = xsheet_window_open(nullptr, x, nullptr, 0);
  XsheetWindow* b = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->placement, 100);
  EXPECT_EQ(b->placement, 100);
  EXPECT_EQ(a->window.width, 500);
  EXPECT_EQ(b->window.x - a->window.x, 10);
  EXPECT_EQ(b->window.y - a->window.y, 10);
}

TEST_F(XsheetWindowTest, TheTitleNamesSceneXsheetMovieAndOverrides) {
  XsheetRecord* x = new_xsheet(1);
  ASSERT_NE(x, nullptr);
  MovieRecord movie{};
  char movie_name[] = "Films";
  movie.name = movie_name;
  movie.frame_rate = 6400;
  movie.aspect = 37449;
  SceneRecord* s = x->scene;
  s->movie = &movie;
  auto* w = new XsheetWindow{};
  w->xsheet = x;
  auto title = [w] {
    xsheet_window_title_make(w);
    return std::string(w->title ? w->title : "(none)");
  };
  name_buffer_set(&s->name, "walk");
  s->scene_number = 3;
  s->flags &= ~kSceneModified;
  EXPECT_EQ(title(), "Exposure sheet: \"walk\" (main) from movie \"Films\"");
  s->flags |= kSceneModified;
  EXPECT_EQ(title(), "[*] Exposure sheet: \"walk\" (main) from movie \"Films\"");
  EXPECT_TRUE(w->state & kXsheetWindowModified);
  s->flags &= ~kSceneModified;
  title();
  EXPECT_FALSE(w->state & kXsheetWindowModified);
  s->scene_number = 0;
  EXPECT_EQ(title(), "Unsaved scene \"walk\" for movie \"Films\"");
  // Overrides of the movie's format: rate, aspect and a range whose ends are put in order.
  FrameFormat f{};
  f.speed = 24 * 256;
  f.aspect = 41943;
  f.interval_first = 0;
  f.interval_second = 0;
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  s->flags &= ~kSceneModified;
  EXPECT_EQ(title(), "(OVERRIDDEN: 24 frames/sec HDTV 16:9) Unsaved scene \"walk\" for movie \"Films\"");
  f = FrameFormat{};
  f.aspect = 39322;
  f.interval_first = 0;
  f.interval_second = 0;
  f.speed = 0;
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  s->flags &= ~kSceneModified;
  const std::string written = title();
  EXPECT_EQ(written.rfind("(OVERRIDDEN: 1.5:1) ", 0), 0u) << written;
  f = FrameFormat{};
  ASSERT_EQ(xsheet_format_set(x, &f), STATUS_OK);
  s->flags &= ~kSceneModified;
  s->flags |= kSceneSecondModified;
  s->scene_number = 3;
  EXPECT_EQ(title(), "Exposure sheet: \"walk\" (main) from movie \"Films\" (PREVIOUS)");
  s->flags &= ~kSceneSecondModified;
  // No x-sheet: no title.
  w->xsheet = nullptr;
  EXPECT_EQ(title(), "(none)");
  s->movie = nullptr;
  delete w;
}

// A small scene: three picture levels, a sound level whose item has two markers, a mover level.
class XsheetWindowSceneTest : public XsheetWindowTest {
 protected:
  XsheetRecord* small_scene() {
    XsheetRecord* x = new_xsheet(5);
    if (!x) return nullptr;
    const char* pictures[] = {"bg", "walk", "face"};
    for (int i = 0; i < 3; ++i) {
      std::vector<ExposureRun> runs;
      for (uint32_t k = 0; k < 30; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "%s-%u", pictures[i], k + 1);
        runs.push_back({uint32_t(1 + (k + uint32_t(i)) % 3), item_cell(add_object(name, 'P'))});
      }
      expose(level_at(x, i), runs);
      name_buffer_set(&level_at(x, i)->name, pictures[i]);
    }
    folder_ = temp_folder("xsheet_window");
    const std::string wav = folder_ + "/line.wav";
    EXPECT_EQ(std::system(("sox -R -n -b 16 -r 22050 -c 1 '" + wav + "' synth 4 sine 330 vol 0.8").c_str()), 0);
    const ObjectId sound = add_object("line", 'S');
    AttributeRecord* item = item_of(scene_, sound);
    EXPECT_EQ(load_path(wav, item, wav_handler()), STATUS_OK);
    sound_marker_set(item, nullptr, nullptr, 11025, "hey", 0);
    sound_marker_set(item, nullptr, nullptr, 44100, "there", 0);
    expose(level_at(x, 3), {{100, item_cell(sound)}});
    name_buffer_set(&level_at(x, 3)->name, "line");
    expose(level_at(x, 4), {{40, item_cell(add_object("camera", 'M'))}});
    name_buffer_set(&level_at(x, 4)->name, "camera");
    return x;
  }

  void TearDown() override {
    XsheetWindowTest::TearDown();
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  std::string folder_;
};

TEST_F(XsheetWindowSceneTest, TheWindowShowsTheSceneAndScrollsWithItsScrollBar) {
  XsheetRecord* x = small_scene();
  ASSERT_NE(x, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  XsheetTable* t = &w->panes->tables[0];
  ASSERT_EQ(t->xsheet, x);
  int32_t columns = 0;
  for (TableColumn* c = t->columns; c; c = c->next) ++columns;
  EXPECT_EQ(columns, 5);
  EXPECT_EQ(t->row_count, 100u);
  EXPECT_GT(t->last_row, t->first_row);
  // The vertical bar counts pixels of the 100 rows.
  EXPECT_EQ(w->panes->vscroll_value.total, 100u * uint32_t(t->row_height));
  ScrollerGadget& bar = w->panes->vscroll;
  const uint32_t before = t->first_row;
  // A click on the bar's track just above its lower end pages down.
  const int32_t bx = (bar.gadget.box.rect.x1 + bar.gadget.box.rect.x2) / 2;
  const int32_t by = bar.gadget.box.rect.y2 - 2 * (bar.gadget.box.rect.x2 - bar.gadget.box.rect.x1);
  struct Seen {
    uint32_t first_row = 0, partner_row = 0, ruler_value = 0, ruler_shown = 0;
    long screenshot = -1;
  } seen;
  const Window xw = w->window.platform.x_window;
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, xw);
                                return true;
                              }, 20},
                             {[&] {
                                xtest_move_to(observer_, xw, bx, by);
                                button(true);
                                button(false);
                                return true;
                              }},
                             {[&, tries = 0]() mutable { return t->first_row > before || ++tries > 200; }, 10},
                             {[&] {
                                seen.first_row = t->first_row;
                                seen.partner_row = w->panes->tables[1].first_row;
                                seen.ruler_value = w->panes->ruler_value[0].first_frame;
                                seen.ruler_shown = w->panes->rulers[1].first_frame;
                                seen.screenshot = screenshot(xw, "xsheet_window");
                                return true;
                              }}};
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(seen.first_row, before);
  // The partner table and both rulers follow the first visible frame.
  EXPECT_EQ(seen.partner_row, seen.first_row);
  EXPECT_EQ(seen.ruler_value, seen.first_row);
  EXPECT_EQ(seen.ruler_shown, seen.first_row);
  EXPECT_GT(seen.screenshot, 0);
}

// A playing playlist moves the open windows of an x-sheet to the frame it shows: the cursor goes
// to the frame on the given level's column, the rows scroll to show it with the partner table
// and the rulers following; a window on another x-sheet stays where it is.
TEST_F(XsheetWindowSceneTest, AWindowOfTheXsheetFollowsTheFrameItIsShown) {
  XsheetRecord* x = small_scene();
  ASSERT_NE(x, nullptr);
  XsheetRecord* other = new_xsheet(2);
  ASSERT_NE(other, nullptr);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  XsheetWindow* aside = xsheet_window_open(nullptr, other, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(aside, nullptr);
  // The active table of each window's pane takes the cursor, its partner follows.
  XsheetTable* t = (w->panes->tables[0].flags & kTableActive) ? &w->panes->tables[0] : &w->panes->tables[1];
  XsheetTable* u = (aside->panes->tables[0].flags & kTableActive) ? &aside->panes->tables[0] : &aside->panes->tables[1];
  const uint32_t aside_row = u->cursor_row, aside_first = u->first_row;
  ColumnEntry* walk = level_at(x, 1);
  const Window xw = w->window.platform.x_window;
  // The windows close as the script ends: everything is checked inside it.
  std::vector<Step> steps = {{[&] {
                                xtest_focus(observer_, xw);
                                return true;
                              }, 20},
                             {[&] {
                                EXPECT_LT(t->last_row, 80u) << "frame 80 starts out of view";
                                xsheet_windows_show_frame(x, walk, 80, 0);
                                return true;
                              }, 5},
                             {[&] {
                                EXPECT_GT(screenshot(xw, "xsheet_window_following"), 0);
                                EXPECT_EQ(t->cursor_row, 80u);
                                EXPECT_TRUE(t->cursor_column && column_level(t->cursor_column) == walk);
                                EXPECT_LE(t->first_row, 80u);
                                EXPECT_GE(t->last_row, 80u) << "the rows scrolled to show the frame";
                                EXPECT_EQ(t->partner->first_row, t->first_row);
                                EXPECT_EQ(w->panes->ruler_value[0].first_frame, t->first_row);
                                EXPECT_EQ(u->cursor_row, aside_row);
                                EXPECT_EQ(u->first_row, aside_first);
                                // Without a level the cursor keeps its column.
                                xsheet_windows_show_frame(x, nullptr, 3, 0);
                                EXPECT_EQ(t->cursor_row, 3u);
                                EXPECT_TRUE(t->cursor_column && column_level(t->cursor_column) == walk);
                                EXPECT_LE(t->first_row, 3u);
                                return true;
                              }}};
  EXPECT_TRUE(run_steps(steps));
}

}  // namespace
