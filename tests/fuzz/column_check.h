// What the fuzz targets that build exposure columns check: every block's total is the sum of
// its runs and the column's the sum of its blocks.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/file_handler.h"
#include "scene/exposure_column.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"

inline void column_check(const ExposureColumn* column) {
  uint64_t total = 0;
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    uint64_t frames = 0;
    for (uint32_t i = 0; i < block->count; ++i) frames += block->runs[i].length;
    if (frames != block->frames) std::abort();
    total += frames;
  }
  if (total != column->total_length) std::abort();
}

// Imports the open input file (positioned after its 12-byte head) into a fresh scene through
// the handler, stepping at most step_limit times, then checks the columns it made.
inline void column_import_check(const FileHandler* handler, int input, const uint8_t* head,
                                size_t step_limit) {
  SceneRecord* scene = scene_record_new();
  if (!scene) return;
  scene_retain(scene);
  FileTransfer t{};
  std::memcpy(t.head, head, 12);
  t.handler = handler;
  t.file = input;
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
  for (ExposureColumn* column = scene->columns; column; column = column->next) column_check(column);
  scene_release(scene);
}
