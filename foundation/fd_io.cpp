// Whole reads and writes on a file descriptor.
#include "foundation/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Completes transfers by looping over read and write: a short count moves the pointer on, and
// EINTR repeats the call with nothing counted. The exact read and the skip build on fd_read_full,
// whose count falls below n only at the file's end. FdWriter collects small pieces in front of
// fd_write_all and keeps its first failure, while fd_write_behind follows the descriptor's
// position between calls.
ssize_t fd_read_full(int file, void* data, size_t n) {
  auto* p = static_cast<uint8_t*>(data);
  size_t got = 0;
  while (got < n) {
    ssize_t part = read(file, p + got, n - got);
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) return -1;
    if (part == 0) break;
    got += size_t(part);
  }
  return ssize_t(got);
}

Status fd_read_exact(int file, void* data, size_t n) {
  ssize_t got = fd_read_full(file, data, n);
  if (got < 0) return STATUS_IO;
  return size_t(got) == n ? STATUS_OK : STATUS_DAMAGED;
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

// A file of 100 bytes read up to 30 answers 70. A position past the end, or a failing lseek,
// answers 0.
int64_t fd_bytes_left(int file) {
  struct stat st;
  if (fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const off_t at = lseek(file, 0, SEEK_CUR);
  return at < 0 || st.st_size < at ? 0 : int64_t(st.st_size - at);
}

// Reads and discards instead of seeking, so a file that ends early is noticed: 10000 bytes go as
// 4096, 4096 and 1808.
Status fd_skip(int file, int64_t n) {
  uint8_t buffer[4096];
  while (n > 0) {
    const size_t part = size_t(n < 4096 ? n : 4096);
    if (Status status = fd_read_exact(file, buffer, part)) return status;
    n -= int64_t(part);
  }
  return STATUS_OK;
}

void fd_writer_add(FdWriter* w, const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  while (n && w->status == STATUS_OK) {
    if (w->used == sizeof w->buffer) fd_writer_flush(w);
    size_t take = sizeof w->buffer - w->used;
    if (take > n) take = n;
    std::memcpy(w->buffer + w->used, bytes, take);
    w->used += uint32_t(take);
    bytes += take;
    n -= take;
  }
}

Status fd_writer_flush(FdWriter* w) {
  if (w->status == STATUS_OK && w->used) w->status = fd_write_all(w->file, w->buffer, w->used);
  // The buffer is emptied even after a failure, so fd_writer_add finds room again.
  w->used = 0;
  return w->status == STATUS_OK ? STATUS_OK : STATUS_IO;
}

void fd_write_behind(int file, WriteBehind* behind) {
  const off_t at = lseek(file, 0, SEEK_CUR);
  if (at < 0) return;
  // A length of 0 would mean "up to the end of the file" to sync_file_range, hence both
  // comparisons. With positions 100 and then 250, the second call waits for bytes 0 to 99 and
  // starts 100 to 249.
  if (behind->started > behind->synced) {
    sync_file_range(file, behind->synced, behind->started - behind->synced,
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                        SYNC_FILE_RANGE_WAIT_AFTER);
  }
  behind->synced = behind->started;
  if (at > behind->started) {
    sync_file_range(file, behind->started, at - behind->started, SYNC_FILE_RANGE_WRITE);
  }
  behind->started = at;
}
