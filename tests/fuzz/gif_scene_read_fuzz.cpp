// Fuzzes the GIF animation load into a scene.
#include "formats/gif_handler.h"
#include "tests/fuzz/scene_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every image takes at least ten bytes of the file.
  scene_load_fuzz_one(&kGifHandler, data, size, size / 10 + 2);
  return 0;
}
