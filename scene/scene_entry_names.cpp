// The catalogue text a scene leaves in its movie's scene entry (the scene's name and its
// x-sheets' names), the refresh of all entries after a trapped fault, and text list sizes.
#include <cstring>

#include "foundation/text_string.h"
#include "scene/scene_record.h"

namespace {
const char* shown_name(const char* name) { return name && name[0] ? name : "?"; }

// Writes the list into out (when given) and answers its size.
uint32_t catalogue_build(const SceneRecord* scene, char* out) {
  uint32_t size = 0;
  auto put = [&](const char* text) {
    uint32_t length = text_length(text) + 1;
    if (out) std::memcpy(out + size, text, length);
    size += length;
  };
  put(scene->name ? scene->name : "?");
  for (const XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    put(shown_name(xsheet->name));
  }
  if (out) out[size] = 0;
  return size + 1;
}

bool catalogue_equal(const SceneRecord* scene, const char* list, uint32_t size) {
  // A stored list at least as long as the new one keeps the comparisons below inside it.
  if (!list || text_list_size(list) < size) return false;
  uint32_t at = 0;
  auto same = [&](const char* text) {
    uint32_t length = text_length(text) + 1;
    bool equal = std::memcmp(list + at, text, length) == 0;
    at += length;
    return equal;
  };
  if (!same(scene->name ? scene->name : "?")) return false;
  for (const XsheetRecord* xsheet = scene->xsheets; xsheet; xsheet = xsheet->next) {
    if (!same(shown_name(xsheet->name))) return false;
  }
  // Text left over here means the stored list has more names, for example after an x-sheet was
  // removed.
  return list[at] == 0;
}
}  // namespace

// Null gives 0 and an empty list 1; the names "A" and "Bc" give 2 + 3 + 1 = 6.
uint32_t text_list_size(const char* list) {
  if (!list) return 0;
  uint32_t size = 0;
  while (list[size]) size += text_length(list + size) + 1;
  return size + 1;
}

Status scene_entry_names_update(SceneRecord* scene) {
  SceneEntry* entry = scene->entry;
  if (!scene->movie || !entry) return STATUS_DENIED;
  uint32_t size = catalogue_build(scene, nullptr);
  bool moved_off = (scene->flags & kSceneEntryMovedOff) != 0;
  // For an entry that was moved off, the list is written without a comparison and the movie isn't
  // marked as changed.
  if (!moved_off) {
    if (catalogue_equal(scene, entry->catalogue, size)) return STATUS_OK;
    scene->movie->flags |= kMovieContentsChanged;
  }
  void* buffer = entry->catalogue;
  char* list = static_cast<char*>(mem4_resize_buffer(&buffer, size));
  // The pointer is stored back even on failure, because the resize may have changed it.
  entry->catalogue = static_cast<char*>(buffer);
  if (!list) return STATUS_NO_MEMORY;
  catalogue_build(scene, list);
  return STATUS_OK;
}

void scene_entries_refresh() {
  for (SceneBlock* block = scene_blocks_first(); block; block = block->next) {
    for (SceneRecord& scene : block->records) {
      if (!scene.block || !scene.entry || (scene.flags & kSceneExternalFile) ||
          scene.movie_number == 0) {
        continue;
      }
      // Zero makes a second refresh pass over this scene until a number is set again.
      scene.movie_number = 0;
      scene.flags &= ~kSceneChangeBegun;
      scene_entry_names_update(&scene);
    }
  }
}
