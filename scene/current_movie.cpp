// The current movie.
#include "scene/current_movie.h"

namespace {
// Not owned here: current_movie_forget must run before the record is freed, or this pointer
// dangles.
MovieRecord* g_current = nullptr;
}  // namespace

void current_movie_set(MovieRecord* movie) {
  if (movie) g_current = movie;
}
MovieRecord* current_movie_get() { return g_current; }

void current_movie_forget(const MovieRecord* movie) {
  if (g_current == movie) g_current = nullptr;
}
