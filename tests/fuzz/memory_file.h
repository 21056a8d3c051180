// The fuzz input as a file: a memory file holding the bytes, read from its start.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

// The descriptor, or -1 when the file cannot be made.
inline int fuzz_memory_file(const char* name, const uint8_t* data, size_t size) {
  const int file = memfd_create(name, 0);
  if (file < 0) return -1;
  if (size && write(file, data, size) != ssize_t(size)) {
    close(file);
    return -1;
  }
  lseek(file, 0, SEEK_SET);
  return file;
}
