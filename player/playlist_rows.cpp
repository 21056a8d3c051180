// Reconciling the playlist with the movie and making its display rows.
#include "player/playlist_rows.h"

#include <cstdlib>
#include <cstring>

#include "foundation/name_collation.h"
#include "player/playlist_entry.h"
#include "player/playlist_window.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

namespace {

// Keeps the display rows of a playlist window in step with its chain of entries.
// playlist_rows_rebuild frees the old rows, walks the entries once, looks up each entry's scene in
// the window's movie, drops or remakes entries that no longer match, and appends a row for each
// one kept. Rows lie in chunks headed by row_chunks; when the newest is full another is put before
// it, and rows are given back with their chunks. A row borrows its x-sheet name from the entry, so
// the rows must go before the entries do.
PlaylistRow* row_new(PlaylistWindow* window) {
  PlaylistRowChunk* chunk = window->row_chunks;
  if (!chunk || chunk->used == kPlaylistRowsPerChunk) {
    chunk = static_cast<PlaylistRowChunk*>(std::calloc(1, sizeof(PlaylistRowChunk)));
    if (!chunk) return nullptr;
    chunk->next = window->row_chunks;
    window->row_chunks = chunk;
  }
  return &chunk->rows[chunk->used++];
}

void row_append(PlaylistWindow* window, PlaylistRow** last, uint32_t index, uint32_t flags,
                const char* name, SceneEntry* scene) {
  PlaylistRow* row = row_new(window);
  if (!row) return;
  *row = {nullptr, *last, *last ? &(*last)->next : &window->rows, index, flags, name, scene};
  *row->back_link = row;
  *last = row;
  window->row_count++;
}

// The x-sheet names follow the scene name in the catalogue; an empty text ends them.
const char* first_xsheet(const SceneEntry* scene) {
  if (!scene->catalogue) return nullptr;
  const char* name = scene->catalogue + std::strlen(scene->catalogue) + 1;
  return *name ? name : nullptr;
}

bool has_xsheet(const SceneEntry* scene, const char* wanted) { return playlist_xsheet_position(scene, wanted) >= 0; }

// The scene found for the entry before is tried first, so a run of entries from one scene needs a
// single search.
SceneEntry* scene_of(PlaylistWindow* window, const uint8_t* entry, SceneEntry* last_found) {
  const uint32_t key = playlist_entry_key(entry, window->movie->id);
  const uint32_t id = playlist_entry_scene_id(entry);
  if (last_found && last_found->key == key && last_found->scene_id == id) return last_found;
  return movie_scene_entry_find(window->movie, key, id);
}

// Called after the entry at position is taken out: bounds behind it move down by one. With the
// selection 2 to 5 (end exclusive), losing entry 3 gives 2 to 4, losing entry 1 gives 1 to 4.
void selection_close_up(PlaylistWindow* window, uint32_t position) {
  if (window->select_first > position) window->select_first--;
  if (window->select_end > position) window->select_end--;
}

}  // namespace

int32_t playlist_xsheet_position(const SceneEntry* scene, const char* wanted) {
  int32_t position = 0;
  for (const char* name = first_xsheet(scene); name && *name; name += std::strlen(name) + 1, ++position) {
    if (name_compare(name, wanted, 0) == kNameEqual) return position;
  }
  return -1;
}

void playlist_rows_free(PlaylistWindow* window) {
  while (PlaylistRowChunk* chunk = window->row_chunks) {
    window->row_chunks = chunk->next;
    std::free(chunk);
  }
  window->rows = nullptr;
  window->row_count = 0;
}

void playlist_clear(PlaylistWindow* window) {
  window->flags |= kPlaylistChanged | kPlaylistRowsChanged;
  window->select_first = window->select_end = 0;
  playlist_rows_free(window);
  mem4_chain_free(&window->entries);
}

void playlist_rows_rebuild(PlaylistWindow* window) {
  playlist_rows_free(window);
  PlaylistRow* last = nullptr;
  SceneEntry* last_found = nullptr;
  uint32_t position = 0;
  bool previous_transition = false;
  // slot is the link that leads to the present entry, so an entry can be replaced or unlinked
  // without knowing the one before it.
  MemHandle* slot = &window->entries;
  while (*slot) {
    const MemHandle handle = *slot;
    uint8_t* entry = playlist_entry(handle);
    SceneEntry* scene = window->movie ? scene_of(window, entry, last_found) : nullptr;
    // An entry whose scene has no catalogue yet keeps its x-sheet name.
    if (scene && scene->catalogue && !has_xsheet(scene, playlist_entry_name(entry))) {
      const char* first = first_xsheet(scene);
      // The new entry is linked before the old one's successor through this local link; the chain
      // itself changes once that has worked, so a failure leaves the old entry in place.
      MemHandle replacement = *playlist_entry_next(entry);
      if (!first) {
        scene = nullptr;
      } else if (uint8_t* moved = playlist_entry_new(scene, first, entry, &replacement, 0)) {
        *slot = replacement;
        mem4_free(handle);
        entry = moved;
        window->flags |= kPlaylistChanged | kPlaylistRowsChanged;
      }
    }
    if (!scene) {
      *slot = *playlist_entry_next(entry);
      mem4_free(handle);
      window->flags |= kPlaylistChanged | kPlaylistRowsChanged;
      // position stays as it is here, because the next entry takes the dropped one's place.
      selection_close_up(window, position);
      continue;
    }
    last_found = scene;
    const bool into_next = playlist_entry_options(entry).transition != 0;
    const uint32_t flags = (into_next ? kPlaylistRowIntoNext : 0) | (previous_transition ? kPlaylistRowFromPrevious : 0);
    row_append(window, &last, position, flags, playlist_entry_name(entry), scene);
    previous_transition = into_next;
    position++;
    slot = playlist_entry_next(entry);
  }
  row_append(window, &last, position, kPlaylistRowEnd, "END", nullptr);
  if (position == 0) {
    window->select_first = window->select_end = 0;
  } else {
    // With 3 entries left, a selection of 3 to 5 becomes 2 to 3, so its start still names an
    // entry.
    if (window->select_end > position) window->select_end = position;
    if (window->select_first > position - 1) window->select_first = position - 1;
  }
}
