// Whole reads and writes on file descriptors.
#include "foundation/fd_io.h"

#include <unistd.h>

#include <cerrno>

ssize_t fd_read_full(int file, void* buffer, size_t count) {
  auto* p = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(file, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += size_t(n);
  }
  return ssize_t(got);
}

bool fd_write_full(int file, const void* buffer, size_t count) {
  auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t n = write(file, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    count -= size_t(n);
  }
  return true;
}
