// The scene list of the program as it is assembled, as a user reaches it: a movie of the case's
// own chosen in the Movies dialog, "Scenes..." in the main window opens the list on it with its
// scenes; clicks on the column titles sort the rows by each column and reverse them; a name
// typed into the name field renames the current scene; Control and Shift clicks choose scenes;
// "Thumbnails" makes the rows tall, and "Markers" tags scenes; "Save to file" offers the options
// of the file to be written.
#include "tests/support/program_widgets.h"

#include <X11/keysym.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/manual_viewer.h"
#include "compositor/list_rows.h"
#include "foundation/charmap.h"
#include "gui/check_box.h"
#include "gui/input_task.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "scene/movie_contents.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_life.h"
#include "tests/program/other_station.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_opening.h"
#include "windows/selector/file_selector_window.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class SceneListProgram : public ProgramWidgetFixture {
 protected:
  SceneListDialog* dialog() { return &main_window()->scene_list; }

  // A new movie of one scene shown in the scene list, and its "Save to file" clicked until the
  // selector is built; false when it is not.
  bool save_selector_opened(const char* movie) {
    EXPECT_EQ(movie_create(movie, nullptr, nullptr, 0), STATUS_OK);
    std::vector<Step> steps = list_of_movie(movie);
    for (const Step& s : scenes_made(1)) steps.push_back(s);
    SceneListDialog* d = dialog();
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->scene_buttons[kSceneButtons - 1].gadget);  // "Save to file"
      return true;
    }, 5});
    steps.push_back({[d] { return selector_window_of(&d->file_request) && selector_window_of(&d->file_request)->built; }, 10});
    return run_steps(steps);
  }

  // The save selector's Cancel clicked until the selector is gone.
  bool save_selector_cancelled(SelectorWindowRecord* w) {
    if (!w) return false;
    SceneListDialog* d = dialog();
    return run_steps({{[this, w] {
                         click_gadget_of(&w->window, w->cancel.gadget);
                         return true;
                       }, 5},
                      {[d] { return selector_window_of(&d->file_request) == nullptr; }, 10}});
  }

  std::vector<std::string> rows() {
    std::vector<std::string> names;
    for (const SceneRow* r = dialog()->scene_rows; r; r = r->next) names.push_back(r->text);
    return names;
  }

  void click_at(int x, int y) {
    xtest_move_to(observer_, xid(&dialog()->window), x, y);
    button(true);
    button(false);
  }

  // Clicks the title of a column of the header.
  void click_column(int column) {
    const ColumnHeader& h = dialog()->header;
    const int32_t left = column == 0 ? 0 : h.edges[column - 1];
    const int32_t right = h.edges[column];
    click_at(h.gadget.box.rect.x1 + (left + right) / 2, (h.gadget.box.rect.y1 + h.gadget.box.rect.y2) / 2);
  }

  // A click on a row, with a modifier key held when one is given, at eighths of the row's width
  // from its left (two quick clicks at one place are a double click).
  void row_click(int32_t row, KeySym modifier = 0, int eighths = 4) {
    const ListGadget& l = dialog()->scene_list;
    const KeyCode held = modifier ? XKeysymToKeycode(observer_, modifier) : 0;
    if (held) XTestFakeKeyEvent(observer_, held, True, CurrentTime);
    click_at(l.view.x1 + (l.view.x2 - l.view.x1) * eighths / 8,
             l.view.y1 + row * l.row_height + l.row_height / 2 - (int32_t(l.top_row) * l.row_height + l.top_offset));
    if (held) XTestFakeKeyEvent(observer_, held, False, CurrentTime);
    XFlush(observer_);
  }

  // The names of the selected scene rows, in list order, joined by blanks.
  std::string selected_rows() {
    std::string names;
    for (const SceneRow* r = dialog()->scene_rows; r; r = r->next)
      if (r->selection) names += (names.empty() ? "" : " ") + std::string(r->text);
    return names;
  }

  // Whether a row of the scene list lies whole in its view.
  bool row_in_view(uint32_t row) {
    const ListGadget& l = dialog()->scene_list;
    const int64_t top = int64_t(row) * l.row_height - (int64_t(l.top_row) * l.row_height + l.top_offset);
    return top >= 0 && top + l.row_height <= l.view.y2 - l.view.y1;
  }

  // Steps that choose the movie in the Movies dialog, make the case's scenes in it while it is
  // the program's movie (make, with the movie), and open the scene list with "Scenes...", until
  // the list is active.
  std::vector<Step> list_with_scenes(const char* name, std::function<void(MovieRecord*)> make) {
    MainWindow* main = main_window();
    std::vector<Step> steps = activate(&main->window);
    for (const Step& s : movie_choosing(name)) steps.push_back(s);
    steps.push_back({[this, main, make] {
      make(movie());
      click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
      return true;
    }, 10});
    for (const Step& s : scene_list_opening()) steps.push_back(s);
    return steps;
  }

  // Steps that choose the movie in the Movies dialog and open the scene list on it.
  std::vector<Step> list_of_movie(const char* name) {
    std::vector<Step> steps = movie_chosen(name);
    for (const Step& s : scene_list_opening()) steps.push_back(s);
    return steps;
  }

  // Steps that make scenes s00, s01, ... with "New scene" in the open list, as a user makes
  // them: each name typed into the name field, then the button; each step waits for its row.
  // With `each`, a check after every new scene.
  std::vector<Step> scenes_made(uint32_t count, std::function<bool(uint32_t)> each = nullptr) {
    std::vector<Step> steps;
    SceneListDialog* d = dialog();
    for (uint32_t i = 0; i < count; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "s%02u", i);
      for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, name, false))
        steps.push_back(s);
      steps.push_back({[this, d] {
        click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
        return true;
      }});
      steps.push_back({[this, i, each] { return rows().size() == i + 1 && (!each || each(i)); }, 2});
    }
    return steps;
  }

  // The movie's scenes ascending by their modification stamps, equal stamps in name order.
  std::vector<std::string> modified_order(MovieRecord* movie) {
    std::vector<const SceneEntry*> entries;
    for (const SceneEntry* e = movie->scenes; e; e = e->next) entries.push_back(e);
    std::stable_sort(entries.begin(), entries.end(), [](const SceneEntry* a, const SceneEntry* b) {
      return std::make_pair(a->change_date.day, a->change_date.second) <
             std::make_pair(b->change_date.day, b->change_date.second);
    });
    std::vector<std::string> names;
    for (const SceneEntry* e : entries) names.push_back(e->catalogue);
    return names;
  }
};

TEST_F(SceneListProgram, SortsByEachColumnAndRenamesTheTypedScene) {
  ASSERT_EQ(movie_create("Film", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* film = nullptr;
  std::vector<Step> steps = list_with_scenes("Film", [&film](MovieRecord* m) {
    film = m;
    EXPECT_NE(scene_made("beta", {"b1", "b2"}, 3, DateStamp{800, 3600}), nullptr);
    EXPECT_NE(scene_made("alpha", {"a1"}, 1, DateStamp{900, 3600}), nullptr);
    EXPECT_NE(scene_made("delta", {"d1", "d2", "d3"}, 0, DateStamp{700, 3600}), nullptr);
  });
  SceneListDialog* d = dialog();
  steps.push_back({[&] {
    EXPECT_STREQ(d->title, "Scenes of movie: Film");
    EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "beta", "delta"}));
    EXPECT_STREQ(d->name_buffer, "alpha");
    return true;
  }});
  // Sorting: Created, then Created again (reversed), Tag, Modified, Name.
  struct Sort {
    int column;
    std::vector<std::string> order;
  };
  static const Sort kSorts[] = {
      {2, {"delta", "beta", "alpha"}},
      {2, {"alpha", "beta", "delta"}},
      {3, {"delta", "alpha", "beta"}},
      {1, {}},  // by the modification stamps the registrations gave them
      {0, {"alpha", "beta", "delta"}},
  };
  for (const Sort& s : kSorts) {
    steps.push_back({[this, s] {
      click_column(s.column);
      return true;
    }, 10});
    steps.push_back({[&, s] {
      std::vector<std::string> order = s.order;
      if (order.empty()) order = modified_order(film);
      return rows() == order && (d->header_value.choice & 3) == uint32_t(s.column);
    }, 5});
  }
  // Rename beta: the name typed into the field (a Return there renames nothing), then "Rename".
  steps.push_back({[this] {
    row_click(1);
    return true;
  }, 10});
  steps.push_back({[d] { return std::strcmp(d->name_buffer, "beta") == 0; }, 5});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "gamma")) steps.push_back(s);
  steps.push_back(handled());
  steps.push_back({[&] {
    EXPECT_NE(scene_entry_find_by_name(film, "beta"), nullptr) << "the Return renamed the scene";
    EXPECT_EQ(scene_entry_find_by_name(film, "gamma"), nullptr) << "the Return renamed the scene";
    click_gadget_of(&d->window, d->scene_buttons[kButtonRename].gadget);
    return true;
  }});
  steps.push_back({[&] { return scene_entry_find_by_name(film, "gamma") != nullptr; }, 5});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(film, nullptr);
  EXPECT_EQ(scene_entry_find_by_name(film, "beta"), nullptr);
  EXPECT_EQ(rows(), (std::vector<std::string>{"alpha", "delta", "gamma"}));
}

// Fault: another station wrote the movie's contents while the list was open; a rename here to a
// name the movie has was refused, but the lock's re-read had replaced the scene entries, and the
// list's rows kept the freed ones: the rows showed other scenes' names or none, a row's Delete
// removed another scene than the one shown, and the program ended in a fault. The list takes the
// entries anew: every row is a scene of the movie under its name.
TEST_F(SceneListProgram, ARenameRefusedAfterAnotherStationWroteTheMovieKeepsTheRowsRight) {
  ASSERT_EQ(movie_create("Stations", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* film = nullptr;
  std::vector<Step> steps = list_with_scenes("Stations", [&film](MovieRecord* m) {
    film = m;
    for (const char* name : {"jump", "run", "walk"}) EXPECT_NE(scene_made(name, {"x1"}), nullptr);
  });
  SceneListDialog* d = dialog();
  steps.push_back({[this] { return rows() == std::vector<std::string>{"jump", "run", "walk"}; }, 5});
  ASSERT_TRUE(run_steps(steps));
  ASSERT_EQ(contents_written_elsewhere(film), 0);

  steps = {{[this] {
    row_click(0);
    return true;
  }, 10}};
  steps.push_back({[d] { return std::strcmp(d->name_buffer, "jump") == 0; }, 5});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "walk", false))
    steps.push_back(s);
  steps.push_back({[this, d] {
    click_gadget_of(&d->window, d->scene_buttons[kButtonRename].gadget);
    return true;
  }});
  for (const Step& s : message_answer(kTextSceneRenameExist, 0)) steps.push_back(s);
  steps.push_back({[] { return message_of(kTextSceneRenameExist) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the rename was not refused";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(rows(), (std::vector<std::string>{"jump", "run", "walk"}));
  for (const SceneRow* r = d->scene_rows; r; r = r->next) {
    bool listed = false;
    for (const SceneEntry* e = film->scenes; e; e = e->next) listed |= e == r->entry;
    EXPECT_TRUE(listed) << "the row " << r->text << " is of no scene of the movie";
    if (listed) EXPECT_STREQ(r->entry->catalogue, r->text);
  }
  for (const char* name : {"jump", "run", "walk"}) EXPECT_TRUE(scene_removed(name));
}

// A list longer than its view, its scenes made with "New scene" as a user makes them, so that
// the last one is current while the rows may still show the top. Wheel turns over the rows move
// the current scene by the turn and scroll the rows to it, also when the turn meets the end of
// the list at once; turns up go back to the top, turns down to the end again.
TEST_F(SceneListProgram, TheWheelOverTheRowsScrollsTheList) {
  ASSERT_EQ(movie_create("Reel", nullptr, nullptr, 0), STATUS_OK);
  constexpr uint32_t kScenes = 24;
  std::vector<Step> steps = list_of_movie("Reel");
  SceneListDialog* d = dialog();
  for (const Step& s : scenes_made(kScenes)) steps.push_back(s);
  const ListGadget& l = d->scene_list;
  // The rows that touch the view.
  auto shown = [&l] { return uint32_t((l.view.y2 - l.view.y1) / std::max(1, l.row_height)); };
  auto in_view = [this](uint32_t row) { return row_in_view(row); };
  steps.push_back({[&] {
    EXPECT_LT(shown() + 4, kScenes) << "the list must be longer than its view";
    EXPECT_EQ(l.current_row, kScenes - 1);
    return true;
  }});
  // One wheel click at a time over the middle of the rows, each after the last has arrived.
  auto wheel = [&](unsigned which, uint32_t row) {
    steps.push_back({[&, which] {
      xtest_move_to(observer_, xid(&d->window), (l.view.x1 + l.view.x2) / 2, (l.view.y1 + l.view.y2) / 2);
      button(true, which);
      button(false, which);
      return true;
    }});
    steps.push_back({[&, row] { return l.current_row == row && in_view(row); }, 2});
  };
  wheel(5, kScenes - 1);
  for (uint32_t row = kScenes - 1; row-- > 0;) wheel(4, row);
  wheel(4, 0);
  steps.push_back({[&] {
    EXPECT_EQ(l.top_row, 0u);
    EXPECT_STREQ(d->name_buffer, "s00");
    return true;
  }});
  for (uint32_t row = 1; row < kScenes; ++row) wheel(5, row);
  steps.push_back({[&] {
    EXPECT_GT(l.top_row, 0u);
    EXPECT_STREQ(d->name_buffer, rows().back().c_str());
    return true;
  }});
  EXPECT_TRUE(run_steps(steps)) << "current row " << l.current_row << ", top row " << l.top_row;
}

// A name typed into the field and ended with Return waits for a command: the scene chosen keeps
// its name. The field's own menu entry "New scene" then makes a scene of the typed name.
// Fault: the Return renamed the chosen scene to the name typed for a new one, and the field's
// menu had no "New scene".
TEST_F(SceneListProgram, TheNameFieldsMenuMakesANewSceneOfTheTypedName) {
  ASSERT_EQ(movie_create("Field menu", nullptr, nullptr, 0), STATUS_OK);
  MovieRecord* film = nullptr;
  std::vector<Step> steps = list_with_scenes("Field menu", [&film](MovieRecord* m) {
    film = m;
    EXPECT_NE(scene_made("walk", {"w1"}), nullptr);
  });
  SceneListDialog* d = dialog();
  steps.push_back({[d] { return std::strcmp(d->name_buffer, "walk") == 0; }, 5});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "run")) steps.push_back(s);
  steps.push_back(handled());
  ASSERT_TRUE(run_steps(steps));
  EXPECT_EQ(rows(), (std::vector<std::string>{"walk"})) << "the Return renamed the chosen scene";
  // The dialog's window is there now: the menu's steps name it.
  steps = context_menu_choose(xid(&d->window), [d](int* x, int* y) { hit_centre(d->name_field.gadget, x, y); },
                              d->popup_menu, kNameMenuNewScene);
  steps.push_back({[&] { return film && scene_entry_find_by_name(film, "run") != nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the field's menu made no scene of the typed name";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(rows(), (std::vector<std::string>{"run", "walk"}));
  for (const char* name : {"run", "walk"}) EXPECT_TRUE(scene_removed(name));
}

// A new scene becomes the current row and is shown: made one after another with "New scene" in
// a list longer than its view, each new row lies whole in the view as soon as it is there.
TEST_F(SceneListProgram, ANewSceneIsShownInTheList) {
  ASSERT_EQ(movie_create("Roll", nullptr, nullptr, 0), STATUS_OK);
  constexpr uint32_t kScenes = 24;
  std::vector<Step> steps = list_of_movie("Roll");
  const ListGadget& l = dialog()->scene_list;
  for (const Step& s : scenes_made(kScenes, [&](uint32_t i) { return l.current_row == i && row_in_view(i); }))
    steps.push_back(s);
  EXPECT_TRUE(run_steps(steps)) << "current row " << l.current_row << ", top row " << l.top_row << " of "
                                << rows().size();
  EXPECT_GT(l.top_row, 0u);
}

// New scene while the scene's file cannot be written (the system's file size limit stands for
// a full disk): the user is told and no scene is listed, so the same name makes the scene once
// the file can be written, and that scene opens.
// Fault: the movie listed the new scene, in memory and in its contents file, with no file
// behind it; opening it failed at every try, and its name stayed taken.
TEST_F(SceneListProgram, ANewSceneWhoseFileCannotBeWrittenIsNotListed) {
  run_in_fresh_process([this] {
    constexpr uint32_t kSceneSaveFailedText = 0x100076;
    Problems p;
    if (movie_create("Full", nullptr, nullptr, 0) != STATUS_OK) return std::string("no movie");
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    SceneListDialog* d = dialog();
    std::vector<Step> steps = list_of_movie("Full");
    for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "s1", false))
      steps.push_back(s);
    // The movie's contents still fit; the scene's file does not.
    steps.push_back({[this, d, unlimited] {
      const rlimit small{400, unlimited.rlim_max};
      setrlimit(RLIMIT_FSIZE, &small);
      click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
      return true;
    }, 5});
    steps.push_back({[&unlimited] {
      if (!message_of(kSceneSaveFailedText)) return false;
      setrlimit(RLIMIT_FSIZE, &unlimited);
      return true;
    }, 10});
    for (const Step& s : message_answer(kSceneSaveFailedText, 0)) steps.push_back(s);
    steps.push_back({[this, &p] {
      if (message_of(kSceneSaveFailedText)) return false;
      p.expect(rows().empty(), "the list shows the scene that was not written");
      p.expect(!movie()->scenes, "the movie lists the scene that was not written");
      // A contents file of no scene is its serial alone.
      char contents[kMoviePathSize];
      p.expect(object_file_path(contents, movie()->directory, movie()->id, 0, 0) == STATUS_OK &&
                   text_file_read(contents).size() == 4,
               "the movie's contents file lists the scene that was not written");
      return true;
    }, 5});
    for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "s1", false))
      steps.push_back(s);
    steps.push_back({[this, d] {
      click_gadget_of(&d->window, d->scene_buttons[kButtonNewScene].gadget);
      return true;
    }, 5});
    steps.push_back({[this] { return rows().size() == 1; }, 10});
    if (!run_steps(steps)) return p.text + "the steps did not reach the second New scene";
    SceneEntry* entry = movie()->scenes;
    p.expect(entry && std::strcmp(entry->catalogue, "s1") == 0, "the second New scene made no scene s1");
    if (entry) {
      SceneRecord* scene = entry->scene ? entry->scene : scene_load_registered(entry, movie(), 3);
      p.expect(scene != nullptr, "the scene made by the second New scene does not open");
      if (scene && scene != entry->scene) scene_release(scene);
    }
    return p.text;
  });
}

// Scenes chosen for a save or a delete, as a user chooses them: a click on a row, Control and a
// click adds a scene, Shift and a click the scenes from the last one clicked. None of the clicks
// opens a scene's x-sheet, as only a double click does.
TEST_F(SceneListProgram, ControlAndShiftClicksChooseScenesWithoutOpeningOne) {
  ASSERT_EQ(movie_create("Picks", nullptr, nullptr, 0), STATUS_OK);
  std::vector<Step> steps = list_of_movie("Picks");
  for (const Step& s : scenes_made(5)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps));
  // The last click is on the row the one before made current, somewhere else on it.
  const struct {
    int32_t row;
    KeySym modifier;
    int eighths;
    const char* selected;
  } clicks[] = {
      {0, 0, 4, ""},
      {2, XK_Control_L, 4, "s00 s02"},
      {4, XK_Shift_L, 4, "s00 s02 s03 s04"},
      {4, XK_Control_L, 2, "s00 s02 s03"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(run_steps({{[this, &c] {
                             row_click(c.row, c.modifier, c.eighths);
                             return true;
                           }},
                           handled()}));
    EXPECT_EQ(selected_rows(), c.selected);
    EXPECT_EQ(dialog()->current_row, c.row);
    EXPECT_EQ(xsheet_windows_first(), nullptr) << "the click opened the scene";
  }
}

// The scene list's Help button opens the manual at its chapter on scenes.
TEST_F(SceneListProgram, HelpOpensTheManualAtTheScenes) {
  MainWindow* main = main_window();
  SceneListDialog* d = dialog();
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[this] {
    click_main_button(1);
    return true;
  }});
  steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20});
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->help.gadget);
    return true;
  }});
  steps.push_back({[] {
    const ManualWindow* m = manual_window();
    return m && (m->window.flags & WINDOW_OPEN) && m->built && m->shown >= 0;
  }, 20});
  ASSERT_TRUE(run_steps(steps)) << "no manual opened";
  const ManualWindow* m = manual_window();
  EXPECT_STREQ(m->titles[m->shown], "Scenes");
}

// The manual's contents list holds more topics than it shows: its scroll bar brings the last
// topic's row into view, and a click there shows that topic.
// Fault: the contents list went into the window without its scroll bars, so the topics below its
// view could not be reached with the pointer.
TEST_F(SceneListProgram, TheManualsContentsScrollToTheLastTopic) {
  MainWindow* main = main_window();
  SceneListDialog* d = dialog();
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[this] {
    click_main_button(1);
    return true;
  }});
  steps.push_back({[d] { return (d->window.flags & WINDOW_OPEN) && d->built; }, 20});
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->help.gadget);
    return true;
  }});
  steps.push_back({[] {
    const ManualWindow* m = manual_window();
    return m && (m->window.flags & WINDOW_OPEN) && m->built && m->shown >= 0;
  }, 20});
  ASSERT_TRUE(run_steps(steps)) << "no manual opened";
  ManualWindow* m = manual_window();
  ASSERT_TRUE(run_steps(activate(&m->window)));
  const ListGadget& list = m->contents;
  const int32_t last = int32_t(list_row_count(&m->contents)) - 1;
  const int32_t top = list.view.y1 + last * list.row_height - list.top_offset - int32_t(list.top_row) * list.row_height;
  ASSERT_GT(top + list.row_height, list.view.y2) << "the last topic's row shows without scrolling";
  EXPECT_TRUE(run_steps({list_row_reaching_by_arrows(&m->window, list, last),
                         settled([m, last] { return m->selected == last && m->shown == last; })}))
      << "the contents' scroll bar does not bring the last topic into view";
  EXPECT_EQ(m->shown, last);
}

// Fault: "Thumbnails" ticked with no row size chosen gave rows up to 170 pixels high, and a row
// cut by the view's edge was drawn whole, over the buttons under the list or the column titles
// above it; each row's thumbnail room took the whole Name column of a wide list, so no name was
// drawn; and the current scene was left outside the view. The rows keep to the list, the list
// shows the current scene, every name shows beside its thumbnail room.
TEST_F(SceneListProgram, ThumbnailsOfNoChosenSizeKeepTheRowsInTheListWithTheirNames) {
  ASSERT_EQ(movie_create("Thumbs", nullptr, nullptr, 0), STATUS_OK);
  static const char* const kNames[] = {"ta", "tb", "tc", "td", "te", "tf", "tg", "th"};
  constexpr uint32_t kLast = 7;
  ASSERT_TRUE(run_steps(list_with_scenes("Thumbs", [](MovieRecord*) {
    for (const char* name : kNames) EXPECT_NE(scene_made(name, {"x1"}), nullptr);
  })));
  SceneListDialog* d = dialog();
  // The scene pane takes the window's width: the x-sheet pane, open from the cases before, is
  // closed by dragging its sizer to the window's right edge.
  auto pane_closed = [d] { return d->scene_list.gadget.box.rect.x2 >= d->window.width - d->margin; };
  if (!pane_closed()) {
    const Rect sizer = d->pane_sizer.gadget.box.rect;
    const int32_t y = (sizer.y1 + sizer.y2) / 2;
    const int32_t from = (sizer.x1 + sizer.x2) / 2, to = d->window.width - 1;
    ASSERT_TRUE(run_steps(button_held_through(9, [&, from, to, y](size_t i) {
      xtest_move_to(observer_, xid(&d->window), from + int32_t(i) * (to - from) / 8, y);
    })));
    ASSERT_TRUE(run_steps({settled(pane_closed)})) << "the x-sheet pane stays open";
  }
  ASSERT_TRUE(run_steps({{[this] {
    row_click(int32_t(kLast));
    return true;
  }, 10}, settled([d] { return d->current_row == int32_t(kLast); })}));
  ASSERT_TRUE(wait_idle());
  ASSERT_TRUE(d->thumbnails_exist);
  ASSERT_EQ(d->view_mode & 1, 0u);
  const ListGadget& l = d->scene_list;
  const Window window = xid(&d->window);
  // The column titles above the list, and its gap and the scene buttons under it (the pane of
  // the scenes: the x-sheet list beside it takes the new row height too).
  const Rect above = {0, d->header.gadget.box.rect.y1, l.gadget.box.rect.x2, l.gadget.box.rect.y1};
  const Rect under = {0, l.gadget.box.rect.y2, l.gadget.box.rect.x2, d->window.height};
  const std::vector<uint32_t> titles = region_pixels(window, above), buttons = region_pixels(window, under);
  ASSERT_TRUE(run_steps({acted([&] { click_gadget_of(&d->window, d->thumbnails.gadget); })}));
  ASSERT_TRUE(wait_idle());
  screenshot(&d->window, "scene_list_thumbnails_of_no_size");
  ASSERT_EQ(d->view_mode, 1u);
  ASSERT_GT(l.row_height, list_row_height(&l)) << "the rows of no chosen size are taller";
  EXPECT_EQ(region_pixels(window, above), titles) << "the rows drew over the column titles above the list";
  EXPECT_EQ(region_pixels(window, under), buttons) << "the rows drew over the buttons under the list";
  EXPECT_EQ(l.current_row, kLast);
  EXPECT_TRUE(row_in_view(l.current_row)) << "top row " << l.top_row << " offset " << l.top_offset;
  // The name of each row the view shows whole, in the Name column past the mark column: dark
  // text on the rows that are not current, light text on the current row's dark cursor.
  const int32_t name_left = l.view.x1 + list_row_height(&l), name_right = l.view.x1 + d->column_x[0];
  int named = 0;
  for (uint32_t row = 0; row <= kLast; ++row) {
    if (!row_in_view(row)) continue;
    const int32_t top = l.view.y1 + int32_t(row - l.top_row) * l.row_height - l.top_offset;
    const std::vector<uint32_t> pixels = region_pixels(window, {name_left, top, name_right, top + l.row_height});
    ASSERT_FALSE(pixels.empty());
    const size_t other = size_t(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; }));
    EXPECT_GT(other, 10u) << kNames[row] << ": no name drawn in its row";
    ++named;
  }
  EXPECT_GE(named, 1);
  // The list keeps its view mode for the run: the cases after this one see it without thumbnails.
  EXPECT_TRUE(run_steps({acted([&] { click_gadget_of(&d->window, d->thumbnails.gadget); }),
                         settled([d] { return d->view_mode == 0; })}));
  for (const char* name : kNames) EXPECT_TRUE(scene_removed(name));
}

// Fault: the Tag column's band and arrow were placed from the column's edge plus the list's
// width, past the row's end, and a tag chosen with "Markers" showed nowhere. Each tagged row
// shows its tag's mark in the Tag column, two tags two marks; an untagged row's column is plain.
TEST_F(SceneListProgram, TagsChosenWithMarkersShowInTheTagColumn) {
  ASSERT_EQ(movie_create("Tags", nullptr, nullptr, 0), STATUS_OK);
  static const char* const kNames[] = {"ka", "kb", "kc", "kd"};
  ASSERT_TRUE(run_steps(list_with_scenes("Tags", [](MovieRecord*) {
    for (const char* name : kNames) EXPECT_NE(scene_made(name, {"x1"}), nullptr);
  })));
  SceneListDialog* d = dialog();
  // The Markers entries "LAYOUT" (tag 1) for ka and "FINAL" (tag 7) for kb; kd is made current.
  struct Tagging {
    int32_t row;
    int entry;  // below the menu's caption
    uint32_t tag;
  };
  static const Tagging kTaggings[] = {{0, 7, 1}, {1, 13, 7}};
  for (const Tagging& t : kTaggings) {
    std::vector<Step> steps = {{[this, t] {
      row_click(t.row);
      return true;
    }, 10}};
    steps.push_back(settled([d, t] { return d->current_row == t.row; }));
    for (const Step& s : choice_menu_choose([d] { return xid(&d->window); },
                                            [d] { return &d->scene_buttons[kButtonMarkers]; }, t.entry))
      steps.push_back(s);
    steps.push_back(settled([d, t] {
      const SceneRow* r = scene_row_at(d, t.row);
      return r && ((r->entry->flags >> 2) & 7) == t.tag;
    }));
    ASSERT_TRUE(run_steps(steps)) << kNames[t.row] << " did not get tag " << t.tag;
  }
  ASSERT_TRUE(run_steps({{[this] {
    row_click(3);
    return true;
  }, 10}, settled([d] { return d->current_row == 3; })}));
  ASSERT_TRUE(wait_idle());
  screenshot(&d->window, "scene_list_tags");
  const ListGadget& l = d->scene_list;
  ASSERT_EQ(l.top_row, 0u);
  ASSERT_LE(l.view.y1 + 4 * l.row_height, l.view.y2) << "the four rows are in the view";
  // The Tag column of a row, and the colours drawn there other than its background.
  auto column = [&](uint32_t row) {
    const int32_t top = l.view.y1 + int32_t(row) * l.row_height - l.top_offset;
    return region_pixels(xid(&d->window), {l.view.x1 + d->column_x[2], top, l.view.x2, top + l.row_height});
  };
  auto marks = [](const std::vector<uint32_t>& pixels) {
    return std::count_if(pixels.begin(), pixels.end(), [&](uint32_t p) { return p != pixels[0]; });
  };
  const std::vector<uint32_t> layout = column(0), final = column(1), none = column(2);
  EXPECT_GT(marks(layout), 4) << "no mark of the tag LAYOUT";
  EXPECT_GT(marks(final), 4) << "no mark of the tag FINAL";
  EXPECT_NE(layout, final) << "two tags show the same";
  EXPECT_EQ(marks(none), 0) << "an untagged row shows a mark";
  for (const char* name : kNames) EXPECT_TRUE(scene_removed(name));
}

// A comment given with "Markers" (the text typed into the name field, then "Add comment") is
// shown by the tip over the row's mark column as it was typed. Fault: the tip drew the comment
// in the escaped form the program keeps texts in ("Gr\:un \'e" for the text typed).
TEST_F(SceneListProgram, ACommentsTipShowsItAsTyped) {
  ASSERT_EQ(movie_create("Notes", nullptr, nullptr, 0), STATUS_OK);
  ASSERT_TRUE(run_steps(list_with_scenes("Notes", [](MovieRecord*) { EXPECT_NE(scene_made("kn", {"x1"}), nullptr); })));
  SceneListDialog* d = dialog();
  const std::string comment = "Gr\xc3\xbcn \xc3\xa9";
  std::vector<Step> steps = {{[this] {
    row_click(0);
    return true;
  }, 10}};
  steps.push_back(settled([d] { return d->current_row == 0; }));
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, comment, false))
    steps.push_back(s);
  constexpr int kAddComment = 4;  // from 0 below the menu's caption
  for (const Step& s : choice_menu_choose([d] { return xid(&d->window); },
                                          [d] { return &d->scene_buttons[kButtonMarkers]; }, kAddComment))
    steps.push_back(s);
  steps.push_back(settled([d] {
    const SceneRow* r = scene_row_at(d, 0);
    return r && r->entry->data_text[0] != 0;
  }));
  // The pointer away from the list, then over the middle of the row's mark column: the tip
  // that comes there is the comment's (the window marks it with its tip flag).
  steps.push_back(acted([this] { xtest_move_to(observer_, DefaultRootWindow(observer_), 1270, 1014); }));
  steps.push_back(acted([this, d] {
    const ListGadget& l = d->scene_list;
    xtest_move_to(observer_, xid(&d->window), l.view.x1 + list_row_height(&l) / 2 + 1,
                  l.view.y1 + l.row_height / 2 - l.top_offset);
  }));
  steps.push_back({[d] {
    return (d->window.flags & (WINDOW_OVERLAY | WINDOW_TIP_ERROR)) == (WINDOW_OVERLAY | WINDOW_TIP_ERROR) &&
           (d->window.overlay_painter == tip_paint_text || d->window.overlay_painter == tip_paint_formatted);
  }, 10});
  ASSERT_TRUE(run_steps(steps));
  screenshot(&d->window, "scene_list_comment_tip");
  // What the tip draws: its text as it stands, or converted for the display by the painter that
  // converts.
  const char* text = static_cast<const char*>(d->window.overlay_data);
  char shown[256] = {};
  if (d->window.overlay_painter == tip_paint_formatted) text_encode_into(text, shown, sizeof shown, nullptr);
  else std::snprintf(shown, sizeof shown, "%s", text);
  EXPECT_EQ(std::string(shown), comment);
  EXPECT_TRUE(scene_removed("kn"));
}

// "Save to file" opens the file selector with the options of the file to be written: quality,
// frame size (the movie's among the sizes), the movie toggles, the number range, the name
// pattern. Fault: the request asked for no option group, so the selector showed the lists
// alone, and a frame range, the size, the quality or the transparency could not be chosen.
TEST_F(SceneListProgram, SaveToFileOffersTheOptionsOfTheFile) {
  SceneListDialog* d = dialog();
  auto selector = [d] { return selector_window_of(&d->file_request); };
  ASSERT_TRUE(save_selector_opened("Offers"));
  std::vector<Step> steps;
  SelectorWindowRecord* w = selector();
  ASSERT_NE(w, nullptr);
  const OptionItem* items = w->options.items;
  const struct {
    OptionItemId id;
    const char* name;
  } shown[] = {
      {kOptQualityLabel, "Quality:"}, {kOptQualitySlider, "the quality slider"},
      {kOptWidth, "Width"},           {kOptHeight, "Height"},
      {kOptFirst, "First"},           {kOptLast, "Last"},
      {OptionItemId(kOptToggle0 + 1), "Keep transparency"}, {OptionItemId(kOptToggle0), "Frame-by-frame"},
      {kOptPattern, "Name pattern"},
  };
  for (const auto& c : shown) {
    EXPECT_TRUE(items[c.id].built) << c.name;
    EXPECT_TRUE(items[c.id].laid_out) << c.name << " has a place in the window";
  }
  const MovieRecord* m = movie();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(d->file_request.size_word, int32_t(uint32_t(m->width) << 16 | uint32_t(m->height)))
      << "the movie's size is offered in the size menus";
  EXPECT_TRUE(save_selector_cancelled(w));
}

// A format with texts of its own for the quality row ("JPEG quality:" for a JPEG sequence, the
// "Encode to AVI" box of DV) gives them room in the layout after the choice, where they were cut
// at the width of the panel's own "Quality:" texts they replace.
TEST_F(SceneListProgram, SaveToFileGivesAFormatsQualityTextsTheirWidth) {
  SceneListDialog* d = dialog();
  auto selector = [d] { return selector_window_of(&d->file_request); };
  ASSERT_TRUE(save_selector_opened("Widths"));
  std::vector<Step> steps;
  const struct {
    const char* format;
    OptionItemId item;
  } cases[] = {{"JPEG sequence (JTX)", kOptQualityLabel}, {"DV/DVCAM (AVI)", kOptQualityBox}};
  for (const auto& c : cases) {
    SelectorWindowRecord* w = selector();
    ASSERT_NE(w, nullptr);
    const char* const* names = d->file_request.format_names;
    ASSERT_NE(names, nullptr);
    int entry = -1;
    for (int i = 0; names[i]; ++i)
      if (std::strcmp(names[i], c.format) == 0) entry = i;
    ASSERT_GE(entry, 0) << c.format << " is offered";
    steps = choice_menu_choose([w] { return xid(&w->window); }, [w] { return &w->type_menu; }, entry);
    steps.push_back({[w, c] { return w->selector.request->chosen_format >= 0 &&
                                     std::strcmp(w->selector.request->format_names[w->selector.request->chosen_format],
                                                 c.format) == 0 && w->options.items[c.item].laid_out; }, 10});
    ASSERT_TRUE(run_steps(steps)) << c.format;
    OptionItem& it = w->options.items[c.item];
    // The width the same text asks for, measured by a gadget of its own kind made for it.
    GadgetValue text = it.value;
    int32_t wanted = 0;
    if (c.item == kOptQualityLabel) {
      LabelGadget fresh{};
      label_init(&fresh, &text, &w->window);
      wanted = fresh.gadget.box.min_width;
    } else {
      CheckBoxGadget fresh{};
      control_init(&fresh, &text, &w->window);
      wanted = fresh.gadget.box.min_width;
    }
    const Rect& r = it.gadget.box.rect;
    EXPECT_GE(r.x2 - r.x1, wanted) << c.format << ": its quality text is cut";
  }
  EXPECT_TRUE(save_selector_cancelled(selector()));
}

}  // namespace
