// Locked create and close with the rate-limited write-back.
#include "foundation/locked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/clock.h"
#include "foundation/replace_file.h"

namespace {
int64_t system_seconds() { return int64_t(time(nullptr)); }

// The file's data and its entry in its folder reach the disk; the folder is found through the
// descriptor's link in /proc, as the locked writes are handed descriptors only.
void file_sync(int descriptor) {
  fsync(descriptor);
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return;
  path[length] = 0;
  folder_sync(path);
}

WriteBackDevice g_device = {system_seconds, file_sync, sleep_seconds};
WriteBackState g_state = {0, 0};

// The process's file-creation mask as the kernel reports it, read without changing it (setting
// the mask to read it back would open a moment in which files are made with another mask).
bool creation_mask_read(mode_t* mask) {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (!status) return false;
  char line[128];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "Umask:", 6) != 0) continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(line + 6, &end, 8);
    found = end != line + 6 && value <= 0777;
    if (found) *mask = mode_t(value);
  }
  std::fclose(status);
  return found;
}

bool lock_whole_file(int fd, short type) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return fcntl(fd, F_SETLK, &lock) == 0;
}
}  // namespace

WriteBackDevice* write_back_device() { return &g_device; }
WriteBackState* write_back_state() { return &g_state; }

int locked_create(const char* path, int counted) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return -1;
  bool skip = false;
  if (counted) {
    g_state.count += 1;
    skip = g_state.count <= 5;
  }
  if (!skip) {
    int64_t now = g_device.seconds_now();
    if (now - g_state.last <= 3) {
      g_state.count += 1;
      if (g_state.count > 4) g_device.sync_file(fd);
    }
    g_state.last = now;
    g_state.count = 0;
  }
  if (!lock_whole_file(fd, F_WRLCK)) {
    close(fd);
    return -1;
  }
  if (ftruncate(fd, 0) != 0) {
    lock_whole_file(fd, F_UNLCK);
    close(fd);
    return -1;
  }
  return fd;
}

bool locked_file_refused(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
  if (fd < 0) return true;
  close(fd);
  return false;
}

void locked_close(int descriptor, int counted) {
  if (descriptor == -1) return;
  lock_whole_file(descriptor, F_UNLCK);
  // The file gets the mode a new one is made with: a file the user's station left with fewer
  // rights (another mask, an older program) is opened to the group again, and others keep no
  // more than the user's mask allows. Without the mask the file keeps the mode it has.
  mode_t mask = 0;
  if (creation_mask_read(&mask)) fchmod(descriptor, 0664 & ~mask);
  if (counted) {
    close(descriptor);
    g_state.count += 1;
    return;
  }
  int64_t now = g_device.seconds_now();
  if (now - g_state.last > 3) {
    g_device.sync_file(descriptor);
    g_state.last = now;
    g_state.count = 0;
  }
  close(descriptor);
}
