// Whole reads and writes on file descriptors: the loops that carry a transfer over partial
// transfers and interrupted calls.
#pragma once
#include <cstddef>
#include <sys/types.h>

// Reads until count bytes arrived or the file ended; the bytes read, or -1 on a read error.
ssize_t fd_read_full(int file, void* buffer, size_t count);
// Writes all count bytes; false on a write error.
bool fd_write_full(int file, const void* buffer, size_t count);
