// Stepping by drawing over the runs of a layer's exposure column.
#include "player/drawing_step.h"

#include "camera/column_layer.h"
#include "compositor/compositor_context.h"
#include "scene/exposure_column.h"
#include "scene/scene_record.h"

namespace {

// The column frame where the run holding column frame x begins; the column's length when x lies
// past its last run.
int64_t run_start(ExposureColumn* column, int64_t x, uint32_t* length) {
  *length = 0;
  if (x >= int64_t(column->total_length)) return column->total_length;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, uint32_t(x)) != 0) return x;
  const ExposureRun* run = column_cursor_run(&cursor);
  if (!run) return column->total_length;
  *length = run->length;
  return x - int64_t(cursor.offset);
}

}  // namespace

uint32_t drawing_step_frame(const ColumnLayer* layer, uint32_t current, int32_t direction,
                            uint32_t first, uint32_t end) {
  const ColumnEntry* level = layer ? layer->level : nullptr;
  ExposureColumn* column = level ? level->column : nullptr;
  if (!column || end <= first) return current;
  const CompositorEntry* entry = layer->entry;
  // Output frame = column frame + shift.
  const int64_t shift = entry ? int64_t(entry->start) - int64_t(entry->in_point) : 0;
  const int64_t x = int64_t(current) - shift;
  if (x < 0) return direction > 0 ? uint32_t(shift < int64_t(first) ? first : shift) : current;
  uint32_t length = 0;
  const int64_t start = run_start(column, x, &length);
  if (direction > 0) {
    const int64_t next = length ? start + length + shift : int64_t(end);
    return next >= int64_t(end) || next <= int64_t(current) ? first : uint32_t(next);
  }
  if (start == 0 || start + shift <= int64_t(first)) return end - 1;
  uint32_t previous_length = 0;
  const int64_t previous = run_start(column, start - 1, &previous_length) + shift;
  return previous < int64_t(first) ? first : uint32_t(previous);
}
