// The playlist fuzz targets' world: handle memory and a movie held in memory with two scenes,
// "walk" with x-sheets "main" and "alt" and "run" with "x", and checks that every entry a reader
// made stays inside its block with a tail of at least 13 bytes.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "foundation/handle_memory.h"
#include "player/playlist_entry.h"
#include "player/playlist_rows.h"
#include "player/playlist_window.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"
#include "tests/scene/scene_entry_fixture.h"
#include "tests/fuzz/memory_file.h"

inline MovieRecord* playlist_fuzz_movie() {
  static MovieRecord* movie = [] {
    init_mem();
    auto* m = static_cast<MovieRecord*>(std::calloc(1, sizeof(MovieRecord)));
    m->id = 0x300;
    m->flags = kMovieScenesInMemory;
    scene_entry_add_to(m, std::string("walk\0main\0alt", 13), m->id | 3, 1);
    scene_entry_add_to(m, std::string("run\0x", 5), m->id | 3, 2);
    return m;
  }();
  return movie;
}

inline int playlist_fuzz_file(const uint8_t* data, size_t size) {
  return fuzz_memory_file("playlist", data, size);
}

// Every entry's name ends inside its stored length and leaves a tail of at least 13 bytes;
// reconciling with the movie keeps that true; then the list is freed.
inline void playlist_fuzz_check(PlaylistWindow* window) {
  for (uint8_t* e = playlist_entry(window->entries); e; e = playlist_entry(*playlist_entry_next(e))) {
    const uint32_t length = playlist_entry_length(e);
    if (length > kPlaylistEntryMax + kPlaylistTailMin) std::abort();
    const void* zero = std::memchr(e + kPlaylistName, 0, length - (kPlaylistName - kPlaylistStored));
    if (!zero || playlist_entry_tail_length(e) < kPlaylistTailMin) std::abort();
  }
  playlist_rows_rebuild(window);
  if (window->row_count == 0 || window->select_end > window->row_count) std::abort();
  playlist_rows_free(window);
  mem4_chain_free(&window->entries);
}
