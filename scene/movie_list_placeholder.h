// What the colour module needs of the movie list before it exists: loading the list file into
// the registered list, and freeing every registered and pooled movie with its scene lists
// (which also empties both lists and sets the maximum movie id to 0). Until the movie list is
// built the load answers 8 and there is nothing to free (each logged once).
#pragma once
#include "foundation/status.h"

Status movie_list_load();
void movie_lists_free();
