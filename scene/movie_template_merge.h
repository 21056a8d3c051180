// Level templates of a movie that two stations change at once: the templates as this station
// last read or wrote them in the movie's contents file are kept aside, so that a write after a
// re-read of the file under the lock tells this station's own template changes (made, removed,
// updated since) from those of the other station, keeps the other's and lays its own on top.
// Templates are matched by name; one changed on both stations takes this station's version,
// the later writer's.
#pragma once

#include "foundation/handle_memory.h"

struct MovieRecord;

// Keeps copies of the template records of the movie's chain as the contents file holds them.
void movie_templates_remember(MovieRecord* movie);
// The movie's chain, held with changes made in memory, takes the templates of the chain just
// read from the contents file wherever this station did not change them itself; the file's
// templates are then the ones remembered. Sets the movie's mark when that brought in templates
// of the other station.
void movie_templates_merge(MovieRecord* movie, MemHandle file_chain);
// When a merge brought in templates of the other station, the views of the movie's scenes are
// told (and the levels that follow them brought in line), once the write is over.
void movie_templates_merged_tell(MovieRecord* movie);
