// Finding a level's row in the player's layer list.
#include "player/player_layer_row.h"

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"

namespace {

// Counts rows in the order the entries and their levels are linked, and stops at the level sought.
// Entries that do not cover the frame and levels without bit 0 of their first group word add
// nothing to the count.
bool shown(const ColumnEntry* level) { return level->groups[0] & 1; }

bool covers(const CompositorEntry* e, uint32_t frame) {
  if (!e->xsheet || (e->flags & kEntryDisabled) || frame < e->start) return false;
  return frame < e->end || (e->flags & kEntryStaysActive);
}

}  // namespace

uint32_t player_layer_row(const CompositorEntry* entries, uint32_t frame, const ColumnEntry* level) {
  if (!level || !level->xsheet || !shown(level)) return 0;
  uint32_t row = 0;
  for (const CompositorEntry* e = entries; e; e = e->next) {
    if (!covers(e, frame)) continue;
    ++row;
    const bool own = e->xsheet == level->xsheet;
    for (const ColumnEntry* l = e->xsheet->levels; l; l = l->next) {
      if (!shown(l)) continue;
      // If the first covering entry has two shown levels, the second entry's first shown level
      // gets 1 + 2 + 1 + 1 = row 5.
      ++row;
      if (own && l == level) return row;
    }
  }
  return 0;
}
