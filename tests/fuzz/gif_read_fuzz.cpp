// Fuzzes the GIF reader and, for what it accepts, its writer.
#include "formats/gif_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image_fuzz_one(&kGifHandler, data, size);
  return 0;
}
