// A movie's scene list and its contents cache: the object file of the movie (object code 0) in
// three versions (current, previous "v", new "w") holding a serial, one record per scene entry
// (catalogue text, dates, flag bits, a short data text and settings blocks) and the movie's own
// attribute chain. Readers compare serials and fall back to an older version when they meet a
// damaged one; writers hold the database lock, write the new version whole and only then rotate
// the versions. Loaded scenes keep their entries across re-reads (matched by key and scene id).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct MovieRecord;
struct SceneEntry;
struct SceneRecord;

// Reads the movie's scene list from its contents cache: 0, or 41487 when the movie is in probe
// mode and its cache changed.
Status movie_cache_read(MovieRecord* movie);
// Writes the scene list when it is in memory and changed: 0; 14 when the new version cannot be
// made; 1008 on a write error (the current version then stays as it was).
Status movie_contents_write(MovieRecord* movie);
// Brings the movie's scene list up to date, taking the lock only when the cache changed.
void movie_load(MovieRecord* movie, int no_wait);
// Brings the movie list and the scene list of a scene's movie up to date (without waiting for the
// lock) before the scene is saved: a scene another station renamed is saved under its new name and
// that of its movie, one it deleted or moved is no longer placed. Scenes of files of their own and
// of no entry are left alone.
void scene_movie_load(SceneRecord* scene);
// The main window's periodic refresh of the movies in use; never waits for the lock.
void movie_refresh_open(MovieRecord* current);

// Moves the entries still needed (loaded scene, flag bit 30 or 31) to the old-entry list and
// frees the others.
void movie_entries_detach(MovieRecord* movie);
// Frees both entry lists.
void movie_entries_free(MovieRecord* movie);

SceneEntry* movie_scene_entry_find(MovieRecord* movie, uint32_t key, uint32_t scene_id);
SceneEntry* scene_entry_find_by_name(MovieRecord* movie, const char* text);
// Links the entry into the movie's scene list at its place by catalogue text.
void movie_scene_entry_insert(MovieRecord* movie, SceneEntry* entry);
// One settings block of an entry's chain in handle memory (the thumbnails of its x-sheets): the
// next block's handle, the block's word and (word mod 4096) + 1 data words.
struct EntrySettingsBlock {
  MemHandle next;
  uint32_t word;
  uint8_t data[4];
};

inline uint32_t entry_settings_bytes(uint32_t word) { return ((word % 4096) + 1) * 4; }

// The data words of a block run past the declared array: they are reached from the block's
// start, so the pointer never leaves the allocation it was made from.
inline uint8_t* entry_settings_data(EntrySettingsBlock* block) {
  return reinterpret_cast<uint8_t*>(block) + offsetof(EntrySettingsBlock, data);
}
inline const uint8_t* entry_settings_data(const EntrySettingsBlock* block) {
  return reinterpret_cast<const uint8_t*>(block) + offsetof(EntrySettingsBlock, data);
}

// Frees the entry's settings blocks (its attribute chain with the thumbnail).
void scene_entry_settings_free(SceneEntry* entry);
// Appends a settings block of (w mod 4096) + 1 data words; false without memory.
bool scene_entry_settings_add(SceneEntry* entry, uint32_t word, const uint8_t* data);

// Entry flag bits.
constexpr uint32_t kEntrySettingsFollow = 0x2;
constexpr uint32_t kEntryKeep = 0x40000000;
constexpr uint32_t kEntryUnwritten = 0x80000000;
