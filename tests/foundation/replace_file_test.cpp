// Leftovers of replaced files: a "<name>.tmp<pid>" file whose number runs no process on this
// machine goes only when no process holds its writer's claim (a writer of another machine on a
// shared folder stands for one here as a live process holding the claim under a dead number); a
// writer holds its claim while it writes.
#include "foundation/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class ReplaceLeftovers : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tamlo_replace_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/dfmv";
  }
  void TearDown() override {
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
    std::system(("rm -rf " + folder_).c_str());
  }

  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  static void make(const std::string& path) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    ASSERT_GE(file, 0) << path;
    ASSERT_EQ(write(file, "part", 4), 4);
    close(file);
  }

  // A process number that ran and is gone.
  static pid_t gone_pid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
  }

  // A live process that holds the writer's claim on the file, as a writer of another machine
  // holds it; answers once the claim is held.
  void claim_held_by_another(const std::string& path) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    holder_ = fork();
    if (holder_ == 0) {
      const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (file < 0) _exit(2);
      replace_file_claim(file);
      const char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      for (;;) pause();
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
  }

  std::string folder_, path_;
  pid_t holder_ = -1;
};

TEST_F(ReplaceLeftovers, ANumberRunningNoProcessHereIsRemovedOnlyWithoutAClaim) {
  const std::string dead = ".tmp" + std::to_string(gone_pid());
  const std::string unclaimed = path_ + dead, claimed = path_ + dead + ".1";
  const std::string own = path_ + ".tmp" + std::to_string(getpid()), other = path_ + ".tmpfile";
  for (const std::string& p : {unclaimed, claimed, own, other}) make(p);
  claim_held_by_another(claimed);
  replace_leftovers_remove(path_.c_str());
  EXPECT_FALSE(exists(unclaimed)) << "a leftover of a writer that is gone stays";
  EXPECT_TRUE(exists(claimed)) << "a file a live writer holds was removed";
  EXPECT_TRUE(exists(own));
  EXPECT_TRUE(exists(other));
  // Its writer gone, the claim goes with it and the leftover is removed.
  kill(holder_, SIGKILL);
  waitpid(holder_, nullptr, 0);
  holder_ = -1;
  replace_leftovers_remove(path_.c_str());
  EXPECT_FALSE(exists(claimed));
  EXPECT_TRUE(exists(own));
}

// While the contents are written another process sees the claim on the new file.
TEST_F(ReplaceLeftovers, AWriterHoldsItsClaimWhileItWrites) {
  struct Seen {
    std::string temporary;
    int probe_status;
  } seen{path_ + ".tmp" + std::to_string(getpid()), -1};
  const auto writer = [](int file, void* context) -> Status {
    auto* s = static_cast<Seen*>(context);
    const pid_t probe = fork();
    if (probe == 0) {
      const int f = open(s->temporary.c_str(), O_RDONLY | O_CLOEXEC);
      if (f < 0) _exit(2);
      struct flock lock = {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      _exit(fcntl(f, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
    }
    int status = 0;
    waitpid(probe, &status, 0);
    s->probe_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return write(file, "whole", 5) == 5 ? STATUS_OK : STATUS_IO;
  };
  ASSERT_EQ(file_replace(path_.c_str(), writer, &seen), STATUS_OK);
  EXPECT_EQ(seen.probe_status, 0) << "no claim was seen on " << seen.temporary;
  EXPECT_TRUE(exists(path_));
  EXPECT_FALSE(exists(seen.temporary));
}

}  // namespace
