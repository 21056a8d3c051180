// The scene picker's window in the started program, opened from an x-sheet window's request: "Load from movie" lists the movie's scenes and the chosen scene's x-sheets, and a
// double click loads one into the window; "Save to movie" preselects the window's own scene,
// "Write over" asks first and then stores it; without a movie "Save to movie" goes straight to
// the file selector.
#include "tests/windows/level/scene_window_fixture.h"

#include "files/file_requests.h"
#include "windows/selector/file_selector_window.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_picker.h"
#include "windows/level/scene_picker_window.h"

namespace {

class ScenePickerWindowTest : public SceneWindowFixture {
 protected:
  ScenePickerWindowTest() : SceneWindowFixture("pickers") {}
  void SetUp() override {
    SceneWindowFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(scene_register_in(movie_, "alpha", {"a1"}), nullptr);
    ASSERT_NE(scene_register_in(movie_, "beta", {"b1", "b2"}), nullptr);
    ASSERT_NE(scene_register_in(movie_, "gamma", {"g1"}), nullptr);
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie_;
    dialog_->movie_id = movie_->id;
    dialog_->scene_picker = &picker_;
    picker_.dialog = dialog_;
    scene_picker_window_install(&picker_);
    // The x-sheet window's place on the screen: the loop runs while it is open.
    open_window("xsheet", 700, 20, 200, 150);
  }
  void TearDown() override {
    scene_picker_window_free(&picker_);
    file_request_close(&dialog_->file_request, 0);
    program_xsheet_windows_close();
    scene_row_blocks_free(dialog_);
    std::free(dialog_);
    SceneWindowFixture::TearDown();
  }
  void script_ending() override {
    scene_picker_close_if_open(&picker_, 0);
    file_request_close(&dialog_->file_request, 0);
  }
  ScenePickerWindow* view() { return static_cast<ScenePickerWindow*>(picker_.view); }
  Window xid() { return view()->window.platform.x_window; }
  bool open() { return picker_.view && (view()->window.flags & WINDOW_OPEN); }
  // A stand-in window on a scene of no movie entry.
  XsheetWindow* window_on(const char* name) {
    XsheetRecord* x = xsheet_new(nullptr, "w1", nullptr, 1);
    name_buffer_set(&x->scene->name, name);
    x->scene->movie = movie_;
    XsheetWindow* w = xsheet_window_open_from_list(nullptr, x, &picker_);
    scene_release(x->scene);
    return w;
  }
  int row_y(const ListGadget& l, uint32_t row) {
    return l.view.y1 + int(row - l.top_row) * l.row_height + l.row_height / 2 - l.top_offset;
  }
  uint32_t entry_row(const char* name) {
    uint32_t row = 0;
    for (SceneEntry* e = movie_->scenes; e; e = e->next, ++row) {
      if (std::strcmp(e->catalogue, name) == 0) return row;
    }
    ADD_FAILURE() << name;
    return 0;
  }
  void double_click(int x, int y) {
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    button(true);
    button(false);
    XFlush(observer_);
  }
  std::vector<Step> activate_picker() {
    return {{[this] {
               XRaiseWindow(observer_, xid());
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (view()->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }

  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
};

// "Load from movie": the picker lists the scenes; a double click on beta's row, after its second
// x-sheet was chosen, shows that x-sheet in the window and closes the picker.
TEST_F(ScenePickerWindowTest, LoadFromMovieShowsTheDoubleClickedScene) {
  XsheetWindow* w = window_on("elsewhere");
  xsheet_window_link(w)->request(w, nullptr, 0);
  ASSERT_TRUE(open());
  EXPECT_EQ(picker_.mode, 0u);
  EXPECT_EQ(view()->button_count, 3) << "Load, From file, Cancel";
  const uint32_t beta = entry_row("beta");
  std::vector<Step> steps = activate_picker();
  steps.push_back({[&] {
    xtest_move_to(observer_, xid(), view()->scene_list.view.x1 + 20, row_y(view()->scene_list, beta));
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return view()->xsheet_rows != nullptr && picker_.current_entry &&
                                std::strcmp(picker_.current_entry->catalogue, "beta") == 0; }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "scene_picker_load"), 0);
    double_click(view()->xsheet_list.view.x1 + 20, row_y(view()->xsheet_list, 1));
    return true;
  }, 10});
  // The window's own scene was never saved: the window asks first, and the user goes on.
  for (const Step& s : message_answer(kTextLoadOtherScene, 1)) steps.push_back(s);
  steps.push_back({[&] { return !open() && !message_of(kTextLoadOtherScene); }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(picker_.result, 4);
  XsheetWindowLink* link = xsheet_window_link(w);
  ASSERT_NE(link->xsheet, nullptr);
  EXPECT_STREQ(link->xsheet->name, "b2");
  EXPECT_STREQ(link->xsheet->scene->name, "beta");
}

// "Save to movie" for a window whose scene has the name of an entry: that entry is chosen and
// "Write over" is live; clicking it asks, "Write over" in the question stores the scene.
TEST_F(ScenePickerWindowTest, SaveToMovieWritesOverAfterAsking) {
  XsheetWindow* w = window_on("gamma");
  xsheet_window_link(w)->request(w, nullptr, 1);
  ASSERT_TRUE(open());
  EXPECT_EQ(picker_.mode, 4u);
  ASSERT_NE(picker_.current_entry, nullptr);
  EXPECT_STREQ(picker_.current_entry->catalogue, "gamma");
  EXPECT_FALSE(view()->write_over_greyed);
  ButtonGadget& write_over = view()->buttons[0];
  MessageRequest* question = nullptr;
  std::vector<Step> steps = activate_picker();
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "scene_picker_save"), 0);
    int x, y;
    hit_centre(write_over.gadget, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
    return true;
  }, 10});
  steps.push_back({[&] { return (question = question_open(kAskOverwriteScene)) != nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(open()) << "the picker waits for the answer";
    answer_question(question, 1);
    return true;
  }});
  steps.push_back({[&] { return !open(); }, 5});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(picker_.result, 2);
  SceneEntry* gamma = scene_entry_find_by_name(movie_, "gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_STREQ(gamma->catalogue + std::strlen(gamma->catalogue) + 1, "w1");
}

// A window whose scene has a new name: "Write over" stays greyed until a scene is chosen.
TEST_F(ScenePickerWindowTest, ANewNameLeavesWriteOverGreyed) {
  XsheetWindow* w = window_on("beto");
  xsheet_window_link(w)->request(w, nullptr, 1);
  ASSERT_TRUE(open());
  EXPECT_TRUE(view()->write_over_greyed);
  ASSERT_NE(picker_.current_entry, nullptr);
  EXPECT_STREQ(picker_.current_entry->catalogue, "beta") << "the nearest name is shown";
  EXPECT_STREQ(picker_.name_buffer, "beto");
}

// Without a movie shown "Save to movie" opens the file selector for a save at once.
TEST_F(ScenePickerWindowTest, SaveWithoutAMovieGoesToAFile) {
  // A scene list that shows no movie has neither its record nor its id.
  dialog_->movie = nullptr;
  dialog_->movie_id = 0;
  XsheetWindow* w = window_on("loose");
  xsheet_window_link(w)->request(w, nullptr, 1);
  EXPECT_FALSE(open());
  EXPECT_NE(dialog_->file_request.selector, nullptr);
  EXPECT_TRUE(dialog_->file_request.flags & kRequestSave);
  EXPECT_STREQ(dialog_->file_request.name, "loose");
}

}  // namespace

// A GUI rebuild (release pass, then build pass) keeps the mode, the chosen scene and x-sheet,
// the lists' scroll words and whether "Write over" is greyed, for both modes.
TEST_F(ScenePickerWindowTest, ARebuildKeepsTheChoicesAndTheMode) {
  for (int32_t code : {0, 1}) {
    SCOPED_TRACE(code);
    XsheetWindow* w = window_on(code ? "beto" : "beta");
    xsheet_window_link(w)->request(w, nullptr, code);
    ASSERT_TRUE(open());
    picker_.current_entry = movie_->scenes->next;  // beta
    picker_.xsheet_index = 1;
    const uint32_t mode = picker_.mode;
    const bool greyed = view()->write_over_greyed;
    view()->scene_list.top_offset = 3;
    MessageRecord m{};
    m.target = &view()->window;
    m.code = MSG_REBUILD;
    m.flags = MF_OFF;
    scene_picker_handler(&m);
    EXPECT_EQ(view()->window.gadgets, nullptr) << "the release pass lets the gadgets go";
    m.flags = 0;
    m.code = MSG_REBUILD;
    scene_picker_handler(&m);
    ASSERT_NE(view()->window.gadgets, nullptr);
    EXPECT_EQ(picker_.mode, mode);
    EXPECT_EQ(view()->write_over_greyed, greyed);
    EXPECT_EQ(view()->scene_list_value.choice, entry_row("beta"));
    EXPECT_EQ(view()->button_count, code ? 4 : 3);
    if (code == 0) {
      EXPECT_EQ(view()->xsheet_list_value.choice, 1u);
      EXPECT_EQ(xsheet_row_count_of(view()->xsheet_rows), 2u);
    }
    scene_picker_close_if_open(&picker_, 0);
  }
}
