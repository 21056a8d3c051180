// Fuzzes the XCF reader with hostile files: it must answer without reading or writing outside
// its buffers, and every layer record it stores must decode at the header's size; a picture it
// accepts must save through the writer, layer by layer, and load again.
#include <unistd.h>

#include <cstdlib>

#include "formats/xcf_handler.h"
#include "image/picture_data.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  static uint32_t words[1 << 20];
  // Keep the image within the fuzzer's memory limit.
  if (size >= 22 && uint64_t(be32_read(data + 14)) * be32_read(data + 18) > (uint64_t(1) << 20)) {
    return 0;
  }
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  const Status status = image_fuzz_load(&kXcfHandler, start.input, item);
  auto* header = static_cast<uint8_t*>(attribute_find_simple(item->next, 'H', 0, nullptr));
  for (AttributeRecord* r = attribute_record(item->next); header && r; r = attribute_record(r->next)) {
    if (r->tag != 'F') continue;
    if (picture_decode_expand(reinterpret_cast<const uint32_t*>(attribute_data(r)), words,
                              r->size / 4, be16_read(header), be16_read(header + 2),
                              nullptr) != STATUS_OK) {
      std::abort();
    }
  }
  if (status == STATUS_OK && header) {
    if (ftruncate(start.output, 0) != 0) std::abort();
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = &kXcfHandler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFilePicture | kFileWrites;
    w.object = item;
    if (handler_fuzz_run(&w) != STATUS_OK) std::abort();
    MemHandle again_chain = 0;
    AttributeRecord* again = attribute_add(&again_chain, 0);
    if (image_fuzz_load(&kXcfHandler, start.output, again) != STATUS_OK) std::abort();
    chain_free(&again_chain, 0);
  }
  chain_free(&chain, 0);
  return 0;
}
