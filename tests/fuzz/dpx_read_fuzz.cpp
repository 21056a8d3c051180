// Fuzzes the DPX and Cineon reader and, for what it accepts, the DPX writer.
#include "codecs/dpx_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image_fuzz_one(&kDpxHandler, data, size);
  return 0;
}
