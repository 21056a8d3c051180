// Allocation and initial values of the document model's records: scenes, x-sheets, levels,
// exposure columns and scene entries, each from its own free list of allocation blocks.
#include "scene/scene_record.h"

#include <cstdlib>
#include <cstring>

#include "foundation/clock.h"
#include "scene/cell_clipboard.h"
#include "scene/change_history.h"
#include "scene/scene_list.h"

namespace {
RecordPool<SceneRecord, kScenesPerBlock> g_scenes;
RecordPool<XsheetRecord, kXsheetsPerBlock> g_xsheets;
RecordPool<ColumnEntry, kLevelsPerBlock> g_levels;
RecordPool<ExposureColumn, kColumnsPerBlock> g_columns;
RecordPool<SceneEntry, kSceneEntriesPerBlock> g_entries;

// malloc leaves the memory unset, so each header field is written here. The runs stay unwritten,
// and count 0 marks them as unused.
ExposureBlock* run_block_new() {
  auto* block = static_cast<ExposureBlock*>(std::malloc(sizeof(ExposureBlock)));
  if (!block) return nullptr;
  block->next = nullptr;
  block->previous = nullptr;
  block->back_link = nullptr;
  block->count = 0;
  block->flags = kBlockMayHoldEqual;
  block->frames = 0;
  return block;
}

// With a null back link list_unlink does nothing, so a record that was never linked can still be
// released. self holds the record's own address, which a bytewise copy would carry over wrongly.
template <class T>
void clear_links(T* record) {
  record->next = nullptr;
  record->previous = nullptr;
  record->back_link = nullptr;
  record->self = record;
}
}  // namespace

ExposureBlock* exposure_block_new() { return run_block_new(); }

void scene_record_init(SceneRecord* scene) {
  // The block link must survive the memset: it ties the record to its allocation block and marks
  // it as live. The wipe frees nothing, so a scene that still holds lists must be emptied first.
  void* block = scene->block;
  std::memset(static_cast<void*>(scene), 0, sizeof(SceneRecord));
  scene->block = block;
  clear_links(scene);
  // 0 would be a real frame number, so unset needs its own value.
  scene->history.edit_frame = -1;
  scene->external.options[0] = 255;
  date_now(&scene->time_stamp);
  change_history_clear(scene);
}

void xsheet_record_init(XsheetRecord* xsheet) {
  void* block = xsheet->block;
  std::memset(static_cast<void*>(xsheet), 0, sizeof(XsheetRecord));
  xsheet->block = block;
  clear_links(xsheet);
  xsheet->minus_one_word = -1;
  // A negative width means no stored window place; the zero left by the memset would count as a
  // width.
  xsheet->window_rect[2] = -1;
  xsheet->side_width = -1;
}

void column_entry_init(ColumnEntry* level) {
  static const uint8_t kSettings[kLevelSettingBytes] = {255, 255, 255, 255, 255, 255,
                                                        0,   0,   255, 255, 143, 255};
  void* block = level->block;
  std::memset(static_cast<void*>(level), 0, sizeof(ColumnEntry));
  level->block = block;
  clear_links(level);
  // A new level starts in one group, bit 0 of the first word.
  level->groups[0] = 1;
  std::memcpy(level->settings, kSettings, sizeof kSettings);
}

void scene_entry_init(SceneEntry* entry) {
  void* block = entry->block;
  std::memset(static_cast<void*>(entry), 0, sizeof(SceneEntry));
  entry->block = block;
  clear_links(entry);
  entry->flags = 0x80000000u;
  entry->scene_date.second = 0xFFFFFFFFu;
  entry->change_date.second = 0xFFFFFFFFu;
}

// Null without memory. The new scene has reference count 0 until scene_retain is called.
SceneRecord* scene_record_new() {
  SceneRecord* scene = pool_take(&g_scenes);
  if (scene) scene_record_init(scene);
  return scene;
}

XsheetRecord* xsheet_record_new() {
  XsheetRecord* xsheet = pool_take(&g_xsheets);
  if (xsheet) xsheet_record_init(xsheet);
  return xsheet;
}

ColumnEntry* column_entry_new() {
  ColumnEntry* level = pool_take(&g_levels);
  if (level) column_entry_init(level);
  return level;
}

SceneEntry* scene_entry_new() {
  SceneEntry* entry = pool_take(&g_entries);
  if (entry) scene_entry_init(entry);
  return entry;
}

ExposureColumn* column_record_new() {
  ExposureColumn* column = pool_take(&g_columns);
  if (!column) return nullptr;
  void* block = column->block;
  std::memset(static_cast<void*>(column), 0, sizeof(ExposureColumn));
  column->block = block;
  clear_links(column);
  column->first_block = run_block_new();
  if (!column->first_block) {
    // A column is handed out only with a first block, so without one the record goes back to its
    // pool.
    pool_give(&g_columns, column);
    return nullptr;
  }
  // The block points back into the column record, so the record must not move while it holds
  // blocks.
  column->first_block->back_link = &column->first_block;
  return column;
}

void column_record_free(ExposureColumn* column) {
  // Read before the release, which gives the record back to its pool.
  SceneRecord* owner = column->owner;
  column_record_release(column);
  if (owner) change_history_clear(owner);
}

void column_record_release(ExposureColumn* column) {
  list_unlink(column);
  chain_free(&column->attributes, 0);
  while (column->first_block) {
    ExposureBlock* block = column->first_block;
    // Unlinking writes the next block into first_block through the back link, which is what ends
    // this loop. A block whose back link is null would stay first and be freed twice.
    list_unlink(block);
    std::free(block);
  }
  if (column->remap) mem4_free(column->remap[0]);
  column->remap = nullptr;
  pool_give(&g_columns, column);
}

void scene_record_free(SceneRecord* scene) { pool_give(&g_scenes, scene); }
void xsheet_record_free(XsheetRecord* xsheet) { pool_give(&g_xsheets, xsheet); }
void column_entry_free(ColumnEntry* level) { pool_give(&g_levels, level); }
void scene_entry_release(SceneEntry* entry) { pool_give(&g_entries, entry); }

void scene_retain(SceneRecord* scene) { scene->reference_count += 1; }

SceneBlock* scene_blocks_first() { return g_scenes.blocks; }
