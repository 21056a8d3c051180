// Fuzzes the save of what the native scene document reader accepts: a hostile file is loaded,
// the scene saved, the save loaded and saved again. Whatever the reader accepts, a save writes a
// file the reader accepts again with the same content: the second save is the first, byte for
// byte (objects, records, cells, columns, x-sheets and levels all in it).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/tks_handler.h"
#include "tests/fuzz/handler_fuzz.h"

namespace {

SceneRecord* scene_fresh() {
  SceneRecord* scene = scene_record_new();
  if (scene) scene_retain(scene);
  return scene;
}

Status scene_load_from(int file, SceneRecord* scene) {
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  if (read(file, t.head, 12) != 12) return STATUS_DAMAGED;
  if (tks_probe(&t) < 500) return STATUS_REFUSED;
  t.handler = tks_file_handler();
  t.file = file;
  t.flags = kTksRequestFlags | kFileReads;
  t.object = scene;
  return handler_fuzz_run(&t);
}

Status scene_save_into(int file, SceneRecord* scene) {
  if (ftruncate(file, 0) != 0) return STATUS_IO;
  lseek(file, 0, SEEK_SET);
  FileTransfer t{};
  t.handler = tks_file_handler();
  t.file = file;
  t.flags = kTksRequestFlags | kFileWrites;
  t.object = scene;
  return handler_fuzz_run(&t);
}

// The fuzz input loaded into a fresh scene; null when no scene could be made. The status is the
// handler's final one.
SceneRecord* scene_read_input(const uint8_t* data, size_t size, int input,
                                        Status* status) {
  if (ftruncate(input, 0) != 0 || pwrite(input, data, size, 0) != ssize_t(size)) return nullptr;
  SceneRecord* scene = scene_fresh();
  if (scene) *status = scene_load_from(input, scene);
  return scene;
}

std::vector<uint8_t> file_bytes_read(int file) {
  std::vector<uint8_t> bytes(size_t(lseek(file, 0, SEEK_END)));
  if (pread(file, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) bytes.clear();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles files;
  Status status = STATUS_FAILED;
  SceneRecord* scene = scene_read_input(data, size, files.input, &status);
  if (!scene) return 0;
  if (status == STATUS_OK || status == 100) {
    if (scene_save_into(files.output, scene) != STATUS_OK) std::abort();
    const std::vector<uint8_t> first = file_bytes_read(files.output);
    SceneRecord* again = scene_fresh();
    if (!again) std::abort();
    if (scene_load_from(files.output, again) != STATUS_OK) std::abort();
    if (scene_save_into(files.output, again) != STATUS_OK) std::abort();
    if (file_bytes_read(files.output) != first) std::abort();
    scene_release(again);
  }
  scene_release(scene);
  return 0;
}
