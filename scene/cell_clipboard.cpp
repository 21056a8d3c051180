// Filling, clearing and following the cell clipboard, and the length a paste of it would take.
#include "scene/cell_clipboard.h"

#include <algorithm>

#include "scene/column_edits.h"
#include "scene/run_blocks.h"
#include "scene/scene_record.h"

namespace {
// Keeps one table of copied cell entries per scene, along with a module-wide pointer to the scene
// that filled its table last. A fill counts the runs, makes room, reads them and then corrects the
// first entry when the copy began inside a sound. Later id changes are carried into the table, or
// empty it. Measuring a paste and performing it both take their hold from clipboard_hold, so the
// two follow one rule.
SceneRecord* g_owner = nullptr;

// A start is held in the low 12 bits of an id as start + 255, so 3840 is the last that fits: 3840
// + 255 = 4095.
constexpr uint32_t kSoundIdStartMax = 3840;
constexpr uint32_t kSoundRemapStartMax = 65535;

// Only bits set in mask count: with 0xFFFFF000, 0x12345 and 0x12001 match. A mask of 0 matches
// everything.
bool matches(uint32_t v, uint32_t value, uint32_t mask) { return ((v ^ value) & mask) == 0; }

bool has_entries(const SceneRecord* scene) {
  return scene && scene->clipboard.table && scene->clipboard.entry_count;
}

// Makes the first entry of a copy that starts inside a sound cell start the sound where the
// copy starts, keeping its sub-item.
void sound_start_follow(SceneRecord* scene, const ColumnCursor* cursor, ClipEntry* entry) {
  ExposureColumn* column = cursor->column;
  uint32_t id = entry->resolved & ~0xFFFu;
  if (object_kind_of(scene, entry->resolved) != 'S') return;
  uint32_t code = entry->stored;
  uint32_t start = 0;
  uint32_t sub_item = 0;
  if (cell_is_remap(code)) {
    start = (code >> 8) & 0xFFFF;
    sub_item = code & 0xFF;
  } else {
    // The low 12 bits hold either a sub-item (0 to 255) or a start (256 and up), never both.
    uint32_t low = code & 0xFFF;
    if (low >= 256) {
      start = low - 255;
    } else {
      sub_item = low;
    }
  }
  // A cell with start 5 copied from offset 10 begins at 15, which is written as low bits 270.
  uint64_t new_start = uint64_t(start) + cursor->offset;
  if (new_start <= kSoundIdStartMax && (new_start == 0 || sub_item == 0)) {
    uint32_t low = new_start ? uint32_t(new_start) + 255 : sub_item;
    entry->stored = entry->resolved = id | low;
    return;
  }
  // A start together with a sub-item, or a start above 3840, needs a remap entry of the column.
  // Without one the entry stays as it was read.
  uint32_t base = column_remap_entry(column, id);
  if (!base) return;
  // The start has 16 bits in a remap code; a larger one would spill into the base.
  uint32_t kept = uint32_t(std::min<uint64_t>(new_start, kSoundRemapStartMax));
  entry->stored = base | (kept << 8) | sub_item;
  entry->resolved = id;
}
}  // namespace

SceneRecord* clipboard_owner() { return g_owner; }
void clipboard_owner_reset() { g_owner = nullptr; }

void clipboard_clear(SceneRecord* scene) {
  CellClipboard& clip = scene->clipboard;
  if (clip.table) {
    mem4_free(clip.table_handle);
    clip.table = nullptr;
    clip.table_handle = 0;
    clip.entry_count = 0;
    clip.frame_count = 0;
    clip.capacity = 0;
  }
  // The test looks at the owner's table, not the argument's, so clearing another scene leaves the
  // owner in place.
  if (g_owner && !g_owner->clipboard.table) g_owner = nullptr;
}

void clipboard_fill(SceneRecord* scene, const ColumnCursor* cursor, uint32_t frames) {
  CellClipboard& clip = scene->clipboard;
  uint32_t entries = frames;
  if (cursor) {
    const ExposureColumn* column = cursor->column;
    // A cursor at or past the column's end leaves 0 frames instead of wrapping.
    uint32_t left = column->total_length > cursor->frame ? column->total_length - cursor->frame : 0;
    frames = std::min(frames, left);
    // With a null table the call only counts, so the size is known before memory is requested.
    entries = column_read_runs(cursor, nullptr, frames);
  }
  // The flag is dropped on every fill, so a caller filling from objects has to set it afterwards.
  scene->flags &= ~kSceneClipboardFromObjects;
  if (entries == 0) return;
  // The source key changes only with the contents it describes.
  if (cursor) clip.source_key = cursor->column->owner_key;
  // A table that is large enough is reused. Clearing a small one may also forget the owner, which
  // is set again below.
  if (clip.table && clip.capacity < entries) clipboard_clear(scene);
  if (!clip.table) {
    MemHandle handle = 0;
    auto* table = static_cast<ClipEntry*>(mem4_alloc(uint64_t(entries) * sizeof(ClipEntry), &handle));
    if (!table) return;
    clip.table = table;
    clip.table_handle = handle;
    clip.capacity = entries;
  }
  clip.frame_count = frames;
  clip.entry_count = entries;
  g_owner = scene;
  if (!cursor) {
    std::fill(clip.table, clip.table + entries, ClipEntry{1, 0, 0});
    return;
  }
  column_read_runs(cursor, clip.table, frames);
  sound_start_follow(scene, cursor, &clip.table[0]);
}

void clipboard_drop_ids(SceneRecord* scene, uint32_t value, uint32_t mask) {
  CellClipboard& clip = scene->clipboard;
  if (!clip.table) return;
  for (uint64_t i = 0; i < clip.entry_count; ++i) {
    if (matches(clip.table[i].resolved, value, mask)) {
      clipboard_clear(scene);
      return;
    }
  }
}

void clipboard_rename_ids(SceneRecord* scene, uint32_t old_value, uint32_t new_value,
                          uint32_t mask) {
  CellClipboard& clip = scene->clipboard;
  if (!clip.table) return;
  const uint32_t new_id = new_value & ~0xFFFu;
  for (uint64_t i = 0; i < clip.entry_count; ++i) {
    ClipEntry& entry = clip.table[i];
    // A new value that is not an id replaces the whole entry. A remap code keeps its stored form
    // and only its resolved id changes. A plain id keeps its low 12 bits, so 0x5003 renamed to
    // 0x9000 becomes 0x9003.
    if (!cell_is_id(new_value)) {
      if (matches(entry.resolved, old_value, mask)) entry.stored = entry.resolved = new_value;
    } else if (cell_is_remap(entry.stored)) {
      if (matches(entry.resolved, old_value, mask)) {
        entry.resolved = (entry.resolved & 0xFFF) | new_id;
      }
    } else if (matches(entry.stored, old_value, mask)) {
      entry.stored = entry.resolved = (entry.stored & 0xFFF) | new_id;
    }
  }
}

Status clipboard_state(SceneRecord* scene) {
  if (has_entries(scene) || has_entries(g_owner)) return STATUS_OK;
  return STATUS_FAILED;
}

uint32_t clipboard_hold(const SceneRecord* scene, uint32_t step) {
  const bool from_objects = scene && (scene->flags & kSceneClipboardFromObjects) != 0;
  return from_objects && step >= 2 ? step : 1;
}

uint32_t sequence_length(SceneRecord* scene, uint32_t factor, int numbered) {
  const CellClipboard& clip = scene->clipboard;
  if (!has_entries(scene)) return 0;
  const uint32_t hold = clipboard_hold(scene, factor);
  const uint32_t count = uint32_t(clip.entry_count);
  // With a hold of 1 and no numbering the frames counted at the fill are already the answer.
  if (!numbered && hold < 2) return clip.frame_count;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    total += clip_entry_length(scene, clip.table, count, i, hold, numbered);
  }
  return uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
}

Status column_insert_clipboard(ColumnCursor* cursor, const ClipEntry* entries, uint32_t count,
                               uint32_t hold, uint32_t skip, int numbered) {
  const uint32_t factor = clipboard_hold(cursor->column->owner, hold);
  return column_paste_recorded(cursor, entries, count, factor, skip, numbered);
}
