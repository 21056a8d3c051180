// Whole reads and writes on a file descriptor: short transfers are continued and interrupted
// calls repeated, so that a caller sees all its bytes moved or a failure; and buffered output
// whose first failure sticks.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

// Reads until n bytes arrived or the file ended; the bytes read, or -1 on a read error.
ssize_t fd_read_full(int file, void* data, size_t n);
// 0 when all n bytes were read, 1004 when the file ended first, 1008 when a read failed.
Status fd_read_exact(int file, void* data, size_t n);
// 0 when all n bytes were written, else 1008 (a write that moves nothing counts as failed).
Status fd_write_all(int file, const void* data, size_t n);
// Bytes of a regular file from the present position on (0 when past its end), or -1 when the
// descriptor is no regular file; readers check announced sizes against it.
int64_t fd_bytes_left(int file);
// Reads past n bytes: 0, 1004 when the file ends first, 1008 on a read error.
Status fd_skip(int file, int64_t n);

// Writing behind a file written in steps: each call hands the bytes written since the call
// before to the disk without waiting, and waits for those it handed over then, so that the file
// is mostly on the disk when its writer syncs it and no call waits for more than one step's
// bytes. Failures are left to that sync to find.
struct WriteBehind {
  int64_t started;  // the bytes handed to the disk
  int64_t synced;   // the bytes known to be on it
};
void fd_write_behind(int file, WriteBehind* behind);

// Output gathered in a small buffer and written in whole pieces. The first failed write sticks:
// later calls write nothing and flushing answers it.
struct FdWriter {
  int file;
  Status status;
  uint32_t used;
  char buffer[4096];
};
void fd_writer_add(FdWriter* writer, const void* data, size_t n);
// Writes what is gathered: 0, or 1008 when this or an earlier write failed.
Status fd_writer_flush(FdWriter* writer);
