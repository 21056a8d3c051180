// The playlist's timeline: each play item's output start, in-point and length from its entry's
// options and its x-sheet's frame range, the next item starting a transition's length before
// the item ends.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct CompositorEntry;
struct XsheetRecord;

// The x-sheet's frame range counted from 0, end exclusive: from the first-frame marker (or 0)
// to the last-frame marker, else to the end of its longest level.
void playlist_xsheet_range(XsheetRecord* xsheet, uint32_t* first, uint32_t* end);
// Times the items from the first; 41487 when any start, in-point, length or incoming
// transition changed, else 0 (also for an empty list).
Status playlist_items_time(CompositorEntry* first);
// The length callback of an item being played: 41487 when its x-sheet's range changed and the
// owning window's play list was timed again, else 0.
Status playlist_item_length_check(CompositorEntry* item);
