// Mover data for the camera window tests: a path of line segments through given points (scale 1,
// speeds 128) and the appending of an 'M' attribute to an item's chain.
#pragma once
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "camera/mover_records.h"
#include "scene/attribute_chain.h"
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
