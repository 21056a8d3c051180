// What the fuzz targets of loads into a scene share: the input loaded into a fresh scene through
// a handler, which must end within a bounded number of steps, leave the scene unmarked, and
// leave every column consistent (every block's total the sum of its runs). Readers that check a
// whole file before building anything also promise that damage leaves the scene empty.
#pragma once
#include <unistd.h>

#include <cstdlib>

#include "scene/object_store.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "tests/fuzz/column_check.h"
#include "tests/fuzz/handler_fuzz.h"

inline void scene_load_fuzz_one(const FileHandler* handler, const uint8_t* data, size_t size,
                                size_t step_limit, bool damage_leaves_scene_empty = false) {
  static HandlerFuzzFiles start;
  if (size < 12 || ftruncate(start.input, 0) != 0 ||
      pwrite(start.input, data, size, 0) != ssize_t(size)) {
    return;
  }
  SceneRecord* scene = scene_record_new();
  if (!scene) return;
  scene_retain(scene);
  const Status status = scene_fuzz_load(handler, start.input, data, scene, step_limit);
  if (scene->handler_use_count != 0 || (scene->flags & kSceneLoading)) std::abort();
  for (ExposureColumn* column = scene->columns; column; column = column->next) column_check(column);
  if (damage_leaves_scene_empty && status == STATUS_DAMAGED &&
      (scene->columns || scene->xsheets || object_id_first(scene) != object_id_end(scene))) {
    std::abort();
  }
  scene_release(scene);
}
