// Playlist entries: one handle-memory block per entry, linked through its first word. The
// stored form runs from the length word to the end of the option tail (big-endian): length L,
// scene id, the scene entry's type byte, the x-sheet name with its zero, then at least 13 tail
// bytes: skip, end value, transition length (32-bit each) and the option byte.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

struct SceneEntry;

constexpr uint32_t kPlaylistEntryFixed = 8;     // length word, scene id, type byte, name zero
constexpr uint32_t kPlaylistTailMin = 13;
constexpr uint32_t kPlaylistEntryMax = 8192;    // the longest stored form a reader takes

// Option byte.
constexpr uint8_t kPlaylistKindMask = 0x0F;     // 0 Crossfade, 1 Unfocus, 2 Keymask, 3 Overlap, 4 Underlap
constexpr uint8_t kPlaylistEase = 0x10;
constexpr uint8_t kPlaylistLinear = 0x20;
constexpr uint8_t kPlaylistEndMask = 0xC0;
constexpr uint8_t kPlaylistEndSkip = 0x00;
constexpr uint8_t kPlaylistEndLength = 0x40;
constexpr uint8_t kPlaylistEndOnFrame = 0x80;
constexpr uint8_t kPlaylistTransitionBits = 0x3F;  // what the incoming transition receives
constexpr uint8_t kPlaylistNewOptions = kPlaylistEase | kPlaylistLinear;

// Block offsets (the stored form begins at kPlaylistStored).
constexpr uint32_t kPlaylistStored = 4;
constexpr uint32_t kPlaylistSceneId = 6;
constexpr uint32_t kPlaylistType = 10;
constexpr uint32_t kPlaylistName = 11;

// The option tail's values.
struct PlaylistOptions {
  uint32_t skip;
  uint32_t end_value;
  uint32_t transition;
  uint8_t options;
};

// Makes an entry for an x-sheet of a scene entry. Its tail is the older entry's (at least 13
// bytes) or, without one, a zero tail whose option byte is the one given. The entry takes over
// the handle held in the slot as its next and the slot receives the entry: the list head inserts
// it first, an entry's next field inserts it behind that entry. Null when memory is exhausted or
// the stored form would pass what a reader takes.
uint8_t* playlist_entry_new(const SceneEntry* scene, const char* xsheet_name, const uint8_t* older,
                            MemHandle* slot, uint8_t options);

inline uint8_t* playlist_entry(MemHandle handle) {
  return handle ? static_cast<uint8_t*>(mem4_translate(handle)) : nullptr;
}
inline MemHandle* playlist_entry_next(uint8_t* entry) { return reinterpret_cast<MemHandle*>(entry); }
uint32_t playlist_entry_length(const uint8_t* entry);
uint32_t playlist_entry_scene_id(const uint8_t* entry);
const char* playlist_entry_name(const uint8_t* entry);
uint8_t* playlist_entry_tail(uint8_t* entry);
uint32_t playlist_entry_tail_length(const uint8_t* entry);
PlaylistOptions playlist_entry_options(const uint8_t* entry);
void playlist_entry_options_set(uint8_t* entry, const PlaylistOptions& options);
// The entry at a position of the list, or null.
uint8_t* playlist_entry_at(MemHandle head, uint32_t index);
// The scene entry key the entry names within a movie of that id.
uint32_t playlist_entry_key(const uint8_t* entry, uint32_t movie_id);
