// What another station reads of a movie: its contents file read into a record of its own, so
// that nothing held in memory by the movie under test takes part.
#pragma once
#include "scene/attribute_chain.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"

// The movie's attribute chain as its contents file holds it (0 when it holds none); the caller
// frees it with chain_free.
inline MemHandle movie_file_attributes(const MovieRecord* movie) {
  MovieRecord other{};
  other.id = movie->id;
  other.directory = movie->directory;
  movie_cache_read(&other);
  movie_entries_free(&other);
  return other.attributes;
}
