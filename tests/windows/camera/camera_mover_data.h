// Data for the camera window tests: a path of line segments through given points (scale 1,
// speeds 128), the appending of an 'M' attribute to an item's chain, and an item exposed for a
// number of frames at the end of the x-sheet's first level.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "camera/mover_records.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/exposure_column.h"
#include "scene/scene_record.h"
#include "scene/fixed17.h"

inline std::vector<uint8_t> line_path_bytes(const std::vector<std::pair<double, double>>& points) {
  std::vector<uint8_t> path(20 * points.size(), 0);
  for (size_t i = 0; i < points.size(); ++i) {
    fixed17_write(&path[20 * i], points[i].first);
    fixed17_write(&path[20 * i + 4], points[i].second);
    fixed17_write(&path[20 * i + 12], 1.0);
    path[20 * i + 16] = path[20 * i + 17] = path[20 * i + 18] = 128;
    path[20 * i + 19] = i == 0 ? 0 : uint8_t(kSegmentLine | (i + 1 == points.size() ? kPathLast : 0));
  }
  return path;
}

inline void mover_data_add(AttributeRecord* head, uint8_t subtag, const std::vector<uint8_t>& data) {
  MemHandle* link = &head->next;
  while (*link) link = &attribute_record(*link)->next;
  AttributeRecord* r = attribute_add(link, uint32_t(data.size()));
  r->tag = 'M';
  r->subtag = subtag;
  std::memcpy(attribute_data(r), data.data(), data.size());
}

inline bool first_level_expose(XsheetRecord* xsheet, ObjectId item, uint32_t frames) {
  if (!xsheet->levels || !xsheet->levels->column) return false;
  ExposureColumn* column = xsheet->levels->column;
  const ExposureRun runs[] = {{frames, item}};
  ColumnCursor cursor;
  column_cursor_init(&cursor, column, column->total_length);
  return column_insert_runs_raw(&cursor, runs, 1) == STATUS_OK;
}
