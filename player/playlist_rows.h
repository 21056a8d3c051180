// The playlist's entries against the movie's scene list: entries whose scene is gone are
// dropped, entries whose x-sheet is gone move to the scene's first x-sheet, and a display row is
// made for each entry that stays, ended by the end marker row.
#pragma once
#include <cstdint>

struct PlaylistWindow;
struct SceneEntry;

void playlist_rows_rebuild(PlaylistWindow* window);
// Frees the rows and their chunks.
void playlist_rows_free(PlaylistWindow* window);
// Empties the list: every entry and row freed, the selection at 0, the list marked changed.
void playlist_clear(PlaylistWindow* window);
// The position of an x-sheet among the scene entry's x-sheet names (collation-aware), -1 when
// the scene has no x-sheet of that name.
int32_t playlist_xsheet_position(const SceneEntry* scene, const char* name);
