// Fuzzes the native scene document reader with hostile files: it must answer without reading
// or writing outside its buffers, and whatever scene it builds (whole or in part) must save and
// load again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"

namespace {

struct Start {
  int input = memfd_create("tks-in", 0);
  int output = memfd_create("tks-out", 0);
  Start() {
    init_mem();
    log_setup(0, nullptr);
  }
};

// Loads the file into the scene through the handler's own steps; answers the final status.
Status load(int file, SceneRecord* scene) {
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  if (read(file, t.head, 12) != 12) return STATUS_DAMAGED;
  if (tks_probe(&t) < 500) return STATUS_REFUSED;
  t.handler = tks_file_handler();
  t.file = file;
  t.flags = kTksRequestFlags | kFileReads;
  t.object = scene;
  Status status = tks_handler_create(&t);
  if (status != STATUS_OK) return status;
  while ((status = tks_handler_run(&t)) == STATUS_CONTINUE) {
  }
  tks_handler_destroy(&t);
  return status;
}

Status save(int file, SceneRecord* scene) {
  if (ftruncate(file, 0) != 0) return STATUS_IO;
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  t.handler = tks_file_handler();
  t.file = file;
  t.flags = kTksRequestFlags | kFileWrites;
  t.object = scene;
  Status status = tks_handler_create(&t);
  if (status != STATUS_OK) return status;
  while ((status = tks_handler_run(&t)) == STATUS_CONTINUE) {
  }
  tks_handler_destroy(&t);
  return status;
}

SceneRecord* scene_new() {
  SceneRecord* scene = scene_record_new();
  if (scene) scene_retain(scene);
  return scene;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Start start;
  if (ftruncate(start.input, 0) != 0 || pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  SceneRecord* scene = scene_new();
  if (!scene) return 0;
  Status status = load(start.input, scene);
  if (status == STATUS_OK || status == 100) {
    if (save(start.output, scene) != STATUS_OK) std::abort();
    SceneRecord* again = scene_new();
    if (load(start.output, again) != STATUS_OK) std::abort();
    scene_release(again);
  }
  scene_release(scene);
  return 0;
}
