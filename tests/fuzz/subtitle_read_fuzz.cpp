// Fuzzes the MicroDVD subtitle import with hostile text: it must end in a bounded number of
// steps whatever the lines, never read or write outside its buffers, and leave the subtitle
// column consistent.
#include "formats/subtitle_handler.h"
#include "tests/fuzz/scene_load_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every step consumes at least one buffer's worth or ends the file.
  scene_load_fuzz_one(&kSubtitleHandler, data, size, size / 100 + 10);
  return 0;
}
