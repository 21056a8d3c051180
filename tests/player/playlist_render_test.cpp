// Background rendering of a playlist: jobs run one after the other, a waiting job starts when
// the running one ends, a job whose file cannot be made is skipped, a failing writer lets the
// next job start, and giving up a running job frees it once and gives back its scene holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compositor/compositor_context.h"
#include "files/file_batch.h"
#include "files/file_handler.h"
#include "files/message_hooks.h"
#include "files/message_request.h"
#include "foundation/handle_memory.h"
#include "gui/message_codes.h"
#include "display/window_record.h"
#include "player/playback_counter.h"
#include "player/playlist_render.h"
#include "player/playlist_services.h"
#include "player/playlist_window.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"
#include "tests/support/disk_files.h"
#include "tests/support/log_capture.h"

namespace playlist_render_test {

std::string render_folder() {
  char pattern[] = "/tmp/playlist_render_XXXXXX";
  const char* made = ::mkdtemp(pattern);
  return made ? made : "/tmp";
}

// A writer that writes one byte a step for `steps` steps, then answers `outcome`.
struct WriterScript {
  int steps = 3;
  Status outcome = STATUS_OK;
};
WriterScript g_script;
int g_runs = 0;

Status writer_create(FileTransfer* t) {
  t->state = std::calloc(1, sizeof(int));
  return t->state ? STATUS_OK : STATUS_NO_MEMORY;
}
Status writer_destroy(FileTransfer* t) {
  std::free(t->state);
  t->state = nullptr;
  return STATUS_OK;
}
int32_t writer_probe(FileTransfer* t) { return t ? 0 : 1000; }  // a writer answers the save probe
Status writer_run(FileTransfer* t) {
  ++g_runs;
  int& done = *static_cast<int*>(t->state);
  if (done >= g_script.steps) return g_script.outcome;
  const char byte = 'f';
  if (::write(t->file, &byte, 1) != 1) return STATUS_IO;
  ++done;
  return STATUS_CONTINUE;
}
const FileHandler kWriter = {writer_create, writer_destroy, writer_probe, writer_run, nullptr,
                             make_tag("PLRT"), kFileWrites | kFileRendered, "plr", nullptr, nullptr};

// Message windows as records that stay open until closed, so that a waiting job keeps its message.
std::vector<uint32_t>& shown_texts() {
  static std::vector<uint32_t> texts;
  return texts;
}

std::vector<MessageRequest*>& shown() {
  static std::vector<MessageRequest*> open;
  return open;
}

MessageHooks open_messages() {
  MessageHooks h{};
  h.request_new = [] {
    auto* r = static_cast<MessageRequest*>(std::calloc(1, sizeof(MessageRequest)));
    if (r) {
      r->completion = message_no_reply;
      r->window = reinterpret_cast<MessageWindow*>(r);
    }
    return r;
  };
  h.open = [](MessageRequest* r, int) {
    shown().push_back(r);
    shown_texts().push_back(r->text_id);
    return STATUS_OK;
  };
  h.close = [](MessageRequest* r, int keep) {
    if (keep) return;
    shown().erase(std::remove(shown().begin(), shown().end(), r), shown().end());
    message_list_unlink(r);
    r->completion(r, 0);
    std::free(r);
  };
  h.progress_update = [](MessageRequest*, int) {};
  h.progress_paused = [](MessageRequest*) { return STATUS_OK; };
  return h;
}

class PlaylistRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_mem(), STATUS_OK);
    g_script = WriterScript{};
    *message_hooks() = open_messages();
    shown_texts().clear();
    folder_ = render_folder();
    XsheetRecord* x = xsheet_new(nullptr, "main", nullptr, 1);
    ASSERT_NE(x, nullptr);
    scene_ = x->scene;
    item_ = static_cast<CompositorEntry*>(std::calloc(1, sizeof(CompositorEntry)));
    compositor_entry_init(item_);
    item_->xsheet = x;
    item_->length = 10;
    window_.play_items = item_;
    while (playback_busy(2) != STATUS_OK) {
    }
  }
  void TearDown() override {
    while (window_.jobs) playlist_render_give_up(window_.jobs);
    std::free(item_);
    scene_release(scene_);
    while (!shown().empty()) message_window_close(shown().front(), 0);
    *message_hooks() = MessageHooks{};
    *playlist_services() = PlaylistServices{};
    exit_mem();
  }

  // Steps the running transfers as the main loop would, at most `limit` times.
  void step(int limit = 100) {
    MessageRecord idle{};
    idle.code = MSG_IDLE;
    for (int i = 0; i < limit && file_batches_running(); ++i) file_engine_task(&idle);
  }
  Status render(const std::string& path) {
    return playlist_render_start(&window_, path.c_str(), &kWriter, kFileRendered, 0, 0, 0);
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  SceneRecord* scene_ = nullptr;
  CompositorEntry* item_ = nullptr;
  PlaylistWindow window_{};
};

TEST_F(PlaylistRender, ASecondRequestWaitsAndStartsWhenTheFirstEnds) {
  LogCapture log;
  ASSERT_EQ(render(path("one.plr")), STATUS_OK);
  ASSERT_EQ(render(path("two.plr")), STATUS_OK);
  ASSERT_NE(window_.jobs, nullptr);
  ASSERT_NE(window_.jobs->next, nullptr);
  EXPECT_NE(window_.jobs->next->waiting, nullptr) << "a waiting job shows its message";
  EXPECT_EQ(playback_busy(0), STATUS_NONE) << "a running render counts as busy";
  EXPECT_EQ(scene_->handler_use_count, 2u) << "each job holds the scene";
  EXPECT_FALSE(path_exists(path("two.plr"))) << "the waiting job's file is made only when it starts";
  step();
  EXPECT_EQ(window_.jobs, nullptr);
  EXPECT_EQ(text_file_read(path("one.plr")), "fff");
  EXPECT_EQ(text_file_read(path("two.plr")), "fff");
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  EXPECT_EQ(scene_->handler_use_count, 0u);
  EXPECT_EQ(scene_->reference_count, 1u) << "the jobs' scene references were released";
  const std::string text = log.text();
  EXPECT_NE(text.find("delayed rendering continued"), std::string::npos);
  EXPECT_NE(text.find("delayed rendering ended"), std::string::npos);
}

TEST_F(PlaylistRender, GivingUpTheRunningJobFreesItOnceAndLetsNothingRun) {
  g_script.steps = 1000;
  ASSERT_EQ(render(path("long.plr")), STATUS_OK);
  step(5);
  ASSERT_NE(window_.jobs, nullptr);
  ASSERT_NE(file_batches_running(), nullptr);
  playlist_render_give_up(window_.jobs);
  EXPECT_EQ(window_.jobs, nullptr);
  EXPECT_EQ(file_batches_running(), nullptr) << "the transfer was cancelled";
  EXPECT_EQ(playback_busy(0), STATUS_OK);
  EXPECT_EQ(scene_->handler_use_count, 0u);
  EXPECT_EQ(scene_->reference_count, 1u);
}

TEST_F(PlaylistRender, ClosingAWaitingMessageCancelsOnlyThatJob) {
  g_script.steps = 4;
  ASSERT_EQ(render(path("first.plr")), STATUS_OK);
  ASSERT_EQ(render(path("second.plr")), STATUS_OK);
  MessageRequest* waiting = window_.jobs->next->waiting;
  ASSERT_NE(waiting, nullptr);
  message_window_close(waiting, 0);  // the user closes the "delayed" message
  EXPECT_EQ(window_.jobs->next, nullptr);
  step();
  EXPECT_EQ(text_file_read(path("first.plr")), "ffff") << "the running job went on";
  EXPECT_FALSE(path_exists(path("second.plr")));
  EXPECT_EQ(scene_->handler_use_count, 0u);
}

// What follows a finished job: a queued job whose folder is gone is skipped for the next one,
// and a failing writer reports the failure and lets the next job start.
struct FollowCase {
  const char* name;
  bool second_folder_gone;
  Status first_outcome;
  const char* remark;
};

class PlaylistRenderFollow : public PlaylistRender, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(PlaylistRenderFollow, TheNextJobThatCanStartRuns) {
  const FollowCase& c = GetParam();
  LogCapture log;
  const std::string gone = folder_ + "/gone";
  ASSERT_EQ(::mkdir(gone.c_str(), 0775), 0);
  g_script.outcome = c.first_outcome;
  ASSERT_EQ(render(path("a.plr")), STATUS_OK);
  ASSERT_EQ(render(c.second_folder_gone ? gone + "/b.plr" : path("b.plr")), STATUS_OK);
  ASSERT_EQ(render(path("c.plr")), STATUS_OK);
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  // Every job ends with the same outcome, so only the first's matters to the follow-up remarks.
  step(4);
  g_script.outcome = STATUS_OK;
  step();
  EXPECT_EQ(window_.jobs, nullptr);
  EXPECT_TRUE(path_exists(path("c.plr"))) << "the last job ran";
  EXPECT_NE(log.text().find(c.remark), std::string::npos) << log.text();
  EXPECT_EQ(scene_->handler_use_count, 0u);
  EXPECT_EQ(playback_busy(0), STATUS_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistRenderFollow,
    ::testing::Values(FollowCase{"FolderGone", true, STATUS_OK, "can't continue delayed rendering"},
                      FollowCase{"WriterFails", false, STATUS_IO, "delayed rendering failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaylistRender, ALongPathIsWrittenWhereItPoints) {
  // A path far past 256 bytes: cut short it would name another file.
  std::string deep = folder_;
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(50, char('a' + i));
    ASSERT_EQ(::mkdir(deep.c_str(), 0775), 0);
  }
  const std::string target = deep + "/movie.plr";
  ASSERT_GT(target.size(), 300u);
  ASSERT_EQ(render(target), STATUS_OK);
  step();
  EXPECT_EQ(text_file_read(target), "fff");
}

// The render request's completion: the writer at the chosen position, or by the name's
// extension at position 0; an extension no writer knows is told and nothing is rendered.
const PlaylistRenderFormats* test_formats() {
  static const char* names[] = {"By extension", "Test", nullptr};
  static const char* extensions[] = {"", "xyz/plr", nullptr};
  static const FileHandler* handlers[] = {nullptr, &kWriter, nullptr};
  static const uint32_t capabilities[] = {0, kWriter.capabilities, 0};
  static const HandlerOptions* options[] = {nullptr, nullptr, nullptr};
  static const PlaylistRenderFormats formats{names, extensions, handlers, capabilities, options};
  return &formats;
}

struct ChoiceCase {
  const char* name;
  int32_t chosen_format;
  const char* file;
  bool rendered;
};

class PlaylistRenderChoice : public PlaylistRender, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PlaylistRenderChoice, TheWriterComesFromTheChoiceOrTheExtension) {
  const ChoiceCase& c = GetParam();
  playlist_services()->render_formats = test_formats;
  window_.player.open = true;  // the items being played are rendered
  FileRequest request{};
  request.data = &window_;
  request.chosen_format = c.chosen_format;
  std::strcpy(request.folder, folder_.c_str());
  std::strcpy(request.name, c.file);
  playlist_render_to_file(&request, 0);
  step();
  window_.player.open = false;
  EXPECT_EQ(path_exists(path(c.file)), c.rendered);
  const bool told = std::find(shown_texts().begin(), shown_texts().end(), 0x10005Eu) != shown_texts().end();
  EXPECT_EQ(told, !c.rendered) << "an unknown extension is told";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaylistRenderChoice,
    ::testing::Values(ChoiceCase{"ByExtension", 0, "movie.PLR", true},
                      ChoiceCase{"SecondExtensionOfTheList", 0, "movie.xyz", true},
                      ChoiceCase{"UnknownExtension", 0, "movie.abc", false},
                      ChoiceCase{"ChosenWriter", 1, "movie.abc", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace playlist_render_test
