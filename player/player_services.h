// What other windows ask of a player they own: move it to a frame, stop and close it, change
// its range; and the "To file" and "Print" outputs of the frame on screen.
#pragma once
#include <cstdint>

#include "player/player_window.h"

// Shows the frame (clamped into the range: past the end the last frame, or the end itself when
// the range is empty; before the first the first). With a level, its row in the layer list at
// that frame becomes the list's selection. Nothing while the player plays.
void view_goto_frame(PlayerWindow* player, uint32_t frame, const ColumnEntry* level = nullptr);
// Closes the player when its window is open; the flag is player_close's (-1 only releases the
// gadgets).
void player_stop(PlayerWindow* player, int32_t flag = 0);
// Sets the range; unchanged values keep the render-ahead cache. A current frame outside the new
// range is shown again clamped into it.
void player_range_set(PlayerWindow* player, uint32_t first, uint32_t length);
// Takes a new entry list (the caller keeps it until the player closes or takes another), its
// rate, movie and palettes, its levels without the player's marks, and shows the frame again;
// without a list only the range is computed again from the present entries.
void player_entries_set(PlayerWindow* player, CompositorEntry* entries);
// Loads palettes again after a change of the given kind: 0 all of the context's, 1 and 2 the
// entry's and its layers', 3 and 4 only its layers'; above 4 nothing.
void player_palettes_reload(CompositorContext* context, CompositorEntry* entry, int32_t kind);
// Writes the frame on screen to a picture file through the 'SVFB' device class: the class asks
// for the file first and the frame is rendered into it when the user confirms. 8 while playing
// or without the class.
Status player_write_file(PlayerWindow* player);
// Whether the 'SVFB' device class is registered (else there is no "To file").
bool player_file_device_present();
// The answer of the class's question: the frame is written when it is 0, in final quality when
// the player's write_final is set.
void player_write_answered(void* player, int32_t result);
// Print, from the window when not playing: closes a printer dialog left open and opens the
// printer dialog on the player's request, with 100 rows a page when wide. Answers 8 while
// playing, when closed or without the 'PRFB' device class.
Status player_print_start(PlayerWindow* player, bool wide);
// The printer device class, or none when it is not registered (then there is no "Print").
const FbDeviceInfo* player_printer_device();
// The printer dialog's completion: with result 0 the frame on screen is printed through the
// 'PRFB' device under a header line naming the movie, scene, x-sheet and frame; then the view
// shows the frame again. A device that does not open is named in the message.
void player_print(PrintRequest* request, int32_t result);

struct FaceDrawer;
// Fills a pair of face-drawer slots with the transport glyphs' layout and drawing ("-", play,
// stop, continue, "+" by the button's value 101 to 105): the player's transport buttons and
// the lip-sync strip draw the same glyphs.
void transport_glyphs_init(int (**layout)(FaceDrawer*), int (**draw)(FaceDrawer*));
