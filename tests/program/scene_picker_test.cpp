// The scene picker of an x-sheet window opened from the scene list: "Save as" opens it in save
// mode, titled with the movie's name as the user reads it, at a size that shows its list, its
// name field and its four buttons side by side; Cancel closes it; "To file" offers the frame
// size of the scene's own movie.
#include "tests/program/xsheet_table_driving.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/data_tree.h"
#include "foundation/path_buffer.h"
#include "scene/movie_contents.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "scene/scene_life.h"
#include "scene/xsheet_format.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/program_environment.h"
#include "windows/level/scene_opening.h"
#include "windows/level/scene_picker_window.h"
#include "windows/selector/file_selector_window.h"

namespace {

class ScenePickerProgram : public XsheetTableDriving {
 protected:
  std::string x_title(const WindowRecord* w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(observer_, xid(w), &name) && name) {
      title = name;
      XFree(name);
    }
    return title;
  }

  // The steps that open the x-sheet of a new scene and its "Save as" picker, until the picker
  // is open.
  std::vector<Step> save_as_picker(const char* scene, XsheetWindow** w) {
    EXPECT_NE(scene_made(scene, {"main"}), nullptr);
    std::vector<Step> steps = xsheet_opening(scene, 0, w);
    steps.push_back({[this, w] {
      click_gadget_of(&(*w)->window, *xsheet_window_gadget(*w, kXsSaveAs));
      return true;
    }, 5});
    ScenePicker* picker = &main_window()->scene_picker;
    steps.push_back({[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20});
    return steps;
  }

  // The entry of a size menu of the selector's options that offers the full size, the movie's
  // ("Width of movie (768)") or another ("Full width (640)"); "" when it offers none.
  static std::string full_size_entry(const char* const* menu, const char* movie, const char* full) {
    for (int i = 0; menu[i]; ++i) {
      const std::string entry = menu[i];
      if (entry.rfind(movie, 0) == 0 || entry.rfind(full, 0) == 0) return entry;
    }
    return "";
  }

  // The steps that click the window's "Save as", type the name into the picker's name field and
  // click its "Create new", `before` called just before that click.
  std::vector<Step> created_new(XsheetWindow** w, const std::string& name, std::function<void()> before) {
    std::vector<Step> steps = save_as_typed(w, name);
    ScenePicker* picker = &main_window()->scene_picker;
    auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
    steps.push_back({[this, view, before] {
      before();
      for (int32_t i = 0; i < view()->button_count; ++i)
        if (view()->button_values[i].value == kPickerCreateNewButton)
          click_gadget_of(&view()->window, view()->buttons[i].gadget);
      return true;
    }, 5});
    return steps;
  }

  // A click on the open picker's "Cancel", its last button.
  Step cancel_clicked(ScenePicker* picker) {
    return {[this, picker] {
              auto* v = static_cast<ScenePickerWindow*>(picker->view);
              click_gadget_of(&v->window, v->buttons[v->button_count - 1].gadget);
              return true;
            }, 5};
  }

  static bool inside(const Rect& r, const WindowRecord& w) {
    return r.x1 >= 0 && r.y1 >= 0 && r.x2 <= w.width && r.y2 <= w.height && r.x2 > r.x1 && r.y2 > r.y1;
  }
};

// Fault: the x-sheet windows the scene list opened had no link to the picker, so "Save as" did
// nothing; reached otherwise, the picker opened at 24 x 24 pixels (its size was measured on a
// drawing target that could not be made) with its buttons outside it, titled with the raw
// escapes of its quotation marks.
TEST_F(ScenePickerProgram, SaveAsOpensThePickerAtAUsableSizeUnderTheMoviesName) {
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  ASSERT_TRUE(run_steps(save_as_picker("picked", &w))) << "Save as opened no picker";
  ASSERT_TRUE(wait_idle());
  auto* v = static_cast<ScenePickerWindow*>(picker->view);
  EXPECT_EQ(x_title(&v->window), std::string("Save X-sheet to movie \"") + movie()->name + "\"");
  ASSERT_EQ(v->button_count, 4);
  for (int32_t i = 0; i < v->button_count; ++i) {
    const Rect& r = v->buttons[i].gadget.box.rect;
    EXPECT_TRUE(inside(r, v->window)) << "button " << i << " at " << r.x1 << "," << r.y1 << " " << r.x2 << ","
                                      << r.y2 << " in " << v->window.width << "x" << v->window.height;
    if (i > 0) EXPECT_LE(v->buttons[i - 1].gadget.box.rect.x2, r.x1) << "buttons " << i - 1 << " and " << i;
  }
  EXPECT_TRUE(inside(v->name_field.gadget.box.rect, v->window));
  const Rect& list = v->scene_list.gadget.box.rect;
  EXPECT_TRUE(inside(list, v->window));
  EXPECT_GE(list.y2 - list.y1, 2 * (v->buttons[0].gadget.box.rect.y2 - v->buttons[0].gadget.box.rect.y1));
  std::vector<Step> steps = activate(&v->window);
  steps.push_back({[this, v] {
    click_gadget_of(&v->window, v->buttons[v->button_count - 1].gadget);  // Cancel
    return true;
  }, 5});
  steps.push_back({[picker] { return picker->window == nullptr; }, 10});
  for (const Step& s : closing(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("picked"));
}

// The picker remembers its placement when it closes, also when it was opened at the placement
// remembered before: resized on the screen (as a window manager resizes it for the user) and
// closed, it opens again at the new size.
// Fault: a picker placed at the remembered placement forgot its new one at the close, so only
// the first resize was ever kept.
// Fault: Escape did nothing in the picker: it looked the key up in the editing context, where it
// means "undo", and never found "cancel". It cancels the picker as its Cancel does.
TEST_F(ScenePickerProgram, EscapeCancelsThePicker) {
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  ASSERT_TRUE(run_steps(save_as_picker("escaped", &w))) << "Save as opened no picker";
  auto* v = static_cast<ScenePickerWindow*>(picker->view);
  std::vector<Step> steps = activate(&v->window);
  steps.push_back({[this] {
    key(XK_Escape);
    return true;
  }});
  steps.push_back({[picker] { return picker->window == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps)) << "Escape left the picker open";
  EXPECT_TRUE(run_steps(closing(&w)));
  EXPECT_TRUE(scene_removed("escaped"));
}

// Fault: with the name of another scene typed, the row of the window's own scene stayed
// highlighted and "Write over" wrote over it, while the question speaks of the selected scene.
// The scene named is the row highlighted; a name of no scene greys "Write over".
TEST_F(ScenePickerProgram, TheSceneNamedIsTheHighlightedRow) {
  ASSERT_NE(scene_made("pick beta", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  ASSERT_TRUE(run_steps(save_as_picker("pick alpha", &w))) << "Save as opened no picker";
  auto* v = static_cast<ScenePickerWindow*>(picker->view);
  const auto named = [picker] {
    return std::string(picker->current_entry && picker->current_entry->catalogue ? picker->current_entry->catalogue : "");
  };
  const auto row_of = [this](const char* name) {
    uint32_t row = 0;
    for (SceneEntry* e = movie()->scenes; e; e = e->next, ++row)
      if (e->catalogue && std::string(e->catalogue) == name) return row;
    return uint32_t(~0u);
  };
  struct Case {
    const char* typed;
    bool write_over;
  };
  for (const Case& c : {Case{"pick beta", true}, Case{"pick gamma", false}, Case{"pick alpha", true}}) {
    std::vector<Step> steps = activate(&v->window);
    for (const Step& s : field_typing([v] { return &v->window; }, [v] { return &v->name_field; }, c.typed, false))
      steps.push_back(s);
    steps.push_back(settled([picker, c] { return std::string(picker->name_buffer) == c.typed; }));
    EXPECT_TRUE(run_steps(steps)) << c.typed;
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(v->write_over_greyed, !c.write_over) << c.typed;
    if (!c.write_over) continue;
    EXPECT_EQ(named(), c.typed);
    EXPECT_EQ(v->scene_list.current_row, row_of(c.typed)) << c.typed;
  }
  std::vector<Step> steps = activate(&v->window);
  steps.push_back({[this, v] {
    click_gadget_of(&v->window, v->buttons[v->button_count - 1].gadget);  // Cancel
    return true;
  }, 5});
  steps.push_back({[picker] { return picker->window == nullptr; }, 10});
  for (const Step& s : closing(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("pick alpha"));
  EXPECT_TRUE(scene_removed("pick beta"));
}

// Fault: the picker's scene list showed its first row as the chosen one, whatever scene the
// window held: "Save as" on the second scene of the movie named that scene in the name field, and
// "Write over" wrote over it, while the first row was highlighted; "Load from" the same. The row
// highlighted is the window's own scene.
TEST_F(ScenePickerProgram, ThePickerOpensOnTheRowOfTheWindowsScene) {
  ASSERT_NE(scene_made("pick first", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  ASSERT_TRUE(run_steps(save_as_picker("pick second", &w))) << "Save as opened no picker";
  uint32_t row = 0;
  for (SceneEntry* e = movie()->scenes; e && std::string(e->catalogue) != "pick second"; e = e->next) ++row;
  ASSERT_NE(row, 0u) << "the window's scene is the first row: the case shows nothing";
  for (const uint32_t button : {kXsSaveAs, kXsLoadFrom}) {
    SCOPED_TRACE(button == kXsSaveAs ? "Save as" : "Load from");
    std::vector<Step> steps;
    if (button == kXsLoadFrom) {
      steps = {cancel_clicked(picker),
               {[picker] { return picker->window == nullptr; }, 10},
               {[this, &w] {
                  click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsLoadFrom));
                  return true;
                }, 5},
               {[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20}};
    }
    ASSERT_TRUE(run_steps(steps));
    ASSERT_TRUE(wait_idle());
    auto* v = static_cast<ScenePickerWindow*>(picker->view);
    ASSERT_TRUE(picker->current_entry && picker->current_entry->catalogue);
    EXPECT_EQ(std::string(picker->current_entry->catalogue), "pick second");
    EXPECT_EQ(v->scene_list.current_row, row) << "another row is highlighted";
  }
  std::vector<Step> steps = {cancel_clicked(picker), {[picker] { return picker->window == nullptr; }, 10}};
  for (const Step& s : closing(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("pick first"));
  EXPECT_TRUE(scene_removed("pick second"));
}

TEST_F(ScenePickerProgram, ReopenedThePickerTakesTheSizeItWasClosedAt) {
  ASSERT_NE(scene_made("placed", {"main"}), nullptr);
  XsheetWindow* w = nullptr;
  ScenePicker* picker = &main_window()->scene_picker;
  const auto view = [picker] { return static_cast<ScenePickerWindow*>(picker->view); };
  const auto save_as = [&] {
    return std::vector<Step>{{[this, &w] {
                                xtest_focus(observer_, xid(&w->window));
                                return (w->window.flags & WINDOW_ACTIVE) != 0;
                              }, 5},
                             {[this, &w] {
                                click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSaveAs));
                                return true;
                              }, 5},
                             {[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; },
                              20}};
  };
  const auto cancel = [&] {
    std::vector<Step> steps = {{[this, view] {
                                  focus_anew(xid(&view()->window));
                                  return true;
                                }},
                               {[view] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20},
                               {[this, view] {
                                  click_gadget_of(&view()->window, view()->buttons[view()->button_count - 1].gadget);
                                  return true;
                                }, 5},
                               {[picker] { return picker->window == nullptr; }, 10}};
    return steps;
  };
  std::vector<Step> steps = xsheet_opening("placed", 0, &w);
  // Opened and closed once, so that the next opening takes the remembered placement.
  for (const Step& s : save_as()) steps.push_back(s);
  for (const Step& s : cancel()) steps.push_back(s);
  for (const Step& s : save_as()) steps.push_back(s);
  steps.push_back({[this, view] {
    XResizeWindow(observer_, xid(&view()->window), 555, 333);
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[view] { return view()->window.width == 555 && view()->window.height == 333; }, 5});
  for (const Step& s : cancel()) steps.push_back(s);
  for (const Step& s : save_as()) steps.push_back(s);
  int width = 0, height = 0;
  steps.push_back({[&] {
    width = view()->window.width;
    height = view()->window.height;
    return true;
  }});
  for (const Step& s : cancel()) steps.push_back(s);
  for (const Step& s : closing(&w)) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(width, 555);
  EXPECT_EQ(height, 333);
  EXPECT_TRUE(scene_removed("placed"));
}

// The x-sheet of a scene of one movie is open while the scene list shows another movie of
// another frame size; "Save as", then "To file" in the picker: the selector's Width and Height
// menus offer the size of the scene's own movie, and so does the full size the request gives;
// an x-sheet of a size of its own offers that one as the full size.
// Fault: they offered the size of the movie the scene list showed.
TEST_F(ScenePickerProgram, ToFileOffersTheFrameSizeOfTheScenesOwnMovie) {
  const std::string own = movie()->name;
  const int32_t own_width = movie()->width, own_height = movie()->height;
  const char* other = "Wide frames";
  ASSERT_EQ(movie_create(other, nullptr, nullptr, 10), STATUS_OK);  // 1280 x 720
  ASSERT_NE(scene_made("own size", {"main"}), nullptr);
  MainWindow* main = main_window();
  SceneListDialog* d = &main->scene_list;
  ScenePicker* picker = &main->scene_picker;
  XsheetWindow* w = nullptr;
  std::vector<Step> steps = xsheet_opening("own size", 0, &w);
  // The scene list shown on the other movie.
  for (const Step& s : activate(&main->window)) steps.push_back(s);
  for (const Step& s : movie_choosing(other)) steps.push_back(s);
  steps.push_back({[this, main] {
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  for (const Step& s : scene_list_opening()) steps.push_back(s);
  steps.push_back({[this, d] { return d->movie_id == movie()->id; }, 10});
  // The x-sheet window brought over the list again, as a window manager raises it.
  steps.push_back({[this, &w] {
    XRaiseWindow(observer_, xid(&w->window));
    XFlush(observer_);
    return true;
  }});
  steps.push_back(handled());
  steps.push_back({[this, &w] {
    focus_anew(xid(&w->window));
    return true;
  }});
  steps.push_back({[&w] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[this, &w] {
    click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSaveAs));
    return true;
  }, 5});
  steps.push_back({[picker] { return picker->window && (picker->window->flags & WINDOW_OPEN) && picker->view; }, 20});
  ASSERT_TRUE(run_steps(steps)) << "the picker did not open over the other movie";
  auto* v = static_cast<ScenePickerWindow*>(picker->view);
  ASSERT_NE(movie(), nullptr);
  ASSERT_NE(movie()->width, own_width) << "the two movies are of one frame size";
  ASSERT_EQ(picker->movie, movie()) << "the picker works on the movie the list shows";
  auto selector = [d] { return selector_window_of(&d->file_request); };
  struct Case {
    const char* what;
    uint32_t width, height;  // the x-sheet's own frame size, 0 none
    std::string width_entry, height_entry;
  };
  const Case cases[] = {
      {"the scene's movie's size", 0, 0, "Width of movie (" + std::to_string(own_width) + ")",
       "Height of movie (" + std::to_string(own_height) + ")"},
      {"the x-sheet's own size", 640, 480, "Full width (640)", "Full height (480)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameFormat format{c.width, c.height, 0, 0, 0, 0};
    ASSERT_EQ(xsheet_format_set(w->xsheet, &format), STATUS_OK);
    steps = activate(&v->window);
    steps.push_back({[this, v] {
      click_gadget_of(&v->window, v->buttons[2].gadget);  // "To file"
      return true;
    }, 5});
    steps.push_back({[selector] { return selector() && selector()->built; }, 10});
    ASSERT_TRUE(run_steps(steps)) << "To file opened no selector";
    SelectorWindowRecord* s = selector();
    const uint32_t width = c.width ? c.width : uint32_t(own_width), height = c.height ? c.height : uint32_t(own_height);
    EXPECT_EQ(d->file_request.size_word, int32_t(width << 16 | height))
        << "full size " << (d->file_request.size_word >> 16) << " x " << (d->file_request.size_word & 0xFFFF);
    EXPECT_EQ(full_size_entry(s->options.width_menu, "Width of movie", "Full width"), c.width_entry);
    EXPECT_EQ(full_size_entry(s->options.height_menu, "Height of movie", "Full height"), c.height_entry);
    ASSERT_TRUE(run_steps({{[this, selector] {
                              click_gadget_of(&selector()->window, selector()->cancel.gadget);
                              return true;
                            }, 5},
                           {[selector] { return selector() == nullptr; }, 10}}));
  }
  steps = {};
  // The picker stays open after a cancelled selector: its Cancel closes it.
  for (const Step& st : activate(&v->window)) steps.push_back(st);
  steps.push_back({[this, v] {
    click_gadget_of(&v->window, v->buttons[v->button_count - 1].gadget);  // Cancel
    return true;
  }, 5});
  steps.push_back({[picker] { return picker->window == nullptr; }, 10});
  // The scene's own movie chosen again, the x-sheet closed (its changed format dropped) and its
  // scene removed from it.
  for (const Step& st : (w->xsheet->scene->flags & kSceneModified) ? closing_unsaved(&w) : closing(&w))
    steps.push_back(st);
  for (const Step& st : activate(&main->window)) steps.push_back(st);
  for (const Step& st : movie_choosing(own.c_str())) steps.push_back(st);
  steps.push_back({[this, main] {
    click_gadget_of(&main->movies.window, main->movies.ok_button.gadget);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(scene_removed("own size"));
}

// "Save as" and "Create new" while the new scene's file cannot be written (the system's file
// size limit stands for a full disk), then the window closed without saving: the user is told,
// the window goes on with the scene it showed, under its own name and entry, and the movie lists
// only that scene, in memory and in its contents file.
// Fault: the new scene stayed listed with no file behind it, and the window's scene was taken
// from its own entry, so the scene list offered a scene that never opened and the earlier one
// was no longer the window's.
TEST_F(ScenePickerProgram, CreateNewThatCannotBeWrittenLeavesTheWindowOnItsOwnScene) {
  run_in_fresh_process([this] {
    constexpr uint32_t kSceneSaveFailedText = 0x100076;
    Problems p;
    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    XsheetWindow* w = nullptr;
    SceneEntry* own = scene_made("kept name", {"main"});
    if (!own) return std::string("no scene");
    const uint32_t own_key = own->key, own_id = own->scene_id;
    std::vector<Step> steps = xsheet_opening("kept name", 0, &w);
    // Items enough that the scene's file outgrows the limit below by far.
    steps.push_back({[&w] {
      items_made(w, {"a001", "a002", "a003", "a004", "a005", "a006", "a007", "a008", "a009", "a010",
                     "a011", "a012", "a013", "a014", "a015", "a016", "a017", "a018", "a019", "a020"});
      return true;
    }, 5});
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(&w, "a001", 1)) steps.push_back(s);
    // The movie's contents still fit; the scene's file does not.
    for (const Step& s : created_new(&w, "new name", [unlimited] {
           const rlimit small{400, unlimited.rlim_max};
           setrlimit(RLIMIT_FSIZE, &small);
         }))
      steps.push_back(s);
    steps.push_back({[unlimited] {
      if (!message_of(kSceneSaveFailedText)) return false;
      setrlimit(RLIMIT_FSIZE, &unlimited);
      return true;
    }, 10});
    for (const Step& s : message_answer(kSceneSaveFailedText, 0)) steps.push_back(s);
    steps.push_back({[&p, &w, own_key, own_id] {
      if (message_of(kSceneSaveFailedText)) return false;
      SceneRecord* scene = w->xsheet->scene;
      p.expect(scene_entry_find_by_name(movie(), "new name") == nullptr, "the scene that was not written is listed");
      p.expect(scene->name && std::strcmp(scene->name, "kept name") == 0, "the window's scene lost its name");
      p.expect(scene->entry && scene->entry->key == own_key && scene->entry->scene_id == own_id,
               "the window's scene is no longer its own entry's");
      p.expect(scene->flags & kSceneModified, "the window's work counts as saved");
      return true;
    }, 5});
    for (const Step& s : closing_unsaved(&w)) steps.push_back(s);
    if (!run_steps(steps)) return p.text + "the steps did not reach the closed window";
    SceneEntry* entry = movie()->scenes;
    p.expect(entry && std::strcmp(entry->catalogue, "kept name") == 0 && !entry->next,
             "the movie does not list its one scene alone");
    // The contents file of the movie names no scene of that name.
    char contents[kMoviePathSize];
    p.expect(object_file_path(contents, movie()->directory, movie()->id, 0, 0) == STATUS_OK &&
                 text_file_read(contents).find("new name") == std::string::npos,
             "the movie's contents file lists the scene that was not written");
    if (entry) {
      SceneRecord* scene = entry->scene ? entry->scene : scene_load_registered(entry, movie(), 3);
      p.expect(scene != nullptr, "the scene kept does not open");
      if (scene && scene != entry->scene) scene_release(scene);
    }
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

// After a caught fault the program asks the user to save the work under new names: "Save as"
// and "Create new" with a new name write the scene as a new scene of the movie, listed, with the
// work made before the fault; the scene's own file keeps its last save.
// Fault: every save of a scene of a movie was refused after a fault, also the one into a new
// scene that writes over nothing, so "Create new" told "File write error. Scene save failed."
// and the work could only be lost.
TEST_F(ScenePickerProgram, CreateNewAfterAFaultKeepsTheWorkUnderTheNewName) {
  run_in_fresh_process([this] {
    constexpr uint32_t kSceneSaveFailedText = 0x100076;
    Problems p;
    XsheetWindow* w = nullptr;
    SceneEntry* own = scene_made("saved before the fault", {"main"});
    if (!own) return std::string("no scene");
    std::vector<Step> steps = xsheet_opening("saved before the fault", 0, &w);
    steps.push_back({[&w] {
      items_made(w, {"before", "after"});
      return true;
    }, 5});
    for (const Step& s : cursor_to(&w, 0, 0)) steps.push_back(s);
    for (const Step& s : typed_entry(&w, "before", 1)) steps.push_back(s);
    steps.push_back({[this, &w] {
      click_gadget_of(&w->window, *xsheet_window_gadget(w, kXsSave));
      return true;
    }, 5});
    steps.push_back({[&w] { return !(w->xsheet->scene->flags & kSceneModified); }, 10});
    std::string own_path, own_saved;
    steps.push_back({[&] {
      char path[kMoviePathSize];
      SceneRecord* scene = w->xsheet->scene;
      if (object_file_path(path, movie()->directory, scene->movie_number, scene->scene_number, 0) == STATUS_OK) {
        own_path = path;
        own_saved = text_file_read(own_path);
      }
      return true;
    }});
    for (const Step& s : typed_entry(&w, "after", 2)) steps.push_back(s);
    bool faulted = false;
    for (const Step& s : fault_caught(&faulted)) steps.push_back(s);
    for (const Step& s : created_new(&w, "rescued", [] {})) steps.push_back(s);
    steps.push_back({[] {
      return message_of(kSceneSaveFailedText) != nullptr || scene_entry_find_by_name(movie(), "rescued");
    }, 10});
    steps.push_back(settled([] { return true; }));
    if (!run_steps(steps, 8000)) return p.text + "the steps did not reach the saved copy";
    p.expect(faulted, "no fault was raised");
    p.expect(message_of(kSceneSaveFailedText) == nullptr, "the save under a new name was refused");
    SceneEntry* rescued = scene_entry_find_by_name(movie(), "rescued");
    p.expect(rescued != nullptr, "the scene saved under a new name is not listed");
    char path[kMoviePathSize];
    if (rescued && object_file_path(path, movie()->directory, rescued->key, rescued->scene_id, 0) == STATUS_OK) {
      const std::string written = text_file_read(path);
      p.expect(written.find("after") != std::string::npos, "the new scene's file lacks the work made before the fault");
    }
    p.expect(!own_saved.empty() && text_file_read(own_path) == own_saved, "the scene's own file changed after the fault");
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

}  // namespace
