// Fuzzes the MicroDVD subtitle import with hostile text: it must end in a bounded number of
// steps whatever the lines, never read or write outside its buffers, and leave the subtitle
// column consistent (every block's total the sum of its runs).
#include <unistd.h>

#include "formats/subtitle_handler.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  lseek(start.input, 12, SEEK_SET);
  // Every step consumes at least one buffer's worth or ends the file.
  column_import_check(&kSubtitleHandler, start.input, data, size / 100 + 10);
  return 0;
}
