// Timing the playlist's play items.
#include "player/playlist_timeline.h"

#include "compositor/compositor_context.h"
#include "player/playlist_entry.h"
#include "player/playlist_window.h"
#include "scene/exposure_column.h"
#include "scene/scene_record.h"
#include "scene/xsheet_format.h"

namespace {

// Works out where each play item starts and how many frames it shows. playlist_items_time walks
// the items in order, reads each x-sheet's range and the options of the playlist entry behind the
// item, and carries the next start and the outgoing transition over to the following item. It also
// notes in each item the range it saw. playlist_item_length_check compares that note with the
// present range and, when they differ, times the list again, since one changed length moves the
// starts behind it.
uint32_t longest_level(const XsheetRecord* xsheet) {
  uint32_t longest = 0;
  for (const ColumnEntry* level = xsheet->levels; level; level = level->next) {
    if (level->column && level->column->total_length > longest) longest = level->column->total_length;
  }
  return longest;
}

PlaylistOptions item_options(const CompositorEntry* item) {
  const auto* window = static_cast<const PlaylistWindow*>(item->playlist_owner);
  const uint8_t* entry = window ? playlist_entry_at(window->entries, item->playlist_row) : nullptr;
  return entry ? playlist_entry_options(entry) : PlaylistOptions{};
}

// The item's end frame (exclusive) by the entry's end mode.
uint32_t end_by_mode(const PlaylistOptions& options, uint32_t in_point, uint32_t end) {
  switch (options.options & kPlaylistEndMask) {
    case kPlaylistEndLength:
      // The first test catches a sum that wraps past 32 bits; it then counts as lying beyond the
      // end.
      return in_point + options.end_value < in_point || in_point + options.end_value > end
                 ? end
                 : in_point + options.end_value;
    case kPlaylistEndOnFrame:
      return options.end_value < end ? options.end_value : end;
    default:
      // Here end_value is the number of frames left off the end: 3 with an end of 24 gives 21.
      return options.end_value < end ? end - options.end_value : 0;
  }
}

}  // namespace

void playlist_xsheet_range(XsheetRecord* xsheet, uint32_t* first, uint32_t* end) {
  FrameFormat format{};
  xsheet_format_get(xsheet, &format);
  // The markers count from 1 and include the last frame, so markers 5 and 10 give 4 to 10, six
  // frames.
  const uint32_t start = format.interval_first ? format.interval_first - 1 : 0;
  uint32_t last;
  if (format.interval_second) {
    last = format.interval_second > start ? format.interval_second : start + 1;
  } else {
    last = longest_level(xsheet);
    if (last < 1) last = 1;
  }
  *first = start;
  *end = last;
}

Status playlist_items_time(CompositorEntry* first) {
  bool changed = false;
  uint32_t start = 0, incoming = 0, incoming_bits = 0;
  for (CompositorEntry* item = first; item; item = item->next) {
    uint32_t range_first = 0, range_end = 1;
    if (item->xsheet) playlist_xsheet_range(item->xsheet, &range_first, &range_end);
    item->range_first_seen = range_first;
    item->range_end_seen = range_end;
    const PlaylistOptions options = item_options(item);
    uint32_t in_point = range_first + options.skip;
    if (in_point < range_first) in_point = UINT32_MAX;
    const uint32_t end = end_by_mode(options, in_point, range_end);
    uint32_t length = end > in_point ? end - in_point : 0;
    // An item shorter than its transition borrows frames from its skipped start.
    if (length < options.transition) {
      // With a skip of 10, a length of 3 and a transition of 8, five frames are borrowed: the
      // in-point moves back by 5 and the length becomes 8.
      const uint32_t borrowed = options.skip < options.transition - length ? options.skip : options.transition - length;
      in_point -= borrowed;
      length += borrowed;
    }
    // Compared before the stores below, which overwrite the old timing.
    changed = changed || item->start != start || item->in_point != in_point || item->length != length ||
              item->transition_length != incoming || item->transition_kind != incoming_bits;
    item->start = start;
    item->in_point = in_point;
    item->length = length;
    item->transition_length = incoming;
    item->transition_kind = incoming_bits;
    // An item starting at 0 with 24 frames and a transition of 8 lets the next one start at 16.
    start = options.transition < start + length ? start + length - options.transition : 0;
    incoming = options.transition;
    incoming_bits = options.options & kPlaylistTransitionBits;
  }
  return changed ? STATUS_NONE : STATUS_OK;
}

Status playlist_item_length_check(CompositorEntry* item) {
  uint32_t range_first = 0, range_end = 1;
  if (item->xsheet) playlist_xsheet_range(item->xsheet, &range_first, &range_end);
  if (range_first == item->range_first_seen && range_end == item->range_end_seen) return STATUS_OK;
  auto* window = static_cast<PlaylistWindow*>(item->playlist_owner);
  // An item without an owning window is timed from itself onward.
  playlist_items_time(window ? window->play_items : item);
  return STATUS_NONE;
}
