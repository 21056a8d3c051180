// Fuzzes the BMP reader and, for what it accepts, its writer.
#include "formats/bmp_handler.h"
#include "tests/fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Run-length pictures may be far larger than their files; keep declared sizes within the
  // fuzzer's memory limit.
  if (size >= 26) {
    const int64_t w = int32_t(le32_read(data + 18)), h = int32_t(le32_read(data + 22));
    if (w * (h < 0 ? -h : h) > (int64_t(1) << 22)) return 0;
  }
  image_fuzz_one(&kBmpHandler, data, size);
  return 0;
}
