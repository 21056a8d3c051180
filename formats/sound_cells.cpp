// Walking the sound cells of an entry list over a stretch of the output timeline.
#include "formats/sound_cells.h"

#include <algorithm>

#include "compositor/compositor_flags.h"
#include "compositor/compositor_sound.h"
#include "scene/exposure_column.h"
#include "sound/sound_item.h"

namespace {

// Finds the sounds in a stretch of output time by clipping it to each entry, moving it into
// x-sheet time and following the column's exposure runs there. Each run that resolves to a sound
// item is moved back to output time and handed to the visitor. The caller's clipping keeps from at
// or after the entry's start, so the subtraction of the start cannot wrap.
void layer_walk(CompositorEntry* entry, ColumnEntry* level, uint64_t from, uint64_t to,
                SoundCellVisit visit, void* data) {
  ExposureColumn* column = level->column;
  if (!column) return;
  // Output position p shows x-sheet position p - start + in_point.
  const uint64_t shift_in = uint64_t(entry->in_point) * 256;
  const uint64_t shift_start = uint64_t(entry->start) * 256;
  // With start 10 and in_point 4, output frame 12 reads x-sheet frame 12 - 10 + 4 = 6.
  const uint64_t x_from = from - shift_start + shift_in;
  const uint64_t x_to = to - shift_start + shift_in;
  ColumnCursor cursor;
  if (column_cursor_init(&cursor, column, uint32_t(x_from / 256)) != STATUS_OK) return;
  while (const ExposureRun* run = column_cursor_run(&cursor)) {
    // The cursor may land inside a run; taking off its offset gives the run's true beginning,
    // which can lie before x_from.
    const uint64_t a = uint64_t(cursor.frame - cursor.offset) * 256;
    const uint64_t b = a + uint64_t(run->length) * 256;
    if (a >= x_to) return;
    const uint32_t code = column_resolve_code(column, run->code);
    if (AttributeRecord* item = sound_item_of(entry->xsheet->scene, code)) {
      SoundCellRun cell{item, code, a + shift_start - shift_in,
                        std::max(a, x_from) + shift_start - shift_in,
                        std::min(b, x_to) + shift_start - shift_in};
      visit(cell, data);
    }
    // Jumps to the run's end, provided that frame still fits the cursor's 32 bits.
    if (b / 256 > UINT32_MAX || column_cursor_seek(&cursor, uint32_t(b / 256)) != STATUS_OK) return;
  }
}

}  // namespace

void sound_cells_walk(CompositorEntry* list, uint64_t from, uint64_t to, SoundCellVisit visit,
                      void* data) {
  for (CompositorEntry* entry = list; entry; entry = entry->next) {
    if (!entry->xsheet || !entry->xsheet->scene) continue;
    const uint64_t start = uint64_t(entry->start) * 256;
    const uint64_t end = uint64_t(entry->end) * 256;
    const uint64_t f = std::max(from, start), t = std::min(to, end);
    if (f >= t) continue;
    for (ColumnLayer* layer = entry->layers; layer; layer = layer->next) {
      if ((layer->layer_flags & kLayerSwitchedOff) || !layer->level) continue;
      layer_walk(entry, layer->level, f, t, visit, data);
    }
  }
}
