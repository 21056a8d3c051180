// The playlist window's record as the playlist model uses it: the movie it shows, the entry
// list, the display rows made from the entries, the selection and the play items. There is one
// playlist window in the program.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

struct MovieRecord;
struct SceneEntry;
struct CompositorEntry;

// State flags.
constexpr uint32_t kPlaylistChanged = 0x1;      // the movie's database must be written
constexpr uint32_t kPlaylistRowsChanged = 0x2;  // rows or selection changed: rebuild the play items
constexpr uint32_t kPlaylistLoading = 0x4;      // scenes are being loaded for play or render
constexpr uint32_t kPlaylistThumbnails = 0x8;
// The database could not be read whole: the list in memory must not replace the file.
constexpr uint32_t kPlaylistUnwritable = 0x100;

// Row flags.
constexpr uint32_t kPlaylistRowFromPrevious = 0x1;  // a transition comes in from the previous entry
constexpr uint32_t kPlaylistRowIntoNext = 0x2;      // a transition goes into the next entry
constexpr uint32_t kPlaylistRowEnd = 0x10;          // the end marker behind the last entry

constexpr int kPlaylistRowsPerChunk = 20;

struct PlaylistRow {
  PlaylistRow* next;
  PlaylistRow* previous;
  PlaylistRow** back_link;
  uint32_t index;
  uint32_t flags;
  const char* xsheet_name;  // points into the entry ("END" for the end marker)
  SceneEntry* scene;
};

struct PlaylistRowChunk {
  PlaylistRowChunk* next;
  int used;
  PlaylistRow rows[kPlaylistRowsPerChunk];
};

struct PlaylistWindow {
  MovieRecord* movie;
  uint32_t movie_id;
  MemHandle entries;
  PlaylistRow* rows;
  PlaylistRowChunk* row_chunks;
  uint32_t row_count;  // entries plus the end marker
  uint32_t flags;
  uint32_t current_row;
  uint32_t select_first, select_end;  // empty when first is not below end
  uint32_t select_anchor;
  CompositorEntry* play_items;
};
