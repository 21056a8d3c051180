// The x-sheet window's commands on a range of cells of one exposure column: renaming and
// renumbering the exposed drawings, reversing frames, stepping picture modes and re-timing runs.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "scene/column_edits.h"
#include "scene/object_paths.h"
#include "scene/run_blocks.h"
#include "scene/scene_change.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {
// A stretch of the range: its first frame, length and stored code.
struct Stretch {
  uint32_t frame;
  uint32_t length;
  uint32_t code;
};

struct Range {
  uint32_t first;
  uint32_t end;
};

// The frames a command works on: [first, end) clipped to the column, or the whole run under the
// first frame when end is not above first. Empty when the cursor cannot be placed.
Range range_of(ExposureColumn* column, uint32_t first, uint32_t end) {
  if (first >= column->total_length) return {first, first};
  if (end <= first) {
    ColumnCursor cursor;
    if (column_cursor_init(&cursor, column, first) != STATUS_OK) return {first, first};
    ExposureRun* run = column_cursor_run(&cursor);
    if (!run) return {first, first};
    uint32_t start = first - cursor.offset;
    return {start, start + run->length};
  }
  return {first, std::min(end, column->total_length)};
}

std::vector<Stretch> stretches_of(ExposureColumn* column, Range range) {
  std::vector<Stretch> stretches;
  if (range.end <= range.first) return stretches;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, range.first) != STATUS_OK) return stretches;
  const uint32_t frames = range.end - range.first;
  uint32_t n = column_read_runs(&cursor, nullptr, frames);
  std::vector<ClipEntry> entries(n);
  column_read_runs(&cursor, entries.data(), frames);
  uint32_t frame = range.first;
  for (const ClipEntry& entry : entries) {
    stretches.push_back({frame, entry.length, entry.stored});
    frame += entry.length;
  }
  return stretches;
}

// Replaces a stretch by a run of another code: the new run goes in before the old frames, which
// are then deleted, both recorded.
void stretch_replace(ExposureColumn* column, const Stretch& stretch, uint32_t code) {
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, stretch.frame) != STATUS_OK) return;
  ExposureRun run = {stretch.length, code};
  if (column_insert_runs(&cursor, &run, 1) != STATUS_OK) return;
  column_cursor_seek(&cursor, stretch.frame + stretch.length);
  column_delete_frames(&cursor, stretch.length);
}

void commit(ExposureColumn* column) {
  if (column->owner) scene_commit_pending(column->owner);
}

// Calls the rule for every stretch of the range and puts in the codes it answers (0 keeps the
// stretch as it is).
template <class Rule>
void stretches_rewrite(ColumnEntry* level, uint32_t first, uint32_t end, Rule rule) {
  ExposureColumn* column = level->column;
  if (!column) return;
  for (const Stretch& stretch : stretches_of(column, range_of(column, first, end))) {
    uint32_t code = rule(column, stretch.code);
    if (code != 0 && code != stretch.code) stretch_replace(column, stretch, code);
  }
  commit(column);
}

// The cell code showing the object found under the new name in the old object's container, with
// the old cell's modifiers; 0 when the name names no item.
uint32_t code_for_name(ExposureColumn* column, ObjectSlot* old_slot, uint32_t code,
                       const char* name) {
  SceneRecord* scene = column->owner;
  PathContext context = path_context_root(scene);
  path_context_enter(object_container(old_slot, scene), &context);
  ObjectSlot* found = path_context_find(&context, name);
  if (!found || object_is_container(found)) return 0;
  const uint32_t id = object_id_of(found);
  if (cell_is_id(code)) return id | (code & 0xFFF);
  uint32_t index = column_remap_entry(column, id);
  return index ? index | (code & 0xFFFFFF) : id;
}

ObjectSlot* shown_object(ExposureColumn* column, uint32_t code) {
  if (!cell_is_id(code) && !cell_is_remap(code)) return nullptr;
  uint32_t id = column_resolve_code(column, code);
  return (id & kIdBit) && column->owner ? object_slot_find(column->owner, id & ~0xFFFu) : nullptr;
}

// The name with its last number changed by delta; one leading zero more when asked.
std::string number_changed(const char* name, int32_t delta, bool extra_zero) {
  std::string text = name;
  size_t end = text.size();
  while (end > 0 && !(text[end - 1] >= '0' && text[end - 1] <= '9')) --end;
  size_t start = end;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  if (start == end || end - start > 9) return "";
  const std::string digits = text.substr(start, end - start);
  int64_t value = std::stoll(digits) + delta;
  if (value < 0) return "";
  std::string number = std::to_string(value);
  size_t width = digits.size() > 1 && digits[0] == '0' ? digits.size() : 0;
  if (extra_zero) width = number.size() + 1;
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return text.substr(0, start) + number + text.substr(end);
}

uint32_t picture_mode_step(uint32_t mode, uint32_t command) {
  static const uint8_t kUp[8] = {1, 2, 3, 3, 4, 0, 5, 6};
  static const uint8_t kDown[8] = {5, 0, 1, 2, 4, 6, 7, 7};
  return command == kStepModeUp ? kUp[mode] : kDown[mode];
}
}  // namespace

void column_cells_rename(const char* text, ColumnEntry* level, uint32_t first, uint32_t end) {
  const bool relative = std::strncmp(text, "//", 2) == 0;
  if (!relative && std::strlen(text) > kPathTextSize - 2) return;
  stretches_rewrite(level, first, end, [text, relative](ExposureColumn* column, uint32_t code) {
    ObjectSlot* slot = shown_object(column, code);
    if (!slot) return 0u;
    const char* old_name = slot->node.name;
    char name[kPathTextSize];
    if (relative) {
      path_resolve_relative(old_name, text, name, nullptr);
    } else {
      std::string made = std::string(text) + (old_name + path_number_start(old_name, 0));
      if (made.size() >= kPathTextSize) return 0u;
      std::memcpy(name, made.c_str(), made.size() + 1);
    }
    return code_for_name(column, slot, code, name);
  });
}

void column_cells_renumber(ColumnEntry* level, uint32_t first, uint32_t end, int32_t delta) {
  stretches_rewrite(level, first, end, [delta](ExposureColumn* column, uint32_t code) {
    ObjectSlot* slot = shown_object(column, code);
    if (!slot) return 0u;
    const char* old_name = slot->node.name;
    std::string name = number_changed(old_name, delta, false);
    if (name.empty()) return 0u;
    uint32_t found = code_for_name(column, slot, code, name.c_str());
    if (!found && delta <= 0 && name.size() < std::strlen(old_name)) {
      name = number_changed(old_name, delta, true);
      found = code_for_name(column, slot, code, name.c_str());
    }
    return found;
  });
}

void column_cells_step_mode(ColumnEntry* level, uint32_t first, uint32_t end, uint32_t command) {
  stretches_rewrite(level, first, end, [command](ExposureColumn* column, uint32_t code) {
    ObjectSlot* slot = cell_is_id(code) ? shown_object(column, code) : nullptr;
    const uint8_t kind = slot ? object_head(slot)->tag : 0;
    if (kind != 'P' && kind != 'X') return 0u;
    if (command == kStepModeToggleR) return code ^ 0x800u;
    if (command == kStepModeUp || command == kStepModeDown) {
      return (code & ~0x700u) | (picture_mode_step((code >> 8) & 7, command) << 8);
    }
    return (code & ~0xF00u) | (command & 0xF00u);
  });
}

void column_frames_reverse(ColumnEntry* level, uint32_t first, uint32_t end) {
  ExposureColumn* column = level->column;
  if (!column) return;
  const Range range = range_of(column, first, end);
  std::vector<Stretch> stretches = stretches_of(column, range);
  if (stretches.empty()) return;
  ColumnCursor cursor;
  for (const Stretch& stretch : stretches) {
    // A cursor at the column's end stands after the last run, which is a place to insert at.
    if (column_cursor_init(&cursor, column, range.end) != STATUS_OK && range.end != column->total_length) return;
    ExposureRun run = {stretch.length, stretch.code};
    column_insert_runs(&cursor, &run, 1);
  }
  if (column_cursor_init(&cursor, column, range.first) == STATUS_OK) {
    column_delete_frames(&cursor, range.end - range.first);
  }
  commit(column);
}

void column_runs_retime(ColumnEntry* level, uint32_t first, uint32_t end, uint32_t count) {
  ExposureColumn* column = level->column;
  if (!column) return;
  const Range range = range_of(column, first, end);
  std::vector<Stretch> stretches = stretches_of(column, range);
  if (stretches.empty()) return;
  std::vector<ExposureRun> runs;
  for (size_t i = 0; i < stretches.size(); ++i) {
    runs.push_back({uint32_t((uint64_t(count) + 1 + (i & 1)) >> 1), stretches[i].code});
  }
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, range.first) != STATUS_OK) return;
  column_delete_frames(&cursor, range.end - range.first);
  column_cursor_seek(&cursor, range.first);
  column_insert_runs(&cursor, runs.data(), uint32_t(runs.size()));
  column_cursor_seek(&cursor, range.first ? range.first - 1 : 0);
  column_cursor_merge_runs(&cursor);
  commit(column);
}
