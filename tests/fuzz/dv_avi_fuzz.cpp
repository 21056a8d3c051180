// Fuzzes the DV handler's AVI reader: hostile chunk sizes, stream headers and formats, DV data
// and uncompressed frames imported into a fresh scene. Every step reads a chunk header, a
// bounded piece of data or ends, so the import ends in a bounded number of steps; the columns
// it leaves are consistent.
#include <unistd.h>

#include "codecs/dv_handler.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  // The head of an AVI file, then the fuzzer's bytes.
  static const uint8_t kHead[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, kHead, 12, 0) != 12 ||
      (size && pwrite(start.input, data, size, 12) != ssize_t(size))) {
    return 0;
  }
  lseek(start.input, 12, SEEK_SET);
  // Every step takes a chunk header or at least one 4-byte frame row, or ends the file.
  column_import_check(&kDvHandler, start.input, kHead, size / 2 + 16);
  return 0;
}
