// The movie record: one movie of the movie database, a named set of scenes with its own frame
// format, render settings, access lists, password and gamma curves. Records live in the sorted
// movie lists of scene/movie_list.h; their scene lists follow the movie's contents cache
// (scene/movie_contents.h).
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/name_collation.h"
#include "image/gamma_record.h"

struct SceneEntry;

// Flag bits of a movie record; the low byte is the kind byte of the movie's own document file.
constexpr uint32_t kMovieDefaultFlags = 0x10002;
constexpr uint32_t kMovieScenesInMemory = 0x100;
constexpr uint32_t kMovieContentsChanged = 0x200;
constexpr uint32_t kMovieScenesFromCache = 0x400;
constexpr uint32_t kMovieScenesReread = 0x800;
constexpr uint32_t kMovieProbe = 0x1000;
constexpr uint32_t kMovieVanished = 0x2000;
constexpr uint32_t kMovieGammaChanged = 0x4000;
constexpr uint32_t kMovieSceneAttached = 0x8000;

// Stored lengths of the movie list's texts.
constexpr uint32_t kMovieNameBytes = 40;
constexpr uint32_t kMoviePasswordBytes = 40;
constexpr uint32_t kMovieListBytes = 160;

constexpr uint32_t kMovieDefaultRate = 6400;    // 25 frames/s
constexpr uint32_t kMovieDefaultAspect = 37449; // 4:3
constexpr uint32_t kMovieAspectMin = 5000;
constexpr uint32_t kMovieAspectMax = 60535;
constexpr int32_t kMovieSizeMax = 9999;

struct MovieRecord {
  NameNode node;  // place in the registered list or the pool; node.name is the name
  char* name;     // heap text, "" when empty
  SceneEntry* scenes;       // the scene list, sorted by catalogue text
  SceneEntry* old_entries;  // entries kept aside while the scene list is re-read
  MemHandle attributes;     // the movie's attribute chain (level template sets are '+' 1)
  uint32_t id;              // a multiple of 256
  uint32_t frame_rate;      // frames per second x 256, never 0 in a listed movie
  uint32_t aspect;
  uint32_t contents_serial;
  int32_t width;
  int32_t height;
  uint8_t render[4];   // sharpness, flags, final unfocus, added noise
  uint8_t version[4];  // never-0 byte, byte 1, side-file byte (0 or 1), interlace filter
  char* directory;     // heap texts, null when not set
  char* password;      // a digest (scene/movie_password.h) or a legacy clear text
  char* owners;
  char* readers;
  char* disabled;
  uint32_t own_object_code;
  uint32_t flags;
  GammaRecord gamma;
  // Set while a change of the attribute chain made in memory waits to be written: a re-read of
  // the contents file under the lock takes the scene list from the file but keeps this chain.
  bool attributes_held;
  // The level templates ('+' 1) of the chain as this station last read or wrote them in the
  // contents file (scene/movie_template_merge.h), and the mark of a held write that took in
  // templates of another station.
  MemHandle templates_read;
  bool templates_merged;
};

inline MovieRecord* movie_of(NameNode* node) {
  return node ? static_cast<MovieRecord*>(node->user) : nullptr;
}

// Replaces a heap text of the record (null or "" frees it); false without memory.
bool movie_text_set(char** field, const char* text, uint32_t length);
