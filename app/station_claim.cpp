// Claiming the station's user number (see station_claim.h).
#include "app/station_claim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/data_tree.h"
#include "foundation/log.h"
#include "foundation/path_buffer.h"
#include "scene/station.h"

namespace {
constexpr uint32_t kUsers = 255;

// The lock file the claim made itself (empty when it was there before): a failed start takes it
// away again.
char g_made[kPathSize];

// The lock of a number: the descriptor, -1 when another program holds it, -2 when the lock
// file cannot be opened at all.
int lock_try(uint32_t user) {
  char path[kPathSize];
  if (tagged_file_path(path, make_tag("LOCK"), user_lock_code(user)) != STATUS_OK) return -2;
  bool made = true;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  }
  if (fd < 0) return -2;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &lock) == 0) {
    std::snprintf(g_made, sizeof g_made, "%s", made ? path : "");
    return fd;
  }
  int error = errno;
  if (made) unlink(path);
  close(fd);
  return error == EACCES || error == EAGAIN ? -1 : -2;
}
}  // namespace

int station_user_claim() {
  // An existing data tree is completed first, as the modules' start does, so that the lock
  // folder is there.
  char buffer[kPathSize];
  if (!data_tree_missing()) data_tree_create(buffer, 1);
  for (uint32_t user = 1; user <= kUsers; ++user) {
    int fd = lock_try(user);
    if (fd == -2) break;
    if (fd >= 0) {
      station_user_set(user, nullptr);
      char line[40];
      std::snprintf(line, sizeof line, "station user number %u", user);
      log_remark(line);
      return fd;
    }
  }
  station_user_set(0, nullptr);
  return -1;
}

void station_user_release(int descriptor, bool started) {
  if (descriptor < 0) return;
  // The file goes while this process still holds its lock, so no other start is using it.
  if (!started && g_made[0]) unlink(g_made);
  g_made[0] = 0;
  close(descriptor);
}
