// Writing a file beside the old one and renaming it into place.
#include "foundation/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/fd_io.h"
#include "foundation/path_buffer.h"

void replace_file_claim(int file) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  fcntl(file, F_SETLK, &lock);
}

namespace {

// Whether a process holds the claim of a writer on the file, or that cannot be told (the file
// cannot be opened, the file system keeps no locks): the file then stays.
bool claimed(const char* path) {
  const int file = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return true;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(file, F_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
  close(file);
  return held;
}

}  // namespace

Status file_replace(const char* path, FileContentWriter writer, void* context) {
  char temporary[PATH_MAX + 32];
  if (std::snprintf(temporary, sizeof temporary, "%s.tmp%ld", path, long(getpid())) >=
      int(sizeof temporary)) {
    return STATUS_IO;
  }
  int file = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) return STATUS_IO;
  replace_file_claim(file);
  Status status = writer(file, context);
  if (status == STATUS_OK && fsync(file) != 0) status = STATUS_IO;
  if (close(file) != 0 && status == STATUS_OK) status = STATUS_IO;
  if (status == STATUS_OK && rename(temporary, path) != 0) status = STATUS_IO;
  if (status != STATUS_OK) {
    unlink(temporary);
    return status;
  }
  folder_sync(path);
  return STATUS_OK;
}

void folder_sync(const char* path) {
  char folder[PATH_MAX];
  const int length = std::snprintf(folder, sizeof folder, "%s", path);
  if (length < 0 || length >= int(sizeof folder)) return;
  char* slash = std::strrchr(folder, '/');
  if (slash == folder) {
    slash[1] = 0;
  } else if (slash) {
    *slash = 0;
  } else {
    std::strcpy(folder, ".");
  }
  const int handle = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  fsync(handle);
  close(handle);
}

void replace_leftovers_remove(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return;
  char folder[kPathSize];
  const size_t folder_length = size_t(slash - path);
  if (folder_length == 0 || folder_length >= sizeof folder) return;
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = 0;
  char prefix[kPathSize];
  const int prefix_length = std::snprintf(prefix, sizeof prefix, "%s.tmp", slash + 1);
  if (prefix_length <= 0 || prefix_length >= int(sizeof prefix)) return;
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix, size_t(prefix_length)) != 0) continue;
    const char* digits = entry->d_name + prefix_length;
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || errno != 0 || pid <= 0 || pid == long(getpid())) continue;
    // A writer that found its own name taken adds ".<attempt>" to it.
    if (*end == '.' && end[1] >= '0' && end[1] <= '9') {
      ++end;
      while (*end >= '0' && *end <= '9') ++end;
    }
    if (*end != 0) continue;
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    // A number that runs no process here may be a writer's of another machine on a shared
    // folder: its claim on the file tells whether it still writes.
    char leftover[kPathSize + 256];
    std::snprintf(leftover, sizeof leftover, "%s/%s", folder, entry->d_name);
    if (!claimed(leftover)) unlink(leftover);
  }
  closedir(dir);
}

Status bytes_content_write(int file, void* context) {
  auto* c = static_cast<BytesContent*>(context);
  c->started = true;
  return fd_write_all(file, c->bytes, c->length);
}
