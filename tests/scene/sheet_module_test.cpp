// The sheet module's start and exit: counted starts, the class registered once and kept until
// the last exit, and the station's per-user lock file held while the module runs.
#include "scene/sheet_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/class_registry.h"
#include "foundation/data_tree.h"
#include "foundation/tag.h"
#include "scene/scene_change.h"
#include "scene/station.h"
#include "tests/support/fresh_process.h"
#include "tests/support/x_server.h"

namespace {

bool sheet_registered() {
  ClassRecord* record = nullptr;
  class_handler_find(make_tag("SHET"), make_tag("BASE"), &record);
  return record != nullptr;
}

// Whether another process could take the lock of the file now.
bool lock_free_elsewhere(const std::string& path) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_WRONLY);
    _exit(fd >= 0 && lockf(fd, F_TLOCK, 0) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SheetModule, CountedStartsAndTheStationsUserLock) {
  run_in_fresh_process([] {
    Problems p;
    PrivateXServer server;
    char folder[] = "/tmp/sheet-module-XXXXXX";
    if (!mkdtemp(folder)) return std::string("no temporary folder");
    const std::string root = std::string(folder) + "/";
    mkdir((root + "var").c_str(), 0775);
    mkdir((root + "var/lock").c_str(), 0775);
    data_root_set(root.c_str(), 0);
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
    unlink(lock.c_str());
    rmdir((root + "var/lock").c_str());
    rmdir((root + "var").c_str());
    rmdir(folder);
    return p.text;
  });
}

}  // namespace
