// The shader benchmarks' program: one of the given size whose first slot holds a picture,
// stored as the picture store keeps it (run-coded, packed and encoded).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/handle_memory.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "vector/shader_program.h"

// `raw` holds width x height pixel words and is used up.
inline ShaderProgram* shader_bench_program(std::vector<uint32_t> raw, int32_t width,
                                           int32_t height) {
  init_mem();
  ShaderProgram* program = shader_program_new();
  program->width = width;
  program->height = height;
  program->pixel_count = int64_t(width) * height;
  compress_runs(raw.data(), width, height);
  int64_t n = picture_pack(raw.data(), width, height);
  n = picture_encode(raw.data(), n);
  MemHandle handle = 0;
  AttributeRecord* record = attribute_add(&handle, uint32_t(n * 4));
  record->tag = 'F';
  std::memcpy(attribute_data(record), raw.data(), size_t(n) * 4);
  program->slot_records[0] = record;
  return program;
}
