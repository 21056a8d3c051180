// Fuzzes the Targa reader and, for what it accepts, its writer.
#include "formats/tga_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image_fuzz_one(&kTgaHandler, data, size);
  return 0;
}
