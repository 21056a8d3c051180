// Fuzzes the native picture data file reader with hostile files: it must answer without reading
// or writing outside its buffers, and whatever chain it reads must save and load again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/attribute_chain.h"
#include "scene/tkd_handler.h"

namespace {

constexpr uint32_t kItem = kFileLevelItem | kFilePicture | kFileNative;

struct Start {
  int input = memfd_create("tkd-in", 0);
  int output = memfd_create("tkd-out", 0);
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

// Serves both directions, as the read or write flag in t->flags decides. The first status other
// than STATUS_CONTINUE ends the loop and is the result.
Status step(FileTransfer* t) {
  Status status = tkd_handler_create(t);
  if (status != STATUS_OK) return status;
  while ((status = tkd_handler_run(t)) == STATUS_CONTINUE) {
  }
  tkd_handler_destroy(t);
  return status;
}

// A short head is damaged, while a probe score below 500 is refused: 499 stops here and 500 goes
// on to the handler.
Status load(int file, AttributeRecord* item) {
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  if (read(file, t.head, 12) != 12) return STATUS_DAMAGED;
  if (tkd_probe(&t) < 500) return STATUS_REFUSED;
  t.file = file;
  t.flags = kItem | kFileReads;
  t.object = item;
  return step(&t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  if (!item) return 0;
  Status status = load(start.input, item);
  // Status 100 also counts as a loaded chain for the hostile input, but the reload of the written
  // file must give exactly STATUS_OK.
  if (status == STATUS_OK || status == 100) {
    if (ftruncate(start.output, 0) != 0) std::abort();
    // Truncating keeps the old offset, so without this seek the new file would begin with zeros.
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.file = start.output;
    w.flags = kItem | kFileWrites;
    w.object = item;
    if (step(&w) != STATUS_OK) std::abort();
    MemHandle again_chain = 0;
    AttributeRecord* again = attribute_add(&again_chain, 0);
    // The round trip is judged by status alone, and the records of the two chains are not
    // compared.
    if (load(start.output, again) != STATUS_OK) std::abort();
    chain_free(&again_chain, 0);
  }
  chain_free(&chain, 0);
  return 0;
}
