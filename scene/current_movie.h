// The current movie of the main window and the scene dialogs (new scenes belong to it), or none.
#pragma once

struct MovieRecord;

void current_movie_set(MovieRecord* movie);  // null keeps the current movie
MovieRecord* current_movie_get();
// Forgets the current movie when it is this record (the record is being freed).
void current_movie_forget(const MovieRecord* movie);
