// Background transfers through the program's real loop: running batches are stepped in turn one
// run call per idle poll, paused batches are skipped and the engine window leaves the polled list
// while all are paused, a batch waits while its object is saved, "Stop" cancels with 10, a path
// list calls its completion once per file and once at its end, a failing background save leaves
// the old file as it was, and a background load refused by its reader leaves the reason for the
// completion to show.
#include "tests/windows/program_windows_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "files/file_batch.h"
#include "files/file_module.h"
#include "files/load_refusal.h"
#include "files/stepped_transfer.h"
#include "foundation/class_registry.h"
#include "gui/window_list.h"
#include "tests/files/test_format.h"
#include "tests/support/disk_files.h"
#include "windows/message/message_window.h"

namespace {

// A format of a few steps that writes down which file each run call served.
namespace turns {

std::vector<std::string>& log() {
  static std::vector<std::string> entries;
  return entries;
}

// While set, the transfers of this format go on until it is cleared.
bool& endless() {
  static bool value = false;
  return value;
}

struct State {
  int steps = 0;
};

Status create(FileTransfer* t) {
  t->state = new State;
  return STATUS_OK;
}
Status destroy(FileTransfer* t) {
  delete static_cast<State*>(t->state);
  t->state = nullptr;
  return STATUS_OK;
}
int32_t probe(FileTransfer*) { return 950; }
Status run(FileTransfer* t) {
  auto* s = static_cast<State*>(t->state);
  log().push_back(t->path);
  if (endless()) usleep(200);  // paced, so that the window system keeps up with the script
  if (write(t->file, "ab", 2) != 2) return STATUS_IO;
  t->progress = ++s->steps * 60;
  return s->steps < 4 || endless() ? STATUS_CONTINUE : STATUS_OK;
}
const FileHandler kHandler = {create, destroy, probe, run, nullptr, make_tag("TURN"),
                              kFileSound | kFileLevelItem | kFileWrites | kFileOneFile, "trn",
                              nullptr, nullptr};

}  // namespace turns

struct Outcome {
  std::vector<Status> heard;
  std::vector<std::string> reasons;  // the reason kept for a refused load when each was heard
};

int hear(FileBatch* batch, Status status) {
  auto* outcome = static_cast<Outcome*>(batch->caller_data);
  outcome->heard.push_back(status);
  const char* reason = load_refusal_text();
  outcome->reasons.push_back(reason ? reason : "");
  return 0;
}

class FileBatches : public ProgramWindowsFixture {
 protected:
  void SetUp() override {
    ProgramWindowsFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    turns::log().clear();
    turns::endless() = false;
    test_format::behaviour() = test_format::Behaviour{};
    turn_record_ = ClassRecord{};
    format_record_ = ClassRecord{};
    ASSERT_EQ(file_handler_register(&turn_record_, &turns::kHandler, "turns"), STATUS_OK);
    ASSERT_EQ(file_handler_register(&format_record_, &test_format::kHandler, "test"), STATUS_OK);
    folder_ = case_folder_;
  }
  void TearDown() override {
    while (file_batches_running()) file_transfer_cancel(file_batches_running());
    class_unregister(&turn_record_);
    class_unregister(&format_record_);
    ProgramWindowsFixture::TearDown();
  }

  FileBatch* batch_new(Outcome* outcome) {
    batches_.push_back(std::make_unique<FileBatch>());
    FileBatch* batch = batches_.back().get();
    *batch = FileBatch{};
    batch->completion = hear;
    batch->caller_data = outcome;
    batch->parent = owner();
    batch->transfer.gamma_mode = kGammaNone;
    return batch;
  }

  int file_new(const std::string& name) {
    int file = open((folder_ + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0664);
    files_.push_back(file);
    return file;
  }

  static Window xid_of(MessageRequest* request) {
    return request && request->window ? request->window->window.platform.x_window : 0;
  }

  void click_button(MessageRequest* request, int index) {
    const GadgetRecord& g = request->window->buttons[index].gadget;
    // The progress windows of two batches open at the same place: the one clicked comes on top.
    XRaiseWindow(observer_, xid_of(request));
    XSync(observer_, False);
    xtest_focus(observer_, xid_of(request));
    xtest_move_to(observer_, xid_of(request), (g.box.rect.x1 + g.box.rect.x2) / 2,
                  (g.box.rect.y1 + g.box.rect.y2) / 2);
    button(true);
    button(false);
  }

  // Runs the steps in the program's loop.
  bool run(const std::vector<Step>& steps) {
    std::vector<Step> counted;
    reached_ = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      counted.push_back({[this, i, act = steps[i].act] {
        reached_ = int(i);
        return act();
      }, steps[i].wait});
    }
    bool done = run_steps(counted, 200000);
    EXPECT_TRUE(done) << "the script stopped at step " << reached_;
    return done;
  }
  int reached_ = 0;

  // Steps that give a progress window the focus and wait until it is active.
  void activate(std::vector<Step>& steps, FileBatch* batch) {
    steps.push_back({[this, batch] {
      xtest_focus(observer_, xid_of(batch->progress));
      return true;
    }});
    steps.push_back({[batch] {
      return batch->progress && (batch->progress->window->window.flags & WINDOW_ACTIVE);
    }, 20});
  }

  ClassRecord turn_record_, format_record_;
  std::string folder_;
  std::vector<std::unique_ptr<FileBatch>> batches_;
  std::vector<int> files_;
};

TEST_F(FileBatches, TwoRunningBatchesAreSteppedInTurn) {
  Outcome one, two;
  FileBatch* a = batch_new(&one);
  FileBatch* b = batch_new(&two);
  ASSERT_EQ(save_file_fd(file_new("a.trn"), kFileSound, 0, nullptr, nullptr, 255, 0, "A",
                         &turns::kHandler, a),
            STATUS_OK);
  ASSERT_EQ(save_file_fd(file_new("b.trn"), kFileSound, 0, nullptr, nullptr, 255, 0, "B",
                         &turns::kHandler, b),
            STATUS_OK);
  EXPECT_EQ(file_batch_save_running(), STATUS_NONE);
  EXPECT_EQ(file_engine_window()->list_kind, 2u);
  ASSERT_TRUE(run({{[&] { return one.heard.size() == 1 && two.heard.size() == 1; }}}));
  std::vector<std::string> expected;
  for (int i = 0; i < 4; ++i) {
    expected.push_back("B");
    expected.push_back("A");
  }
  EXPECT_EQ(turns::log(), expected);
  EXPECT_EQ(one.heard, std::vector<Status>{STATUS_OK});
  EXPECT_EQ(file_batches_running(), nullptr);
  EXPECT_EQ(file_engine_window()->list_kind, 0u) << "no transfer runs: the engine is not polled";
  EXPECT_EQ(file_batch_save_running(), STATUS_OK);
  EXPECT_EQ(lseek(files_[0], 0, SEEK_END), 8);
}

TEST_F(FileBatches, PausedBatchesAreSkippedAndStopCancels) {
  Outcome one, two;
  FileBatch* a = batch_new(&one);
  FileBatch* b = batch_new(&two);
  turns::endless() = true;
  ASSERT_EQ(save_file_fd(file_new("a.trn"), kFileSound, 0, nullptr, nullptr, 255, 0, "A",
                         &turns::kHandler, a),
            STATUS_OK);
  ASSERT_EQ(save_file_fd(file_new("b.trn"), kFileSound, 0, nullptr, nullptr, 255, 0, "B",
                         &turns::kHandler, b),
            STATUS_OK);
  ASSERT_NE(a->progress, nullptr);
  ASSERT_NE(b->progress, nullptr);
  size_t steps_when_paused = 0;
  std::vector<Step> steps;
  activate(steps, a);
  steps.push_back({[&] {
    click_button(a->progress, 0);
    return true;
  }});
  steps.push_back({[&] { return progress_paused(a->progress) != STATUS_OK; }});
  activate(steps, b);
  steps.push_back({[&] {
    click_button(b->progress, 0);
    return true;
  }});
  steps.push_back({[&] { return progress_paused(b->progress) != STATUS_OK; }});
  steps.push_back({[&] {
    steps_when_paused = turns::log().size();
    return true;
  }, 50});
  steps.push_back({[&] {
    EXPECT_EQ(turns::log().size(), steps_when_paused) << "paused batches are not stepped";
    EXPECT_EQ(file_engine_window()->list_kind, 1u) << "all paused: the engine is not polled";
    turns::endless() = false;
    return true;
  }});
  activate(steps, a);
  steps.push_back({[&] {
    click_button(a->progress, 0);
    return true;
  }});
  steps.push_back({[&] { return one.heard.size() == 1; }});
  steps.push_back({[&] {
    EXPECT_TRUE(two.heard.empty()) << "the paused batch waits";
    return true;
  }});
  activate(steps, b);
  steps.push_back({[&] {
    click_button(b->progress, 1);
    return true;
  }});
  steps.push_back({[&] { return two.heard.size() == 1; }});
  ASSERT_TRUE(run(steps));
  EXPECT_EQ(one.heard, std::vector<Status>{STATUS_OK});
  EXPECT_EQ(two.heard, std::vector<Status>{kBatchCancelled});
  EXPECT_EQ(b->result, kBatchCancelled);
  EXPECT_EQ(file_batches_running(), nullptr);
}

// A batch that waits for the save of an object is not stepped while a batch saves it, and a
// batch that waits for another object goes on. With the save paused the engine leaves the polled
// list; stopped, the waiting batch goes on to its end. Fault guarded: a batch that waited while
// every other one was paused stayed unstepped for good once the save was stopped.
TEST_F(FileBatches, ABatchWaitsWhileItsObjectIsSaved) {
  int saved = 0, other = 0, b_object = 0, c_object = 0;
  Outcome save, waiting, free;
  FileBatch* a = batch_new(&save);
  FileBatch* b = batch_new(&waiting);
  FileBatch* c = batch_new(&free);
  b->waits_for = &saved;
  c->waits_for = &other;
  turns::endless() = true;
  ASSERT_EQ(save_file_fd(file_new("a.trn"), kFileSound, 0, &saved, nullptr, 255, 0, "A",
                         &turns::kHandler, a),
            STATUS_OK);
  ASSERT_EQ(save_file_fd(file_new("b.trn"), kFileSound, 0, &b_object, nullptr, 255, 0, "B",
                         &turns::kHandler, b),
            STATUS_OK);
  ASSERT_EQ(save_file_fd(file_new("c.trn"), kFileSound, 0, &c_object, nullptr, 255, 0, "C",
                         &turns::kHandler, c),
            STATUS_OK);
  ASSERT_TRUE(file_batch_saves(&saved));
  auto served = [](const char* path) {
    return std::count(turns::log().begin(), turns::log().end(), std::string(path));
  };
  std::vector<Step> steps = {{[&] { return served("A") >= 6 && served("C") >= 6; }}};
  activate(steps, a);
  steps.push_back({[&] {
    EXPECT_EQ(served("B"), 0) << "the batch went on while its object was being saved";
    click_button(a->progress, 0);
    return true;
  }});
  steps.push_back({[&] { return progress_paused(a->progress) != STATUS_OK; }});
  steps.push_back({[&] {
    turns::endless() = false;
    return free.heard.size() == 1;
  }, 50});
  steps.push_back({[&] {
    EXPECT_EQ(served("B"), 0) << "the batch went on while the save of its object was paused";
    EXPECT_EQ(file_engine_window()->list_kind, 1u) << "only a paused save and a waiting batch: the engine is not polled";
    return true;
  }});
  activate(steps, a);
  steps.push_back({[&] {
    click_button(a->progress, 1);
    return true;
  }});
  steps.push_back({[&] { return waiting.heard.size() == 1; }});
  ASSERT_TRUE(run(steps));
  EXPECT_EQ(save.heard, std::vector<Status>{kBatchCancelled});
  EXPECT_EQ(waiting.heard, std::vector<Status>{STATUS_OK});
  EXPECT_EQ(served("B"), 4);
  EXPECT_EQ(file_batches_running(), nullptr);
}

TEST_F(FileBatches, APathListSavesEveryFileAndAFailureKeepsTheOldOne) {
  text_file_write(folder_ + "/two.tst", "old content");
  Outcome outcome;
  FileBatch* batch = batch_new(&outcome);
  FileRequest request{};
  std::strcpy(request.folder, folder_.c_str());
  std::string object = "new picture";
  const char* names[] = {"one.tst", "two.tst", nullptr};
  ASSERT_EQ(save_file_path(names, &request, kFilePicture, 0, &object, nullptr, 255, 0,
                           &test_format::kHandler, batch, nullptr),
            STATUS_OK);
  ASSERT_TRUE(run({{[&] { return outcome.heard.size() == 3; }}}));
  EXPECT_EQ(outcome.heard, std::vector<Status>(3, STATUS_OK));
  EXPECT_EQ(text_file_read(folder_ + "/one.tst"), std::string(test_format::kMagic, 12) + object);
  EXPECT_EQ(text_file_read(folder_ + "/two.tst"), std::string(test_format::kMagic, 12) + object);

  // The same save failing in its third step: the file keeps its content, nothing is left beside.
  text_file_write(folder_ + "/two.tst", "old content");
  test_format::behaviour().fail_at = 3;
  Outcome failed;
  FileBatch* again = batch_new(&failed);
  const char* second[] = {"two.tst", nullptr};
  ASSERT_EQ(save_file_path(second, &request, kFilePicture, 0, &object, nullptr, 255, 0,
                           &test_format::kHandler, again, nullptr),
            STATUS_OK);
  ASSERT_TRUE(run({{[&] { return failed.heard.size() == 1; }}}));
  EXPECT_EQ(failed.heard, std::vector<Status>{STATUS_IO});
  EXPECT_EQ(text_file_read(folder_ + "/two.tst"), "old content");
  std::vector<std::string> names_left;
  if (DIR* d = opendir(folder_.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names_left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(names_left.size(), 2u);
}

TEST_F(FileBatches, ABatchWithNoWriterHearsAtOnce) {
  Outcome outcome;
  FileBatch* batch = batch_new(&outcome);
  // No writer of the program or of the test writes rendered morphs.
  EXPECT_EQ(save_file_fd(file_new("x.none"), kFileMorph | kFileRendered, 0, nullptr, nullptr, 255, 0, nullptr,
                         nullptr, batch),
            kHandlerNone);
  EXPECT_EQ(outcome.heard, std::vector<Status>{kHandlerNone});
  EXPECT_EQ(file_batches_running(), nullptr);
}

// A background load of two files whose reader refuses the second in a run step, naming the
// kind in a status text held in its state: the completion hears the first file with no reason
// and the failure with the reader's.
TEST_F(FileBatches, ARefusedBackgroundLoadKeepsTheReadersReason) {
  FileRequest request{};
  std::strcpy(request.folder, folder_.c_str());
  std::string object = "picture";
  const char* names[] = {"one.tst", "two.tst", nullptr};
  ASSERT_EQ(save_file_path(names, &request, kFilePicture, 0, &object, nullptr, 255, 0,
                           &test_format::kHandler, nullptr, nullptr),
            STATUS_OK);
  test_format::behaviour().fail_at = 2;
  test_format::behaviour().fail_name = "two.tst";
  test_format::behaviour().refusal = "Test files of this kind are not read.";
  Outcome outcome;
  FileBatch* batch = batch_new(&outcome);
  std::string loaded;
  ASSERT_EQ(load_file_path(names, &request, kFilePicture, 0, &loaded, nullptr, batch, nullptr),
            STATUS_OK);
  ASSERT_TRUE(run({{[&] { return outcome.heard.size() == 2; }}}));
  EXPECT_EQ(outcome.heard, (std::vector<Status>{STATUS_OK, STATUS_IO}));
  EXPECT_EQ(outcome.reasons,
            (std::vector<std::string>{"", "Test files of this kind are not read."}));
}

}  // namespace
