// Fuzzes the WAV reader with hostile files: whatever the bytes, a load either completes with a
// header and blocks that decode within their records, or fails and leaves the item empty; a
// completed load is saved again, so the writer meets every header the reader can produce.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "sound/sample_arrays.h"
#include "sound/sample_codes.h"
#include "sound/sound_item.h"
#include "sound/wav_handler.h"

namespace {
// Steps a created transfer to its end; at most a bounded number of steps.
Status run(FileTransfer* t) {
  Status status = STATUS_CONTINUE;
  for (int steps = 0; status == STATUS_CONTINUE && steps < 100000; ++steps) status = wav_load_save(t);
  wav_destroy(t);
  return status;
}

void blocks_check(AttributeRecord* item) {
  const SoundHeader h = sound_header_read(item->next);
  static int64_t values[kWavMaxBlock];
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag != sound_block_tag(h.coding)) continue;
    const uint32_t n = sound_block_count(r);
    if (n > uint32_t(kWavMaxBlock)) std::abort();
    const uint8_t* p = attribute_data(r) + 4;
    const uint8_t* end = attribute_data(r) + r->size;
    for (int c = 0; c < (h.stereo == 1 ? 2 : 1); ++c) {
      p = sound_samples_decode(p, end, values, h.bits, h.coding, n);
      if (!p) std::abort();  // the reader stores only what decodes again
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started || size < 12) return 0;
  const int file = memfd_create("wav", 0);
  if (file < 0 || fd_write_all(file, data, size) != STATUS_OK || lseek(file, 12, SEEK_SET) != 12) {
    std::abort();
  }
  MemHandle handle = 0;
  auto* item = static_cast<AttributeRecord*>(mem4_alloc(kAttributeHeaderSize, &handle));
  *item = {0, 0, 0, 0, 0, 0x80001000u};

  FileTransfer t{};
  std::memcpy(t.head, data, 12);
  t.file = file;
  t.flags = kFileReads | kFileSound;
  t.object = item;
  if (wav_probe(&t) > 499 && wav_create(&t) == STATUS_OK) {
    if (run(&t) == STATUS_OK) {
      blocks_check(item);
      const int out = memfd_create("out", 0);
      FileTransfer w{};
      w.file = out;
      w.flags = kFileWrites | kFileSound | (data[0] & 1 ? kWavRequest8Bit : 0);
      w.object = item;
      // A change of rate by at most a factor of two, so that the output stays small.
      const uint32_t rate = sound_header_read(item->next).rate;
      if (data[1] & 1) w.frame_size_word = int32_t(data[2] & 1 ? rate * 2 : rate / 2);
      if (wav_create(&w) == STATUS_OK) run(&w);
      close(out);
    } else if (item->next != 0) {
      std::abort();  // a failed load leaves nothing behind
    }
  }
  chain_free_at(handle);
  samples_work_buffer_free();
  close(file);
  return 0;
}
