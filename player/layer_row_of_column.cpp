// Finding a level's row in a layer list.
#include "player/layer_row_of_column.h"

#include "compositor/compositor_context.h"

// Counts rows in display order until the level turns up. For an entry with a shown level followed
// by a hidden one, visible_only answers 1 for both: the hidden level falls back on the row before
// it.
int32_t layer_row_of_column(const CompositorEntry* first, const ColumnEntry* level, bool visible_only) {
  if (!first || !level) return 0;
  int32_t row = 0;
  for (const CompositorEntry* entry = first; entry; entry = entry->next) {
    ++row;  // the entry's own row
    if (!entry->xsheet) continue;
    for (const ColumnEntry* column = entry->xsheet->levels; column; column = column->next) {
      const bool shown = column->groups[0] & 1;
      if (column == level) return visible_only && !shown ? row - 1 : row;
      if (!visible_only || shown) ++row;
    }
  }
  return 0;
}
