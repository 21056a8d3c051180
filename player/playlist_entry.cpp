// Playlist entries: building them and reading their fields.
#include "player/playlist_entry.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "scene/scene_record.h"

// Builds playlist entries and reads or writes their fields directly in the block's bytes. The
// big-endian stored form follows the four-byte next handle, and its length word counts itself but
// not that handle. The name varies in length, so the tail is found by walking over it; the getters
// rely on a terminated name and at least 13 tail bytes behind it, as playlist_entry_new lays them
// out.
uint32_t playlist_entry_length(const uint8_t* entry) { return be16_read(entry + kPlaylistStored); }

uint32_t playlist_entry_scene_id(const uint8_t* entry) { return be32_read(entry + kPlaylistSceneId); }

const char* playlist_entry_name(const uint8_t* entry) {
  return reinterpret_cast<const char*>(entry + kPlaylistName);
}

uint8_t* playlist_entry_tail(uint8_t* entry) {
  return entry + kPlaylistName + std::strlen(playlist_entry_name(entry)) + 1;
}

uint32_t playlist_entry_tail_length(const uint8_t* entry) {
  // With the name "A1" and the smallest tail the length is 8 + 2 + 13 = 23, and 23 - 8 - 2 gives
  // the 13 back.
  return playlist_entry_length(entry) - kPlaylistEntryFixed - uint32_t(std::strlen(playlist_entry_name(entry)));
}

PlaylistOptions playlist_entry_options(const uint8_t* entry) {
  const uint8_t* tail = playlist_entry_tail(const_cast<uint8_t*>(entry));
  return {be32_read(tail), be32_read(tail + 4), be32_read(tail + 8), tail[12]};
}

void playlist_entry_options_set(uint8_t* entry, const PlaylistOptions& options) {
  uint8_t* tail = playlist_entry_tail(entry);
  be32_write(tail, options.skip);
  be32_write(tail + 4, options.end_value);
  be32_write(tail + 8, options.transition);
  tail[12] = options.options;
}

uint8_t* playlist_entry_at(MemHandle head, uint32_t index) {
  uint8_t* entry = playlist_entry(head);
  while (entry && index--) entry = playlist_entry(*playlist_entry_next(entry));
  return entry;
}

uint32_t playlist_entry_key(const uint8_t* entry, uint32_t movie_id) {
  // The type byte replaces the id's low byte: movie id 0x00123401 with type 5 gives 0x00123405.
  return (movie_id & ~0xFFu) | entry[kPlaylistType];
}

uint8_t* playlist_entry_new(const SceneEntry* scene, const char* xsheet_name, const uint8_t* older,
                            MemHandle* slot, uint8_t options) {
  const uint64_t name_length = std::strlen(xsheet_name);
  uint32_t tail_length = kPlaylistTailMin;
  // A longer older tail is kept whole; a shorter one is filled up to 13 bytes by the zeros of the
  // memset, which also ends the name.
  if (older && playlist_entry_tail_length(older) > tail_length) tail_length = playlist_entry_tail_length(older);
  const uint64_t length = name_length + kPlaylistEntryFixed + tail_length;
  if (length > kPlaylistEntryMax) return nullptr;
  MemHandle handle = 0;
  auto* entry = static_cast<uint8_t*>(mem4_alloc(length + kPlaylistStored, &handle));
  if (!entry) return nullptr;
  std::memset(entry, 0, length + kPlaylistStored);
  *playlist_entry_next(entry) = *slot;
  be16_write(entry + kPlaylistStored, uint16_t(length));
  be32_write(entry + kPlaylistSceneId, scene->scene_id);
  entry[kPlaylistType] = uint8_t(scene->key);
  std::memcpy(entry + kPlaylistName, xsheet_name, name_length);
  uint8_t* tail = entry + kPlaylistName + name_length + 1;
  if (older) {
    std::memcpy(tail, playlist_entry_tail(const_cast<uint8_t*>(older)), playlist_entry_tail_length(older));
  } else {
    tail[12] = options;
  }
  *slot = handle;
  return entry;
}
