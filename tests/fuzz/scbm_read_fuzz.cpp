// Fuzzes the reader of the earlier scene files with hostile files: it must end in a bounded
// number of steps, never read or write outside its buffers, leave every column consistent, and
// answer damage (1004) only with the scene left as empty as it was given.
#include "formats/scbm_reader.h"
#include "tests/fuzz/scene_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each step takes at least one 8-byte chunk head; the file is walked twice.
  scene_load_fuzz_one(&kScbmHandler, data, size, size / 4 + 10, true);
  return 0;
}
