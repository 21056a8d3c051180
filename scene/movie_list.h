// The movie list: every movie of the database in one shared text file 'DFMV' in the admin
// folder, with a mirror 'DFBK' of the last list read without error. In memory the registered
// list holds the listed movies sorted by name; the pool keeps the records of movies whose scene
// lists are in memory while the list is read again, so those records (and the scenes hanging
// from them) survive a reload. Writers hold the database lock (scene/movie_db_lock.h); files
// are written beside and renamed over the old one, so a reader never meets a half-written list.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/current_movie.h"
#include "scene/movie_record.h"

constexpr uint32_t kMovieListCode = 0x44464D56;    // 'DFMV'
constexpr uint32_t kMovieMirrorCode = 0x4446424B;  // 'DFBK'

// Reads the list file into the registered list, falling back to the mirror. A list file that
// cannot be read whole, with no complete mirror at least as new, makes the list read-only
// (movie_list_save refuses) until it reads whole again; the user is told once.
Status movie_list_load();
// The writers' load under the database lock: also reads a list file whose serial is the one in
// memory when its contents differ from memory, so that no change on disk is missed.
Status movie_list_reload();
bool movie_list_read_only();
// Tells the user that the movie list file is damaged, naming it ("Failed to load file ...").
void movie_list_damage_tell();
// Reads an open list file: 0, 102 (truncated), 1000, 1004 or 1008.
Status movie_list_parse(int file);
// Writes the registered list into an open file: 0, or 1008 at the first short write.
Status movie_list_write(int file);
// Adds one to the highest serial seen and writes the list file (beside, synced, renamed over
// the old one): 0, 14 while the list is read-only, or 1008 when the new list could not be
// written (the old one is then untouched). Leftovers of writers that were killed go first.
Status movie_list_save();

NameNode* movie_list_head();
MovieRecord* movie_find(uint32_t id);
MovieRecord* movie_find_by_name(const char* name);
// The name as the list file keeps it: at most kMovieNameBytes bytes of whole characters (an
// escape is never cut), copied into name_out (kMovieNameBytes + 1 bytes).
void movie_name_kept(const char* name, char* name_out);
uint32_t movie_list_serial();
uint32_t movie_max_id();
void movie_max_id_set(uint32_t id);


// Makes a record (or takes back a pooled one of the same id) and inserts it into the
// registered list; null without memory. A creator becomes the owner list when the rights
// file names owners.
MovieRecord* movie_record_new(const char* name, uint32_t length, const char* creator, uint32_t id,
                              uint32_t frame_rate, uint32_t aspect, int32_t width, int32_t height,
                              uint32_t render, uint32_t version, NameNode** hint);
void movie_record_free(MovieRecord* movie);
// Sets the name and moves the record to its sorted place; false without memory.
bool movie_name_set(MovieRecord* movie, const char* name);
// Frees every record of both lists (at the end of the colour module).
void movie_lists_free();
