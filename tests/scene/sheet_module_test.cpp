// The sheet module's start and exit: counted starts, the class registered once and kept until
// the last exit, and the station's per-user lock file held while the module runs.
#include "scene/sheet_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/tag.h"
#include "scene/scene_change.h"
#include "scene/station.h"
#include "tests/scene/movie_db_folder.h"
#include "tests/support/fresh_process.h"
#include "tests/support/log_capture.h"
#include "tests/support/x_server.h"

namespace {

// Judges by the record pointer, which stays null when the lookup finds no handler for the class.
bool sheet_registered() {
  ClassRecord* record = nullptr;
  class_handler_find(make_tag("SHET"), make_tag("BASE"), &record);
  return record != nullptr;
}

// Whether another process could take the lock of the file now.
bool lock_free_elsewhere(const std::string& path) {
  // The attempt needs another process: record locks belong to a process, so one made here would
  // succeed despite the module's own lock, and closing the extra descriptor would even drop that
  // lock.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_WRONLY);
    // A file that cannot be opened counts as not free. The trial lock ends with the child, and
    // _exit leaves out the exit handlers inherited from the parent.
    _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SheetModule, CountedStartsAndTheStationsUserLock) {
  // The module's start count, the registered class and the file locks all belong to a process, so
  // the test gets one of its own.
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    char folder[] = "/tmp/sheet-module-XXXXXX";
    if (!mkdtemp(folder)) return std::string("no temporary folder");
    const std::string root = std::string(folder) + "/";
    mkdir((root + "var").c_str(), 0775);
    mkdir((root + "var/lock").c_str(), 0775);
    data_root_set(root.c_str(), 0);
    // The number has to be set before the start, which takes the lock of the station's present
    // user.
    station_user_set(17, nullptr);
    const std::string lock = root + "var/lock/ulba";  // user 17: letters b and a

    p.expect(!sheet_registered(), "not registered before the start");
    p.expect(init_sheet() == STATUS_OK, "first start");
    p.expect(init_sheet() == STATUS_OK, "second start");
    p.expect(sheet_registered(), "registered");
    p.expect(access(lock.c_str(), F_OK) == 0, "the user lock file exists");
    p.expect(!lock_free_elsewhere(lock), "the user lock is held");
    exit_sheet();
    p.expect(sheet_registered(), "still registered after the first exit");
    p.expect(!lock_free_elsewhere(lock), "still locked after the first exit");
    exit_sheet();
    p.expect(!sheet_registered(), "gone after the last exit");
    p.expect(lock_free_elsewhere(lock), "the lock is released");
    p.expect(changed_scenes_first() == nullptr, "no changed scenes");
    // Clears up from the inside out, since rmdir removes only empty folders.
    unlink(lock.c_str());
    rmdir((root + "var/lock").c_str());
    rmdir((root + "var").c_str());
    rmdir(folder);
    return p.text;
  });
}

std::string user_lock_path(const std::string& root, uint32_t user) {
  // Counts from 0 and writes each half of the byte as a letter from a to p: user 18 gives 17, so 1
  // and 1, "ulbb"; user 255 gives 254, so 15 and 14, "ulpo".
  const uint32_t n = user - 1;
  return root + "var/lock/ul" + char('a' + ((n >> 4) & 15)) + char('a' + (n & 15));
}

// A child that holds the lock files of users first..last until the pipe closes; answers its id
// once the locks are held.
pid_t users_held_elsewhere(const std::string& root, uint32_t first, uint32_t last, int* release) {
  // One pipe reports that the locks are held, the other keeps the child waiting until the caller
  // closes its end.
  int ready[2], go[2];
  if (pipe(ready) != 0 || pipe(go) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    // The child must give up its own copy of the writing end, or its read below would wait on
    // itself and not see the pipe close.
    close(go[1]);
    for (uint32_t user = first; user <= last; ++user) {
      // The descriptor is left open on purpose: closing it would release the lock, which has to
      // last until the child exits.
      int fd = open(user_lock_path(root, user).c_str(), O_WRONLY | O_CREAT, 0664);
      if (fd < 0 || lockf(fd, F_TLOCK, 0) != 0) _exit(1);
    }
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    // Nothing is written to this pipe; the read returns 0 once the caller closes the writing end,
    // and the child exits with its locks.
    while (read(go[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(go[0]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) return -1;
  *release = go[1];
  return child;
}

TEST(SheetModule, AUserNumberHeldByAnotherProgramGivesWayToTheNextFreeOne) {
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    const std::string root = movie_db_folder();
    int release = -1;
    // Two neighbouring numbers are held, so the start has to pass over 18 as well before it
    // reaches 19.
    pid_t other = users_held_elsewhere(root, 17, 18, &release);
    if (other < 0) return std::string("no other program");
    station_user_set(17, "Dee");
    {
      LogCapture log;
      p.expect(init_sheet() == STATUS_OK, "the start goes on");
      p.expect(log.text().find("user number 17 is held") != std::string::npos, "logged");
    }
    // The start changes the station's number itself, so later users of it see 19 and not the 17
    // that was asked for.
    p.expect(station_user_number() == 19, "the next free number is taken");
    p.expect(std::string(station_display_name()) == "Dee", "the display name stays");
    p.expect(!lock_free_elsewhere(user_lock_path(root, 19)), "its lock is held");
    exit_sheet();
    p.expect(lock_free_elsewhere(user_lock_path(root, 19)), "released at the exit");
    // Must come before the wait: the child ends when this pipe closes, and waiting first would not
    // return.
    close(release);
    waitpid(other, nullptr, 0);
    return p.text;
  });
}

TEST(SheetModule, WithEveryUserNumberHeldTheStartStopsWithAMessage) {
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    const std::string root = movie_db_folder();
    int release = -1;
    // Holds the whole range from 1 to 255, which leaves the search for a free number nowhere to
    // go.
    pid_t other = users_held_elsewhere(root, 1, 255, &release);
    if (other < 0) return std::string("no other program");
    station_user_set(5, nullptr);
    {
      LogCapture log;
      p.expect(init_sheet() != STATUS_OK, "the start stops");
      p.expect(log.text().find("Failed to open file") != std::string::npos, "the user is told");
    }
    // A failed start undoes its registration, so no exit call follows it here.
    p.expect(!sheet_registered(), "nothing stays registered");
    close(release);
    waitpid(other, nullptr, 0);
    return p.text;
  });
}

TEST(SheetModule, TheProgramsClaimOfTheUserNumberOutlivesTheSheet) {
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    const std::string root = movie_db_folder();
    // The claim is made before the sheet starts, so the module meets a lock that its own process
    // already holds and must take it over without owning it.
    p.expect(station_user_lock_claim(1) >= 0 && station_user_number() == 1, "number 1 claimed");
    p.expect(init_sheet() == STATUS_OK, "start");
    exit_sheet();
    // Record locks belong to the process: a second descriptor closed by the sheet's exit would
    // have released the claim, and another program could then take the same number.
    p.expect(!lock_free_elsewhere(user_lock_path(root, 1)), "still held after the sheet's exit");
    // The lock goes when the claim is given up, here after the sheet has gone.
    station_user_lock_release();
    p.expect(lock_free_elsewhere(user_lock_path(root, 1)), "released by the claim's owner");
    return p.text;
  });
}

}  // namespace
