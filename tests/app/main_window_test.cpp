// The main window of the program, driven with real pointer input through its loop: "Scenes..."
// without a movie tells the user; the editors, the Movies dialog, the scene list and the
// playlist it opens. (Quitting ends the program, so the quit cases start one of their own: the
// process tests, the main window's program tests and the quitting journeys.)
#include "tests/app/program_app_fixture.h"
#include "tests/windows/open_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "app/layout_record.h"
#include "app/main_window.h"
#include "app/playlist_opening.h"
#include "foundation/data_tree.h"
#include "files/file_module.h"
#include "files/window_placement.h"
#include "foundation/service_hooks.h"
#include "formats/printer_device.h"
#include "formats/printer_dialog.h"
#include "gui/gadget_services.h"
#include "gui/button.h"
#include "gui/window_list.h"
#include "player/player_window.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"
#include "scene/current_movie.h"
#include "windows/level/movies_dialog.h"
#include "scene/movie_list.h"
#include "scene/movie_ops.h"
#include "scene/object_paths.h"
#include "scene/scene_life.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "windows/level/level_sheet_pane.h"
#include "windows/level/level_window.h"
#include "windows/message/message_window.h"
#include "windows/picture/level_placement.h"
#include "windows/picture/paint_memory.h"
#include "windows/picture/picture_window.h"
#include "windows/xsheet/level_properties.h"
#include "windows/xsheet/sheet_pane.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_dialogs.h"
#include "windows/xsheet/xsheet_print.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

class MainWindowTest : public ProgramAppFixture {
 protected:
  void SetUp() override {
    ProgramAppFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    home_ = case_folder_;
  }

  // A movie of the case's own, made under a name no other case takes; its name.
  static std::string movie_made(const char* name) {
    static int serial = 0;
    const std::string made = std::string(name) + "-" + std::to_string(++serial);
    EXPECT_EQ(movie_create(made.c_str(), nullptr, nullptr, 0), STATUS_OK);
    return made;
  }

  void click_button(int index) {
    const Rect& r = main_->buttons[index].gadget.box.rect;
    xtest_move_to(observer_, main_xid(), (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }

  // The open message window whose text argument holds the words, or null.
  static MessageWindow* message_saying(const char* words) {
    for (uint32_t kind = 1; kind <= 2; ++kind)
      for (WindowRecord* w = window_list_head(kind); w; w = w->next) {
        if (w->handler != message_window_handler) continue;
        const MessageRequest& q = reinterpret_cast<MessageWindow*>(w)->request;
        if (!q.arguments || (q.arguments[0].kind & 0xF) != kFormatText) continue;
        const char* text = reinterpret_cast<const char*>(uintptr_t(q.arguments[0].value));
        if (text && std::strstr(text, words)) return reinterpret_cast<MessageWindow*>(w);
      }
    return nullptr;
  }

  void click_message_button(MessageWindow* m, int index) {
    const Rect& r = m->buttons[index].gadget.box.rect;
    xtest_move_to(observer_, m->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  }

  // The steps that wait for the main window to be active.
  void activate_main(std::vector<Step>& steps) {
    steps.push_back({[this] {
      xtest_focus(observer_, main_xid());
      return true;
    }});
    steps.push_back({[this] { return (main_->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  }

  // The steps that open the Movies dialog from the movie button and click a movie's row, until
  // that movie is the program's movie.
  void choose_movie(std::vector<Step>& steps, const std::string& name) {
    for (const Step& s : movie_choosing(name.c_str())) steps.push_back(s);
  }

  // The steps that make a movie the program's movie as a user does, the Movies dialog closed
  // with OK afterwards.
  void movie_chosen(std::vector<Step>& steps, const std::string& name) {
    activate_main(steps);
    choose_movie(steps, name);
    steps.push_back({[this] {
      click_gadget_of(&main_->movies.window, main_->movies.ok_button.gadget);
      return true;
    }});
    steps.push_back({[this] { return !movies_dialog_is_open(&main_->movies); }, 10});
  }

  // The steps that press "Print" in a printer dialog once it opens, with the request sent to
  // the file, and wait until the dialog has gone.
  void print_to_file(std::vector<Step>& steps, std::function<PrinterDialog*()> dialog,
                     std::function<PrintRequest*()> request, const std::string& path) {
    // The dialog, once open, gets the focus; the output the user chooses in it is the file.
    steps.push_back({[this, dialog] {
      if (!dialog() || !(dialog()->window.flags & WINDOW_OPEN)) return false;
      xtest_focus(observer_, dialog()->window.platform.x_window);
      return true;
    }, 10});
    steps.push_back({[dialog] { return (dialog()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    steps.push_back({[this, dialog, request, path] {
      PrintRequest* r = request();
      r->flags |= kPrintToFile;
      std::snprintf(r->command, sizeof r->command, "%s", path.c_str());
      click_gadget(dialog()->window.platform.x_window, dialog()->print_button.gadget);
      return true;
    }, 10});
    steps.push_back({[dialog] { return dialog() == nullptr; }, 10});
  }


  // The file holds a PostScript job that Ghostscript reads to its end.
  static void expect_postscript(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(job.rfind("%!PS", 0), 0u) << "a PostScript page was written";
    EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + path +
                           "' >/dev/null 2>&1").c_str()),
              0);
  }

  std::string home_;
};

// The main window carries the program's clipboard traffic while it is open, so the windows
// print: the x-sheet's Print opens the printer dialog, whose "Print" writes the page, which
// Ghostscript reads. When the main window closes no clipboard window is left behind.
TEST_F(MainWindowTest, TheMainWindowCarriesTheClipboardSoTheXsheetPrints) {
  ASSERT_FALSE(HasFatalFailure());
  XsheetRecord* x = xsheet_new(nullptr, "main", nullptr, 2);
  ASSERT_NE(x, nullptr);
  SceneRecord* scene = x->scene;
  EXPECT_EQ(clipboard_window_get(), &main_->window);
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(xsheet_window_gadget(w, kXsPrint), nullptr);
  const std::string path = std::string(tamlo_build_root()) + "/screens/main_window_sheet.ps";
  unlink(path.c_str());
  auto dialog = [&] {
    return w->print_job ? static_cast<PrinterDialog*>(w->print_job->request.dialog) : nullptr;
  };
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, kXsPrint));
    return true;
  }, 10});
  print_to_file(steps, dialog, [&] { return &w->print_job->request; }, path);
  EXPECT_TRUE(run_steps(steps, 6000));
  xsheet_window_close(w, 0);
  scene_release(scene);
  expect_postscript(path);
}

// The player of an x-sheet prints the frame it shows: its Play opens the player, "Print" chosen
// from the player's Print menu opens the printer dialog, whose "Print" writes a PostScript page.
TEST_F(MainWindowTest, ThePlayerPrintsFromItsPrintMenu) {
  ASSERT_FALSE(HasFatalFailure());
  XsheetRecord* x = xsheet_new(nullptr, "main", nullptr, 2);
  ASSERT_NE(x, nullptr);
  SceneRecord* scene = x->scene;
  XsheetWindow* w = xsheet_window_open(nullptr, x, nullptr, 0);
  ASSERT_NE(w, nullptr);
  const std::string path = std::string(tamlo_build_root()) + "/screens/main_window_frame.ps";
  unlink(path.c_str());
  auto player = [&]() -> PlayerWindow* { return w->player ? &w->player->view : nullptr; };
  auto dialog = [&] {
    return player() ? static_cast<PrinterDialog*>(player()->print_request.dialog) : nullptr;
  };
  std::vector<Step> steps = activate(&w->window);
  steps.push_back({[&] {
    click_gadget(w->window.platform.x_window, *xsheet_window_gadget(w, kXsPlay));
    return true;
  }, 10});
  steps.push_back({[&] {
    PlayerWindow* p = player();
    if (!p || !p->open || !p->built || (p->play.flags & kPlayPlaying)) return false;
    EXPECT_TRUE(p->print_present) << "the program registers the printer device";
    xtest_focus(observer_, p->window.platform.x_window);
    return true;
  }, 20});
  steps.push_back({[&] { return (player()->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // A click on the face of "Print" prints.
  steps.push_back({[&] {
    click_gadget(player()->window.platform.x_window, player()->print_choice.gadget);
    return true;
  }, 10});
  print_to_file(steps, dialog, [&] { return &player()->print_request; }, path);
  EXPECT_TRUE(run_steps(steps, 6000));
  xsheet_window_close(w, 0);
  scene_release(scene);
  expect_postscript(path);
}

TEST_F(MainWindowTest, ScenesWithoutAMovieTellsTheUser) {
  ASSERT_FALSE(HasFatalFailure());
  // The program as it is before any movie is chosen (its first run makes one).
  MovieRecord* chosen = current_movie_get();
  current_movie_forget(chosen);
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(1);
    return true;
  }});
  steps.push_back({[&] { return message_of(0x100078) != nullptr; }});
  steps.push_back({[&] {
    EXPECT_TRUE(main_->state & kMainMoviesOpened);
    message_window_close(&message_of(0x100078)->request, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  current_movie_set(chosen);
}

// The update offer at opening, driven through its buttons: a package of this version or of
// another is offered; "Install" installs it and asks to restart, "Later" keeps the program
// running, "Restart now" ends the run for a restart, a failed installation tells the user, and
// "Cancel" just goes on.
struct OfferCase {
  const char* name;
  Status check;            // the package check's answer
  Status install;          // the installation's answer
  int offer_button;        // 0 "Install", 1 "Cancel"
  int restart_button;      // 0 "Restart now", 1 "Later", -1 no restart question expected
  uint32_t offer_text;
  uint32_t error_text;     // 0: no error message
  int32_t restart_mode_after;
  bool main_open_after;
};

Status g_check = STATUS_FAILED, g_install = STATUS_FAILED;
int g_installs = 0;

// The update offer and the first run's questions come as the main window opens, in a program
// folder with a package of the case's own: the one program of this test program opened its main
// window before the case.
constexpr const char* kOfferAtOpening =
    "the update offer and the first run's questions come as the program opens its main window; "
    "this case needs a program started for it, with a package in its program folder";

// A main window whose program folder is the test's own, with an update package in it whose
// check and installation answer what the test says.
class PackageFolder : public MainWindowTest {
 protected:
  void package_folder_use() {
    // A program folder of the test's own holds the package.
    folder_ = home_ + "/program";
    mkdir(folder_.c_str(), 0775);
    std::ofstream(folder_ + "/mupdate") << "package";
    program_folder_set_from((folder_ + "/tamlo").c_str());
    kept_hooks_ = *service_hooks();
    hooks_kept_ = true;
    service_hooks()->check_update_header = [](int) { return g_check; };
    service_hooks()->install_update = [](int) {
      ++g_installs;
      return g_install;
    };
  }
  void TearDown() override {
    if (hooks_kept_) *service_hooks() = kept_hooks_;
    MainWindowTest::TearDown();
  }
  void press_in(std::vector<Step>& steps, uint32_t text, int index) {
    steps.push_back({[text] { return message_of(text) != nullptr; }, 10});
    steps.push_back({[this, text] {
      xtest_focus(observer_, message_of(text)->window.platform.x_window);
      return true;
    }});
    steps.push_back({[text] { return (message_of(text)->window.flags & WINDOW_ACTIVE) != 0; }, 10});
    steps.push_back({[this, text, index] {
      click_message_button(message_of(text), index);
      return true;
    }});
    steps.push_back({[text] { return message_of(text) == nullptr; }, 10});
  }
  std::string folder_;
  ServiceHooks kept_hooks_{};
  bool hooks_kept_ = false;
};

class UpdateOffer : public PackageFolder, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(UpdateOffer, AnswersLeadToInstallRestartOrGoingOn) {
  GTEST_SKIP() << kOfferAtOpening;
  package_folder_use();
  const OfferCase& c = GetParam();
  g_check = c.check;
  g_install = c.install;
  g_installs = 0;
  ASSERT_NE(message_of(c.offer_text), nullptr);
  std::vector<Step> steps;
  press_in(steps, c.offer_text, c.offer_button);
  if (c.restart_button >= 0) press_in(steps, 0x200056, c.restart_button);
  if (c.error_text) steps.push_back({[&] { return message_of(c.error_text) != nullptr; }, 10});
  // "Restart now" closes every window, which ends the loop; otherwise the program goes on.
  bool open_after = false;
  steps.push_back({[&] {
    open_after = main_->window.flags & WINDOW_OPEN;
    if (MessageWindow* m = message_of(c.error_text)) message_window_close(&m->request, 0);
    return true;
  }});
  run_steps(steps);
  EXPECT_EQ(open_after, c.main_open_after);
  EXPECT_EQ(restart_mode(), c.restart_mode_after);
  EXPECT_EQ(g_installs, c.offer_button == 0 ? 1 : 0);
  EXPECT_FALSE(main_->window.flags & WINDOW_OPEN);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateOffer,
    ::testing::Values(
        OfferCase{"InstallThenLater", STATUS_OK, STATUS_OK, 0, 1, 0x200052, 0, 0, true},
        OfferCase{"InstallThenRestartNow", STATUS_OK, STATUS_OK, 0, 0, 0x200052, 0, 3, false},
        OfferCase{"OtherVersionInstallFails", 4, STATUS_IO, 0, -1, 0x200054, 0x10007E, 0, true},
        OfferCase{"Cancel", 4, STATUS_OK, 1, -1, 0x200054, 0, 0, true}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// The first run: "Continue" makes the data tree; without a usable package the user is asked to
// copy it, and "Continue" there closes the main window for a restart that looks again.
TEST_F(PackageFolder, FirstRunWithoutAPackageAsksForItAndRestarts) {
  GTEST_SKIP() << kOfferAtOpening;
  package_folder_use();
  g_check = STATUS_FAILED;
  g_installs = 0;
  restart_mode() = 1;
  std::vector<Step> steps;
  press_in(steps, 0x20003E, 0);
  press_in(steps, 0x200058, 0);
  run_steps(steps);
  EXPECT_FALSE(main_->window.flags & WINDOW_OPEN);
  EXPECT_EQ(restart_mode(), 2);
  EXPECT_EQ(g_installs, 0);
  // The data tree was made in the program folder.
  struct stat info {};
  EXPECT_EQ(stat((folder_ + "/var/lock").c_str(), &info), 0);
  // The movie "Unnamed" was made for the run after the restart.
  ASSERT_EQ(movie_list_load(), STATUS_OK);
  EXPECT_NE(movie_find_by_name("Unnamed"), nullptr);
}

// The first run with a package: the user is asked before it is installed, and either answer
// closes the main window for the restart.
class FirstRunPackage : public PackageFolder {
 protected:
  void answer(int button) {
    g_check = STATUS_OK;
    g_install = STATUS_OK;
    g_installs = 0;
    restart_mode() = 1;
      std::vector<Step> steps;
    press_in(steps, 0x20003E, 0);
    press_in(steps, 0x200052, button);
    run_steps(steps);
    EXPECT_FALSE(main_->window.flags & WINDOW_OPEN);
    EXPECT_EQ(restart_mode(), 2);
  }
};

TEST_F(FirstRunPackage, InstallsWhenTheUserAgrees) {
  GTEST_SKIP() << kOfferAtOpening;
  package_folder_use();
  answer(0);
  EXPECT_EQ(g_installs, 1);
}

TEST_F(FirstRunPackage, LeavesThePackageWhenTheUserDeclines) {
  GTEST_SKIP() << kOfferAtOpening;
  package_folder_use();
  answer(1);
  EXPECT_EQ(g_installs, 0);
}

// A window that is not built yet says so to the user in a message window.
TEST_F(MainWindowTest, TheEditorButtonOpensAnXsheetWindowOnANewScene) {
  ASSERT_FALSE(HasFatalFailure());
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  std::string title;
  steps.push_back({[&] {
    XsheetWindow* x = xsheet_windows_first();
    if (!x) return false;
    title = x->title ? x->title : "";
    // The window holds the scene the main window let go of.
    EXPECT_NE(x->xsheet, nullptr);
    if (x->xsheet) EXPECT_EQ(x->xsheet->scene->reference_count, 1u);
    xsheet_window_close(x, 0);
    return true;
  }});
  steps.push_back({[&] {
    EXPECT_EQ(message_saying("not available yet"), nullptr);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(title.find("Unsaved scene"), std::string::npos) << title;
}

// An editor opened from the main window is worked with real input: "New item" makes the item
// named in "Item:", a cell clicked and "Paste" from the Paste button's menu enters it there.
TEST_F(MainWindowTest, AnEditorFromTheMainWindowMakesAnItemAndPastesIt) {
  ASSERT_FALSE(HasFatalFailure());
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  XsheetWindow* x = nullptr;
  steps.push_back({[&] {
    x = xsheet_windows_first();
    if (!x || !x->active_table || !x->active_table->columns) return false;
    xtest_focus(observer_, x->window.platform.x_window);
    std::strcpy(x->item_text, "walk");
    return true;
  }, 20});
  auto click_at = [&](int px, int py) {
    xtest_move_to(observer_, x->window.platform.x_window, px, py);
    button(true);
    button(false);
  };
  auto click_gadget_at = [&](uint32_t code) {
    const Rect& r = xsheet_window_gadget(x, code)->box.rect;
    click_at((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return true;
  };
  // "New item" is on the Actions page, "Paste" on the Items page.
  steps.push_back({[&] { return click_gadget_at(kXsTabActions); }, 10});
  steps.push_back({[&] { return click_gadget_at(kXsNewItem); }, 10});
  steps.push_back({[&] { return click_gadget_at(kXsTabItems); }, 10});
  steps.push_back({[&] {
    XsheetTable* t = x->active_table;
    TableColumn* c = t->columns;
    click_at(xsheet_table_window_x(t, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4),
             xsheet_table_row_y(t, 2) + t->row_height / 2);
    return true;
  }, 10});
  steps.push_back({[&] {
    const Rect& r = xsheet_window_gadget(x, kXsPaste)->box.rect;
    xtest_move_to(observer_, x->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    return true;
  }, 5});
  steps.push_back({[&] {
    const Rect& r = xsheet_window_gadget(x, kXsPaste)->box.rect;
    xtest_move_to(observer_, x->window.platform.x_window, (r.x1 + r.x2) / 2, r.y1 - 4);
    return true;
  }, 5});
  steps.push_back({[&, tries = 0]() mutable {
    ButtonGadget& b = reinterpret_cast<ButtonGadget&>(*xsheet_window_gadget(x, kXsPaste));
    if (!(b.button_flags & BUTTON_POPUP_OPEN)) return ++tries > 300;
    int px, py;
    popup_entry_centre(b, 0, &px, &py);
    xtest_move_to(observer_, x->window.platform.x_window, px, py);
    return true;
  }, 10});
  steps.push_back({[&] {
    button(false);
    return true;
  }, 10});
  ObjectId made = 0;
  uint32_t cell = 0;
  uint32_t row = 0;
  steps.push_back({[&] {
    SceneRecord* scene = x->xsheet->scene;
    PathContext root = path_context_root(scene);
    ObjectSlot* slot = object_path_parse(&root, "walk", nullptr, nullptr, nullptr);
    made = slot ? object_id_of(slot) : 0;
    XsheetTable* t = x->active_table;
    ExposureColumn* e = column_level(t->columns)->column;
    ColumnCursor c;
    if (e && column_cursor_init(&c, e, 2) == STATUS_OK)
      if (const ExposureRun* run = column_cursor_run(&c)) cell = run->code & ~0xFFFu;
    row = t->cursor_row;
    xsheet_window_close(x, 0);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_NE(made, 0u) << "New item";
  EXPECT_EQ(cell, made) << "Paste";
  EXPECT_EQ(row, 3u) << "the cursor moves on past the entry";
}

// Closing an editor whose new scene has unsaved changes asks first: "Cancel" keeps the window
// and its scene, "Close" closes it without saving.
TEST_F(MainWindowTest, ClosingAnEditorWithUnsavedChangesAsksFirst) {
  ASSERT_FALSE(HasFatalFailure());
  constexpr uint32_t kCloseUnsaved = 0x20002C;
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  XsheetWindow* x = nullptr;
  XsheetRecord* shown = nullptr;
  steps.push_back({[&] {
    x = xsheet_windows_first();
    if (!x || !(x->window.flags & WINDOW_OPEN) || !x->xsheet) return false;
    shown = x->xsheet;
    shown->scene->flags |= kSceneModified;
    xtest_focus(observer_, x->window.platform.x_window);
    return true;
  }, 10});
  auto click_close = [&] {
    GadgetRecord* close = xsheet_window_gadget(x, kXsClose);
    EXPECT_NE(close, nullptr);
    if (!close) return true;
    xtest_move_to(observer_, x->window.platform.x_window, (close->box.rect.x1 + close->box.rect.x2) / 2,
                  (close->box.rect.y1 + close->box.rect.y2) / 2);
    button(true);
    button(false);
    return true;
  };
  auto answer = [&](int index) {
    return [&, index] {
      MessageWindow* q = message_of(kCloseUnsaved);
      if (!q || !q->built || q->button_count < 3) return false;
      const Rect& r = q->buttons[index].gadget.box.rect;
      xtest_move_to(observer_, q->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
      button(true);
      button(false);
      return true;
    };
  };
  std::vector<uint32_t> buttons;
  bool kept = false;
  steps.push_back({click_close, 10});
  steps.push_back({[&] {
    MessageWindow* q = message_of(kCloseUnsaved);
    if (!q || !q->built) return false;
    for (const uint32_t* b = q->request.button_ids; b && *b; ++b) buttons.push_back(*b);
    return true;
  }, 5});
  steps.push_back({answer(2), 10});  // "Cancel"
  steps.push_back({[&] {
    if (message_of(kCloseUnsaved)) return false;
    kept = xsheet_windows_first() == x && x->xsheet == shown;
    xtest_focus(observer_, x->window.platform.x_window);
    return true;
  }, 10});
  steps.push_back({click_close, 10});
  steps.push_back({answer(1), 10});  // "Close"
  steps.push_back({[&] { return xsheet_windows_first() == nullptr; }});
  steps.push_back({[&] {
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(buttons, (std::vector<uint32_t>{4133, 1, 9}));
  EXPECT_TRUE(kept);
  EXPECT_EQ(xsheet_windows_first(), nullptr);
  while (XsheetWindow* w = xsheet_windows_first()) xsheet_window_close(w, 0);
}

// Resized by real X traffic to a size with another layout, the window shows its buttons where
// they now are and its background everywhere else: no image of a button stays at an old place.
}  // namespace

namespace {

// The movie button opens the Movies dialog; a click on another movie's row makes that movie the
// program's movie and the main window names it; OK closes the dialog, which remembers where it
// stood.
// The Movies dialog first opens a quarter of the free width from the left and centred in height,
// remembered at once; a second opening in the same run stands where the first one was closed,
// after the user moved it.
TEST_F(MainWindowTest, TheMoviesDialogReopensWhereItWasClosed) {
  ASSERT_FALSE(HasFatalFailure());
  movie_made("alpha");
  MoviesDialog* d = &main_->movies;
  int32_t first_width = 0, first_height = 0;
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(0);
    return true;
  }});
  steps.push_back({[&] { return movies_dialog_is_open(d) && d->built; }, 10});
  steps.push_back({[&] {
    first_width = d->window.width;
    first_height = d->window.height;
    EXPECT_GE(first_width, 20);
    EXPECT_GE(first_height, 20);
    // The first placement: a quarter of the free width to the left, centred in height.
    const int screen_w = DisplayWidth(observer_, DefaultScreen(observer_));
    const int screen_h = DisplayHeight(observer_, DefaultScreen(observer_));
    EXPECT_LE(first_width, screen_w);
    EXPECT_LE(first_height, screen_h);
    EXPECT_EQ(d->window.x, (screen_w - first_width) / 4);
    EXPECT_EQ(d->window.y, (screen_h - first_height) / 2);
    EXPECT_EQ(layout_values().movies.width, first_width) << "the placement is remembered at once";
    XMoveWindow(observer_, d->window.platform.x_window, 37, 41);
    XSync(observer_, False);
    return true;
  }});
  steps.push_back({[&] {
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(observer_, d->window.platform.x_window, DefaultRootWindow(observer_), 0, 0, &x, &y, &child);
    return x == 37 && y == 41;
  }, 20});
  steps.push_back({[&] {
    xtest_focus(observer_, d->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (d->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    click_gadget(d->window.platform.x_window, d->ok_button.gadget);
    return true;
  }});
  steps.push_back({[&] { return !movies_dialog_is_open(d); }, 10});
  activate_main(steps);
  steps.push_back({[&] {
    click_button(0);
    return true;
  }});
  steps.push_back({[&] { return movies_dialog_is_open(d) && d->built; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(d->window.x, 37);
    EXPECT_EQ(d->window.y, 41);
    EXPECT_EQ(d->window.width, first_width);
    EXPECT_EQ(d->window.height, first_height);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// A movie chosen in the Movies dialog while the scene list is open: the scene list shows it.
TEST_F(MainWindowTest, AnOpenSceneListFollowsTheMovieChosenInTheMoviesDialog) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string alpha = movie_made("alpha"), beta = movie_made("beta");
  SceneListDialog* scenes = &main_->scene_list;
  std::vector<Step> steps;
  movie_chosen(steps, alpha);
  activate_main(steps);
  steps.push_back({[&] {
    click_button(1);
    return true;
  }});
  steps.push_back({[&] { return (scenes->window.flags & WINDOW_OPEN) != 0; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(std::string(scenes->movie ? scenes->movie->name : ""), alpha);
    return true;
  }});
  activate_main(steps);
  choose_movie(steps, beta);
  steps.push_back({[&] {
    EXPECT_TRUE(scenes->window.flags & WINDOW_OPEN);
    EXPECT_EQ(std::string(scenes->movie ? scenes->movie->name : ""), beta)
        << "the open scene list follows the choice";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

// The playlist button opens the playlist window on the program's movie, drawn (its screenshot
// shows the window's own colours); a movie chosen in the Movies dialog afterwards is followed by
// the open playlist, and the number range remembered for renders is forgotten.
TEST_F(MainWindowTest, ThePlaylistButtonOpensThePlaylistThatFollowsTheChosenMovie) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string alpha = movie_made("alpha"), beta = movie_made("beta");
  PlaylistWindow* playlist = &app_playlist_window();
  FileRequest kept{};
  kept.first_number = 5;
  kept.last_number = 9;
  ASSERT_NE(file_state(), nullptr);
  long shot = -1;
  std::vector<uint32_t> colours;
  std::vector<Step> steps;
  movie_chosen(steps, alpha);
  steps.push_back({[&] {
    list_dialog_prefs(&kept, kListPrefsStore | kListPrefsRange);
    EXPECT_EQ(file_state()->sequence_last, 9);
    return true;
  }});
  activate_main(steps);
  steps.push_back({[&] {
    click_button(3);  // "Playlist"
    return true;
  }});
  steps.push_back({[&] { return playlist_window_is_open(playlist) && playlist->built; }, 10});
  steps.push_back({[&] {
    EXPECT_EQ(std::string(playlist->movie ? playlist->movie->name : ""), alpha);
    EXPECT_NE(std::string(playlist->title).find(alpha), std::string::npos);
    xtest_focus(observer_, playlist->window.platform.x_window);
    return true;
  }});
  steps.push_back({[&] { return (playlist->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    const Window xid = playlist->window.platform.x_window;
    shot = screenshot(xid, "playlist_from_main_window");
    for (const GadgetRecord* g : {&playlist->list.gadget, &playlist->bottom_buttons[3].gadget}) {
      int x, y;
      hit_centre(*g, &x, &y);
      colours.push_back(pixel(xid, x, y));
    }
    colours.push_back(pixel(xid, 2, playlist->window.height - 2));
    return true;
  }});
  activate_main(steps);
  choose_movie(steps, beta);
  steps.push_back({[&] {
    EXPECT_EQ(std::string(playlist->movie ? playlist->movie->name : ""), beta)
        << "the open playlist follows the chosen movie";
    EXPECT_NE(std::string(playlist->title).find(beta), std::string::npos);
    EXPECT_EQ(file_state()->sequence_first, 0);
    EXPECT_EQ(file_state()->sequence_last, 0) << "the render range is not carried to another movie";
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_GT(shot, 0);
  ASSERT_EQ(colours.size(), 3u);
  for (uint32_t c : colours) EXPECT_NE(c, 0u) << "the playlist window is drawn, not left black";
}

}  // namespace

namespace {

// The main window's editor with the picture window the program installs.
class MainWindowLevelPaneTest : public MainWindowTest {};

// From the main window: "Editor..." opens an x-sheet window and "Edit" opens its picture item in
// a level window; with "Exposure sheet mode" clicked on, the level window's pane
// stands beside its lists on the x-sheet cursor's level and row, and follows a click on another
// row of the x-sheet.
TEST_F(MainWindowLevelPaneTest, TheLevelWindowsPaneFollowsTheEditorsCursor) {
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  XsheetWindow* x = nullptr;
  steps.push_back({[&] {
    x = xsheet_windows_first();
    if (!x || !x->active_table || !x->active_table->columns) return false;
    xtest_focus(observer_, x->window.platform.x_window);
    std::strcpy(x->item_text, "walk");
    return true;
  }, 20});
  auto click_in_x = [&](int px, int py) {
    xtest_move_to(observer_, x->window.platform.x_window, px, py);
    button(true);
    button(false);
  };
  auto click_gadget_of_x = [&](uint32_t code) {
    const Rect& r = xsheet_window_gadget(x, code)->box.rect;
    click_in_x((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    return true;
  };
  auto click_row = [&](uint32_t row) {
    XsheetTable* t = x->active_table;
    TableColumn* c = t->columns;
    click_in_x(xsheet_table_window_x(t, (c->x_start + c->x_end) / 2 + (c->x_end - c->x_start) / 4),
               xsheet_table_row_y(t, row) + t->row_height / 2);
    return true;
  };
  steps.push_back({[&] { return click_row(2); }, 10});
  // The scene's new picture item "walk", as a drawing would be.
  steps.push_back({[&] {
    PathContext root = path_context_root(x->xsheet->scene);
    EXPECT_NE(object_create_at_path("walk", &root, 'P', 0), nullptr);
    return true;
  }});
  steps.push_back({[&] { return click_gadget_of_x(kXsTabActions); }, 10});
  steps.push_back({[&] { return click_gadget_of_x(kXsEdit); }, 10});
  LevelWindow* l = nullptr;
  PictureWindow* pw = nullptr;
  steps.push_back({[&, tries = 0]() mutable {
    l = x->level_window;
    pw = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
    if (!pw) return ++tries > 300;
    xtest_focus(observer_, l->window.platform.x_window);
    return true;
  }, 20});
  steps.push_back({[&] { return !pw || (l->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    if (!pw) return true;
    const CheckBoxGadget& c = pw->top.sheet_mode;
    xtest_move_to(observer_, l->window.platform.x_window, c.gadget.box.rect.x1 + (c.box_x0 + c.box_x1) / 2,
                  c.gadget.box.rect.y1 + (c.box_y0 + c.box_y1) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  bool shown = false, beside = false;
  uint32_t first_row = 0, followed_row = 0;
  long shot = -1;
  steps.push_back({[&, tries = 0]() mutable {
    if (pw && !(l->flags & kLevelPaneShown) && ++tries < 300) return false;
    if (!pw || !l->sheet_pane) return true;
    shown = (l->flags & kLevelPaneShown) != 0;
    beside = l->sheet_pane->scroll.gadget.box.rect.x2 < pw->panel.entry_list.gadget.gadget.box.rect.x1;
    first_row = l->sheet_pane->table.cursor_row;
    XRaiseWindow(observer_, x->window.platform.x_window);
    xtest_focus(observer_, x->window.platform.x_window);
    return true;
  }, 10});
  steps.push_back({[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] { return click_row(4); }, 10});
  steps.push_back({[&, tries = 0]() mutable {
    XsheetTable* pane = l && l->sheet_pane ? &l->sheet_pane->table : nullptr;
    if (pane && pane->cursor_row != 4 && ++tries < 300) return false;
    followed_row = pane ? pane->cursor_row : 0;
    // The level window to the front and drawn again before its picture is taken.
    if (l) {
      XRaiseWindow(observer_, l->window.platform.x_window);
      xtest_focus(observer_, l->window.platform.x_window);
    }
    return true;
  }, 20});
  steps.push_back({[&] { return !l || (l->window.flags & WINDOW_ACTIVE) != 0; }, 60});
  steps.push_back({[&] {
    if (l) shot = screenshot(l->window.platform.x_window, "main_window_level_pane");
    xsheet_window_close(x, 0);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(pw, nullptr) << "Edit opened the new item in the picture window";
  EXPECT_TRUE(shown) << "the pane is placed with Exposure sheet mode on";
  EXPECT_TRUE(beside) << "the lists stand right of the pane";
  EXPECT_EQ(first_row, 2u) << "the pane opens on the editor's cursor row";
  EXPECT_EQ(followed_row, 4u) << "a click on another row of the editor moves the pane's row";
  EXPECT_GT(shot, 0);
}

// From the main window: "Editor..." opens an x-sheet window and "Edit" its picture item in a
// level window; in Paint (a click on the toggle) with the onion strength changed, the level window
// is closed, and "Edit" again opens it with that strength and in Paint.
TEST_F(MainWindowLevelPaneTest, APaintWindowOpenedAgainHasTheOnionStrengthItWasClosedWith) {
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  XsheetWindow* x = nullptr;
  steps.push_back({[&] {
    x = xsheet_windows_first();
    if (!x || !x->active_table || !x->active_table->columns) return false;
    xtest_focus(observer_, x->window.platform.x_window);
    std::strcpy(x->item_text, "walk");
    PathContext root = path_context_root(x->xsheet->scene);
    EXPECT_NE(object_create_at_path("walk", &root, 'P', 0), nullptr);
    return true;
  }, 20});
  auto click_gadget_of_x = [&](uint32_t code) {
    const Rect& r = xsheet_window_gadget(x, code)->box.rect;
    xtest_move_to(observer_, x->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  };
  LevelWindow* l = nullptr;
  PictureWindow* pw = nullptr;
  auto edit_opened = [&](std::vector<Step>& s) {
    s.push_back({[&] { return (x->window.flags & WINDOW_ACTIVE) != 0; }, 20});
    s.push_back({[&] { return click_gadget_of_x(kXsTabActions); }, 10});
    s.push_back({[&] { return click_gadget_of_x(kXsEdit); }, 10});
    s.push_back({[&, tries = 0]() mutable {
      l = x->level_window;
      pw = l && (l->window.flags & WINDOW_OPEN) ? picture_window_of(l) : nullptr;
      if (!pw) return ++tries > 300;
      xtest_focus(observer_, l->window.platform.x_window);
      return true;
    }, 20});
    s.push_back({[&] { return !pw || (l->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  };
  edit_opened(steps);
  steps.push_back({[&] {
    if (!pw) return true;
    const Rect& r = pw->top.paint.gadget.box.rect;
    xtest_move_to(observer_, l->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&, tries = 0]() mutable {
    if (pw && pw->picture_window_variant != kVariantPaint && ++tries < 300) return false;
    if (pw) pw->top.onion_level_value.position = 40;
    if (l) level_window_close(l, 0);
    pw = nullptr;
    XRaiseWindow(observer_, x->window.platform.x_window);
    xtest_focus(observer_, x->window.platform.x_window);
    return true;
  }, 20});
  edit_opened(steps);
  uint8_t second_variant = 0;
  uint32_t strength = 0;
  steps.push_back({[&] {
    if (pw) {
      second_variant = pw->picture_window_variant;
      strength = pw->top.onion_level_value.position;
    }
    xsheet_window_close(x, 0);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  ASSERT_NE(pw, nullptr) << "Edit opened the item again in the picture window";
  EXPECT_EQ(second_variant, kVariantPaint) << "the next one takes the variant it was closed in";
  EXPECT_EQ(strength, 40u) << "the onion strength comes back";
}

}  // namespace

namespace {

// From the main window: "Editor..." opens an x-sheet window; a click on a level's head opens the
// level properties dialog, whose "Linear color space" box and sublayer boxes change the level;
// the editor's Undo button takes the changes back one at a time.
TEST_F(MainWindowTest, TheLevelPropertiesDialogFromTheEditorAndItsUndo) {
  std::vector<Step> steps;
  activate_main(steps);
  steps.push_back({[&] {
    click_button(2);  // "Editor..."
    return true;
  }});
  XsheetWindow* x = nullptr;
  LevelPropertiesDialog* d = nullptr;
  ColumnEntry* level = nullptr;
  uint32_t flags_before = 0;
  uint8_t sublayers_before = 0;
  steps.push_back({[&] {
    x = xsheet_windows_first();
    if (!x || !x->active_table || !x->active_table->columns) return false;
    xtest_focus(observer_, x->window.platform.x_window);
    return true;
  }, 20});
  steps.push_back({[&] {
    XsheetTable* t = x->active_table;
    TableColumn* c = t->columns;
    level = column_level(c);
    flags_before = level->flags & 0x10;
    sublayers_before = level->settings[5];
    xtest_move_to(observer_, x->window.platform.x_window,
                  xsheet_table_window_x(t, c->x_start + (t->column_width + c->id_end) / 2),
                  xsheet_table_inner(t).y1 + t->header_height / 2);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&, tries = 0]() mutable {
    d = x->level_properties;
    return (d && d->built && (d->window.flags & WINDOW_OPEN)) || ++tries > 300;
  }, 20});
  auto click_box = [&](CheckBoxGadget& b) {
    const GadgetRecord& g = b.gadget;
    xtest_move_to(observer_, d->window.platform.x_window, g.box.rect.x1 + g.hit_x1 / 2,
                  (g.box.rect.y1 + g.box.rect.y2) / 2);
    button(true);
    button(false);
  };
  bool opened = false, linear_on = false, layer_off = false;
  steps.push_back({[&] {
    opened = d && d->built && d->level == level;
    if (opened) {
      xtest_focus(observer_, d->window.platform.x_window);
      click_box(d->linear_box);
    }
    return true;
  }, 20});
  steps.push_back({[&] {
    if (opened) click_box(d->sublayers[0]);
    return true;
  }, 20});
  long shot = 0;
  steps.push_back({[&] {
    linear_on = (level->flags & 0x10) != (flags_before & 0x10);
    layer_off = ((level->settings[5] ^ sublayers_before) & 1) != 0;
    if (opened) shot = screenshot(d->window.platform.x_window, "main_window_level_properties");
    return true;
  }, 10});
  bool after_one = false, after_two = false;
  auto undo = [&] {
    // The editor comes on top of the dialog, as a window manager raises the window clicked.
    XRaiseWindow(observer_, x->window.platform.x_window);
    XSync(observer_, False);
    const Rect& r = xsheet_window_gadget(x, kXsUndo)->box.rect;
    xtest_move_to(observer_, x->window.platform.x_window, (r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    button(true);
    button(false);
  };
  steps.push_back({[&] {
    undo();
    return true;
  }, 20});
  steps.push_back({[&] {
    after_one = level->settings[5] == sublayers_before && (level->flags & 0x10) != flags_before;
    undo();
    return true;
  }, 20});
  steps.push_back({[&] {
    after_two = (level->flags & 0x10) == flags_before;
    xsheet_window_close(x, 0);
    return true;
  }, 10});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_TRUE(opened) << "the dialog opened on the clicked level";
  EXPECT_TRUE(linear_on);
  EXPECT_TRUE(layer_off);
  EXPECT_GT(shot, 0);
  EXPECT_TRUE(after_one) << "the first undo takes back the sublayer";
  EXPECT_TRUE(after_two) << "the second the linear colour space";
}

}  // namespace
