// The scene picker's work for the program's x-sheet windows: the request links one window at a time and hands the picker
// over, "Create new" stores the window's scene as a new scene and refuses a taken name, "Write
// over" asks first and then stores it over the chosen scene, "Load" shows the chosen x-sheet of a
// scene of the movie in the window, and x-sheets are found by catalogue name or position.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "scene/scene_files.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_picker.h"

namespace {

class ScenePickerTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->movie = movie;
    dialog_->movie_id = movie->id;
    dialog_->scene_picker = &picker_;
    picker_.dialog = dialog_;
    picker_.close = [](ScenePicker* p) { p->window = nullptr; };
  }
  void TearDown() override {
    program_xsheet_windows_close();
    scene_row_blocks_free(dialog_);
    std::free(dialog_);
    SceneDialogFixture::TearDown();
  }
  // A window on a scene of no movie with the name and x-sheets.
  XsheetWindow* window_on(const char* name, std::vector<std::string> xsheets = {"main"}) {
    SceneRecord* scene = nullptr;
    XsheetRecord* last = nullptr;
    for (const std::string& x : xsheets) {
      last = xsheet_new(scene, x.c_str(), last, 1);
      scene = last->scene;
    }
    name_buffer_set(&scene->name, name);
    scene->movie = movie;
    XsheetWindow* w = xsheet_window_open_from_list(nullptr, scene->xsheets, &picker_);
    scene_release(scene);  // the window holds the scene from here on
    return w;
  }
  static XsheetWindowLink* link(XsheetWindow* w) { return xsheet_window_link(w); }
  // The window's scene, new and never saved, given up the way the user gives it up ("Go on")
  // when the window asks before it shows another x-sheet.
  void unsaved_given_up() {
    for (uint32_t text : {kTextLoadOtherScene, kTextNewSceneDropped})
      if (MessageRequest* q = open_question(text)) answer_question(q, 2);
  }

  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
};

TEST_F(ScenePickerTest, RequestsLinkOneWindowAtATime) {
  XsheetWindow* first = window_on("one");
  XsheetWindow* second = window_on("two");
  ASSERT_EQ(link(first)->request, scene_picker_request);
  link(first)->request(first, nullptr, 2);
  EXPECT_EQ(link(first)->flags, kXsheetPickerLinked | kXsheetSaveMarkedRange);
  EXPECT_STREQ(picker_.name_buffer, "one");
  link(first)->request(first, nullptr, 1);
  EXPECT_EQ(link(first)->flags, kXsheetPickerLinked);
  // The second window takes the picker over.
  link(second)->request(second, nullptr, 0);
  EXPECT_EQ(picker_.xsheet_window, second);
  EXPECT_EQ(link(first)->flags & kXsheetPickerLinked, 0u);
  EXPECT_STREQ(picker_.name_buffer, "");
  link(second)->request(second, nullptr, 3);
  EXPECT_EQ(picker_.xsheet_window, nullptr);
  EXPECT_EQ(link(second)->flags & kXsheetPickerLinked, 0u);
}

TEST_F(ScenePickerTest, CreateNewStoresTheWindowsSceneUnderAFreeName) {
  scene_register("taken");
  XsheetWindow* w = window_on("taken", {"x1", "x2"});
  link(w)->request(w, nullptr, 1);
  scene_picker_action(&picker_, kPickerCreateNew, w);
  EXPECT_EQ(seen_ids(), (std::vector<uint32_t>{kTextSceneNameExist}));
  std::strcpy(picker_.name_buffer, "kept");
  scene_picker_action(&picker_, kPickerCreateNew, w);
  SceneEntry* kept = scene_entry_find_by_name(movie, "kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(picker_.result, 2);
  EXPECT_EQ(link(w)->xsheet->scene->entry, kept);
  const char* c = kept->catalogue + std::strlen(kept->catalogue) + 1;
  EXPECT_STREQ(c, "x1");
}

TEST_F(ScenePickerTest, WriteOverAsksThenStoresOverTheChosenScene) {
  scene_register("shot", {"old"});
  XsheetWindow* w = window_on("shot", {"new1", "new2"});
  link(w)->request(w, nullptr, 1);
  ASSERT_NE(picker_.current_entry, nullptr);
  scene_picker_action(&picker_, kPickerWriteOver, w);
  MessageRequest* q = open_question(kAskOverwriteScene);
  ASSERT_NE(q, nullptr);
  answer_question(q, 1);
  EXPECT_EQ(picker_.result, 2);
  SceneEntry* shot = scene_entry_find_by_name(movie, "shot");
  ASSERT_NE(shot, nullptr);
  const char* c = shot->catalogue + std::strlen(shot->catalogue) + 1;
  EXPECT_STREQ(c, "new1");
  int entries = 0;
  for (SceneEntry* e = movie->scenes; e; e = e->next) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(ScenePickerTest, LoadShowsTheChosenXsheetOfAMovieScene) {
  SceneEntry* beta = scene_register("beta", {"b1", "b2"});
  XsheetWindow* w = window_on("elsewhere");
  link(w)->request(w, nullptr, 0);
  picker_.current_entry = beta;
  picker_.xsheet_index = 1;
  scene_picker_action(&picker_, kPickerLoad, w);
  unsaved_given_up();
  EXPECT_EQ(picker_.result, 4);
  ASSERT_NE(link(w)->xsheet, nullptr);
  EXPECT_STREQ(link(w)->xsheet->name, "b2");
  EXPECT_STREQ(link(w)->xsheet->scene->name, "beta");
  EXPECT_EQ(scene_xsheet_find(link(w)->xsheet->scene, 0, "b2"), link(w)->xsheet);
  EXPECT_EQ(scene_xsheet_find(link(w)->xsheet->scene, 5, nullptr), nullptr);
}

TEST_F(ScenePickerTest, AnUnregisteredSceneFillsTheWindowAndOpensOneForEachFurtherXsheet) {
  XsheetWindow* w = window_on("before");
  SceneRecord* loaded = nullptr;
  XsheetRecord* last = nullptr;
  for (const char* x : {"p1", "p2", "p3"}) {
    last = xsheet_new(loaded, x, last, 1);
    loaded = last->scene;
  }
  name_buffer_set(&loaded->name, "from file");
  // The record's own reference is the loader's, handed over with the call.
  scene_xsheet_windows_open(loaded, dialog_, w);
  unsaved_given_up();
  EXPECT_STREQ(link(w)->xsheet->name, "p1");
  EXPECT_NE(loaded->flags & kSceneExternalFile, 0u);
  const std::vector<ShownXsheet> shown = shown_xsheets();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    const XsheetWindowLink& l = *link(shown[i].window);
    EXPECT_STREQ(l.xsheet->name, i == 1 ? "p2" : "p3");
    EXPECT_EQ(l.request, scene_picker_request);
  }
  // Each window holds the scene; the loader's reference went with the call.
  EXPECT_EQ(loaded->reference_count, 3);
}

// "Load" of a scene with a temporary save asks first; the picker waits for the answer, which
// loads the temporary save or the original into the window and ends the picker.
TEST_F(ScenePickerTest, LoadOffersTheTemporarySaveFirst) {
  SceneEntry* e = scene_register("tempo", {"one", "two"});
  ASSERT_NE(e, nullptr);
  const uint32_t id = e->scene_id;
  SceneRecord* scene = scene_load_registered(e, movie, kLoadNormal);
  ASSERT_NE(scene, nullptr);
  scene_attach_view(scene, e, movie, 0);
  ASSERT_NE(xsheet_new(scene, "three", scene->xsheets->next, 1), nullptr);
  ASSERT_EQ(scene_write(scene, nullptr, nullptr, kSceneWriteCopy), STATUS_OK);
  scene_release(scene);
  const struct {
    int32_t answer;
    uint32_t index;
    const char* shown;  // none: the window keeps its x-sheet
  } cases[] = {{1, 2, "three"}, {2, 1, "two"}, {3, 1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    messages_clear();
    XsheetWindow* w = window_on("elsewhere", {"w1"});
    link(w)->request(w, nullptr, 0);
    picker_.current_entry = movie_scene_entry_find(movie, entry_key(), id);
    picker_.xsheet_index = c.index;
    picker_.window = reinterpret_cast<WindowRecord*>(&picker_);
    scene_picker_action(&picker_, kPickerLoad, w);
    unsaved_given_up();
    MessageRequest* q = open_question(kTextTemporarySaveFound);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(picker_.message_windows, q) << "the question is the picker's";
    EXPECT_EQ(picker_.result, 1) << "nothing loaded before the answer";
    EXPECT_STREQ(link(w)->xsheet->name, "w1");
    answer_question(q, c.answer);
    unsaved_given_up();
    EXPECT_EQ(picker_.result, c.shown ? 4 : 1);
    EXPECT_STREQ(link(w)->xsheet->name, c.shown ? c.shown : "w1");
  }
}

}  // namespace
