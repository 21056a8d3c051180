// The update package "mupdate" in the program folder: building, checking and installing it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/service_hooks.h"

namespace {
// Builds the package into a file beside it and renames that into place once it is complete.
Status build_package(const char* path, int letter) {
  char temporary[kPathSize + 32];
  std::snprintf(temporary, sizeof temporary, "%s.tmp%ld", path, long(getpid()));
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0664);
  if (fd < 0) return STATUS_FAILED;
  Status status = hook_build_update(fd, letter);
  if (status == STATUS_OK && fsync(fd) != 0) status = STATUS_IO;
  if (close(fd) != 0 && status == STATUS_OK) status = STATUS_IO;
  if (status == STATUS_OK && rename(temporary, path) != 0) status = STATUS_IO;
  if (status != STATUS_OK) unlink(temporary);
  return status;
}
}  // namespace

Status update_file_run(int32_t mode, int letter) {
  char path[kPathSize];
  PathBuffer p = path_begin(path, kPathSize);
  path_add_program_folder(p);
  uint32_t name_start = p.length;
  path_add(p, "mupdate");
  if (!path_finish(p)) return STATUS_FAILED;
  if (letter) path[name_start] = char(letter);

  if (mode == 2) return build_package(path, letter);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return STATUS_FAILED;
  if (mode == 0) {
    Status status = hook_check_update_header(fd);
    close(fd);
    return status;
  }
  Status status = hook_install_update(fd);
  close(fd);
  if (status != STATUS_OK) return status;
  char backup[kPathSize + 8];
  std::snprintf(backup, sizeof backup, "%sd.bak", path);
  unlink(backup);
  if (rename(path, backup) != 0) unlink(path);
  return STATUS_OK;
}
