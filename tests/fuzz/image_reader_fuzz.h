// What the picture reader fuzz targets share: a hostile file loaded through a handler must
// answer without reading or writing outside its buffers and leave nothing half built; a
// picture it accepts (of square pixels, so that it is saved at its own size) must save through
// the same handler and load again.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "codecs/picture_store.h"
#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "tests/fuzz/handler_fuzz.h"

inline Status image_fuzz_load(const FileHandler* handler, int fd, AttributeRecord* item) {
  lseek(fd, 0, SEEK_SET);
  FileTransfer t{};
  if (read(fd, t.head, 12) != 12) return STATUS_DAMAGED;
  t.handler = handler;
  t.file = fd;
  t.flags = kFileLevelItem | kFilePicture | kFileReads;
  t.object = item;
  return handler_fuzz_run(&t);
}

inline void image_fuzz_one(const FileHandler* handler, const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return;
  }
  MemHandle first_chain = 0, second_chain = 0;
  AttributeRecord* item = attribute_add(&first_chain, 0);
  const Status status = image_fuzz_load(handler, start.input, item);
  auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  if (status != STATUS_OK && header) {
    // A failed load may only fail in the store itself, which leaves what it stored.
    if (!attribute_find_simple(item->next, 'F', 0, nullptr)) std::abort();
  }
  if (status == STATUS_OK && header &&
      be16_read(header + 4) == square_aspect(be16_read(header), be16_read(header + 2))) {
    if (ftruncate(start.output, 0) != 0) std::abort();
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = handler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFilePicture | kFileWrites;
    w.object = item;
    if (handler_fuzz_run(&w) != STATUS_OK) std::abort();
    AttributeRecord* again = attribute_add(&second_chain, 0);
    if (image_fuzz_load(handler, start.output, again) != STATUS_OK) std::abort();
  }
  chain_free(&first_chain, 0);
  chain_free(&second_chain, 0);
}
