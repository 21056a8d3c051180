// The playlist window: opening, the handler, the option gadgets and their enabled states, the
// layout, the commands that edit the list (add, replace, clear, select), the playlist files and
// closing.
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct PlaylistWindow;
struct MovieRecord;
struct MessageRecord;
struct MovieWatcher;
struct ColourListener;
struct FileRequest;
struct MessageRequest;

// Mode 0 opens the window on the movie (14 when it cannot be opened); mode -1 rebuilds the
// gadgets of the open window after a language or theme change.
Status playlist_window_draw(PlaylistWindow* window, MovieRecord* movie, void* scene_dialog,
                            int32_t mode);
int playlist_window_handler(MessageRecord* message);
// Mode 0 closes the window; mode 1 only releases its gadgets before a rebuild.
void playlist_window_close(PlaylistWindow* window, int32_t mode);
bool playlist_window_is_open(const PlaylistWindow* window);
// Shows an option tail (none: the current row's entry, zeros for the end marker) and updates
// the enabled states; quiet: nothing is redrawn.
void playlist_options_show(PlaylistWindow* window, const uint8_t* tail, bool quiet);
void playlist_buttons_update(PlaylistWindow* window, bool quiet);
void playlist_layout(PlaylistWindow* window);
// A button of the thumbnail control: 0 hides the thumbnails, 1 shows them with rows following
// the list's width, 2 steps through the fixed heights of one, two and three text rows.
void playlist_thumbnails_choose(PlaylistWindow* window, uint32_t button);
// The rows built again from the entries, the list given its new rows.
void playlist_list_rebuild(PlaylistWindow* window);
// The movie found again by its id, the title set, the rows rebuilt and the list redrawn.
void playlist_movie_refind(PlaylistWindow* window);
// Switches the window to another movie (none empties it), writing the old one's database.
void playlist_movie_set(PlaylistWindow* window, MovieRecord* movie);

// Edits, as the buttons, keys and popup menu make them.
void playlist_add(PlaylistWindow* window, bool replace);
// 0 "Clear", 1 "Clear selected", 2 "Clear all", 3 "Deselect all".
void playlist_clear_by(PlaylistWindow* window, uint32_t choice);
void playlist_select(PlaylistWindow* window, uint32_t first, uint32_t end);
void playlist_row_chosen(PlaylistWindow* window, uint32_t row, uint32_t how);
// How a row is chosen: plain, extending from the anchor, moving the anchor, opening its x-sheet.
constexpr uint32_t kPlaylistChooseRange = 0x20000, kPlaylistChooseAnchor = 0x10000,
                   kPlaylistChooseOpen = 0x40000;
void playlist_set_start(PlaylistWindow* window);
void playlist_set_end(PlaylistWindow* window);
// Moves the current row up (-1) or down (1), taking the selection along.
void playlist_step(PlaylistWindow* window, int32_t direction);
// An option gadget changed (gadget id 11 to 17).
void playlist_option_changed(PlaylistWindow* window, uint32_t id);

void playlist_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
void playlist_list_refresh(ColourListener* listener, MovieRecord* movie);
void playlist_save_done(FileRequest* request, int32_t result);
void playlist_load_done(FileRequest* request, int32_t result);
void playlist_close_answer(MessageRequest* question, int32_t answer);

// The cascade slots taken by open playlist windows (bit n: slot n).
uint32_t playlist_cascade_slots();
