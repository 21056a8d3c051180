// The update package "mupdate" in the program folder: building, checking and installing it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/data_tree.h"
#include "foundation/replace_file.h"
#include "foundation/service_hooks.h"

namespace {
// The package is built into a file beside it and renamed into place once it is complete.
Status package_content(int file, void* context) {
  return hook_build_update(file, *static_cast<int*>(context));
}
}  // namespace

Status update_file_path(char* path, int letter) {
  PathBuffer p = path_begin(path, kPathSize);
  path_add_program_folder(p);
  uint32_t name_start = p.length;
  path_add(p, "mupdate");
  if (!path_finish(p)) return STATUS_FAILED;
  if (letter) path[name_start] = char(letter);
  return STATUS_OK;
}

Status update_file_run(int32_t mode, int letter) {
  char path[kPathSize];
  if (update_file_path(path, letter) != STATUS_OK) return STATUS_FAILED;

  if (mode == 2) return file_replace(path, package_content, &letter);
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
