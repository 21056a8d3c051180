// What other windows ask of a player they own: move it to a frame, stop and close it, change
// its range; and the "To file" and "Print" outputs of the frame on screen.
#pragma once
#include <cstdint>

#include "player/player_window.h"

// Shows the frame (clamped into the range: past the end the last frame, or the end itself when
// the range is empty; before the first the first). Nothing while the player plays.
void view_goto_frame(PlayerWindow* player, uint32_t frame);
// Closes the player when its window is open.
void player_stop(PlayerWindow* player);
// Sets the range; unchanged values keep the render-ahead cache. A current frame outside the new
// range is shown again clamped into it.
void player_range_set(PlayerWindow* player, uint32_t first, uint32_t length);
// Takes a new entry list (the caller keeps it until the player closes or takes another), its
// rate, movie and palettes, and shows the frame again; without a list only the range is
// computed again from the present entries.
void player_entries_set(PlayerWindow* player, CompositorEntry* entries);
// Loads palettes again after a change of the given kind: 0 all of the context's, 1 and 2 the
// entry's and its layers', 3 and 4 only its layers'; above 4 nothing.
void player_palettes_reload(CompositorContext* context, CompositorEntry* entry, int32_t kind);
// Writes the frame on screen through the 'SVFB' device class and prints it through 'PRFB'.
// Answers 0, or 8 when the device class is not available (nothing written, logged, naming the
// device).
Status player_write_file(PlayerWindow* player);
Status player_print(PlayerWindow* player);

struct FaceDrawer;
// Fills a pair of face-drawer slots with the transport glyphs' layout and drawing ("-", play,
// stop, continue, "+" by the button's value 101 to 105): the player's transport buttons and
// the lip-sync strip draw the same glyphs.
void transport_glyphs_init(int (**layout)(FaceDrawer*), int (**draw)(FaceDrawer*));
