// An x-sheet for the frame benchmarks: levels of 1920 x 1080 drawings (bench_drawings.h), each
// stored as picture data and exposed on its level for a million frames.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_drawings.h"
#include "foundation/byte_order.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

constexpr int32_t kDrawingsWidth = 1920;
constexpr int32_t kDrawingsHeight = 1080;
constexpr int kDrawingsMost = 20;

// The drawings as stored picture data, made once for the process: the benchmark body runs
// several times, and making them anew each time would fill a profile of the run with the
// drawing of test pictures rather than the composing of frames.
inline const std::vector<std::vector<uint32_t>>& stored_drawings() {
  static const std::vector<std::vector<uint32_t>> drawings = [] {
    std::vector<std::vector<uint32_t>> all;
    for (int i = 0; i < kDrawingsMost; ++i) {
      std::vector<uint32_t> stored = drawing_raw(kDrawingsWidth, kDrawingsHeight, uint32_t(11 + i));
      compress_runs(stored.data(), kDrawingsWidth, kDrawingsHeight);
      int64_t n = picture_pack(stored.data(), kDrawingsWidth, kDrawingsHeight);
      n = picture_encode(stored.data(), n);
      stored.resize(size_t(n));
      all.push_back(std::move(stored));
    }
    return all;
  }();
  return drawings;
}

// The picture item of drawing i in the x-sheet's scene; answers its exposure code.
inline uint32_t drawing_item(XsheetRecord* xsheet, int i, uint32_t aspect) {
  const std::vector<uint32_t>& stored = stored_drawings()[size_t(i)];
  const int64_t n = int64_t(stored.size());
  const std::string name(size_t(i + 1), 'p');
  PathContext paths = path_context_root(xsheet->scene);
  AttributeRecord* head = object_create_at_path(name.c_str(), &paths, 'P', 0);
  AttributeRecord* header = attribute_add(&head->next, 8);
  header->tag = 'H';
  uint8_t* d = attribute_data(header);
  std::memset(d, 0, 8);
  be16_write(d, kDrawingsWidth);
  be16_write(d + 2, kDrawingsHeight);
  be16_write(d + 4, uint16_t(aspect));
  AttributeRecord* data = attribute_add(&header->next, uint32_t(n * 4));
  data->tag = 'F';
  data->subtag = 0;
  data->flags = 0;
  std::memcpy(attribute_data(data), stored.data(), size_t(n) * 4);
  return head->size & ~0xFFFu;
}

// A new x-sheet (with its scene) of `levels` levels (at most kDrawingsMost), drawing i on level
// i held for a million frames; with `frames` above 0, each level changes its drawing every frame
// for that many frames, between drawing i and drawing kDrawingsMost - 1 - i.
inline XsheetRecord* drawings_xsheet(int levels, uint32_t aspect, uint32_t frames = 0) {
  XsheetRecord* xsheet = xsheet_new(nullptr, nullptr, nullptr, levels);
  ColumnEntry* level = xsheet->levels;
  std::vector<uint32_t> items(kDrawingsMost, 0);
  const auto item = [&](int i) {
    if (!items[size_t(i)]) items[size_t(i)] = drawing_item(xsheet, i, aspect);
    return items[size_t(i)];
  };
  for (int i = 0; i < levels && level; ++i, level = level->next) {
    std::vector<ExposureRun> runs;
    if (frames == 0) runs.push_back({1000000, item(i)});
    for (uint32_t f = 0; f < frames; ++f) runs.push_back({1, item(f % 2 ? kDrawingsMost - 1 - i : i)});
    ColumnCursor cursor;
    column_cursor_init(&cursor, level->column, level->column->total_length);
    column_insert_runs_raw(&cursor, runs.data(), uint32_t(runs.size()));
  }
  return xsheet;
}
