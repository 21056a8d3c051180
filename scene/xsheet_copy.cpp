// Duplicating an x-sheet and measuring frame ranges.
#include "scene/xsheet_copy.h"

#include "foundation/byte_order.h"
#include "scene/attribute_chain.h"
#include "scene/column_edits.h"
#include "scene/scene_life.h"
#include "scene/scene_record.h"
#include "scene/xsheet_ops.h"

namespace {
// Levels without a column are passed over; an x-sheet with no columns answers 0.
uint32_t longest_column(const XsheetRecord* xsheet) {
  uint32_t longest = 0;
  for (const ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->column && level->column->total_length > longest) longest = level->column->total_length;
  }
  return longest;
}

// The x-sheet's format attribute: start and length words; false without one.
bool format_words(XsheetRecord* xsheet, uint32_t* start, uint32_t* length) {
  auto* data = static_cast<uint8_t*>(attribute_find_exact(xsheet->attributes, 'A', 6));
  // Start and length are the fifth and sixth words, at bytes 16 and 20, so a record under 24 bytes
  // does not hold both.
  if (!data || attribute_header(data)->size < 24) return false;
  *start = be32_read(data + 16);
  *length = be32_read(data + 20);
  return true;
}

// On failure the target may hold part of the blocks; the caller frees it together with the whole
// copy.
Status column_copy(const ExposureColumn* source, ExposureColumn* target) {
  target->owner_key = source->owner_key;
  Status status = column_append_blocks(source->first_block, target);
  if (status != STATUS_OK) return status;
  chain_copy(&source->attributes, &target->attributes, 0);
  return STATUS_OK;
}
}  // namespace

// The copy is built apart and linked into the scene as the last step, so each failure can simply
// free it without touching the scene's list.
Status xsheet_duplicate(XsheetRecord* source, const char* name, XsheetRecord* after, int share) {
  uint32_t count = 0;
  for (ColumnEntry* level = source->levels; level; level = level->next) ++count;
  XsheetRecord* copy = xsheet_record_new();
  if (!copy) return STATUS_NO_MEMORY;
  if (name && name[0]) name_buffer_set(&copy->name, name);
  copy->scene = source->scene;
  chain_copy(&source->attributes, &copy->attributes, 0);
  if (count == 0) {
    // Nothing to show: the record is not linked, and nothing else holds it.
    xsheet_free(copy);
    return STATUS_OK;
  }
  // Creates as many levels as the source has; the loop below then fills them pair by pair.
  if (!xsheet_add_levels(copy, nullptr, nullptr, source->levels, nullptr, 0, count, 0)) {
    xsheet_free(copy);
    return STATUS_NO_MEMORY;
  }
  ColumnEntry* from = source->levels;
  for (ColumnEntry* level = copy->levels; level && from; level = level->next, from = from->next) {
    level_settings_copy(from, level, nullptr);
    if (share) {
      // The new level came with a column of its own. It is remembered before the pointer is
      // replaced, and freed once its last reference is gone, while the source's column gains a
      // reference for the second user.
      ExposureColumn* own = level->column;
      level->column = from->column;
      from->column->reference_count += 1;
      if (own && --own->reference_count == 0) exposure_column_free(own, own->owner);
    } else if (from->column) {
      // A column copied only in part would lose frames: the whole copy is given up.
      if (Status status = column_copy(from->column, level->column); status != STATUS_OK) {
        xsheet_free(copy);
        return status;
      }
    }
  }
  xsheet_link(copy, source->scene, after);
  return STATUS_OK;
}

uint32_t xsheet_frame_range(SceneRecord* scene, XsheetRecord* xsheet, uint32_t* offset_out) {
  // A null x-sheet asks for the range of the whole scene; the scene is not used otherwise.
  if (xsheet) {
    uint32_t frames = longest_column(xsheet);
    // Without offset_out the format attribute is not consulted: the answer is the plain length of
    // the longest column.
    if (!offset_out) return frames;
    uint32_t start = 0, length = 0;
    *offset_out = 0;
    if (!format_words(xsheet, &start, &length)) return frames;
    // A stored length replaces the column length, even when it is the shorter one.
    if (length != 0) frames = length;
    if (start != 0) {
      *offset_out = start - 1;
      // Start counts from 1 and length from the sheet's beginning: start 11 and length 100 give
      // offset 10 and 90 frames. A start beyond the end gives 0 instead of wrapping.
      frames = frames > start - 1 ? frames - (start - 1) : 0;
    }
    return frames;
  }
  if (!offset_out) {
    uint32_t longest = 0;
    // This walks the scene's own column list, not the x-sheets' levels.
    for (ExposureColumn* column = scene->columns; column; column = column->next) {
      if (column->total_length > longest) longest = column->total_length;
    }
    return longest;
  }
  // Span and offset are gathered independently and may come from different x-sheets: start 11 with
  // length 100 and start 5 with length 60 give a span of 90 and an offset of 4.
  uint32_t span = 0;
  uint32_t smallest_start = 0;
  bool any_start = false;
  for (XsheetRecord* x = scene->xsheets; x; x = x->next) {
    uint32_t start = 0, length = 0;
    const bool has_format = format_words(x, &start, &length);
    if (!has_format || length == 0) {
      // Here the first level's column stands for the sheet, not the longest one as in the single
      // x-sheet case.
      length = x->levels && x->levels->column ? x->levels->column->total_length : 0;
    }
    // A start of 0 takes part as well, and as the smallest value it brings the scene's offset to
    // 0.
    if (has_format && (!any_start || start < smallest_start)) {
      smallest_start = start;
      any_start = true;
    }
    uint32_t frames = length;
    if (start != 0) frames = length > start - 1 ? length - (start - 1) : 0;
    if (frames > span) span = frames;
  }
  *offset_out = any_start && smallest_start != 0 ? smallest_start - 1 : 0;
  return span;
}
