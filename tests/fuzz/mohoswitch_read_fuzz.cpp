// Fuzzes the MohoSwitch reader with hostile files: whatever the bytes, a load either completes
// with a silent sound whose blocks hold the header's length and whose markers lie inside it, or
// fails; a completed load is written again as a MohoSwitch file from the item.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/mohoswitch.h"
#include "foundation/fd_io.h"
#include "foundation/handle_memory.h"
#include "scene/attribute_chain.h"
#include "sound/sound_item.h"
#include "sound/sound_markers.h"

namespace {

Status run(FileTransfer* t) {
  Status status = mohoswitch_create(t);
  if (status != STATUS_OK) return status;
  for (int steps = 0; (status = mohoswitch_read(t)) == STATUS_CONTINUE && steps < 100000; ++steps) {
  }
  mohoswitch_destroy(t);
  return status;
}

void item_check(AttributeRecord* item) {
  const SoundHeader header = sound_header_read(item->next);
  uint64_t samples = 0;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    if (r->tag == kSoundXorBlockTag) samples += sound_block_count(r);
    if (r->tag == kSoundMarkerTag && sound_marker_position(r) >= header.length) std::abort();
  }
  if (samples != header.length) std::abort();
}

// Frame numbers of more than five digits only make long silent sounds; the unit tests cover
// them, the fuzzer keeps to inputs that stay small.
bool long_number(const uint8_t* data, size_t size) {
  size_t run = 0;
  for (size_t i = 0; i < size; ++i) {
    run = data[i] >= '0' && data[i] <= '9' ? run + 1 : 0;
    if (run > 5) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = init_mem() == STATUS_OK;
  if (!started || size < 12 || long_number(data, size)) return 0;
  const int file = memfd_create("mosw", 0);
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
  if (run(&t) == STATUS_OK) {
    item_check(item);
    const int out = memfd_create("out", 0);
    FileTransfer w{};
    w.file = out;
    w.flags = kFileWrites | kFileSound;
    w.object = item;
    run(&w);
    close(out);
  }
  chain_free_at(handle);
  close(file);
  return 0;
}
