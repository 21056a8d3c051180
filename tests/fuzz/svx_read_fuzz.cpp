// Fuzzes the 8SVX reader with hostile files: whatever the bytes, a load either completes with a
// header and blocks that decode within their records, or fails and leaves the item empty; a
// completed load is written again, at its own rate or half of it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "formats/svx_handler.h"
#include "scene/attribute_chain.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "tests/fuzz/handler_fuzz.h"

namespace {
void blocks_check(AttributeRecord* item) {
  const SoundHeader h = sound_header_read(item->next);
  static int64_t values[70000];
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != sound_block_tag(h.coding)) continue;
    const uint32_t n = sound_block_count(r);
    if (n > 70000) std::abort();
    const uint8_t* p = attribute_data(r) + 4;
    const uint8_t* end = attribute_data(r) + r->size;
    for (int c = 0; c < (h.stereo == 1 ? 2 : 1); ++c) {
      p = sound_samples_decode(p, end, values, h.bits, h.coding, n);
      if (!p) std::abort();
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  lseek(start.input, 12, SEEK_SET);
  FileTransfer t{};
  std::memcpy(t.head, data, 12);
  t.handler = &kSvxHandler;
  t.file = start.input;
  t.flags = kFileLevelItem | kFileSound | kFileReads;
  t.object = item;
  const Status status = handler_fuzz_run(&t);
  if (status != STATUS_OK) {
    if (item->next != 0) std::abort();
  } else {
    blocks_check(item);
    if (ftruncate(start.output, 0) != 0) std::abort();
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = &kSvxHandler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFileSound | kFileWrites;
    w.object = item;
    const uint32_t rate = sound_header_read(item->next).rate;
    if (data[size - 1] & 1) w.frame_size_word = int32_t(rate / 2);
    if (handler_fuzz_run(&w) != STATUS_OK) std::abort();
  }
  chain_free(&chain, 0);
  samples_work_buffer_free();
  return 0;
}
