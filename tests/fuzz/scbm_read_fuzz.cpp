// Fuzzes the reader of the earlier scene files with hostile files: it must end in a bounded
// number of steps, never read or write outside its buffers, leave every column consistent, and
// answer damage (1004) only with the scene left as empty as it was given.
#include <unistd.h>

#include <cstdlib>

#include "formats/scbm_reader.h"
#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HandlerFuzzFiles start;
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return 0;
  }
  SceneRecord* scene = scene_record_new();
  if (!scene) return 0;
  scene_retain(scene);
  // Each step takes at least one 8-byte chunk head; the file is walked twice.
  const Status status = scene_fuzz_load(&kScbmHandler, start.input, data, scene, size / 4 + 10);
  for (ExposureColumn* column = scene->columns; column; column = column->next) column_check(column);
  if (status == STATUS_DAMAGED &&
      (scene->columns || scene->xsheets || object_id_first(scene) != object_id_end(scene))) {
    std::abort();
  }
  scene_release(scene);
  return 0;
}
