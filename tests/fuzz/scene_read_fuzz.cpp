// Fuzzes the native scene document reader with hostile files: it must answer within a bounded
// number of steps (one chunk of at least 12 bytes each) without reading or writing outside its
// buffers, leave the scene unmarked and every column it builds consistent. What it accepts is
// saved and loaded again by scene_resave_fuzz.
#include <cstdint>

#include "scene/tks_handler.h"
#include "tests/fuzz/scene_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scene_load_fuzz_one(tks_file_handler(), data, size, size / TKS_CHUNK_HEAD_SIZE + 2);
  return 0;
}
