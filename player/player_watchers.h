// The player's layers and the watchers that keep them: the layers of the entries are built once
// through the compositor with the player's own watcher slots, and every change reported by a
// scene, x-sheet, level, movie or the display's colour curves updates what it concerns (a
// layer's settings, the range, the rate, the palettes) instead of building everything again.
// Each change then drops the render-ahead cache and leaves the frame to be shown again at the
// next idle pass.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct ColourListener;
struct CompositorContext;
struct LevelWatcher;
struct MovieRecord;
struct MovieWatcher;
struct PlayerWindow;
struct SceneWatcher;
struct XsheetWatcher;
struct ColumnEntry;
struct CompositorEntry;

// Makes sure the layers are built: at the first preparation after opening (or after new
// entries) the levels lose the player's marks, the entries not built are built with the
// player's watchers, the range takes the entries' length and the layer list's row table grows
// to hold every row. false when memory ran short: every entry is released and the next
// preparation tries again.
bool player_layers_ready(PlayerWindow* player);
// The layers built when needed, then `frame` prepared: answers how many frames from it show the
// same pictures, at most limit.
uint32_t player_layers_prepare(PlayerWindow* player, uint32_t frame, uint32_t limit);
// The levels of the entries' x-sheets lose the given player marks (they belong to one showing
// of the player).
void player_level_marks_clear(CompositorEntry* entries, uint32_t marks);
// Grows the layer list's row table to hold n rows and its text table n + 1; never shrinks.
bool player_rows_reserve(PlayerWindow* player, uint32_t n);
// Installs the context's change hooks, the movie watcher and the colour listener (at opening,
// before the first preparation); removes the last two at closing.
void player_watchers_install(PlayerWindow* player);
void player_watchers_remove(PlayerWindow* player);
// The colour listener hears of the curve sets the pictures go through: the window's, or in full
// screen the full-screen ones as well.
void player_colour_listen_follow(PlayerWindow* player);
// The idle pass after a change: the player closes when its scene went away or no x-sheet is
// left; entries released are built again, the range follows their length, and the frame is
// composed again.
void player_changes_serve(PlayerWindow* player);

// The watcher slots.
void player_layer_changed(LevelWatcher* watcher);
void player_layer_destroyed(LevelWatcher* watcher);
void player_hidden_layer_changed(LevelWatcher* watcher);
void player_levels_changed(XsheetWatcher* watcher, ColumnEntry* level, const uint32_t* groups);
void player_entry_destroyed(SceneWatcher* watcher);
Status player_xsheet_changed(SceneWatcher* watcher, int32_t number, void* object, uint8_t tag,
                             uint8_t subtag);
void layer_pictures_release(SceneWatcher* watcher, ObjectId id);
Status player_pictures_released(SceneWatcher* watcher, ObjectId container);
void player_movie_changed(MovieWatcher* watcher, MovieRecord* movie, int32_t code);
void player_colour_changed(ColourListener* listener, MovieRecord* movie);
void player_cache_flushed(CompositorContext* context);
