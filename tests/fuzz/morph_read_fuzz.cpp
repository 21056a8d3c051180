// Fuzzes the morph file reader with hostile files: it must answer without reading or writing
// outside its buffers, every map it accepts names only pixels of itself, and it writes back
// to a file that reads in again to the same coded map.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera/morph_file.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "image/picture_data.h"
#include "scene/morph_map.h"

namespace {

// One static instance serves the whole process, so both memory files are reused from run to run
// and have to be emptied before each use.
struct Start {
  int input = memfd_create("mrf-in", 0);
  int output = memfd_create("mrf-out", 0);
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

// Reads the records onto the chain behind item. A file with fewer than 12 bytes is answered as
// damaged before the handler is asked to identify it.
Status load(int file, AttributeRecord* item) {
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  if (read(file, t.head, 12) != 12) return STATUS_DAMAGED;
  t.handler = &kMorphFileHandler;
  t.file = file;
  t.flags = kFileLevelItem | kFileMorph | kFileReads;
  t.object = item;
  if (morph_file_identify(&t) <= 0) return STATUS_DAMAGED;
  Status status = morph_file_create(&t);
  if (status != STATUS_OK) return status;
  do {
    status = morph_file_load_save(&t);
  } while (status == STATUS_CONTINUE);
  morph_file_destroy(&t);
  return status;
}

// The search starts at the record after item, so item's own tag is not looked at. The answer is
// null when no 'F' record follows.
AttributeRecord* data_record(AttributeRecord* item) {
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == 'F') return r;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  // Keep maps small enough that a run stays quick.
  if (size >= 10 && uint32_t(be16_read(data + 6)) * be16_read(data + 8) > 1 << 16) return 0;
  // Emptying the file first drops the tail of a longer earlier input. pwrite leaves the file
  // offset alone, and load seeks to 0 itself.
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  if (load(start.input, item) == STATUS_OK) {
    AttributeRecord* f = data_record(item);
    // Bytes 6 to 9 exist here, because load succeeds only after reading a 12-byte head.
    int32_t width = be16_read(data + 6), height = be16_read(data + 8);
    size_t n = size_t(width) * size_t(height);
    auto* map = static_cast<uint32_t*>(std::malloc(n * 4));
    // The record's size is in bytes but the stored data is passed as 32-bit words, hence the
    // division by 4.
    if (picture_decode_expand(reinterpret_cast<uint32_t*>(attribute_data(f)), map, f->size / 4,
                              width, height, "fuzz") != STATUS_OK ||
        morph_map_coded_check(map, width, height, f->subtag) != STATUS_OK) {
      std::abort();
    }
    std::free(map);
    if (ftruncate(start.output, 0) != 0) std::abort();
    // ftruncate does not move the offset, which the reload of an earlier run left further on.
    // Writing from there would leave a gap of zeros before the head.
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = &kMorphFileHandler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFileMorph | kFileWrites;
    w.object = item;
    Status status = morph_file_create(&w);
    // STATUS_OK from the create call only lets the loop begin, while STATUS_OK from a step means
    // the file is finished. The break keeps the two apart.
    while (status == STATUS_OK || status == STATUS_CONTINUE) {
      status = morph_file_load_save(&w);
      if (status == STATUS_OK) break;
    }
    morph_file_destroy(&w);
    if (status != STATUS_OK) std::abort();
    MemHandle again_chain = 0;
    AttributeRecord* again = attribute_add(&again_chain, 0);
    if (load(start.output, again) != STATUS_OK) std::abort();
    AttributeRecord* g = data_record(again);
    // Sizes are compared first, so memcmp does not run past the end of a shorter g.
    if (g->size != f->size || std::memcmp(attribute_data(g), attribute_data(f), f->size) != 0) {
      std::abort();
    }
    chain_free(&again_chain, 0);
  }
  chain_free(&chain, 0);
  return 0;
}
