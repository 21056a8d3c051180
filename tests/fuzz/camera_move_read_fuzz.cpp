// Fuzzes the camera-move text reader with hostile files: it must answer without reading or
// writing outside its buffers, and whatever it accepts must be a mover the writer can save,
// with a path that passes the path check.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "camera/camera_move_file.h"
#include "camera/mover_records.h"
#include "tests/fuzz/handler_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  lseek(start.input, 0, SEEK_SET);
  FileTransfer t{};
  if (read(start.input, t.head, 12) != 12) return 0;
  MemHandle chain = 0;
  AttributeRecord* item = attribute_add(&chain, 0);
  t.handler = &kCameraFileHandler;
  t.file = start.input;
  t.flags = kFileLevelItem | kFileMover | kFileReads;
  t.object = item;
  if (camera_file_identify(&t) > 0 && handler_fuzz_run(&t) == STATUS_OK) {
    PathView view;
    if (mover_attribute(item, kMoverPath, nullptr, nullptr) && !mover_path_view(item, &view)) {
      std::abort();
    }
    if (ftruncate(start.output, 0) != 0) std::abort();
    lseek(start.output, 0, SEEK_SET);
    FileTransfer w{};
    w.handler = &kCameraFileHandler;
    w.file = start.output;
    w.flags = kFileLevelItem | kFileMover | kFileWrites;
    w.object = item;
    if (handler_fuzz_run(&w) != STATUS_OK) std::abort();
  }
  chain_free(&chain, 0);
  return 0;
}
