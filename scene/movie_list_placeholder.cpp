// The placeholder movie list: no list file is read and no movie is held.
#include "scene/movie_list_placeholder.h"

#include "foundation/log.h"

Status movie_list_load() {
  static bool told = false;
  if (!told) log_remark("movie list not available: no movies are loaded");
  told = true;
  return STATUS_FAILED;
}

void movie_lists_free() {}
