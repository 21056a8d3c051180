// Pasting clipboard entries into a column: the three length rules (as copied, scaled by a
// factor, numbered after the drawings' names), re-entering remap-form codes into the target
// column's remap table, and the paste itself.
#include <cstring>

#include "scene/change_history.h"
#include "scene/column_edits.h"
#include "scene/scene_record.h"
#include "scene/span_write.h"

namespace {
bool is_digit(char c) { return c >= '0' && c <= '9'; }

uint64_t read_number(const char* text) {
  uint64_t value = 0;
  // Reading stops once the value reaches 32 bits, so a long row of digits cannot overflow the
  // 64-bit sum.
  for (; is_digit(*text) && value < 0xFFFFFFFFull; ++text) value = value * 10 + uint64_t(*text - '0');
  return value;
}

const char* object_name(SceneRecord* scene, uint32_t code) {
  if (!scene || !cell_is_id(code)) return nullptr;
  ObjectSlot* slot = object_slot_find(scene, code);
  return slot ? slot->node.name : nullptr;
}

// The gap between the numbers at the first difference of two names, or 0 when the names do not
// differ in a number there.
uint32_t name_number_gap(const char* a, const char* b) {
  uint32_t i = 0;
  while (a[i] && a[i] == b[i]) ++i;
  // Both names must have a digit where they first differ. For A109 and A112 the common part is A1,
  // and the rest reads as 9 and 12, a gap of 3.
  if (!is_digit(a[i]) || !is_digit(b[i])) return 0;
  uint64_t x = read_number(a + i);
  uint64_t y = read_number(b + i);
  uint64_t gap = x > y ? x - y : y - x;
  // Names such as A01 and A1 differ in text but not in number. They count as one frame, because 0
  // would tell the caller that there is no number.
  if (gap == 0) return 1;
  return gap > 0xFFFFFFFFull ? 0 : uint32_t(gap);
}

// The cell code an entry takes in the target column.
uint32_t paste_code(ExposureColumn* column, const ClipEntry& entry) {
  // A remap index only has meaning in the table of the column it was copied from. The resolved id
  // is therefore entered in the target's table and the 24 modifier bits are kept; if the table has
  // no room, the plain id is pasted without them.
  if (!cell_is_remap(entry.stored) || !cell_is_id(entry.resolved)) return entry.stored;
  uint32_t base = column_remap_entry(column, entry.resolved);
  return base ? base | (entry.stored & 0xFFFFFF) : entry.resolved;
}

uint32_t write_entries(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                       uint32_t factor, uint32_t skip, int numbered) {
  ExposureColumn* column = cursor->column;
  SceneRecord* scene = column->owner;
  uint32_t i = 0;
  return span_write(cursor, count, [&]() {
    uint32_t length = clip_entry_length(scene, entries, count, i, factor, numbered);
    // Only the first run is shortened, and it keeps at least one frame: length 5 with skip 2 gives
    // 3, with skip 7 it gives 1.
    if (i == 0) length -= skip < length ? skip : length - 1;
    ExposureRun run = {length, paste_code(column, entries[i])};
    i += 1;
    return run;
  });
}

Status paste(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count, uint32_t factor,
             uint32_t skip, int numbered) {
  cursor->last_length = 0;
  SceneRecord* scene = cursor->column->owner;
  uint32_t first = 0;
  // Entries that lie wholly inside the skipped part are dropped first. With lengths 4 and 6 and
  // skip 5, the first goes, skip becomes 1 and the second is pasted with 5 frames. After the loop
  // skip is smaller than the first remaining length, so the subtractions below cannot wrap.
  while (first < count) {
    uint32_t length = clip_entry_length(scene, entries, count, first, factor, numbered);
    if (length > skip) break;
    skip -= length;
    first += 1;
  }
  // Everything was skipped: the column is untouched and last_length stays 0, so the recorded
  // variant notes nothing.
  if (first == count) return STATUS_OK;
  entries += first;
  count -= first;
  if (count == 1) {
    // A single entry has no successor to take a number from, so its length is the copied or scaled
    // one even in a numbered paste.
    uint32_t length = clip_entry_length(scene, entries, 1, 0, factor, numbered) - skip;
    return column_insert_run(cursor, length, paste_code(cursor->column, entries[0]));
  }
  Status status = column_split_run(cursor);
  if (status == STATUS_OK) status = column_sequence_open(cursor, count);
  if (status != STATUS_OK) return status;
  uint32_t frames;
  if (numbered) {
    frames = column_write_clip_runs_numbered(cursor, entries, count, factor, skip);
  } else if (factor >= 2) {
    frames = column_write_clip_runs_scaled(cursor, entries, count, factor, skip);
  } else {
    frames = column_write_clip_runs(cursor, entries, count, skip);
  }
  column_sequence_finish(cursor, frames);
  return STATUS_OK;
}
}  // namespace

uint32_t clip_entry_length(SceneRecord* scene, const ClipEntry* entries, uint32_t count,
                           uint32_t i, uint32_t factor, int numbered) {
  const ClipEntry& entry = entries[i];
  const bool sound = object_kind_of(scene, entry.resolved) == 'S';
  const uint32_t scaled = factor >= 2 && !sound ? entry.length * factor : entry.length;
  // The last entry has no next name and takes the scaled length. Earlier ones ignore the factor:
  // drawings named A3 and A7 give the first entry 4 frames, and entries whose names are missing or
  // hold no number at the first difference keep their copied length.
  if (!numbered || i + 1 >= count) return scaled;
  const char* name = object_name(scene, entry.resolved);
  const char* next_name = object_name(scene, entries[i + 1].resolved);
  if (!name || !next_name) return entry.length;
  uint32_t gap = name_number_gap(name, next_name);
  return gap ? gap : entry.length;
}

uint32_t column_write_clip_runs(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                                uint32_t skip) {
  return write_entries(cursor, entries, count, 1, skip, 0);
}

uint32_t column_write_clip_runs_numbered(ColumnCursor* cursor, const ClipEntry* entries,
                                         uint32_t count, uint32_t factor, uint32_t skip) {
  return write_entries(cursor, entries, count, factor, skip, 1);
}

uint32_t column_write_clip_runs_scaled(ColumnCursor* cursor, const ClipEntry* entries,
                                       uint32_t count, uint32_t factor, uint32_t skip) {
  return write_entries(cursor, entries, count, factor, skip, 0);
}

Status column_paste(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                    uint32_t factor, uint32_t skip, int numbered) {
  return paste(cursor, entries, count, factor, skip, numbered);
}

Status column_paste_recorded(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                             uint32_t factor, uint32_t skip, int numbered) {
  if (count == 0) return STATUS_OK;
  // The frame is taken before the paste, since the cursor may move while runs are written.
  const uint32_t frame = cursor->frame;
  Status status = paste(cursor, entries, count, factor, skip, numbered);
  // The test is on the inserted length and not on the status, so frames left behind by a paste
  // that failed are recorded too.
  if (cursor->last_length) {
    change_history_record_insert(cursor->column, frame, cursor->last_length);
    column_note_insert(cursor->column, cursor->last_length, frame);
  }
  return status;
}
