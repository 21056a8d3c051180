// Scene file transfers: the name of a save (a folder made for the typed name, fixed names,
// markers, a name already ending in the extension in any case, 255-byte names, paths past 255
// bytes), a registered scene saved to a file and loaded back, the placement question for each
// kind of loaded scene with every answer, a failed save that leaves the old file whole, an x-sheet
// window's scene to a file and back into the window, and a movie file of a kind its reader
// refuses named in the read-error message.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "files/file_handler.h"
#include "files/load_refusal.h"
#include "files/file_requests.h"
#include "foundation/class_registry.h"
#include "scene/tks_handler.h"
#include "windows/level/scene_list_rows.h"
#include "windows/level/scene_transfers.h"

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

// The names in a folder.
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dir) {
    const dirent* e = readdir(dir);
    if (!e) break;
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  if (dir) closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

class SceneTransfers : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    scene_format_lists_init();
    folder_ = (data_root() + "/") + "transfers" + std::to_string(serial());
    mkdir(folder_.c_str(), 0775);
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->scene_picker = &picker_;
    dialog_->movie = movie;
    dialog_->movie_id = movie->id;
    picker_.dialog = dialog_;
  }
  void TearDown() override {
    if (!dialog_) {
      SceneDialogFixture::TearDown();
      return;
    }
    if (dialog_->pending_question) message_window_close(dialog_->pending_question, 0);
    if (dialog_->pending_scene) scene_release(dialog_->pending_scene);
    scene_row_blocks_free(dialog_);
    std::free(dialog_->movie_name_copy);
    std::free(dialog_);
    SceneDialogFixture::TearDown();
  }
  // The saver entry of a handler in the format lists.
  static int32_t saver_of(const FileHandler* h) {
    for (int32_t i = 1; scene_format_lists()->saver_names[i]; ++i) {
      if (scene_format_lists()->saver_handlers[i] == h) return i;
    }
    return -1;
  }
  FileRequest* request(const std::string& name, int32_t format, bool save) {
    FileRequest* r = &dialog_->file_request;
    file_request_init(r);
    r->data = dialog_;
    std::snprintf(r->folder, sizeof r->folder, "%s", folder_.c_str());
    std::snprintf(r->name, sizeof r->name, "%s", name.c_str());
    r->chosen_format = format;
    if (save) r->flags |= kRequestSave;
    return r;
  }
  // Aims the dialog's transfer at a scene; the transfer slot is taken, so that the transfers
  // run in the foreground.
  void aim(const SceneEntry* e, uint32_t xsheet = 0) {
    dialog_->target_movie_id = e ? e->key : 0;
    dialog_->target_scene_id = e ? e->scene_id : 0;
    dialog_->target_xsheet = xsheet;
    dialog_->transfer_scene = reinterpret_cast<SceneRecord*>(&busy_);
  }

  std::string folder_;
  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
  int busy_ = 0;
};

TEST_F(SceneTransfers, SaveNamesFollowTheSaversExtensions) {
  std::string long_name(255, 'n');
  struct Case {
    const char* extensions;
    uint32_t flags;
    bool numbered;
    std::string typed;
    std::string expected;  // relative to the request's folder
    bool folder;
  } cases[] = {
      {"tga/targa", 0, false, "shot", "shot/shot.tga", true},
      {"tga/targa", 0, false, "shot.TGA", "shot.TGA", false},
      {"tga/targa", 0, false, "shot.Targa", "shot.Targa", false},
      {"&index.html/html", 0, false, "board", "board/index.html", true},
      {"#lst/tga", 0, false, "seq", "seq/seq.lst", true},
      {"%tif/tiff", 0, false, "pics", "pics/pics.tif", true},
      {"%tif/tiff", 0, true, "num", "num/num._1tif", true},
      {"<avi", 0, false, "film", "film/film.avi", true},
      {"tga", 0x400000, false, "fixed", "fixed", false},
      {"tga", 0, false, long_name, long_name + "/" + long_name, true},
  };
  for (const Case& c : cases) {
    FileRequest* r = request(c.typed, 0, true);
    char out[kPathLongSize];
    bool made = false, created = false;
    ASSERT_EQ(scene_save_path(r, c.extensions, c.flags, c.numbered, out, &made, &created), STATUS_OK)
        << c.typed;
    EXPECT_EQ(std::string(out), folder_ + "/" + c.expected) << c.extensions;
    EXPECT_EQ(made, c.folder) << c.extensions;
    EXPECT_EQ(created, c.folder) << c.extensions;
    if (c.folder) {
      EXPECT_TRUE(exists(folder_ + "/" + c.typed)) << c.typed;
    }
  }
  // An existing folder of the typed name is used as it is.
  FileRequest* r = request("shot", 0, true);
  char out[kPathLongSize];
  bool made = false, created = true;
  ASSERT_EQ(scene_save_path(r, "tga", 0, false, out, &made, &created), STATUS_OK);
  EXPECT_EQ(std::string(out), folder_ + "/shot/shot.tga");
  EXPECT_TRUE(made);
  EXPECT_FALSE(created) << "the folder was there before";
}

// A Motion JPEG AVI, as ffmpeg writes it, loaded as a scene: the AVI reader refuses it, and
// the read-error message names the file and the kind.
TEST_F(SceneTransfers, ARefusedMovieFileIsNamedInTheReadError) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  const std::string avi = folder_ + "/motion.avi";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=32x24 -frames:v 2 "
                         "-c:v mjpeg '" + avi + "'").c_str()),
            0);
  SceneEntry* e = scene_register("target", {"a"});
  ASSERT_NE(e, nullptr);
  aim(e);
  messages_clear();
  multi_load(request("motion.avi", 0, false), 0);
  const SeenMessage* told = nullptr;
  for (const SeenMessage& m : seen_messages())
    if (m.text_id == kTextLoadRefused) told = &m;
  ASSERT_NE(told, nullptr);
  EXPECT_NE(told->text.find("motion.avi"), std::string::npos) << told->text;
  EXPECT_NE(told->text.find("AVI files with other video than DV or uncompressed pictures are not read."),
            std::string::npos)
      << told->text;
}

TEST_F(SceneTransfers, SavedSceneLoadsBackAsANewScene) {
  SceneEntry* e = scene_register("saved", {"a", "b"});
  ASSERT_NE(e, nullptr);
  const int32_t tks = saver_of(tks_file_handler());
  ASSERT_GT(tks, 0);
  aim(e);
  scene_save_chosen(request("saved", tks, true), 0);
  EXPECT_TRUE(seen_messages().empty());
  // The native format writes one file under the name as typed.
  ASSERT_TRUE(exists(folder_ + "/saved"));
  EXPECT_EQ(folder_names(folder_), std::vector<std::string>{"saved"});
  // By extension: the name's extension chooses the saver.
  scene_save_chosen(request("again.TKS", 0, true), 0);
  EXPECT_TRUE(exists(folder_ + "/again.TKS"));
  // Loaded back while a scene is selected: the native file keeps no movie, so the question is
  // about a free scene and offers Current first.
  aim(e);
  multi_load(request("saved", 0, false), 0);
  MessageRequest* q = open_question(0x200018);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->button_ids, kPlacementButtons + 1);
  answer_question(q, 2);  // Create new
  SceneEntry* copy = scene_entry_find_by_name(movie, "saved_1");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->scene_id, e->scene_id);
  const char* c = copy->catalogue + std::strlen(copy->catalogue) + 1;
  EXPECT_STREQ(c, "a");
  EXPECT_STREQ(c + 2, "b");
  // A file that is not there is told.
  multi_load(request("missing.tks", 0, false), 0);
  EXPECT_NE(open_question(kTextNoFile), nullptr);
}

TEST_F(SceneTransfers, PathsPastTwoHundredFiftyFiveBytesAreSavedWhole) {
  SceneEntry* e = scene_register("long", {"a"});
  ASSERT_NE(e, nullptr);
  std::string deep = folder_;
  while (deep.size() < 230) deep += "/deeper_folder";
  ASSERT_EQ(system(("mkdir -p '" + deep + "'").c_str()), 0);
  const std::string name(60, 'L');
  aim(e);
  FileRequest* r = request(name + ".tks", saver_of(tks_file_handler()), true);
  std::snprintf(r->folder, sizeof r->folder, "%s", deep.c_str());
  scene_save_chosen(r, 0);
  EXPECT_TRUE(seen_messages().empty());
  const std::string path = deep + "/" + name + ".tks";
  EXPECT_GT(path.size(), 255u);
  EXPECT_TRUE(exists(path));
  // A folder that does not exist: no file can be made there, which is said.
  r = request("nowhere/x.tks", saver_of(tks_file_handler()), true);
  scene_save_chosen(r, 0);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextNoFileWrite});
}

// A save whose writing fails part-way (the file size limit cuts it off) leaves the old file whole
// and nothing beside it, and tells the user.
TEST_F(SceneTransfers, FailedSaveLeavesTheOldFileWhole) {
  SceneEntry* e = scene_register("kept", {"a"});
  ASSERT_NE(e, nullptr);
  const std::string path = folder_ + "/kept.tks";
  std::ofstream(path) << "the old file";
  aim(e);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit small = before;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  scene_save_chosen(request("kept.tks", saver_of(tks_file_handler()), true), 0);
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextWriteError});
  EXPECT_EQ(file_text(path), "the old file");
  EXPECT_EQ(folder_names(folder_), std::vector<std::string>{"kept.tks"});
}

// "To file" from an x-sheet window's picker writes the window's scene, which then belongs to the
// file; "From file" shows the file's first x-sheet in the window and opens windows of their own
// for the others.
TEST_F(SceneTransfers, AnXsheetWindowsSceneGoesToAFileAndComesBackIntoTheWindow) {
  XsheetRecord* first = xsheet_new(nullptr, "w1", nullptr, 1);
  SceneRecord* scene = first->scene;
  ASSERT_NE(xsheet_new(scene, "w2", first, 1), nullptr);
  name_buffer_set(&scene->name, "windowed");
  scene->movie = movie;
  XsheetWindow* window = xsheet_window_open_from_list(nullptr, first, nullptr);
  ASSERT_NE(window, nullptr);
  scene_release(scene);  // the window holds it
  picker_.movie = movie;
  picker_.xsheet_window = window;
  picker_.xsheet = first;
  aim(nullptr);
  scene_file_chosen(request("windowed.tks", saver_of(tks_file_handler()), true), 0);
  EXPECT_TRUE(seen_messages().empty());
  EXPECT_EQ(picker_.result, 5);
  EXPECT_EQ(picker_.xsheet_window, nullptr);
  const std::string path = folder_ + "/windowed.tks";
  EXPECT_TRUE(exists(path));
  EXPECT_NE(scene->flags & kSceneExternalFile, 0u);
  ASSERT_NE(scene->external.path, nullptr);
  EXPECT_EQ(std::string(scene->external.path), path);
  // "From file": the window shows the file's first x-sheet, the others open windows of their own.
  picker_.xsheet_window = window;
  scene_file_chosen(request("windowed.tks", 0, false), 0);
  std::vector<std::string> shown;
  for (const ShownXsheet& x : shown_xsheets()) shown.push_back(x.name);
  EXPECT_EQ(shown, (std::vector<std::string>{"w1", "w2"}));
  ASSERT_EQ(shown_xsheets().size(), 2u);
  EXPECT_EQ(shown_xsheets()[0].picker, nullptr);
  EXPECT_EQ(shown_xsheets()[1].picker, &picker_);
}

TEST_F(SceneTransfers, XsheetExportWritesTheChosenXsheetAsText) {
  SceneEntry* e = scene_register("export", {"first", "second"});
  ASSERT_NE(e, nullptr);
  aim(e, 1);
  xsheet_export_chosen(request("second.txt", 0, true), 0);
  EXPECT_TRUE(seen_messages().empty());
  const std::string text = file_text(folder_ + "/second.txt");
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(folder_names(folder_), std::vector<std::string>{"second.txt"});
  // A folder that does not exist: nothing written, and the user is told.
  xsheet_export_chosen(request("none/second.txt", 0, true), 0);
  EXPECT_EQ(seen_ids(), std::vector<uint32_t>{kTextNoFileWrite});
}

TEST_F(SceneTransfers, PlacementQuestionFitsTheLoadedScene) {
  SceneEntry* known = scene_register("known", {"k"});
  SceneEntry* other = scene_register("other", {"o"});
  ASSERT_TRUE(known && other);
  const uint32_t movie_key = known->key;
  const uint32_t known_id = known->scene_id, other_id = other->scene_id;
  const uint32_t gone_id = std::max(known_id, other_id) + 50;
  const uint32_t foreign = movie->id + 0x10000;
  enum Selected { kNone, kSame, kOther };
  struct Row {
    uint32_t movie_key, scene_id;
    Selected selected;
    uint32_t text;
    const uint32_t* buttons;
  } rows[] = {
      {movie_key, known_id, kNone, 0x200024, kPlacementButtons + 2},
      {movie_key, gone_id, kNone, 0x200026, kPlacementButtons + 2},
      {movie_key, known_id, kSame, 0x20001E, kPlacementButtons + 1},
      {movie_key, known_id, kOther, 0x20001A, kPlacementButtons},
      {movie_key, gone_id, kOther, 0x20001C, kPlacementButtons + 1},
      {foreign, 7, kOther, 0x200018, kPlacementButtons + 1},
      {foreign, 7, kNone, 0x200022, kPlacementButtons + 2},
  };
  for (const Row& row : rows) {
    int buttons = 0;
    while (row.buttons[buttons]) ++buttons;
    for (int answer = 0; answer <= buttons; ++answer) {
      messages_clear();
      shown_xsheets_release();
      XsheetRecord* x = xsheet_new(nullptr, "loaded", nullptr, 1);
      SceneRecord* scene = x->scene;
      name_buffer_set(&scene->name, "known");
      scene->movie_number = row.movie_key;
      scene->scene_number = row.scene_id;
      const uint32_t target = row.selected == kSame ? known_id : row.selected == kOther ? other_id : 0;
      scene_placement_ask(dialog_, scene, movie_key, target);
      MessageRequest* q = open_question(row.text);
      ASSERT_NE(q, nullptr) << std::hex << row.text;
      EXPECT_EQ(q->button_ids, row.buttons) << std::hex << row.text;
      int entries_before = 0;
      for (SceneEntry* e = movie->scenes; e; e = e->next) ++entries_before;
      answer_question(q, answer);
      EXPECT_EQ(dialog_->pending_scene, nullptr);
      // What the answer did.
      const uint32_t action = answer >= 1 && answer < buttons ? row.buttons[answer - 1] : 9;
      int entries_after = 0;
      for (SceneEntry* e = movie->scenes; e; e = e->next) ++entries_after;
      const std::string what = std::to_string(row.text) + "/" + std::to_string(answer);
      switch (action) {
        case 16505:  // Original: written at its own ids
          EXPECT_EQ(entries_after, entries_before) << what;
          EXPECT_NE(movie_scene_entry_find(movie, movie_key, known_id), nullptr) << what;
          break;
        case 16507: {  // Current: the selected entry overwritten in place, its name kept
          EXPECT_EQ(entries_after, entries_before) << what;
          SceneEntry* t = movie_scene_entry_find(movie, movie_key, target);
          ASSERT_NE(t, nullptr) << what;
          EXPECT_STREQ(t->catalogue, target == known_id ? "known" : "other") << what;
          EXPECT_STREQ(t->catalogue + std::strlen(t->catalogue) + 1, "loaded") << what;
          break;
        }
        case 16651: {  // Create new: a fresh id and a free name
          EXPECT_EQ(entries_after, entries_before + 1) << what;
          break;
        }
        case 16509:  // Alone: shown in x-sheet windows, the movie unchanged
          EXPECT_EQ(entries_after, entries_before) << what;
          ASSERT_EQ(shown_xsheets().size(), 1u) << what;
          EXPECT_EQ(shown_xsheets()[0].name, "loaded");
          EXPECT_NE(shown_xsheets()[0].scene->flags & kSceneExternalFile, 0u);
          break;
        default:  // Cancel, or the window closed: the scene is dropped
          EXPECT_EQ(entries_after, entries_before) << what;
          EXPECT_TRUE(shown_xsheets().empty()) << what;
          break;
      }
    }
  }
  // No name was ever given twice.
  std::vector<std::string> names;
  for (SceneEntry* e = movie->scenes; e; e = e->next) names.push_back(e->catalogue);
  std::vector<std::string> unique(names);
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

}  // namespace
