// Memory figures and the header reads of pictures and sounds for the scene and item properties.
#include "windows/level/scene_properties.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/path_buffer.h"
#include "foundation/temp_file_path.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/station.h"
#include "scene/xsheet_format.h"

// Turns scene data into the numbers the properties show: byte counts scaled to a unit, sizes
// decoded from big-endian header bytes, memory sums over linked record chains, swap file sizes and
// play lengths. chain_memory is the base that item_memory and scene_records_memory build on, and
// its 64-bit sums are what memory_figure is made to scale. The functions keep no state of their
// own between calls.
uint64_t memory_figure(uint64_t v, uint32_t* unit, uint32_t max_unit) {
  // Each unit takes over above 8 of it: above 2^53 PB, 2^43 TB, 2^33 GB, 2^23 MB, 8,192 kB.
  uint32_t u = kUnitBytes;
  if (v > (uint64_t(1) << 53)) u = kUnitPB;
  else if (v > (uint64_t(1) << 43)) u = kUnitTB;
  else if (v > (uint64_t(1) << 33)) u = kUnitGB;
  else if (v > (uint64_t(1) << 23)) u = kUnitMB;
  else if (v > 8192) u = kUnitKB;
  // The cap keeps a large count in a smaller unit: 2^44 bytes with a maximum of GB gives 16,384
  // GB.
  u = std::min(u, max_unit);
  *unit = u;
  // Bytes must leave here, as a shift of 0 would make shift - 1 below wrap around.
  if (u == kUnitBytes) return v;
  // The highest bit shifted out decides the rounding: 9,000 bytes give 8 plus a set bit 9, so 9
  // kB.
  const uint32_t shift = 10 * u;
  // Half up without overflow at the top of the range.
  return (v >> shift) + ((v >> (shift - 1)) & 1);
}

bool picture_header_sizes(const uint8_t* d, uint32_t length, PictureSizes* out) {
  // On false, out is left untouched.
  if (!d || length < 6) return false;
  *out = PictureSizes{be16_read(d), be16_read(d + 2), be16_read(d + 4), false, 0, 0};
  // The second size ends at byte 163, so 164 bytes are needed.
  if (length > 163 && (d[6] & 0x40)) {
    out->second = true;
    out->second_width = be16_read(d + 160);
    out->second_height = be16_read(d + 162);
  }
  return true;
}

SoundSizes sound_header_sizes(const uint8_t* d, uint32_t length) {
  SoundSizes s{22050, 0, 0, false};
  // Samples, category and stereo stay 0 and false along with the default rate.
  if (!d || length < 12) return s;
  s.rate = be32_read(d);
  s.samples = be32_read(d + 8);
  if (length > 15) {
    s.category = d[15];
    s.stereo = d[14] == 1;
  }
  return s;
}

uint64_t chain_memory(MemHandle chain) {
  uint64_t total = 0;
  for (MemHandle handle = chain; handle;) {
    const AttributeRecord* record = attribute_record(handle);
    // A handle without a record ends the walk, and the sum so far stands.
    if (!record) break;
    total += (uint64_t(kAttributeHeaderSize) + record->size + 15) & ~uint64_t(3);
    handle = record->next;
  }
  return total;
}

uint64_t item_memory(const ObjectSlot* slot) {
  const AttributeRecord* head = attribute_record(slot->head);
  // A name of 10 characters counts 8, one of 3 counts 0.
  const uint64_t name = slot->node.name ? std::strlen(slot->node.name) & ~size_t(3) : 0;
  return name + 16 + (head ? chain_memory(head->next) : 0);
}

uint64_t scene_records_memory(const SceneRecord* scene) {
  uint64_t total = 3488 + chain_memory(scene->attributes);
  for (const XsheetRecord* x = scene->xsheets; x; x = x->next) {
    total += 128 + chain_memory(x->attributes);
    for (const ColumnEntry* level = x->levels; level; level = level->next) {
      total += 160 + chain_memory(level->attributes);
    }
  }
  for (const ExposureColumn* column = scene->columns; column; column = column->next) {
    total += 152 + chain_memory(column->attributes);
    for (const ExposureBlock* block = column->first_block; block; block = block->next) total += 4040;
  }
  for (const IdTablePage* page = scene->pages; page; page = page->next) total += 16424;
  return total;
}

uint64_t swap_file_bytes(const ObjectSlot* slot, char* path) {
  char own[kPathSize];
  char* buffer = path ? path : own;
  buffer[0] = 0;
  const uint32_t number = slot->swap[kSwapFileNumber];
  if (number == 0 || temp_file_path(buffer, number, station_user_number()) != STATUS_OK) {
    // Empties the buffer again, so that no partly built path reaches the caller.
    buffer[0] = 0;
    return 0;
  }
  struct stat info;
  if (stat(buffer, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return uint64_t(info.st_size);
}

namespace {

uint32_t longest_level(const XsheetRecord* xsheet) {
  uint32_t longest = 0;
  for (const ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->column) longest = std::max(longest, level->column->total_length);
  }
  return longest;
}

}  // namespace

uint32_t xsheet_play_length(const SceneRecord* scene, XsheetRecord* xsheet) {
  if (xsheet) {
    FrameFormat format;
    xsheet_format_get(xsheet, &format);
    if (format.interval_second) {
      // The interval is counted from 1 with both ends included: 10 to 20 is 11 frames, a missing
      // first frame counts as 1, and an end before the start gives 0.
      const uint32_t first = format.interval_first ? format.interval_first : 1;
      return format.interval_second >= first ? format.interval_second - first + 1 : 0;
    }
    return longest_level(xsheet);
  }
  uint32_t longest = 0;
  // A null scene gives a length of 0.
  for (const XsheetRecord* x = scene ? scene->xsheets : nullptr; x; x = x->next) {
    longest = std::max(longest, longest_level(x));
  }
  return longest;
}
