// Writing a file beside the old one and renaming it into place.
#include "foundation/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/path_buffer.h"

Status file_replace(const char* path, FileContentWriter writer, void* context) {
  char temporary[kPathSize + 32];
  if (std::snprintf(temporary, sizeof temporary, "%s.tmp%ld", path, long(getpid())) >=
      int(sizeof temporary)) {
    return STATUS_IO;
  }
  int file = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
  if (file < 0) return STATUS_IO;
  Status status = writer(file, context);
  if (status == STATUS_OK && fsync(file) != 0) status = STATUS_IO;
  if (close(file) != 0 && status == STATUS_OK) status = STATUS_IO;
  if (status == STATUS_OK && rename(temporary, path) != 0) status = STATUS_IO;
  if (status != STATUS_OK) unlink(temporary);
  return status;
}
