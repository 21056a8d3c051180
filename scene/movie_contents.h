// A movie's scene list and its contents cache: the object file of the movie (object code 0) in
// three versions (current, previous "v", new "w") holding a serial, one record per scene entry
// (catalogue text, dates, flag bits, a short data text and settings blocks) and the movie's own
// attribute chain. Readers compare serials and fall back to an older version when they meet a
// damaged one; writers hold the database lock, write the new version whole and only then rotate
// the versions. Loaded scenes keep their entries across re-reads (matched by key and scene id).
#pragma once
#include <cstdint>

#include "foundation/status.h"

struct MovieRecord;
struct SceneEntry;

// Reads the movie's scene list from its contents cache: 0, or 41487 when the movie is in probe
// mode and its cache changed.
Status movie_cache_read(MovieRecord* movie);
// Writes the scene list when it is in memory and changed: 0; 14 when the new version cannot be
// made; 1008 on a write error (the current version then stays as it was).
Status movie_contents_write(MovieRecord* movie);
// Brings the movie's scene list up to date, taking the lock only when the cache changed.
void movie_load(MovieRecord* movie, int no_wait);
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
// Frees the entry's settings blocks (its attribute chain with the thumbnail).
void scene_entry_settings_free(SceneEntry* entry);
// Appends a settings block of (w mod 4096) + 1 data words; false without memory.
bool scene_entry_settings_add(SceneEntry* entry, uint32_t word, const uint8_t* data);

// Entry flag bits.
constexpr uint32_t kEntrySettingsFollow = 0x2;
constexpr uint32_t kEntryKeep = 0x40000000;
constexpr uint32_t kEntryUnwritten = 0x80000000;
