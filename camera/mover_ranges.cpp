// A mover's key list and its pan-and-scan range: the two records the file readers and the
// level windows set whole.
#include <cstring>

#include "camera/mover_edit.h"
#include "camera/mover_records.h"
#include "foundation/byte_order.h"

// Stores a mover's numbered keys and its pair of range numbers as big-endian values in attributes
// of the item's chain. Both setters look up the present attribute through mover_attribute,
// overwrite it where it stands if it is large enough, and otherwise drop it and add a new one
// behind the head. A key list is cut after its last entry other than -1, and a list with no such
// entry removes the attribute.
void mover_key_list_set(AttributeRecord* item, const int32_t* list) {
  uint32_t a = 0;
  for (uint32_t i = 0; i < uint32_t(kMaxKeys); ++i) {
    if (list[i] != -1) a = i + 1;
  }
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* data = mover_attribute(item, kMoverKeyList, &size, &link);
  if (a == 0) {
    if (data) chain_free(link, 1);
    return;
  }
  if (data && size >= 4 * a) {
    // Words past the new end must read as -1, the mark of a missing key, when a shorter list goes
    // into a longer record.
    std::memset(data, 0xFF, size);
    for (uint32_t i = 0; i < a; ++i) be32_write(data + 4 * i, uint32_t(list[i]));
    return;
  }
  if (data) chain_free(link, 1);
  // Padding comes from the list itself: a single key 7 is stored as 7, -1, -1.
  uint32_t words = a > 3 ? a : 3;
  AttributeRecord* record = attribute_add(&item->next, 4 * words);
  if (!record) return;
  record->tag = 'M';
  record->subtag = kMoverKeyList;
  for (uint32_t i = 0; i < words; ++i) be32_write(attribute_data(record) + 4 * i, uint32_t(list[i]));
}

Status mover_pan_scan_set(AttributeRecord* item, uint32_t first, uint32_t second, uint32_t* out) {
  uint32_t size = 0;
  MemHandle* link = nullptr;
  uint8_t* data = mover_attribute(item, kMoverRamp, &size, &link);
  if (out) {
    out[0] = item->subtag;
    out[1] = 0;
    if (data && size >= 4) std::memcpy(&out[1], data, 4);
  }
  // Switching off clears only the kind bit; the stored pair stays in its record, and second is
  // ignored.
  if (first == 0) {
    bool was_set = item->subtag & kMoverPanScan;
    item->subtag &= uint8_t(~kMoverPanScan);
    return was_set ? STATUS_OK : STATUS_CONTINUE;
  }
  bool changed = !(item->subtag & kMoverPanScan);
  if (!data || size < 4) {
    if (data) chain_free(link, 1);
    AttributeRecord* record = attribute_add(&item->next, 4);
    if (!record) return STATUS_NO_MEMORY;
    record->tag = 'M';
    record->subtag = kMoverRamp;
    data = attribute_data(record);
    std::memset(data, 0, 4);
    changed = true;
  }
  if (be16_read(data) != uint16_t(first) || be16_read(data + 2) != uint16_t(second)) changed = true;
  be16_write(data, uint16_t(first));
  be16_write(data + 2, uint16_t(second));
  item->subtag |= kMoverPanScan;
  return changed ? STATUS_OK : STATUS_CONTINUE;
}
