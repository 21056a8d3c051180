// Fuzzes the DV handler's AVI reader: hostile chunk sizes, stream headers and formats, DV data
// and uncompressed frames imported into a fresh scene. Every step reads a chunk header, a
// bounded piece of data or ends, so the import ends in a bounded number of steps; the columns
// it leaves are consistent.
#include <vector>

#include "codecs/dv_handler.h"
#include "tests/fuzz/scene_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The head of an AVI file, then the fuzzer's bytes.
  static const uint8_t kHead[12] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '};
  std::vector<uint8_t> file(kHead, kHead + 12);
  file.insert(file.end(), data, data + size);
  // Every step takes a chunk header or at least one 4-byte frame row, or ends the file.
  scene_load_fuzz_one(&kDvHandler, file.data(), file.size(), size / 2 + 16);
  return 0;
}
