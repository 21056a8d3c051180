// What the file handler fuzz targets share: handle memory and a silent log started once, two
// memory files for the input and for what the handler writes back, and a transfer stepped
// through its handler (create, run while 102, destroy).
#pragma once
#include <sys/mman.h>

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

inline Status handler_fuzz_run(FileTransfer* t) {
  Status status = t->handler->create(t);
  if (status != STATUS_OK) return status;
  do {
    status = t->handler->run(t);
  } while (status == STATUS_CONTINUE);
  t->handler->destroy(t);
  return status;
}
