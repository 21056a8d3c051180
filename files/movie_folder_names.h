// Names of the movie database for the file selector's lists: inside the "movies" folder a movie
// folder is shown with its movie's name (from the movie list file beside it), inside a movie
// folder a scene file with its scene's name (from the movie's contents cache). The names are
// read once per scan into two lookup tables of 16 chains each, kept in handle memory.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

// One name of a table: chained by handle, the name follows the record.
struct FolderNameRecord {
  MemHandle next;
  uint32_t id;    // movie id >> 8, or the scene's object id
  uint8_t kind;   // the scene's type byte (0 for movies)
  uint8_t flags;  // flags the row takes
  uint16_t length;
  // char name[length + 1] follows
};

struct FolderNameTable {
  MemHandle chains[16];
  bool used;  // something was read into the table
};

// Adds a name; false without memory.
bool folder_name_add(FolderNameTable* table, uint32_t id, uint8_t kind, uint8_t flags,
                     const char* name, uint32_t length);
// The record of (id, kind), or null.
const FolderNameRecord* folder_name_find(const FolderNameTable* table, uint32_t id, uint8_t kind);
const char* folder_name_text(const FolderNameRecord* record);
void folder_names_free(FolderNameTable* table);

// Reads the movie list that belongs to a "movies" folder (var/admin/dfmv beside it) into the
// table, keyed by movie id >> 8. A missing or unreadable list leaves the table as it was.
void movie_names_read(const char* movies_folder, FolderNameTable* table);
// Reads the contents cache of a movie folder (the file "aaaaaaaa.aa" in it) into the table,
// keyed by scene id and type byte, each with the flag byte its row takes: 0x20, the row kind
// of its extension, 0x08 for entry flag bit 0 and 0x80 for the extension's marked bit. Reading
// stops at the end record, at a short read or at damage; the records read so far stay.
void scene_names_read(const char* movie_folder, FolderNameTable* table);
