// Whole reads and writes on a file descriptor.
#include "foundation/fd_io.h"

#include <unistd.h>

#include <cerrno>

Status fd_read_exact(int file, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  while (n > 0) {
    ssize_t got = read(file, p, n);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return STATUS_IO;
    if (got == 0) return STATUS_DAMAGED;
    p += got;
    n -= size_t(got);
  }
  return STATUS_OK;
}

Status fd_write_all(int file, const void* data, size_t n) {
  auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t put = write(file, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return STATUS_IO;
    p += put;
    n -= size_t(put);
  }
  return STATUS_OK;
}
