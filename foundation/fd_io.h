// Whole reads and writes on a file descriptor: short transfers are continued and interrupted
// calls repeated, so that a caller sees all its bytes moved or a failure.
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
