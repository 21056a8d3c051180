// What the scene store needs of the movie list before it exists: the current movie, which new
// scenes belong to. Until the movie list is built there is none (logged once).
#pragma once

struct MovieRecord;

MovieRecord* current_movie_get();
