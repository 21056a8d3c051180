// A movie's scene entry made in memory for tests: its catalogue (the scene name and x-sheet
// names, each followed by a zero, then the closing zero), key and scene id, inserted into the
// movie's scene list.
#pragma once
#include <cstring>
#include <string>

#include "foundation/handle_memory.h"
#include "scene/movie_contents.h"
#include "scene/movie_record.h"
#include "scene/scene_record.h"

inline SceneEntry* scene_entry_add_to(MovieRecord* movie, const std::string& catalogue, uint32_t key,
                                      uint32_t scene_id) {
  SceneEntry* entry = scene_entry_new();
  void* buffer = nullptr;
  char* text = static_cast<char*>(mem4_resize_buffer(&buffer, catalogue.size() + 2));
  std::memcpy(text, catalogue.data(), catalogue.size());
  text[catalogue.size()] = 0;
  text[catalogue.size() + 1] = 0;
  entry->catalogue = text;
  entry->key = key;
  entry->scene_id = scene_id;
  movie_scene_entry_insert(movie, entry);
  return entry;
}
