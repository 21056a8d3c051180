/*
 * Saves and loads whole files through the public file operations, using the small test format as
 * the registered handler, then checks statuses, file contents, leftover files and open
 * descriptors. The fixture brings up memory, registers the handler and puts a temporary folder
 * into request_, from which the path-based calls build their paths. Tests steer the handler
 * through the shared behaviour() object: they set it before a transfer and read its create and
 * destroy counts afterwards. That object is static and outlives a test, so SetUp resets it, and a
 * test with several transfers must reset or overwrite the fields it relies on.
 */
#include "files/stepped_transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/load_refusal.h"
#include "files_test_support.h"
#include "foundation/handle_memory.h"
#include "test_format.h"

namespace {
using test_format::behaviour;

class SteppedTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory has to be up before the handler is registered, and the handler registered before a
    // test transfers anything. The ASSERTs end the setup at the first failure.
    ASSERT_EQ(init_mem(), STATUS_OK);
    record_ = ClassRecord{};
    ASSERT_EQ(file_handler_register(&record_, &test_format::kHandler, "test"), STATUS_OK);
    behaviour() = test_format::Behaviour{};
    folder_ = temp_folder();
    request_ = FileRequest{};
    std::strcpy(request_.folder, folder_.c_str());
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the record leaves the registry while memory is still up and before
    // record_, a member of this fixture, is destroyed.
    class_unregister(&record_);
    exit_mem();
  }

  std::string path(const std::string& name) const { return folder_ + "/" + name; }

  // Saves one object under one name in the request's folder. The handler's create casts the object
  // pointer back to std::string, so the address of a real std::string must be passed, not a
  // character pointer. The name list ends with nullptr.
  Status save(const char* name, const std::string& content, uint32_t flags = kFilePicture) {
    std::string object = content;
    const char* names[] = {name, nullptr};
    return save_file_path(names, &request_, flags, 0, &object, nullptr, 255, 0, nullptr,
                          nullptr, nullptr);
  }

  // Lists the folder without names that start with a dot, which also drops "." and "..". readdir
  // promises no order, so the callers compare against a single name or test for emptiness.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      }
      closedir(d);
    }
    return names;
  }

  ClassRecord record_;
  std::string folder_;
  FileRequest request_;
};

// Counts the entries of /proc/self/fd. The result includes "." and ".." and the descriptor that
// opendir itself holds, so it is higher than the real number of open files. That surplus is the
// same on each call, and the callers compare two counts.
int open_count() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count;
}
}  // namespace

TEST_F(SteppedTransfer, SaveAndLoadThroughTheRegisteredFormat) {
  const std::string content = "frame data of eleven bytes and more";
  ASSERT_EQ(save("clip.tst", content), STATUS_OK);
  EXPECT_EQ(text_file_read(path("clip.tst")), std::string(test_format::kMagic) + content);
  EXPECT_EQ(folder_names(), std::vector<std::string>{"clip.tst"});
  struct stat st;
  ASSERT_EQ(stat(path("clip.tst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u) << "saved files are never executable";

  std::string loaded;
  const char* names[] = {"clip.tst", nullptr};
  EXPECT_EQ(load_file_path(names, &request_, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr),
            STATUS_OK);
  EXPECT_EQ(loaded, content);

  // Loading by descriptor passes no name, so the format has to be recognised from the 12-byte head
  // that the handler's probe compares with the magic.
  int file = open(path("clip.tst").c_str(), O_RDONLY);
  const FileHandler* chosen = nullptr;
  loaded.clear();
  EXPECT_EQ(load_file_fd(file, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr, &chosen,
                         nullptr),
            STATUS_OK);
  close(file);
  EXPECT_EQ(chosen, &test_format::kHandler);
  EXPECT_EQ(loaded, content);
  // One save and two loads ran by now; equal counts mean that each state made by create was freed
  // again.
  EXPECT_EQ(behaviour().creates, behaviour().destroys);
}

TEST_F(SteppedTransfer, ASaveFailingAtAnyStepLeavesThePreviousFileIntact) {
  const std::string good = "the good version";
  ASSERT_EQ(save("keep.tst", good), STATUS_OK);
  const std::string before = text_file_read(path("keep.tst"));
  // create, then each of the run steps that write four bytes, then the final step.
  const int steps = 1 + int((12 + 40 + 3) / 4) + 1;
  // The 12 magic bytes and 40 content bytes make 52, written in 13 steps of four. Step 0 is
  // create, 1 to 13 write, and 14 finds nothing left and finishes. Hence steps is 15, a step the
  // handler does not reach: that round must succeed, and it replaces the file, so the comparisons
  // below are skipped for it.
  for (int fail_at = 0; fail_at <= steps; ++fail_at) {
    behaviour() = test_format::Behaviour{};
    behaviour().fail_at = fail_at;
    Status status = save("keep.tst", std::string(40, 'n'));
    if (fail_at == steps) {
      EXPECT_EQ(status, STATUS_OK) << "the handler no longer fails";
      continue;
    }
    EXPECT_EQ(status, STATUS_IO) << "failing at step " << fail_at;
    EXPECT_EQ(text_file_read(path("keep.tst")), before) << "failing at step " << fail_at;
    EXPECT_EQ(folder_names(), std::vector<std::string>{"keep.tst"}) << "a temporary file stayed";
    // A refusal in create comes before either counter moves, so round 0 compares 0 with 0. In the
    // later failing rounds both are 1, because the state must be freed after a failed step too.
    EXPECT_EQ(behaviour().creates, behaviour().destroys) << fail_at;
  }
}

TEST_F(SteppedTransfer, ASaveThatWroteNothingFailsAndKeepsTheOldFile) {
  ASSERT_EQ(save("keep.tst", "old"), STATUS_OK);
  const std::string before = text_file_read(path("keep.tst"));
  // The handler now returns its final status, STATUS_OK, on the first step without writing a byte.
  // The STATUS_IO expected below therefore comes from the save operation, not from the handler.
  behaviour().write_nothing = true;
  EXPECT_EQ(save("keep.tst", "new"), STATUS_IO);
  EXPECT_EQ(text_file_read(path("keep.tst")), before);

  // The same rule for a descriptor the caller opened: an empty file after a finished run is a
  // failure. write_nothing is still set from above.
  int file = open(path("empty.tst").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0664);
  std::string object = "x";
  EXPECT_EQ(save_file_fd(file, kFilePicture, 0, &object, nullptr, 255, 0, nullptr, nullptr,
                         nullptr),
            STATUS_IO);
  close(file);
}

TEST_F(SteppedTransfer, HeadsAndHandlerChoice) {
  text_file_write(path("short.tst"), "TAMLOTESTFM");  // 11 bytes
  text_file_write(path("other.bin"), "not our format at all");
  int file = open(path("short.tst").c_str(), O_RDONLY);
  // Starts out non-null, so the nullptr expected after the refused load must have been written by
  // a load call.
  const FileHandler* chosen = &test_format::kHandler;
  std::string loaded;
  EXPECT_EQ(load_file_fd(file, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr, &chosen,
                         nullptr),
            STATUS_DAMAGED);
  close(file);
  file = open(path("other.bin").c_str(), O_RDONLY);
  EXPECT_EQ(load_file_fd(file, kFileLevelItem | kFilePicture, 0, &loaded, nullptr, nullptr,
                         nullptr, &chosen, nullptr),
            STATUS_REFUSED);
  EXPECT_EQ(chosen, nullptr);
  close(file);
  // Neither the short head nor the unknown one got as far as create.
  EXPECT_EQ(behaviour().creates, 0);

  // A head held in memory: the object is the block after its first 12 bytes.
  std::string block = std::string(test_format::kMagic) + "rest";
  file = open(path("other.bin").c_str(), O_RDONLY);
  behaviour().fail_at = 1;  // the state after create is all this needs
  // The file on disk holds no magic, so the handler can only be found through the block in memory.
  // The object here is raw bytes, not a std::string; a load that ran to its end would assign to it
  // as one. Failing at the first run step stops before that, and create does not touch the object
  // when loading.
  EXPECT_EQ(load_file_fd(file, kTransferHeadInMemory | kFilePicture, 0, block.data(), nullptr,
                         nullptr, nullptr, &chosen, nullptr),
            STATUS_IO);
  EXPECT_EQ(chosen, &test_format::kHandler);
  close(file);
}

TEST_F(SteppedTransfer, FinishingWith100Or101CountsAsSuccess) {
  for (Status final_status : {100, 101}) {
    // The handler returns this value from its last step in both directions, when a save has
    // nothing left to write and when a load reads zero bytes.
    behaviour().final_status = final_status;
    EXPECT_EQ(save("done.tst", "abc"), STATUS_OK) << final_status;
    std::string loaded;
    const char* names[] = {"done.tst", nullptr};
    EXPECT_EQ(load_file_path(names, &request_, kFilePicture, 0, &loaded, nullptr, nullptr,
                             nullptr),
              STATUS_OK);
    EXPECT_EQ(loaded, "abc");
  }
}

TEST_F(SteppedTransfer, PathListsGoOnAfterAFailingRunAndCloseEveryFile) {
  for (const char* name : {"a.tst", "b.tst", "c.tst"}) ASSERT_EQ(save(name, name), STATUS_OK);
  int files_before = open_count();
  std::string loaded;
  const char* names[] = {"a.tst", "b.tst", "c.tst", nullptr};
  const char* stopped = "unset";
  behaviour() = test_format::Behaviour{};
  behaviour().fail_at = 1;
  // The failure applies to paths ending in this text, so a.tst and c.tst run normally while b.tst
  // fails in its first run step.
  behaviour().fail_name = "/b.tst";
  // The result is that of the last run: b.tst fails, c.tst succeeds, and the call returns
  // STATUS_OK. Each successful load overwrites the same object, which leaves the content of c.tst.
  EXPECT_EQ(load_file_path(names, &request_, kFilePicture, 0, &loaded, nullptr, nullptr,
                           &stopped),
            STATUS_OK);
  EXPECT_EQ(loaded, "c.tst");
  EXPECT_EQ(stopped, nullptr);
  // b.tst counts as well, since its create succeeded and the failure came one step later.
  EXPECT_EQ(behaviour().creates, 3);
  behaviour().fail_name = "/c.tst";
  stopped = "unset";
  EXPECT_EQ(load_file_path(names, &request_, kFilePicture, 0, &loaded, nullptr, nullptr,
                           &stopped),
            STATUS_IO);
  EXPECT_EQ(stopped, nullptr) << "a failing last run is no early stop";
  EXPECT_EQ(open_count(), files_before);

  // A file that cannot be opened does end the list, unlike a failing run. The handler is still set
  // to fail on c.tst, so going on to it would have given STATUS_IO instead of STATUS_FAILED.
  const char* missing[] = {"a.tst", "gone.tst", "c.tst", nullptr};
  EXPECT_EQ(load_file_path(missing, &request_, kFilePicture, 0, &loaded, nullptr, nullptr,
                           &stopped),
            STATUS_FAILED);
  EXPECT_STREQ(stopped, "gone.tst");
  EXPECT_EQ(open_count(), files_before);

  // Linux file systems commonly limit a name to 255 bytes, so 300 cannot be opened. The test asks
  // just for some failure, not for a particular status.
  const std::string long_name(300, 'n');
  const char* too_long[] = {long_name.c_str(), nullptr};
  EXPECT_NE(load_file_path(too_long, &request_, kFilePicture, 0, &loaded, nullptr, nullptr,
                           &stopped),
            STATUS_OK);
  const char* none[] = {nullptr};
  EXPECT_EQ(load_file_path(none, &request_, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr),
            STATUS_OK);
}

TEST_F(SteppedTransfer, AWriterOfSeveralFilesGetsAFolderPerObject) {
  // Shares the test format's functions but drops kFileOneFile from the capabilities, which marks
  // it as a writer of several files. It is handed to the save directly and is not registered.
  const FileHandler sequence = {test_format::create, test_format::destroy, test_format::probe,
                                test_format::run,    nullptr,            make_tag("DPXS"),
                                test_format::kCapabilities & ~kFileOneFile,
                                "#dtx/dpx",          nullptr,            nullptr};
  std::string object = "list";
  const char* names[] = {"shot", nullptr};
  for (int round = 0; round < 2; ++round) {  // made the first time, entered the second
    EXPECT_EQ(save_file_path(names, &request_, kTransferFolderPerObject | kFilePicture, 0,
                             &object, nullptr, 255, 0, &sequence, nullptr, nullptr),
              STATUS_OK);
    EXPECT_EQ(text_file_read(path("shot/shot.dtx")), std::string(test_format::kMagic) + "list");
    EXPECT_STREQ(request_.folder, folder_.c_str()) << "the request's folder was not restored";
  }
  // A one-file writer ignores the folder request.
  EXPECT_EQ(save("single", "x", kTransferFolderPerObject | kFilePicture), STATUS_OK);
  EXPECT_EQ(text_file_read(path("single")), std::string(test_format::kMagic) + "x");
}

TEST_F(SteppedTransfer, ASaveWithoutAWriterCreatesNothing) {
  std::string object = "x";
  const char* names[] = {"s.wav", nullptr};
  // The registered handler offers pictures, not sound, so no writer is found. The refusal has to
  // come before a file is made.
  EXPECT_EQ(save_file_path(names, &request_, kFileSound, 0, &object, nullptr, 255, 0, nullptr,
                           nullptr, nullptr),
            STATUS_REFUSED);
  EXPECT_TRUE(folder_names().empty());
  // Here a writer exists but the folder does not, so the failure comes from opening the file, and
  // the call reports the name at which it stopped.
  std::strcpy(request_.folder, (folder_ + "/no/such/folder").c_str());
  const char* stopped = nullptr;
  const char* one[] = {"a.tst", nullptr};
  EXPECT_EQ(save_file_path(one, &request_, kFilePicture, 0, &object, nullptr, 255, 0, nullptr,
                           nullptr, &stopped),
            STATUS_FAILED);
  EXPECT_STREQ(stopped, "a.tst");
}

// A load that fails keeps the status text its reader left, whether create or a run step
// refused (the run step's text lives in the reader's state, which destroy frees); a load that
// fails without one, or succeeds, keeps none. A path list keeps the reason of the file at
// which it stopped.
TEST_F(SteppedTransfer, AFailedLoadKeepsItsReadersReason) {
  ASSERT_EQ(save("clip.tst", "some frame data"), STATUS_OK);
  auto load_one = [&] {
    std::string loaded;
    const int file = open(path("clip.tst").c_str(), O_RDONLY);
    const Status status = load_file_fd(file, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    close(file);
    return status;
  };
  // Step 0 is refused in create, step 2 in the middle of reading. The 15 content bytes need four
  // reads and a fifth that finds the end, so step 2 is well before the finish. With fail_at -1 no
  // step fails.
  const struct {
    int fail_at;
    const char* refusal;
    Status status;
  } cases[] = {
      {0, "Test files of this kind are not read.", STATUS_IO},
      {2, "Test files of another kind are not read.", STATUS_IO},
      {2, nullptr, STATUS_IO},
      {-1, nullptr, STATUS_OK},
  };
  for (const auto& c : cases) {
    behaviour().fail_at = c.fail_at;
    behaviour().refusal = c.refusal;
    EXPECT_EQ(load_one(), c.status) << c.fail_at;
    const char* kept = load_refusal_text();
    // A missing text is turned into "" on both sides, so one comparison serves the cases with and
    // without a reason.
    EXPECT_STREQ(kept ? kept : "", c.refusal ? c.refusal : "") << c.fail_at;
    // A load that succeeds afterwards forgets it.
    behaviour().fail_at = -1;
    // The refusal text is still set in behaviour(), but no step fails, so the handler does not
    // hand it out. What is checked is that the text kept from the previous load is gone.
    EXPECT_EQ(load_one(), STATUS_OK);
    EXPECT_EQ(load_refusal_text(), nullptr);
  }

  ASSERT_EQ(save("second.tst", "more frame data"), STATUS_OK);
  behaviour().fail_at = 1;
  // clip.tst loads normally and the last file fails, so both the status and the kept reason belong
  // to second.tst.
  behaviour().fail_name = "second.tst";
  behaviour().refusal = "Second test files are not read.";
  std::string loaded;
  const char* names[] = {"clip.tst", "second.tst", nullptr};
  EXPECT_EQ(load_file_path(names, &request_, kFilePicture, 0, &loaded, nullptr, nullptr, nullptr),
            STATUS_IO);
  EXPECT_STREQ(load_refusal_text(), "Second test files are not read.");
}
