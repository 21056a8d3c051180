// The Movies dialog of the program as it is assembled, opened from the main window's movie
// button: it opens titled "Movies" at a size that shows every gadget, collapsed and after "More
// control", none over another, the field-shape label whole at a small width too; a movie made
// with New from a format preset is listed and chosen at once and names the main window's button
// 1; with an owner list, the row of a movie the user owns is marked in the colour of
// "sheet_pic". The scene list's Rename with an empty name tells the user so. The movie's values
// saved under a name with letters beyond ASCII are on disk under that UTF-8 name and load back.
// A name longer than the list file keeps is taken as it is kept, whole characters only, so it is
// shown as it comes back and cannot stand beside a movie whose name it begins with. Esc in a
// number field keeps the movie's value; a width or height of 0 is refused.
#include "tests/support/program_fixture.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/layout_record.h"
#include "app/main_window.h"
#include "display/draw_target.h"
#include "display/theme_colours.h"
#include "display/theme_fonts.h"
#include "files/file_module.h"
#include "files/rights_file.h"
#include "gui/text_input.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/movie_record.h"
#include "tests/support/disk_files.h"
#include "windows/level/movies_dialog.h"
#include "windows/level/scene_list_dialog.h"
#include "windows/selector/file_selector_window.h"

namespace {

constexpr uint32_t kSceneNoRenameText = 0x100038;
constexpr uint32_t kNotFoundText = 0x100008, kCannotWriteText = 0x10000A;
constexpr uint32_t kNameExistsText = 0x10002E, kRenameExistsText = 0x100032;
// The list file keeps 40 bytes of a movie's name.
const std::string kLongKept = "Der lange Film mit einem Namen von viele";
const std::string kLong = kLongKept + "n Zeichen";
// "1920x1080@24 Full HD": entry 11 of the New button's menu.
constexpr int kFullHdPreset = 11;

class MoviesDialogProgram : public ProgramFixture {
 protected:
  MoviesDialog* dialog() { return &main_window()->movies; }

  std::vector<Step> dialog_opening() {
    std::vector<Step> steps = activate(&main_window()->window);
    for (const Step& s : movies_dialog_opening()) steps.push_back(s);
    return steps;
  }

  // The dialog opened and expanded with "More control", its number fields shown.
  std::vector<Step> expanded_dialog_opening() {
    MoviesDialog* d = dialog();
    std::vector<Step> steps = dialog_opening();
    steps.push_back({[this, d] {
      if (d->link.collapsed) click_gadget_of(&d->window, d->more.gadget);
      return true;
    }});
    steps.push_back({[d] { return !d->link.collapsed && (d->width_field.gadget.flags & GADGET_ACTIVE); }, 10});
    return steps;
  }

  std::vector<Step> dialog_closing() {
    MoviesDialog* d = dialog();
    return {{[this, d] {
              click_gadget_of(&d->window, d->ok_button.gadget);
              return true;
            }},
            {[d] { return !movies_dialog_is_open(d); }, 10}};
  }

  // The steps that type a name into the expanded dialog's name field and click a button.
  std::vector<Step> name_typed_and(const std::string& name, ButtonGadget* b) {
    MoviesDialog* d = dialog();
    std::vector<Step> steps = {{[this, d] {
                                  if (d->link.collapsed) click_gadget_of(&d->window, d->more.gadget);
                                  return true;
                                }},
                               {[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10}};
    steps.push_back({[this, d] {
      focus_anew(xid(&d->window));
      return true;
    }});
    steps.push_back({[d] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, name, false))
      steps.push_back(s);
    // The field holds letters beyond ASCII as escapes: the typing has arrived when the field ends
    // with the text's ASCII tail.
    size_t tail = name.size();
    while (tail > 0 && uint8_t(name[tail - 1]) < 0x80) --tail;
    steps.push_back({[d, end = name.substr(tail)] {
      const std::string typed = d->name;
      return typed.size() >= end.size() && typed.compare(typed.size() - end.size(), end.size(), end) == 0;
    }, 5});
    steps.push_back({[this, d, b] {
      click_gadget_of(&d->window, b->gadget);
      return true;
    }});
    return steps;
  }

  static uint32_t movies_named_from(const std::string& start) {
    uint32_t count = 0;
    for (NameNode* n = movie_list_head(); n; n = n->next) count += std::string(n->name).rfind(start, 0) == 0;
    return count;
  }

  // The gadgets a state of the dialog shows (the user-list rows exist only with an owner list).
  std::vector<const GadgetRecord*> shown(bool expanded) {
    MoviesDialog* d = dialog();
    std::vector<const GadgetRecord*> g = {&d->list.gadget, &d->help_button.gadget,
                                          &d->ok_button.gadget};
    if (!expanded) {
      g.push_back(&d->more.gadget);
      return g;
    }
    for (int i = kLabelName; i < kMoviesLabels; ++i) {
      if (i == kLabelOwners && !d->exists_owners) continue;
      if ((i == kLabelReaders || i == kLabelDisabled) && !d->exists_lists) continue;
      g.push_back(&d->labels[i].gadget);
    }
    for (const InputGadget* in : {&d->name_field, &d->password_field, &d->rate_field,
                                  &d->width_field, &d->height_field}) {
      g.push_back(&in->gadget);
    }
    for (const ButtonGadget* b : {&d->new_button, &d->delete_button, &d->rename_button,
                                  &d->cleanup_button, &d->setup_button, &d->load_button,
                                  &d->save_button}) {
      g.push_back(&b->gadget);
    }
    g.push_back(&d->aspect_slider.gadget);
    for (const ScrollerGadget& s : d->finish) g.push_back(&s.gadget);
    g.push_back(&d->marker_box.gadget);
    g.push_back(&d->gamma_box.gadget);
    return g;
  }

  // Every gadget of the state is active, inside the window at its natural height, and lies
  // over no other.
  void expect_all_shown(bool expanded) {
    MoviesDialog* d = dialog();
    const std::vector<const GadgetRecord*> g = shown(expanded);
    for (size_t i = 0; i < g.size(); ++i) {
      const Rect& r = g[i]->box.rect;
      EXPECT_TRUE(g[i]->flags & GADGET_ACTIVE) << "gadget " << i << " is not shown";
      EXPECT_TRUE(r.x1 >= 0 && r.y1 >= 0 && r.x2 <= d->window.width && r.y2 <= d->window.height &&
                  r.x2 > r.x1 && r.y2 - r.y1 >= std::min(g[i]->box.min_height, 12))
          << "gadget " << i << " at " << r.x1 << "," << r.y1 << "-" << r.x2 << "," << r.y2
          << " in a window of " << d->window.width << " x " << d->window.height;
      for (size_t k = 0; k < i; ++k) {
        const Rect& o = g[k]->box.rect;
        EXPECT_FALSE(r.x1 < o.x2 && o.x1 < r.x2 && r.y1 < o.y2 && o.y1 < r.y2)
            << "gadgets " << k << " and " << i << " lie over each other";
      }
    }
  }

  // The field-shape label's box holds its text.
  void expect_aspect_label_whole() {
    MoviesDialog* d = dialog();
    LabelGadget& l = d->labels[kLabelAspect];
    DrawStackEntry entry;
    draw_push(&entry, &d->window.target);
    draw_set_font(l.font_code);
    Rect e{};
    text_extent(d->aspect_label, uint32_t(std::strlen(d->aspect_label)), &e);
    draw_pop();
    const Rect& r = l.gadget.box.rect;
    EXPECT_GT(e.x2 - e.x1, 0);
    EXPECT_GE(r.x2 - r.x1, e.x2 - e.x1) << "the label \"" << d->aspect_label << "\" is cut";
    EXPECT_GE(r.y2 - r.y1, e.y2 - e.y1) << "the label \"" << d->aspect_label << "\" is cut";
  }

  static std::string x_title(Window w, Display* display) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, w, &name) && name) title = name;
    if (name) XFree(name);
    return title;
  }
};

// Opened with no remembered placement, and with the placement a window too small for its
// gadgets left behind.
TEST_F(MoviesDialogProgram, OpensTitledAtASizeThatShowsEveryGadget) {
  ASSERT_EQ(movie_create("Layout", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  WindowPlace& place = layout_values().movies;
  const WindowPlace kPlacements[] = {{0, 0, -1, -1}, {40, 40, 102, 102}};
  for (const WindowPlace& start : kPlacements) {
    SCOPED_TRACE(start.width);
    place = start;
    std::vector<Step> steps = dialog_opening();
    steps.push_back({[&] {
      EXPECT_EQ(x_title(xid(&d->window), observer_), "Movies");
      EXPECT_TRUE(d->link.collapsed);
      expect_all_shown(false);
      click_gadget_of(&d->window, d->more.gadget);
      return true;
    }});
    steps.push_back({[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10});
    steps.push_back({[&] {
      expect_all_shown(true);
      expect_aspect_label_whole();
      return true;
    }});
    for (const Step& s : dialog_closing()) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps));
  }
}

// At a width where a label column of a third of the window is narrower than the label.
TEST_F(MoviesDialogProgram, TheFieldShapeLabelIsWholeAtASmallWidth) {
  ASSERT_EQ(movie_create("Narrow", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  layout_values().movies = WindowPlace{0, 0, -1, -1};
  int32_t width = 0, height = 0;
  std::vector<Step> steps = dialog_opening();
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10});
  steps.push_back({[&] {
    width = d->labels[kLabelAspect].gadget.box.min_width * 2;
    height = d->window.height;
    XResizeWindow(observer_, xid(&d->window), unsigned(width), unsigned(height));
    XFlush(observer_);
    return true;
  }});
  steps.push_back({[&] { return d->window.width == width && d->window.height == height; }, 10});
  steps.push_back({[&] {
    expect_aspect_label_whole();
    return true;
  }});
  for (const Step& s : dialog_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  layout_values().movies = WindowPlace{0, 0, -1, -1};
}

TEST_F(MoviesDialogProgram, NewFromAPresetListsTheMovieAtOnceAndNamesButtonOne) {
  ASSERT_EQ(movie_create("Before", nullptr, nullptr, 0), STATUS_OK);
  MainWindow* main = main_window();
  MoviesDialog* d = dialog();
  std::vector<Step> steps = dialog_opening();
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->name_field.gadget.flags & GADGET_ACTIVE); }, 10});
  for (const Step& s : field_typing([d] { return &d->window; }, [d] { return &d->name_field; }, "Preset_made", false))
    steps.push_back(s);
  steps.push_back({[d] { return std::strcmp(d->name, "Preset_made") == 0; }, 5});
  // The New button's menu opens when the held pointer is pulled down out of the button.
  steps.push_back({[&] {
    int x, y;
    hit_centre(d->new_button.gadget, &x, &y);
    xtest_move_to(observer_, xid(&d->window), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& r = d->new_button.gadget.box.rect;
    xtest_move_to(observer_, xid(&d->window), (r.x1 + r.x2) / 2, r.y2 + 4);
    return true;
  }});
  steps.push_back({[&] {
    if (!(d->new_button.button_flags & BUTTON_POPUP_OPEN)) return false;
    int x, y;
    popup_entry_centre(d->new_button, kFullHdPreset, &x, &y);
    xtest_move_to(observer_, xid(&d->window), x, y);
    return true;
  }, 10});
  steps.push_back({[this] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[d] { return d->movie && d->movie->name && std::strcmp(d->movie->name, "Preset_made") == 0; }, 10});
  steps.push_back({[&] {
    uint32_t count = 0;
    for (NameNode* n = movie_list_head(); n; n = n->next) ++count;
    EXPECT_EQ(list_row_count(&d->list), count) << "the list does not count the new movie";
    EXPECT_EQ(d->list.current_row, d->list_value.choice);
    list_entry_fetch(&d->list, d->list.current_row);
    EXPECT_EQ(std::string(d->list.cached_text ? d->list.cached_text : "", d->list.cached_length),
              "Preset_made");
    EXPECT_EQ(d->width_value.magnitude, 1920u);
    EXPECT_EQ(d->height_value.magnitude, 1080u);
    EXPECT_STREQ(main->movie_name, "Preset_made");
    EXPECT_TRUE(main->buttons[0].gadget.flags & GADGET_ACTIVE);
    return true;
  }});
  for (const Step& s : dialog_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

// Rename's menu of format presets, opened and left: the pointer moved onto a preset and away
// from the menu, the button let go there, the movie keeps its size and rate.
TEST_F(MoviesDialogProgram, APresetMenuLeftBeforeTheReleaseChangesNothing) {
  MoviesDialog* d = dialog();
  std::vector<Step> steps = dialog_opening();
  steps.push_back({[&] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->rename_button.gadget.flags & GADGET_ACTIVE); }, 10});
  uint32_t width = 0, height = 0, rate = 0;
  // A preset of another size than the movie's: "720x576@25 4:3 PAL DVD" (entry 1) for a Full HD
  // movie, else Full HD.
  int preset = kFullHdPreset;
  steps.push_back({[&] {
    width = d->width_value.magnitude;
    height = d->height_value.magnitude;
    rate = d->movie ? d->movie->frame_rate : 0;
    if (width == 1920) preset = 1;
    int x, y;
    hit_centre(d->rename_button.gadget, &x, &y);
    xtest_move_to(observer_, xid(&d->window), x, y);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    if (d->rename_button.button_flags & BUTTON_POPUP_OPEN) return true;
    const Rect& r = d->rename_button.gadget.box.rect;
    xtest_move_to(observer_, xid(&d->window), (r.x1 + r.x2) / 2, r.y2 + 4);
    return true;
  }});
  int x = 0, y = 0;
  steps.push_back({[&] {
    if (!(d->rename_button.button_flags & BUTTON_POPUP_OPEN)) return false;
    popup_entry_centre(d->rename_button, preset, &x, &y);
    xtest_move_to(observer_, xid(&d->window), x, y);
    return true;
  }, 10});
  steps.push_back({[&] {
    const ButtonGadget& b = d->rename_button;
    xtest_move_to(observer_, xid(&d->window), x + b.popup_col_width * b.popup_columns + 20, y);
    return true;
  }, 10});
  steps.push_back({[this] {
    button(false);
    return true;
  }, 10});
  steps.push_back({[d] { return !(d->rename_button.button_flags & BUTTON_POPUP_OPEN); }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(d->width_value.magnitude, width);
    EXPECT_EQ(d->height_value.magnitude, height);
    EXPECT_TRUE(d->movie && d->movie->frame_rate == rate && uint32_t(d->movie->width) == width)
        << "the movie's record took another size or rate";
    return true;
  }});
  for (const Step& s : dialog_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

// The main window opened (rebuilt) while no movie was current has a blank, disabled button 1;
// the first movie chosen gives it its name and makes it usable.
TEST_F(MoviesDialogProgram, TheFirstMovieChosenNamesAndEnablesButtonOne) {
  MainWindow* main = main_window();
  MoviesDialog* d = dialog();
  button_disable(&main->buttons[0]);
  main->movie_name[0] = 0;
  ASSERT_EQ(movie_create("First", nullptr, nullptr, 0), STATUS_OK);
  std::vector<Step> steps = activate(&main->window);
  steps.push_back({[] { return main_movies_dialog_open() == STATUS_OK; }});
  steps.push_back({[d] { return movies_dialog_is_open(d) && d->built; }, 10});
  for (const Step& s : activate(&d->window)) steps.push_back(s);
  for (const Step& s : movie_choosing("First")) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_STREQ(main->movie_name, "First");
    EXPECT_TRUE(main->buttons[0].gadget.flags & GADGET_ACTIVE) << "button 1 stays disabled";
    return true;
  }});
  for (const Step& s : dialog_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
}

// With the station's owner list naming the user, a movie made then has the user as its owner;
// its row, not selected, is filled across the list with the colour of "sheet_pic".
TEST_F(MoviesDialogProgram, TheRowOfAnOwnedMovieIsMarked) {
  ASSERT_NE(login_name()[0], 0);
  ASSERT_EQ(movie_create("Plain", nullptr, nullptr, 0), STATUS_OK);
  char* owners = file_state()->owners;
  std::snprintf(owners, sizeof file_state()->owners, "%s", login_name());
  ASSERT_EQ(movie_create("Owned", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  int32_t owned_row = 0;
  for (NameNode* n = movie_list_head(); n && std::strcmp(n->name, "Owned") != 0; n = n->next) ++owned_row;
  std::vector<Step> steps = activate(&main_window()->window);
  for (const Step& s : movie_choosing("Plain")) steps.push_back(s);
  steps.push_back({[&] {
    EXPECT_NE(d->list.row_drawer, nullptr) << "no row marks";
    const ListGadget& l = d->list;
    const int32_t y = l.view.y1 + owned_row * l.row_height + l.row_height / 2 - l.top_offset -
                      int32_t(l.top_row) * l.row_height;
    EXPECT_LT(y, l.view.y2) << "the row of Owned is not in view";
    XSync(g_display.main.display, False);
    const uint32_t mark = uint32_t(theme_colour_pixel((48u << 5) | (l.list_code & THEME_LOOK_DIALOG)) & 0xFFFFFF);
    EXPECT_EQ(pixel(xid(&d->window), l.view.x2 - 3, y) & 0xFFFFFF, mark)
        << "the row of the owned movie is not marked at its right end";
    return true;
  }, 10});
  for (const Step& s : dialog_closing()) steps.push_back(s);
  EXPECT_TRUE(run_steps(steps));
  owners[0] = 0;
}

TEST_F(MoviesDialogProgram, RenameOfASceneWithAnEmptyNameTellsTheUser) {
  MainWindow* main = main_window();
  ASSERT_EQ(movie_create("Scenes here", nullptr, nullptr, 0), STATUS_OK);
  SceneListDialog* s = &main->scene_list;
  std::vector<Step> steps = activate(&main->window);
  for (const Step& x : movie_choosing("Scenes here")) steps.push_back(x);
  steps.push_back({[&] {
    EXPECT_NE(scene_made("only", {"x1"}), nullptr);
    click_gadget_of(&dialog()->window, dialog()->ok_button.gadget);
    return true;
  }, 10});
  for (const Step& x : activate(&main->window)) steps.push_back(x);
  steps.push_back({[this] {
    click_main_button(1);
    return true;
  }});
  steps.push_back({[s] { return (s->window.flags & WINDOW_OPEN) && s->built; }, 20});
  for (const Step& x : activate(&s->window)) steps.push_back(x);
  for (const Step& x : field_typing([s] { return &s->window; }, [s] { return &s->name_field; }, "", false))
    steps.push_back(x);
  steps.push_back({[&] {
    click_gadget_of(&s->window, s->scene_buttons[kButtonRename].gadget);
    return true;
  }});
  steps.push_back({[] { return message_of(kSceneNoRenameText) != nullptr; }, 10});
  for (const Step& x : message_answer(kSceneNoRenameText, 0)) steps.push_back(x);
  steps.push_back({[] { return message_of(kSceneNoRenameText) == nullptr; }, 10});
  EXPECT_TRUE(run_steps(steps));
}

// "Save values" with a name of accented letters writes the movie's values under that UTF-8 name
// in the folder typed, and "Load values" with the same name reads them back.
TEST_F(MoviesDialogProgram, ValuesSavedUnderAnAccentedNameLoadBack) {
  ASSERT_EQ(movie_create("Values", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  const std::string folder = data_root() + "/../values", name = "Werte \xC3\xA4\xC3\xB6\xC3\xBC";
  mkdir(folder.c_str(), 0775);
  auto selector = [d] {
    SelectorWindowRecord* s = d->settings_request.selector ? selector_window_of(&d->settings_request) : nullptr;
    return s && s->built && (s->window.flags & WINDOW_OPEN) ? s : nullptr;
  };
  // A click on a button of the dialog, then the folder and the name typed into its selector.
  auto values_request = [&](ButtonGadget* b) {
    std::vector<Step> steps = {{[this, d, b] {
                                  click_gadget_of(&d->window, b->gadget);
                                  return true;
                                }, 5},
                               {[selector] { return selector() != nullptr; }, 10},
                               {[this, selector] {
                                  focus_anew(xid(&selector()->window));
                                  return true;
                                }},
                               {[selector] { return (selector()->window.flags & WINDOW_ACTIVE) != 0; }, 10}};
    for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::path_input, folder)) steps.push_back(s);
    for (const Step& s : selector_field_typing(selector, &SelectorWindowRecord::name_input, name)) steps.push_back(s);
    steps.push_back({[selector] { return selector() == nullptr; }, 10});
    return steps;
  };
  std::vector<Step> steps = activate(&main_window()->window);
  for (const Step& s : movie_choosing("Values")) steps.push_back(s);
  steps.push_back({[this, d] {
    click_gadget_of(&d->window, d->more.gadget);
    return true;
  }});
  steps.push_back({[d] { return !d->link.collapsed && (d->save_button.gadget.flags & GADGET_ACTIVE); }, 10});
  for (const Step& s : values_request(&d->save_button)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "the values were not saved through the selector";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kCannotWriteText), nullptr);
  EXPECT_EQ(folder_entries(folder), std::vector<std::string>{name});
  steps = activate(&d->window);
  for (const Step& s : values_request(&d->load_button)) steps.push_back(s);
  ASSERT_TRUE(run_steps(steps)) << "the values were not loaded through the selector";
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(message_of(kNotFoundText), nullptr) << "the values saved were not found";
  std::vector<Step> closing;
  for (uint32_t text : {kNotFoundText, kCannotWriteText})
    if (message_of(text))
      for (const Step& s : message_answer(text, 0)) closing.push_back(s);
  for (const Step& s : dialog_closing()) closing.push_back(s);
  EXPECT_TRUE(run_steps(closing));
}

// A long name made with New is the movie's name as the list file gives it back, whole
// characters only (a letter beyond ASCII is a three-byte escape in a movie's name), and the main
// window's button shows that name.
TEST_F(MoviesDialogProgram, ALongNameIsKeptAsTheListFileGivesItBack) {
  ASSERT_EQ(movie_create("Short", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  const struct {
    std::string typed, kept;
  } cases[] = {{kLong, kLongKept},
               {"Ein Film mit einem Namen aus Zeichen m\xC3\xA4" "chtig lang", "Ein Film mit einem Namen aus Zeichen m"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    std::vector<Step> steps = activate(&main_window()->window);
    for (const Step& s : movie_choosing("Short")) steps.push_back(s);
    for (const Step& s : name_typed_and(c.typed, &d->new_button)) steps.push_back(s);
    steps.push_back({[d] { return d->movie && d->movie->name && std::string(d->movie->name) != "Short"; }, 10});
    steps.push_back({[&] {
      EXPECT_EQ(std::string(d->movie->name), c.kept);
      EXPECT_EQ(std::string(main_window()->movie_name), c.kept);
      EXPECT_EQ(movie_list_load(), STATUS_OK);
      EXPECT_NE(movie_find_by_name(c.kept.c_str()), nullptr) << "the list file gives back another name";
      EXPECT_EQ(movies_named_from(c.kept), 1u);
      return true;
    }, 10});
    for (const Step& s : dialog_closing()) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps));
  }
}

// Fault: Esc in the frame rate, width or height field ended the edit as Return does, so the
// movie took the number typed and wrote it to the movie list.
TEST_F(MoviesDialogProgram, EscInANumberFieldKeepsTheMoviesValue) {
  MoviesDialog* d = dialog();
  struct Case {
    const char* what;
    InputGadget* field;
    const char* typed;
  };
  const Case cases[] = {{"frame rate", &d->rate_field, "12"},
                        {"width", &d->width_field, "1234"},
                        {"height", &d->height_field, "99"}};
  std::vector<Step> steps = expanded_dialog_opening();
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(d->movie, nullptr);
  const MovieRecord before = *d->movie;
  const std::string name = d->movie->name;
  const std::string rate_shown = d->rate_text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    steps = field_typing([d] { return &d->window; }, [&c] { return c.field; }, c.typed, false);
    steps.push_back({[this] {
      key(XK_Escape);
      return true;
    }});
    steps.push_back({[&c] { return !(c.field->input_flags & INPUT_EDITING); }, 10});
    steps.push_back(handled());
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(d->movie->frame_rate, before.frame_rate);
    EXPECT_EQ(d->movie->width, before.width);
    EXPECT_EQ(d->movie->height, before.height);
    EXPECT_EQ(d->movie->aspect, before.aspect);
    EXPECT_EQ(std::string(d->rate_text), rate_shown) << "the field shows the movie's rate again";
    EXPECT_EQ(int32_t(d->width_value.magnitude), before.width) << "the field shows the movie's width again";
    EXPECT_EQ(int32_t(d->height_value.magnitude), before.height) << "the field shows the movie's height again";
  }
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  const MovieRecord* listed = movie_find_by_name(name.c_str());
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->frame_rate, before.frame_rate) << "the list file holds the rate typed";
  EXPECT_EQ(listed->width, before.width) << "the list file holds the width typed";
  EXPECT_EQ(listed->height, before.height) << "the list file holds the height typed";
  EXPECT_TRUE(run_steps(dialog_closing()));
}

// A width or height of 0 typed and ended with Return is no frame size: the movie keeps its size,
// on disk too, and the field shows it again. A number above the field's range is taken as its
// largest, 9999.
TEST_F(MoviesDialogProgram, ASizeOfZeroIsRefusedAndALargeOneCut) {
  MoviesDialog* d = dialog();
  std::vector<Step> steps = expanded_dialog_opening();
  ASSERT_TRUE(run_steps(steps));
  ASSERT_NE(d->movie, nullptr);
  const std::string name = d->movie->name;
  const int32_t width_before = d->movie->width, height_before = d->movie->height;
  struct Case {
    const char* what;
    InputGadget* field;
    const char* typed;
    int32_t width, height;  // the movie's size afterwards; 0 for the size it had
  };
  const Case cases[] = {{"width 0", &d->width_field, "0", 0, 0},
                        {"height 0", &d->height_field, "0", 0, 0},
                        {"width 99999", &d->width_field, "99999", 9999, 0},
                        {"height 123456", &d->height_field, "123456", 0, 9999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t width = c.width ? c.width : d->movie->width;
    const int32_t height = c.height ? c.height : d->movie->height;
    steps = field_typing([d] { return &d->window; }, [&c] { return c.field; }, c.typed, true);
    steps.push_back({[d, width, height] {
      return d->movie->width == width && d->movie->height == height &&
             int32_t(d->width_value.magnitude) == width && int32_t(d->height_value.magnitude) == height;
    }, 10});
    steps.push_back(handled());
    EXPECT_TRUE(run_steps(steps));
    EXPECT_EQ(d->movie->width, width);
    EXPECT_EQ(d->movie->height, height);
    EXPECT_EQ(int32_t(d->width_value.magnitude), width) << "the width field shows the movie's width";
    EXPECT_EQ(int32_t(d->height_value.magnitude), height) << "the height field shows the movie's height";
    ASSERT_EQ(movie_list_load(), STATUS_OK);
    const MovieRecord* listed = movie_find_by_name(name.c_str());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->width, width) << "the list file's width";
    EXPECT_EQ(listed->height, height) << "the list file's height";
  }
  // The movie takes back its size: the cases after this one make pictures of it.
  const std::string width_text = std::to_string(width_before), height_text = std::to_string(height_before);
  steps = field_typing([d] { return &d->window; }, [d] { return &d->width_field; }, width_text, true);
  for (Step& s : field_typing([d] { return &d->window; }, [d] { return &d->height_field; }, height_text, true))
    steps.push_back(s);
  steps.push_back({[d, width_before, height_before] {
    return d->movie->width == width_before && d->movie->height == height_before;
  }, 10});
  EXPECT_TRUE(run_steps(steps)) << "the movie's size typed back";
  EXPECT_TRUE(run_steps(dialog_closing()));
}

// New and Rename with a long name whose kept part is another movie's name are refused with the
// message of a name taken, and the list keeps one movie of that name.
TEST_F(MoviesDialogProgram, ALongNameBeginningWithAnotherMoviesNameIsRefused) {
  // The long movie is made for this case unless the long name's own case made it already; one
  // made here goes again at the end, so that a later case can make a movie of that name.
  const bool long_made = !movie_find_by_name(kLongKept.c_str());
  if (long_made) ASSERT_EQ(movie_create(kLongKept.c_str(), nullptr, nullptr, 0), STATUS_OK);
  if (!movie_find_by_name("Other")) ASSERT_EQ(movie_create("Other", nullptr, nullptr, 0), STATUS_OK);
  MoviesDialog* d = dialog();
  struct Case {
    ButtonGadget* button;
    uint32_t text;
  } cases[] = {{&d->new_button, kNameExistsText}, {&d->rename_button, kRenameExistsText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Step> steps = activate(&main_window()->window);
    for (const Step& s : movie_choosing("Other")) steps.push_back(s);
    for (const Step& s : name_typed_and(kLong, c.button)) steps.push_back(s);
    steps.push_back({[&c] { return message_of(c.text) != nullptr; }, 10});
    for (const Step& s : message_answer(c.text, 0)) steps.push_back(s);
    steps.push_back({[&c] { return message_of(c.text) == nullptr; }, 10});
    steps.push_back({[] {
      EXPECT_EQ(movie_list_load(), STATUS_OK);
      EXPECT_EQ(movies_named_from(kLongKept), 1u);
      EXPECT_NE(movie_find_by_name("Other"), nullptr);
      return true;
    }});
    for (const Step& s : dialog_closing()) steps.push_back(s);
    EXPECT_TRUE(run_steps(steps));
  }
  // "Other" is the program's movie now; the long one is not.
  if (MovieRecord* made = long_made ? movie_find_by_name(kLongKept.c_str()) : nullptr)
    EXPECT_EQ(movie_delete(made->id), STATUS_OK);
}

}  // namespace
