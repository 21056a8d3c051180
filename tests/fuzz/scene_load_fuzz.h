// What the fuzz targets of loads into a scene share: the input loaded into a fresh scene through
// a handler, which must end within a bounded number of steps, leave the scene unmarked, and
// leave every column consistent (every block's total the sum of its runs).
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

inline void scene_load_fuzz_one(const FileHandler* handler, const uint8_t* data, size_t size,
                                size_t step_limit) {
  static HandlerFuzzFiles start;
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return;
  }
  SceneRecord* scene = scene_record_new();
  if (!scene) return;
  scene_retain(scene);
  lseek(start.input, 12, SEEK_SET);
  FileTransfer t{};
  std::memcpy(t.head, data, 12);
  t.handler = handler;
  t.file = start.input;
  t.flags = kFileScene | kFileReads;
  t.object = scene;
  if (handler->create(&t) == STATUS_OK) {
    Status status = STATUS_CONTINUE;
    for (size_t steps = 0; status == STATUS_CONTINUE; ++steps) {
      if (steps > step_limit) std::abort();
      status = handler->run(&t);
    }
    handler->destroy(&t);
  }
  if (scene->handler_use_count != 0 || (scene->flags & kSceneLoading)) std::abort();
  for (ExposureColumn* column = scene->columns; column; column = column->next) column_check(column);
  scene_release(scene);
}
