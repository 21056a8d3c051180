// Fuzzes the TIFF reader (directories, strip tables, LZW and PackBits) and, for what it
// accepts, its writer.
#include "formats/tiff_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image_fuzz_one(&kTiffHandler, data, size);
  return 0;
}
