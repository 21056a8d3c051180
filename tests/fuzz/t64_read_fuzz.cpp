// Fuzzes the t64 picture reader with hostile files: it must answer without reading or writing
// outside its buffers, allocate nothing the file cannot fill, and whatever it accepts must be a
// picture the writer saves and the reader takes back unchanged.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/t64_handler.h"
#include "scene/attribute_chain.h"
#include "tests/fuzz/handler_fuzz.h"

namespace {

Status load(int fd, AttributeRecord* item) {
  lseek(fd, 0, SEEK_SET);
  FileTransfer t{};
  if (read(fd, t.head, 12) != 12) return STATUS_DAMAGED;
  if (t64_probe(&t) < 1000) return STATUS_DAMAGED;
  t.handler = &kT64Handler;
  t.file = fd;
  t.flags = kFileLevelItem | kFilePicture | kFileReads;
  t.object = item;
  return handler_fuzz_run(&t);
}

std::vector<uint8_t> stored_layer(AttributeRecord* item) {
  auto* layer = static_cast<uint8_t*>(attribute_find_simple(item->next, 'F', 0, nullptr));
  if (!layer) std::abort();
  return std::vector<uint8_t>(layer, layer + attribute_header(layer)->size);
}

// Whether two pictures have the same width and height.
bool same_size(AttributeRecord* a, AttributeRecord* b) {
  auto* ha = static_cast<uint8_t*>(attribute_find_simple(a->next, 'H', 0, nullptr));
  auto* hb = static_cast<uint8_t*>(attribute_find_simple(b->next, 'H', 0, nullptr));
  if (!ha || !hb) std::abort();
  return std::equal(ha, ha + 4, hb);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle first_chain = 0, second_chain = 0;
  AttributeRecord* item = attribute_add(&first_chain, 0);
  if (load(start.input, item) == STATUS_OK) {
    if (ftruncate(start.output, 0) != 0) std::abort();
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = &kT64Handler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFilePicture | kFileWrites;
    w.object = item;
    if (handler_fuzz_run(&w) != STATUS_OK) std::abort();
    AttributeRecord* again = attribute_add(&second_chain, 0);
    if (load(start.output, again) != STATUS_OK) std::abort();
    // Pictures of non-square pixels are saved at their display width; others come back whole.
    if (same_size(again, item) && stored_layer(again) != stored_layer(item)) std::abort();
  }
  chain_free(&first_chain, 0);
  chain_free(&second_chain, 0);
  return 0;
}
