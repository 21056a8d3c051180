// Doubling, deleting and adding frames of a direct mover.
#include "camera/mover_frame_edit.h"

#include <cmath>
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "foundation/log.h"
#include "scene/fixed17.h"

namespace {
constexpr uint32_t kEntry = 16;
constexpr double kStep = 0.2;

// Moves every used key whose entry is above n (every used key for n = kNoKey) by delta, drops
// the key at n when dropping, and writes the list back.
void keys_move(AttributeRecord* item, uint32_t n, int delta, bool drop_at_n) {
  uint32_t keys[kMaxKeys];
  mover_keys_read(item, keys);
  int32_t list[kMaxKeys];
  int used = 0;
  for (int i = 0; i < kMaxKeys; ++i) {
    uint32_t k = keys[i];
    if (drop_at_n && k == n) continue;
    bool moves = k != kNoKey && (n == kNoKey || k > n);
    list[used++] = int32_t(moves ? k + uint32_t(delta) : k);
  }
  while (used < kMaxKeys) list[used++] = -1;
  mover_key_list_set(item, list);
}

Status no_memory() {
  log_error("No memory");
  return STATUS_NO_MEMORY;
}

// The last 'M' 2 record's link, or null.
MemHandle* last_frames_link(AttributeRecord* item) {
  MemHandle* found = nullptr;
  MemHandle* link = &item->next;
  for (AttributeRecord* r = attribute_record(*link); r; link = &r->next, r = attribute_record(*link)) {
    if (r->tag == 'M' && r->subtag == kMoverKeyValues && r->size >= kEntry) found = link;
  }
  return found;
}

// Moves (x, y) 0.2 away from the nearest entry of the record, searched from `from` in
// `direction`, whose position differs, along the line through the two; without one, 0.2 in x
// the `outward` way.
void step_away(const uint8_t* entries, uint32_t count, int64_t from, int direction,
               double outward, double* x, double* y) {
  for (int64_t i = from; i >= 0 && i < int64_t(count); i += direction) {
    double dx = *x - fixed17_read(entries + kEntry * i);
    double dy = *y - fixed17_read(entries + kEntry * i + 4);
    double d = std::sqrt(dx * dx + dy * dy);
    if (d > 0) {
      *x += kStep * dx / d;
      *y += kStep * dy / d;
      return;
    }
  }
  *x += outward * kStep;
}
}  // namespace

Status frames_split(AttributeRecord* item, uint32_t n) {
  uint32_t count = mover_key_value_count(item);
  if (count == 0) return STATUS_DENIED;
  if (n >= count) n = count - 1;
  MemHandle* link = nullptr;
  uint32_t offset = 0;
  mover_key_value_locate(item, n, &link, &offset);
  uint8_t* data = record_splice(link, offset, 0, kEntry);
  if (!data) return no_memory();
  std::memcpy(data + offset, data + offset + kEntry, kEntry);
  keys_move(item, n, 1, false);
  return STATUS_OK;
}

Status frames_delete(AttributeRecord* item, uint32_t n) {
  uint32_t count = mover_key_value_count(item);
  if (n >= count) return STATUS_DENIED;
  MemHandle* link = nullptr;
  uint32_t offset = 0;
  mover_key_value_locate(item, n, &link, &offset);
  if (attribute_record(*link)->size / kEntry == 1) {
    if (count == 1) return STATUS_DENIED;
    chain_free(link, 1);
  } else if (!record_splice(link, offset, kEntry, 0)) {
    return no_memory();
  }
  keys_move(item, n, -1, true);
  return STATUS_OK;
}

Status frames_append(AttributeRecord* item, const double* point, int at_end) {
  uint32_t count = mover_key_value_count(item);
  if (count == 0) return STATUS_DENIED;
  MemHandle* link = at_end ? last_frames_link(item) : nullptr;
  uint32_t offset = 0;
  if (!at_end) mover_key_value_locate(item, 0, &link, &offset);
  AttributeRecord* record = attribute_record(*link);
  uint32_t entries = record->size / kEntry;
  uint32_t neighbour = at_end ? entries - 1 : 0;
  uint8_t copy[kEntry];
  std::memcpy(copy, attribute_data(record) + kEntry * neighbour, kEntry);
  double x = fixed17_read(copy), y = fixed17_read(copy + 4);
  if (point) {
    x = point[0];
    y = point[1];
  } else if (at_end) {
    step_away(attribute_data(record), entries, int64_t(neighbour) - 1, -1, 1, &x, &y);
  } else {
    step_away(attribute_data(record), entries, 1, 1, -1, &x, &y);
  }
  fixed17_write(copy, x);
  fixed17_write(copy + 4, y);
  uint32_t at = at_end ? entries * kEntry : 0;
  uint8_t* data = record_splice(link, at, 0, kEntry);
  if (!data) return no_memory();
  std::memcpy(data + at, copy, kEntry);
  if (!at_end) keys_move(item, kNoKey, 1, false);
  return STATUS_OK;
}
