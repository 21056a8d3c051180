/*
 * Exercises locked file creation and closing, folder access and privilege dropping against real
 * files and the real process. The locked file tests replace the write-back's clock, sync and wait
 * with functions working on globals, so a test moves time by setting g_now and reads off how often
 * a sync or a pause was asked for. Setup puts the shared write-back state at count 0 and time
 * 1000, and the times in the tests are to be read against that 1000.
 */
#include "foundation/locked_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/dir_access.h"
#include "foundation/privileges.h"

namespace {
// These are globals because the functions installed in SetUp are lambdas without captures and
// cannot reach fixture members.
int64_t g_now = 0;
int g_syncs = 0;
int g_waited = 0;
// The inode of the last file the write-back was asked for, looked at through its descriptor.
ino_t g_synced_inode = 0;

class LockedWrites : public testing::Test {
 protected:
  void SetUp() override {
    // The device is shared by the whole process, so it is saved before being replaced and put back
    // in TearDown.
    saved_ = *write_back_device();
    *write_back_device() = {[] { return g_now; },
                            [](int descriptor) {
                              ++g_syncs;
                              struct stat st;
                              g_synced_inode = fstat(descriptor, &st) == 0 ? st.st_ino : 0;
                            },
                            [](uint32_t seconds) { g_waited += int(seconds); }};
    g_now = 1000;
    g_syncs = 0;
    g_waited = 0;
    g_synced_inode = 0;
    *write_back_state() = {0, 1000};
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // literal.
    char folder[] = "/tmp/tamlo_locked_XXXXXX";
    folder_ = mkdtemp(folder);
    path_ = folder_ + "/dflk";
  }
  void TearDown() override {
    *write_back_device() = saved_;
    std::system(("rm -rf " + folder_).c_str());
  }
  void write_counted() {
    int fd = locked_create(path_.c_str(), 1);
    ASSERT_GE(fd, 0);
    locked_close(fd, 1);
  }
  ino_t inode() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  WriteBackDevice saved_;
  std::string folder_;
  std::string path_;
};
}  // namespace

TEST_F(LockedWrites, SixthCountedCreateForcesAWriteBackWithinThreeSeconds) {
  // Two seconds after the last write-back at 1000, which is inside the three seconds. Five creates
  // only raise the count to 5; the sixth syncs, sets the count to 0 and moves the last time to
  // 1002.
  g_now = 1002;
  for (int i = 0; i < 5; ++i) {
    // Closed with plain close, so that locked_create alone acts on the write-back state.
    int fd = locked_create(path_.c_str(), 1);
    close(fd);
  }
  EXPECT_EQ(g_syncs, 0);
  EXPECT_EQ(write_back_state()->count, 5);
  int fd = locked_create(path_.c_str(), 1);
  close(fd);
  EXPECT_EQ(g_syncs, 1);
  EXPECT_EQ(g_synced_inode, inode()) << "the write-back is the locked file's own";
  EXPECT_EQ(g_waited, 0);
  EXPECT_EQ(write_back_state()->count, 0);
  EXPECT_EQ(write_back_state()->last, 1002);
}

TEST_F(LockedWrites, SixthCountedCreateLongAfterOnlyResets) {
  // Ten seconds after 1000 the sixth create finds the three seconds long past: it clears the count
  // and records 1010 without a sync.
  g_now = 1010;
  for (int i = 0; i < 6; ++i) close(locked_create(path_.c_str(), 1));
  EXPECT_EQ(g_syncs, 0);
  EXPECT_EQ(write_back_state()->count, 0);
  EXPECT_EQ(write_back_state()->last, 1010);
}

// The write-back syncs the file while it is still open and then closes it: nothing waits after
// it, neither a pause nor other programs' writes.
TEST_F(LockedWrites, UncountedCloseForcesAWriteBackAtMostEveryFourSeconds) {
  int fd = locked_create(path_.c_str(), 1);
  // The first uncounted close comes 2 seconds after 1000 and does not sync; the second, at 1005,
  // comes 5 seconds after and does. The first one must leave the last time alone, or 1005 would be
  // only 3 seconds on.
  g_now = 1002;
  locked_close(fd, 0);
  EXPECT_EQ(g_syncs, 0);
  fd = locked_create(path_.c_str(), 1);
  g_now = 1005;
  locked_close(fd, 0);
  EXPECT_EQ(g_syncs, 1);
  EXPECT_EQ(g_synced_inode, inode());
  EXPECT_EQ(g_waited, 0);
  EXPECT_EQ(write_back_state()->last, 1005);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed after its write-back";
  locked_close(-1, 0);
}

// The program's own write-back: the contents written under the lock are on the disk when the
// close returns (read back here through a fresh descriptor), and the close never sleeps.
TEST_F(LockedWrites, TheProgramsWriteBackLeavesTheContentsInPlaceWithoutWaiting) {
  // Only the sync is the real one again. The clock stays under the test's control, and a pause
  // would still show in g_waited.
  write_back_device()->sync_file = saved_.sync_file;
  int fd = locked_create(path_.c_str(), 1);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "entries", 7), 7);
  g_now = 1010;
  locked_close(fd, 0);
  EXPECT_EQ(g_waited, 0);
  EXPECT_EQ(write_back_state()->last, 1010);
  char back[8] = {};
  int again = open(path_.c_str(), O_RDONLY);
  ASSERT_GE(again, 0);
  // Asking for 8 bytes and getting 7 shows that nothing follows the contents; the eighth byte
  // stays zero and ends the string for the comparison below.
  EXPECT_EQ(read(again, back, sizeof back), 7);
  close(again);
  EXPECT_STREQ(back, "entries");
}

// A file left with fewer rights is emptied and gets the mode 0664 under the process's mask: the
// group is let in again, others get no more than the mask allows.
TEST_F(LockedWrites, FilesAreEmptiedAndLeftWithTheModeOfTheMask) {
  // The expected mode is 0664 with the mask's bits removed: 002 leaves 0664, 022 leaves 0644, 007
  // leaves 0660 and 077 leaves 0600.
  for (mode_t mask : {mode_t(002), mode_t(022), mode_t(007), mode_t(077)}) {
    unlink(path_.c_str());
    {
      int fd = open(path_.c_str(), O_WRONLY | O_CREAT, 0600);
      ASSERT_EQ(write(fd, "old contents", 12), 12);
      // The mode given to open is cut by the process's mask and ignored for an existing file;
      // fchmod sets exactly 0600.
      fchmod(fd, 0600);
      close(fd);
    }
    // The mask belongs to the whole process, so it is changed only around the create and close and
    // then put back.
    const mode_t before = umask(mask);
    int fd = locked_create(path_.c_str(), 1);
    ASSERT_GE(fd, 0);
    struct stat st;
    fstat(fd, &st);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(write(fd, "new", 3), 3);
    locked_close(fd, 1);
    umask(before);
    stat(path_.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0664u & ~mask) << "mask " << std::oct << mask;
    EXPECT_EQ(st.st_size, 3);
  }
}

// The lock is taken in a forked child because fcntl record locks belong to a process: a lock held
// by the test process itself would not conflict with its own request.
TEST_F(LockedWrites, LockHeldByAnotherProcessRefusesAndKeepsTheContents) {
  {
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT, 0664);
    ASSERT_EQ(write(fd, "registry", 8), 8);
    close(fd);
  }
  // One pipe tells the parent that the lock is held, the other keeps the child alive, and with it
  // the lock, until the parent has tried.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(path_.c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int ok = fcntl(fd, F_SETLK, &lock) == 0;
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    // _exit skips the exit handlers and the flushing of stdio buffers copied by the fork, which
    // would otherwise print pending test output twice.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  // The size must still be 8 after the refusal, so the file may be emptied only once the lock has
  // been obtained.
  EXPECT_EQ(locked_create(path_.c_str(), 1), -1);
  struct stat st;
  stat(path_.c_str(), &st);
  EXPECT_EQ(st.st_size, 8);
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  // The child's lock goes when its process ends, so the second create has to wait for that.
  waitpid(child, &status, 0);
  int fd = locked_create(path_.c_str(), 1);
  EXPECT_GE(fd, 0);
  locked_close(fd, 1);
  for (int p : {ready[0], ready[1], release[0], release[1]}) close(p);
}

TEST(DirAccess, DescribesFilesAndFolders) {
  char folder[] = "/tmp/tamlo_dir_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string big = std::string(folder) + "/big";
  std::string small = std::string(folder) + "/small";
  int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0664);
  // 48 MiB is 0x03000000 bytes, yet the word expected below is 0x02C00000: a size this large is
  // not stored as a plain byte count, while 1000 is.
  ASSERT_EQ(ftruncate(fd, 48ll << 20), 0);
  close(fd);
  fd = open(small.c_str(), O_WRONLY | O_CREAT, 0664);
  ASSERT_EQ(ftruncate(fd, 1000), 0);
  close(fd);

  DirAccess record = {};
  char path[256];
  std::strcpy(path, big.c_str());
  EXPECT_EQ(dir_op(&record, kDirDescribe, path), STATUS_OK);
  EXPECT_EQ(record.size_word, 0x02C00000u);
  std::strcpy(path, small.c_str());
  EXPECT_EQ(dir_op(&record, kDirDescribe, path), STATUS_OK);
  EXPECT_EQ(record.size_word, 1000u);
  // The date is local: compare with the C library's broken-down local time.
  struct stat st;
  stat(path, &st);
  struct tm local;
  localtime_r(&st.st_mtime, &local);
  // Seconds since local midnight: 01:02:03 would give 3600 + 120 + 3 = 3723.
  EXPECT_EQ(record.second, local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  EXPECT_EQ(dir_op(&record, kDirDescribe, folder), kDirIsFolder);
  std::strcpy(path, (std::string(folder) + "/none").c_str());
  EXPECT_EQ(dir_op(&record, kDirDescribe, path), STATUS_FAILED);

  record = {};
  std::strcpy(path, folder);
  ASSERT_EQ(dir_op(&record, kDirOpen, path), STATUS_OK);
  int names = 0;
  while (dir_op(&record, kDirNext, path) == STATUS_OK) ++names;
  EXPECT_EQ(names, 4);  // ".", "..", big, small
  // When no entry is left, the call must leave the caller's path buffer as it was.
  std::strcpy(path, "unchanged");
  EXPECT_EQ(dir_op(&record, kDirNext, path), STATUS_NONE);
  EXPECT_STREQ(path, "unchanged");
  EXPECT_EQ(dir_op(&record, kDirClose, path), STATUS_OK);
  EXPECT_EQ(record.stream, nullptr);
  std::strcpy(path, "/no/such/folder");
  EXPECT_EQ(dir_op(&record, kDirOpen, path), STATUS_NONE);
  // An operation number of 77 yields STATUS_OK even though the path names a folder that could not
  // be opened.
  EXPECT_EQ(dir_op(&record, 77, path), STATUS_OK);

  std::string link = std::string(folder) + "/link";
  EXPECT_EQ(symlink_replace(small.c_str(), link.c_str()), STATUS_OK);
  // The link already exists here; a bare symlink call would fail with EEXIST, so the old link has
  // to give way to the new one.
  EXPECT_EQ(symlink_replace(big.c_str(), link.c_str()), STATUS_OK);
  char target[256] = {};
  // readlink adds no terminator; the zeroed buffer and the size less one supply it.
  ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), big);
  std::system((std::string("rm -rf ") + folder).c_str());
}

TEST(Privileges, WithoutAnElevatedUserNothingChanges) {
  uid_t effective = geteuid();
  EXPECT_EQ(drop_privileges(), STATUS_OK);
  // Both arms come to the real user, which must be the effective one after the drop, whether or
  // not the two differed before.
  EXPECT_EQ(geteuid(), effective == getuid() ? effective : getuid());
  restore_privileges();
  EXPECT_EQ(geteuid(), effective);
}
