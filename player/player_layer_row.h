// The row of a level in the player's layer list at a frame: each entry that covers the frame
// takes a row, followed by one row for each of its shown levels.
#pragma once
#include <cstdint>

struct CompositorEntry;
struct ColumnEntry;

// The 1-based row of the level at the frame; 0 when the level is none, has no x-sheet, is not
// shown, or belongs to no entry that covers the frame. An entry covers [start, end), or stays
// on past its end when it is marked to; a disabled entry takes no row.
uint32_t player_layer_row(const CompositorEntry* entries, uint32_t frame, const ColumnEntry* level);
