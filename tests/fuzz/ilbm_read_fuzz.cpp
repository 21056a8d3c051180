// Fuzzes the ILBM reader with hostile files: it must answer without reading or writing outside
// its buffers, allocate no more than the BODY can fill, and a load that fails leaves the item
// without a picture.
#include <unistd.h>

#include <cstdlib>

#include "formats/ilbm_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  const Status status = image_fuzz_load(&kIlbmHandler, start.input, item);
  // A load that fails before the store leaves nothing; one that succeeds stores one layer.
  int layers = 0;
  for (AttributeRecord* r = attribute_record(item->next); r; r = attribute_record(r->next)) {
    layers += r->tag == 'F';
  }
  if (status == STATUS_OK ? layers != 1 : layers != 0) std::abort();
  chain_free(&chain, 0);
  return 0;
}
