// The playlist's two file forms. The database form, one file per movie shared by every station,
// holds the stored forms of the entries one after the other; it is replaced whole under the
// movie database's lock and never overwritten from a list that could not be read whole. The
// text form, which a user saves and loads anywhere, begins "TAMLO SHOWLIST" and names each
// entry's scene and x-sheet with its options on lines of their own.
#pragma once

#include "foundation/status.h"

struct PlaylistWindow;

// Writes the database form when the list is marked changed and a movie is set. 0, or a
// failure the user has been told about; 102 when it waits in steps for the database lock
// another station holds (scene/locked_change.h): the form as it is now is written once the
// lock is free, and nothing when the wait is cancelled.
Status playlist_database_write(PlaylistWindow* window);
// Replaces the list by the movie's database form; rows are rebuilt, or the movie's scene list
// loaded (its watchers then tell the window).
void playlist_load_database(PlaylistWindow* window);
// Writes the text form to a path; failures are shown to the user.
Status playlist_write(PlaylistWindow* window, const char* path);
// Replaces the list by a text file; without a path it loads the database form.
void playlist_load(PlaylistWindow* window, const char* path);
// The readers behind the loads: the database form's entries, and the text form after its head,
// appended to the list from an open file. The text reader answers 0, 1008 after a read error
// (what was read is taken) or 1000 when an entry could not be had.
void playlist_database_read(PlaylistWindow* window, int file);
Status playlist_text_read(PlaylistWindow* window, int file);
// The path of the movie's database form (kMoviePathSize bytes).
Status playlist_database_path(const PlaylistWindow* window, char* path);
