// The playlist window on a private X server with the sound on ALSA's "null" device: three
// scenes added from the scene list dialog by clicks, put in another order, a transition set
// from its menu, the selection played with the list following the player, a render queued
// behind another and the window's close question answered "Cancel" (the window and the
// renders stay) before the rendered movie is read back with ffprobe.
#include "tests/windows/level/scene_dialog_fixture.h"

#include <fcntl.h>

#include <algorithm>

#include "compositor/fx_module.h"
#include "files/file_batch.h"
#include "files/file_module.h"
#include "files/window_placement.h"
#include "codecs/png_handler.h"
#include "formats/avi_writer.h"
#include "gui/message_codes.h"
#include "gui/theme.h"
#include "scene/scene_life.h"
#include "player/playback_counter.h"
#include "player/player_services.h"
#include "player/playlist_entry.h"
#include "player/playlist_files.h"
#include "player/playlist_play.h"
#include "player/playlist_render.h"
#include "player/playlist_row_draw.h"
#include "player/playlist_rows.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "player/playlist_window_ops.h"
#include "scene/movie_contents.h"
#include "scene/sheet_module.h"
#include "scene/xsheet_format.h"
#include "sound/audio_backend.h"
#include "sound/sound_player.h"
#include "tests/sound/test_backend.h"
#include "tests/scene/thumbnail_fixture.h"
#include "tests/support/disk_files.h"
#include "tests/support/fresh_process.h"
#include "tests/support/image_tools.h"
#include "windows/level/playlist_links.h"
#include "windows/level/scene_list_rows.h"

namespace {

constexpr uint32_t kCloseQuestionText = 0x20006C;
constexpr uint32_t kCannotCreateText = 0x10000A;


class PlaylistWindowTest : public SceneDialogFixture {
 protected:
  void SetUp() override {
    SceneDialogFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(init_fx(), STATUS_OK);
    ASSERT_EQ(audio_player_acquire(), STATUS_OK);
    messages_clear();
    dialog_ = static_cast<SceneListDialog*>(std::calloc(1, sizeof(SceneListDialog)));
    dialog_->scene_picker = &picker_;
    for (int i = 0; i < 4; ++i) dialog_->remembered_geometry[i] = &geometry_[i];
    geometry_[2] = -1;
    playlist_ = new PlaylistWindow{};
    char folder[] = "/tmp/playlist_window_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override {
    playlist_window_close(playlist_, 0);
    scene_list_close_if_open(dialog_, 0);
    delete playlist_;
    std::free(dialog_);
    shown_xsheets_release();
    messages_clear();
    audio_player_release();
    exit_fx();
    std::system(("rm -rf '" + folder_ + "'").c_str());
    SceneDialogFixture::TearDown();
    for (const std::string& name : made_)
      if (MovieRecord* m = movie_find_by_name(name.c_str())) movie_delete(m->id);
  }
  void script_ending() override {
    player_stop(&playlist_->player);
    while (playlist_->jobs) playlist_render_give_up(playlist_->jobs);
    playlist_window_close(playlist_, 0);
    scene_list_close_if_open(dialog_, 0);
  }

  // A movie of scenes s0, s1, s2, each with one x-sheet of ten frames.
  MovieRecord* movie_made(const char* name = "shows") {
    EXPECT_EQ(movie_create(name, nullptr, nullptr, 0), STATUS_OK);
    made_.push_back(name);
    MovieRecord* movie = movie_find_by_name(name);
    movie_load(movie, 0);
    for (int i = 0; i < 3; ++i) {
      SceneEntry* e = scene_register_in(movie, ("s" + std::to_string(i)).c_str(), {"main"});
      EXPECT_NE(e, nullptr);
    }
    return movie;
  }
  // A movie of three scenes made, and the window open on it with the scene list dialog.
  PlaylistWindow* opened(const char* name) {
    MovieRecord* movie = movie_made(name);
    if (scene_list_open(dialog_, movie, 0) != STATUS_OK) return nullptr;
    return playlist_window_draw(playlist_, movie, dialog_, 0) == STATUS_OK ? playlist_ : nullptr;
  }
  // The first steps of a script: the window takes the focus and becomes active.
  std::vector<Step> activated() {
    return {{[this] {
               xtest_focus(observer_, xid());
               return true;
             }},
            {[this] { return (playlist_->window.flags & WINDOW_ACTIVE) != 0; }, 20}};
  }
  // The theme complexity of every look; 2 and more give the window its thumbnail control.
  void complexity_set(int32_t level) {
    case_complexity(uint32_t(level));
  }
  // Every played x-sheet gets the range frame 1 to 10.
  static void ranges_set(CompositorEntry* items) {
    for (CompositorEntry* i = items; i; i = i->next) {
      FrameFormat f{};
      xsheet_format_get(i->xsheet, &f);
      f.interval_first = 1;
      f.interval_second = 10;
      xsheet_format_set(i->xsheet, &f);
    }
  }
  std::vector<std::string> entry_scenes() {
    std::vector<std::string> out;
    for (PlaylistRow* r = playlist_->rows; r; r = r->next)
      if (!(r->flags & kPlaylistRowEnd)) out.push_back(r->scene && r->scene->catalogue ? r->scene->catalogue : "?");
    return out;
  }
  // The middle of a list row, in the playlist's window.
  void row_point(uint32_t row, int* x, int* y) {
    const ListGadget& l = playlist_->list;
    *x = (l.view.x1 + l.view.x2) / 2;
    *y = l.view.y1 + int(row - l.top_row) * l.row_height + l.row_height / 2 - l.top_offset;
  }
  void click_row(uint32_t row) {
    int x, y;
    row_point(row, &x, &y);
    xtest_move_to(observer_, xid(), x, y);
    button(true);
    button(false);
  }
  using SceneDialogFixture::xid;
  Window xid() const { return playlist_->window.platform.x_window; }
  ButtonGadget& edit(uint32_t id) { return playlist_->edit_buttons[id - kPlaylistAdd]; }
  ButtonGadget& bottom(uint32_t id) { return playlist_->bottom_buttons[id - kPlaylistPlay]; }

  SceneListDialog* dialog_ = nullptr;
  ScenePicker picker_{};
  int32_t geometry_[4] = {};
  PlaylistWindow* playlist_ = nullptr;
  std::vector<std::string> made_;  // the movies the case made
  std::string folder_;
  BackendScope backend_{audio_backend_alsa("null"), 0};
};

TEST_F(PlaylistWindowTest, ScenesAddedByClicksPlayAndRenderWithTheirTransition) {
  MovieRecord* movie = movie_made();
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  ASSERT_EQ(playlist_window_draw(playlist_, movie, dialog_, 0), STATUS_OK);
  PlaylistWindow* w = playlist_;
  EXPECT_NE(std::string(w->title).find("shows"), std::string::npos);
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  // Three clicks on "Add to playlist": the dialog moves on to the next scene after each.
  for (int i = 0; i < 3; ++i) {
    steps.push_back({[&] {
      click_gadget(xid(), edit(kPlaylistAdd).gadget);
      return true;
    }});
    steps.push_back({[&, i] { return w->row_count == uint32_t(i + 2); }, 5});
  }
  steps.push_back({[&] {
    EXPECT_EQ(entry_scenes(), (std::vector<std::string>{"s0", "s1", "s2"}));
    EXPECT_EQ(w->flags & kPlaylistChanged, kPlaylistChanged);
    EXPECT_EQ(w->select_first, 0u) << "the added entries became the selection";
    EXPECT_EQ(w->select_end, 3u);
    return true;
  }});
  // Another order: s2 alone selected ("Set start" on its row) and cleared, then added again in
  // front of s0.
  steps.push_back({[&] {
    click_row(2);
    return true;
  }});
  steps.push_back({[&] { return w->current_row == 2; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->select_end, 3u) << "a plain row choice keeps the selection";
    click_gadget(xid(), edit(kPlaylistSetStart).gadget);
    return true;
  }});
  steps.push_back({[&] { return w->select_first == 2 && w->select_end == 3; }, 5});
  steps.push_back({[&] {
    click_gadget(xid(), edit(kPlaylistClear).gadget);
    return true;
  }});
  steps.push_back({[&] { return w->row_count == 3; }, 5});
  steps.push_back({[&] {
    click_row(0);
    return true;
  }});
  steps.push_back({[&] { return w->current_row == 0; }, 5});
  steps.push_back({[&] {
    click_gadget(xid(), edit(kPlaylistAdd).gadget);
    return true;
  }});
  steps.push_back({[&] { return w->row_count == 4; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(entry_scenes(), (std::vector<std::string>{"s2", "s0", "s1"}));
    // The first entry: a transition of three frames typed, then its kind from the menu.
    click_row(0);
    return true;
  }});
  steps.push_back({[&] { return w->current_row == 0; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(w->kind_menu.gadget.flags & GADGET_INACTIVE_LOOK) << "no transition: no kind";
    click_gadget(xid(), w->transition_input.gadget);
    return true;
  }});
  steps.push_back({[&] {
    key(XK_BackSpace);
    key(XK_3);
    key(XK_Return);
    return true;
  }, 5});
  steps.push_back({[&] { return playlist_entry_options(playlist_entry_at(w->entries, 0)).transition == 3; }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(w->kind_menu.gadget.flags & GADGET_INACTIVE_LOOK) << "a transition enables its kind";
    EXPECT_TRUE(w->rows->flags & kPlaylistRowIntoNext);
    EXPECT_TRUE(w->rows->next->flags & kPlaylistRowFromPrevious);
    return true;
  }});
  for (Step& s : popup_choose(xid(), w->kind_menu, 3)) steps.push_back(s);
  steps.push_back({[&] {
    return (playlist_entry_options(playlist_entry_at(w->entries, 0)).options & kPlaylistKindMask) == 3;
  }, 5});
  // Play everything: the list follows the player onto the later entries.
  steps.push_back({[&] {
    click_gadget(xid(), edit(kPlaylistSelectAll).gadget);
    return true;
  }});
  steps.push_back({[&] { return w->select_end == w->row_count; }, 5});
  steps.push_back({[&] {
    XSync(g_display.main.display, False);
    EXPECT_GT(screenshot(xid(), "playlist_window"), 0);

    return true;
  }});
  steps.push_back({[&] { return w->select_end == w->row_count; }, 5});
  steps.push_back({[&] {
    click_gadget(xid(), bottom(kPlaylistPlay).gadget);
    return true;
  }});
  steps.push_back({[&] {
    if (!w->player.open) return false;
    // The x-sheets' ranges change while playing: the items' length check retimes them.
    ranges_set(w->play_items);
    player_play(&w->player, 0);
    return true;
  }, 5});
  steps.push_back({[&] { return w->current_row == 2; }});
  steps.push_back({[&] {
    uint32_t starts[3], n = 0;
    for (CompositorEntry* i = w->play_items; i && n < 3; i = i->next) starts[n++] = i->start;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(starts[1], 7u);
    EXPECT_EQ(starts[2], 17u);
    player_stop(&w->player);
    // Two renders: the second waits behind the first.
    for (const char* name : {"/first.avi", "/second.avi"}) {
      EXPECT_EQ(playlist_render_start(w, (folder_ + name).c_str(), &kAviHandler, kFileRendered, 0,
                                      255, 0),
                STATUS_OK);
    }
    EXPECT_NE(w->jobs->next, nullptr);
    click_gadget(xid(), bottom(kPlaylistClose).gadget);
    return true;
  }});
  steps.push_back({[&] { return question_open(kCloseQuestionText) != nullptr; }, 5});
  for (const Step& s : message_answer(kCloseQuestionText, 1)) steps.push_back(s);
  steps.push_back({[&] { return message_of(kCloseQuestionText) == nullptr; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(playlist_window_is_open(w)) << "Cancel keeps the window";
    EXPECT_NE(w->jobs, nullptr) << "and its renders";
    return true;
  }});
  steps.push_back({[&] { return w->jobs == nullptr; }});
  steps.push_back({[&] {
    EXPECT_EQ(playback_busy(0), STATUS_OK);
    playlist_window_close(w, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  if (!tool_present("ffprobe")) GTEST_SKIP() << "ffprobe missing";
  for (const char* name : {"/first.avi", "/second.avi"}) {
    const std::string frames = command_output("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                              "stream=nb_read_frames -of csv=p=0 '" + folder_ + name + "'");
    EXPECT_EQ(std::atoi(frames.c_str()), 27) << name << ": three entries of 10 with a transition of 3";
  }
}

// The first playlist window of a run takes a cascade slot, which its closing frees; the next one
// opens where the last one closed and takes none. A run of its own: in this test program an
// earlier case may have closed a playlist window already.
TEST_F(PlaylistWindowTest, TheFirstWindowOfARunCascadesAndTheNextOpensWhereItClosed) {
  run_in_fresh_process([this] {
    Problems p;
    MovieRecord* movie = movie_made("placed");
    p.expect(scene_list_open(dialog_, movie, 0) == STATUS_OK, "the scene list opens");
    p.expect(playlist_window_draw(playlist_, movie, dialog_, 0) == STATUS_OK, "the window opens");
    p.expect(playlist_cascade_slots() != 0, "the first placement takes a cascade slot");
    const WindowRecord& w = playlist_->window;
    const int32_t first[4] = {w.x, w.y, w.width, w.height};
    playlist_window_close(playlist_, 0);
    p.expect(playlist_cascade_slots() == 0, "closing frees the cascade slot");
    p.expect(playlist_window_draw(playlist_, movie, dialog_, 0) == STATUS_OK, "the window opens again");
    p.expect(playlist_cascade_slots() == 0, "the remembered placement takes no cascade slot");
    const int32_t again[4] = {w.x, w.y, w.width, w.height};
    p.expect(std::equal(first, first + 4, again), "the window opens where it closed");
    playlist_window_close(playlist_, 0);
    // The copy ends without its tear-down: its data root goes here.
    std::system(("rm -rf '" + program_environment()->folder + "'").c_str());
    return p.text;
  });
}

TEST_F(PlaylistWindowTest, ChoosingMoviesKeepsOrWritesTheListAndNeverEmptiesTheDatabase) {
  MovieRecord* movie = movie_made("chosen");
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  ASSERT_EQ(playlist_window_draw(playlist_, movie, dialog_, 0), STATUS_OK);
  PlaylistWindow* w = playlist_;
  playlist_add(w, false);
  playlist_add(w, false);
  ASSERT_EQ(w->row_count, 3u);
  w->select_first = 1;
  w->select_end = 2;
  const uint32_t flags = w->flags;
  // The movie already shown: nothing changes.
  playlist_movie_set(w, movie);
  EXPECT_EQ(w->row_count, 3u);
  EXPECT_EQ(w->select_first, 1u);
  EXPECT_EQ(w->select_end, 2u);
  EXPECT_EQ(w->flags, flags);
  char path[4096];
  ASSERT_EQ(playlist_database_path(w, path), STATUS_OK);
  // No movie: the changed list goes to its movie's database first, then the window empties.
  playlist_movie_set(w, nullptr);
  EXPECT_EQ(w->row_count, 1u);
  EXPECT_EQ(w->title[0], 0);
  PlaylistWindow reread{};
  reread.movie = movie;
  reread.movie_id = movie->id;
  playlist_load_database(&reread);
  uint32_t entries = 0;
  for (MemHandle h = reread.entries; h; h = *playlist_entry_next(playlist_entry(h))) ++entries;
  EXPECT_EQ(entries, 2u) << path;
  playlist_rows_free(&reread);
  mem4_chain_free(&reread.entries);
  // Back to the movie: its entries come back from the database.
  playlist_movie_set(w, movie);
  EXPECT_EQ(w->row_count, 3u);
  EXPECT_NE(std::string(w->title).find("chosen"), std::string::npos);
}

TEST_F(PlaylistWindowTest, ClosingWithTheFirstAnswerGivesUpTheRunningRender) {
  MovieRecord* movie = movie_made("closing");
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  ASSERT_EQ(playlist_window_draw(playlist_, movie, dialog_, 0), STATUS_OK);
  PlaylistWindow* w = playlist_;
  playlist_add(w, false);
  playlist_add(w, false);
  ASSERT_EQ(playlist_items_load(w, 1), STATUS_OK);
  ASSERT_NE(w->play_items, nullptr);
  ASSERT_EQ(playlist_render_start(w, (folder_ + "/run.avi").c_str(), &kAviHandler, kFileRendered, 0, 255, 0),
            STATUS_OK);
  ASSERT_EQ(playlist_render_start(w, (folder_ + "/wait.avi").c_str(), &kAviHandler, kFileRendered, 0, 255, 0),
            STATUS_OK);
  ASSERT_NE(file_batches_running(), nullptr);
  // The waiting job's message title shows the quotes, not their escapes.
  ASSERT_NE(w->jobs->next, nullptr);
  const std::string headline = w->jobs->next->headline;
  EXPECT_EQ(headline.find('\\'), std::string::npos) << headline;
  SceneRecord* held = w->play_items->xsheet->scene;
  scene_retain(held);
  MessageRecord close{};
  close.target = &w->window;
  close.code = MSG_CLOSE;
  playlist_window_handler(&close);
  MessageRequest* q = question_open(kCloseQuestionText);
  ASSERT_NE(q, nullptr) << "a render is running: the window asks first";
  answer_question(q, 1);
  EXPECT_FALSE(playlist_window_is_open(w));
  EXPECT_EQ(w->jobs, nullptr);
  EXPECT_EQ(file_batches_running(), nullptr) << "the running transfer was cancelled";
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  EXPECT_EQ(held->handler_use_count, 0u) << "every job's hold on the scene was given back";
  // While the question is answered the program's loop goes on, and the first render may end in
  // that time; a render that was given up removed the file it began, so what is left is whole:
  // its RIFF size counts every byte after the head.
  const std::string run = path_exists(folder_ + "/run.avi") ? text_file_read(folder_ + "/run.avi") : "";
  if (!run.empty()) {
    ASSERT_GE(run.size(), 8u);
    const uint32_t riff = uint8_t(run[4]) | uint8_t(run[5]) << 8 | uint8_t(run[6]) << 16 | uint32_t(uint8_t(run[7])) << 24;
    EXPECT_EQ(riff + 8u, run.size()) << "a given-up render left its file part written";
  }
  scene_release(held);
}

// A writer that cannot take the playlist's scenes: the user is told and the file made for it is
// removed. Fault: an empty file stayed behind.
TEST_F(PlaylistWindowTest, ARenderWhoseWriterRefusesLeavesNoFile) {
  PlaylistWindow* w = opened("refused");
  ASSERT_NE(w, nullptr);
  playlist_add(w, false);
  ASSERT_EQ(playlist_items_load(w, 1), STATUS_OK);
  const std::string path = folder_ + "/refused.png";
  EXPECT_EQ(playlist_render_start(w, path.c_str(), &kPngHandler, kFileRendered, 0, 255, 0), STATUS_FAILED);
  bool told = false;
  for (const SeenMessage& m : seen_messages()) told |= m.text_id == kCannotCreateText && m.text.find(path) != std::string::npos;
  EXPECT_TRUE(told) << "the user is told which file";
  EXPECT_FALSE(path_exists(path));
  EXPECT_EQ(w->jobs, nullptr);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

// With a rich theme the thumbnail control sets the rows' height and the thumbnails flag; the
// mode chosen is kept in the display settings at closing and read at the next opening. The end
// marker row measures 1 pixel whatever the height.
TEST_F(PlaylistWindowTest, TheThumbnailControlSetsRowHeightsAndIsKeptOverOpenings) {
  complexity_set(2);
  display_flag_access(0, 0);
  MovieRecord* movie = movie_made("thumbs");
  ASSERT_EQ(scene_list_open(dialog_, movie, 0), STATUS_OK);
  ASSERT_EQ(playlist_window_draw(playlist_, movie, dialog_, 0), STATUS_OK);
  PlaylistWindow* w = playlist_;
  ASSERT_TRUE(w->thumbs_present);
  playlist_add(w, false);
  playlist_add(w, false);
  const int32_t text = w->text_row_height;
  ASSERT_GT(text, 0);
  EXPECT_EQ(w->list.row_height, text);
  EXPECT_FALSE(w->flags & kPlaylistThumbnails);
  auto measured = [&](uint32_t row) {
    ListRowDrawer d = w->row_drawer;
    d.text = w->row_texts[row];
    playlist_row_measure(&d);
    return d.height;
  };
  auto click_thumb = [&](std::vector<Step>& steps, int button) {
    steps.push_back({[&, button] {
      click_gadget(xid(), w->thumbs[button].gadget);
      return true;
    }});
  };
  std::vector<Step> steps;
  steps.push_back({[&] {
    xtest_focus(observer_, xid());
    return true;
  }});
  steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  click_thumb(steps, 2);
  steps.push_back({[&] { return w->thumbnail_mode == 3u; }, 5});
  steps.push_back({[&] {
    EXPECT_TRUE(w->flags & kPlaylistThumbnails);
    EXPECT_EQ(w->list.row_height, text);
    return true;
  }});
  click_thumb(steps, 2);
  steps.push_back({[&] { return w->thumbnail_mode == 5u; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->list.row_height, 2 * text);
    EXPECT_EQ(measured(0), 2 * text);
    EXPECT_EQ(measured(w->row_count - 1), 1) << "the end marker is 1 pixel high";
    return true;
  }});
  click_thumb(steps, 1);
  steps.push_back({[&] { return w->thumbnail_mode == 1u; }, 5});
  steps.push_back({[&] {
    const int32_t width = w->list.view.x2 - w->list.view.x1;
    EXPECT_EQ(w->list.row_height, playlist_thumbnail_row_height(1, width, text));
    EXPECT_GE(w->list.row_height, 2 * text);
    return true;
  }});
  click_thumb(steps, 0);
  steps.push_back({[&] { return w->thumbnail_mode == 0u; }, 5});
  steps.push_back({[&] {
    EXPECT_FALSE(w->flags & kPlaylistThumbnails);
    EXPECT_EQ(w->list.row_height, text);
    return true;
  }});
  for (int i = 0; i < 3; ++i) click_thumb(steps, 2);
  steps.push_back({[&] { return w->thumbnail_mode == 7u; }, 5});
  steps.push_back({[&] {
    playlist_window_close(w, 0);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(display_flag_access(0, -1), 7) << "the mode is stored at closing";
  ASSERT_EQ(playlist_window_draw(playlist_, movie, dialog_, 0), STATUS_OK);
  EXPECT_EQ(w->thumbnail_mode, 7u);
  EXPECT_TRUE(w->flags & kPlaylistThumbnails);
  EXPECT_EQ(w->list.row_height, 3 * w->text_row_height);
  playlist_window_close(w, 0);
  display_flag_access(0, 0);
  complexity_set(0);
}

// With thumbnails shown, a row whose scene entry keeps a thumbnail shows its x-sheet's picture at
// the row's right, fitted into the row inside a frame; a row whose x-sheet showed nothing (an empty record)
// shows none.
TEST_F(PlaylistWindowTest, RowsShowTheirXsheetsThumbnailAtTheRight) {
  complexity_set(2);
  display_flag_access(0, 0);
  PlaylistWindow* w = opened("pictures");
  ASSERT_NE(w, nullptr);
  playlist_add(w, false);
  playlist_add(w, false);
  ASSERT_EQ(w->row_count, 3u);
  // The first scene's x-sheet gets a picture in place of the empty one it was registered with.
  const std::vector<uint32_t> record = halves_record(64, 48);
  scene_entry_settings_free(w->rows->scene);
  ASSERT_TRUE(scene_entry_settings_add(w->rows->scene, record[0], reinterpret_cast<const uint8_t*>(record.data() + 1)));
  playlist_thumbnails_choose(w, 2);
  playlist_thumbnails_choose(w, 2);
  ASSERT_EQ(w->thumbnail_mode, 5u);
  const ListGadget& l = w->list;
  const int32_t f = theme_frame(l.list_code), fs = theme_frame_scaled(l.list_code);
  const int32_t th = l.row_height - 2 - 2 * fs, tw = 64 * th / 48;
  const int right = l.view.x2 - l.row_text_x - f;
  const int middle = l.view.y1 + l.row_height / 2;
  uint32_t red = 0, blue = 0, none = 0, bare = 0;
  std::vector<Step> steps = activated();
  steps.push_back({[&] {
    // Row 1 current, so that neither row is drawn in the cursor's colour.
    w->current_row = 1;
    w->list_value.choice = 1;
    list_select_row(&w->list, 1);
    list_update(&w->list);
    return true;
  }, 5});
  steps.push_back({[&] {
    red = pixel(xid(), right - tw + 2, middle);
    blue = pixel(xid(), right - 2, middle);
    none = pixel(xid(), right - 2, middle + l.row_height);
    bare = pixel(xid(), right + 1, middle + l.row_height);
    XSync(g_display.main.display, False);
    screenshot(xid(), "playlist_thumbnails");
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
  EXPECT_EQ(red, 0xFF0000u) << std::hex << red;
  EXPECT_EQ(blue, 0x0000FFu) << std::hex << blue;
  EXPECT_EQ(none, bare) << "the second row's x-sheet has an empty thumbnail";
  EXPECT_NE(none, 0x0000FFu);
  playlist_window_close(w, 0);
  display_flag_access(0, 0);
  complexity_set(0);
}

// While the playlist's player is open and paused, a row clicked in the list moves the player to
// the first frame after that entry's incoming transition (the entry's start when it has none).
TEST_F(PlaylistWindowTest, ARowClickedWhileThePlayerIsOpenMovesItPastTheIncomingTransition) {
  PlaylistWindow* w = opened("going");
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 3; ++i) playlist_add(w, false);
  ASSERT_EQ(w->row_count, 4u);
  uint8_t* first = playlist_entry_at(w->entries, 0);
  PlaylistOptions o = playlist_entry_options(first);
  o.transition = 3;
  playlist_entry_options_set(first, o);
  playlist_select(w, 0, 3);
  std::vector<Step> steps = activated();
  steps.push_back({[&] {
    playlist_play(w);
    return w->player.open;
  }, 5});
  steps.push_back({[&] {
    ranges_set(w->play_items);
    playlist_items_follow_edit(w, false);
    uint32_t starts[3], n = 0;
    for (CompositorEntry* i = w->play_items; i && n < 3; i = i->next) starts[n++] = i->start;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(starts[1], 7u);
    EXPECT_EQ(starts[2], 17u);
    EXPECT_FALSE(w->player.play.flags & kPlayPlaying);
    xtest_focus(observer_, xid());
    return true;
  }, 5});
  steps.push_back({[&] { return (w->window.flags & WINDOW_ACTIVE) != 0; }, 20});
  steps.push_back({[&] {
    click_row(1);
    return true;
  }});
  steps.push_back({[&] { return w->current_row == 1; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->player.play.current, 10u) << "item 1 starts at 7 with 3 frames of transition";
    click_row(2);
    return true;
  }});
  steps.push_back({[&] { return w->current_row == 2; }, 5});
  steps.push_back({[&] {
    EXPECT_EQ(w->player.play.current, 17u) << "item 2 has no incoming transition";
    player_stop(&w->player);
    return true;
  }});
  EXPECT_TRUE(run_steps(steps));
}

FileRequest* g_render_request = nullptr;

Status render_request_kept(FileRequest* request, int32_t) {
  g_render_request = request;
  return STATUS_OK;
}

// The render request starts from the number range, name pattern and gamma mode remembered for the
// list dialogs and, when it remembers its settings, keeps them there; forgetting the range (as
// choosing another movie does) gives the next request 0 and 0.
TEST_F(PlaylistWindowTest, TheRenderRequestKeepsItsNumberRangeUntilItIsForgotten) {
  ASSERT_NE(file_state(), nullptr);
  PlaylistWindow* w = opened("ranges");
  ASSERT_NE(w, nullptr);
  playlist_add(w, false);
  playlist_services()->file_select = render_request_kept;
  FileRequest kept{};
  kept.first_number = 4;
  kept.last_number = 12;
  list_dialog_prefs(&kept, kListPrefsStore | kListPrefsRange);
  g_render_request = nullptr;
  playlist_render_request(w, true);
  ASSERT_NE(g_render_request, nullptr);
  FileRequest* r = g_render_request;
  EXPECT_EQ(r->first_number, 4);
  EXPECT_EQ(r->last_number, 12);
  EXPECT_EQ(r->gamma_mode, 8) << "no gamma mode kept: none";
  // The user renders frames 2 to 6: they are kept for the next request.
  r->first_number = 2;
  r->last_number = 6;
  r->chosen_format = 1;
  std::strcpy(r->folder, folder_.c_str());
  std::strcpy(r->name, "range.avi");
  playlist_render_to_file(r, 0);
  EXPECT_NE(w->jobs, nullptr);
  EXPECT_EQ(file_state()->sequence_first, 2);
  EXPECT_EQ(file_state()->sequence_last, 6);
  // A request without remembering ("save" key) leaves them.
  playlist_render_request(w, false);
  r->first_number = 7;
  r->last_number = 8;
  r->chosen_format = 1;
  std::strcpy(r->folder, folder_.c_str());
  std::strcpy(r->name, "other.avi");
  playlist_render_to_file(r, 0);
  EXPECT_EQ(file_state()->sequence_last, 6);
  playlist_render_range_forget();
  playlist_render_request(w, true);
  EXPECT_EQ(r->first_number, 0);
  EXPECT_EQ(r->last_number, 0);
  while (w->jobs) playlist_render_give_up(w->jobs);
}

}  // namespace
