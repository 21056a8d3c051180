// Playing a playlist: the selected rows become play items (compositor entries on one
// timeline), their scenes are loaded and held, the player is opened on them, kept in step with
// edits, moved to a chosen entry, and followed by the list and the open x-sheet windows.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PlaylistWindow;
struct CompositorEntry;
struct CompositorContext;

// Mode 0 builds the items for playing, mode 1 for rendering; afterwards the window holds them.
// 0, or 1000 when an item could not be had (the previous items stay).
Status playlist_items_load(PlaylistWindow* window, int32_t mode);
// Releases a list of items: each scene's render hold drops by the adjustment, its reference is
// released and the item freed; the head is left empty. With more than five scenes that only
// the items hold, the window shows the progress.
void playlist_items_release(CompositorEntry** list, PlaylistWindow* window, uint32_t hold);
// Moves the player to the item of a row.
void playlist_player_goto(PlaylistWindow* window, uint32_t row);
// The list and the x-sheet windows follow the player's frame (phase 1 from the compositor,
// 0 or below from the player).
void playlist_follow_player(CompositorContext* context, int32_t phase);
// The Play command.
void playlist_play(PlaylistWindow* window);
bool playlist_playing(const PlaylistWindow* window);
// After an edit while playing: items rebuilt (rows or selection changed) or retimed.
void playlist_items_follow_edit(PlaylistWindow* window, bool rebuild);
