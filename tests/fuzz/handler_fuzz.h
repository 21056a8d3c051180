// What the file handler fuzz targets share: handle memory and a silent log started once, two
// memory files for the input and for what the handler writes back, and a transfer stepped
// through its handler (create, run while 102, destroy).
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/file_handler.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"

struct HandlerFuzzFiles {
  int input = memfd_create("fuzz-in", 0);
  int output = memfd_create("fuzz-out", 0);
  HandlerFuzzFiles() {
    init_mem();
    log_setup(0, nullptr);
  }
};

// Steps a load of the input, whose first 12 bytes are data's, into a scene (or x-sheet) object
// through the handler; aborts when it takes more than max_steps run calls.
inline Status scene_fuzz_load(const FileHandler* handler, int input, const uint8_t* data,
                              void* object, size_t max_steps) {
  lseek(input, 12, SEEK_SET);
  FileTransfer t{};
  std::memcpy(t.head, data, 12);
  t.handler = handler;
  t.file = input;
  t.flags = kFileScene | kFileReads;
  t.object = object;
  Status status = handler->create(&t);
  if (status != STATUS_OK) return status;
  status = STATUS_CONTINUE;
  for (size_t steps = 0; status == STATUS_CONTINUE; ++steps) {
    if (steps > max_steps) std::abort();
    status = handler->run(&t);
  }
  handler->destroy(&t);
  return status;
}

inline Status handler_fuzz_run(FileTransfer* t) {
  Status status = t->handler->create(t);
  if (status != STATUS_OK) return status;
  do {
    status = t->handler->run(t);
  } while (status == STATUS_CONTINUE);
  t->handler->destroy(t);
  return status;
}
