// The placeholder current movie: none.
#include "scene/movie_placeholder.h"

#include "foundation/log.h"

// Returns null on every call; the static flag limits the remark to the first.
MovieRecord* current_movie_get() {
  static bool told = false;
  if (!told) log_remark("movie list not available: new scenes belong to no movie");
  told = true;
  return nullptr;
}
