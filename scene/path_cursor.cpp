// The path cursor: keeps a browser's current container and object valid while the scene
// changes, rebuilding its path text from the containers' own spellings.
#include <cstring>
#include <string>

#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
// A name must be shorter than this: 497 characters, a slash on each side and the terminator fill
// the 500-byte path buffer exactly.
constexpr uint32_t kCursorNameRoom = 498;

// Object ids have bit 31 set, so 0 is free to stand for no object.
ObjectId node_id(NameNode* node) { return node ? object_id_of(object_slot_of(node)) : 0; }

// The containers the stored path still names, walked from the root.
struct Walked {
  NameNode** head;
  ObjectId container;
  std::string path;
};

// Stops at the first part that is empty, too long or no longer a container, keeping what was
// reached: '/chars/walk/old/' becomes '/chars/walk/' once 'old' is gone. Text after the last slash
// is ignored.
Walked containers_walk(SceneRecord* scene, const char* path) {
  Walked walked{&scene->root_objects, 0, "/"};
  const char* p = path[0] == '/' ? path + 1 : path;
  for (;;) {
    const char* slash = std::strchr(p, '/');
    if (!slash || slash == p || uint32_t(slash - p) >= kCursorNameRoom) return walked;
    std::string name(p, size_t(slash - p));
    NameSearch search{walked.head, nullptr, nullptr, name.c_str(), kNameNatural};
    NameNode* node = name_list_find(&search);
    if (!node || !object_is_container(object_slot_of(node))) return walked;
    // Leaves room for the slash and the terminator, so that path_cursor_update can copy the result
    // into the caller's buffer unchecked.
    if (walked.path.size() + std::strlen(node->name) + 1 >= kPathTextSize) return walked;
    walked.path += node->name;
    walked.path += '/';
    walked.head = &object_slot_of(node)->children;
    walked.container = object_id_of(object_slot_of(node));
    p = slash + 1;
  }
}

// The node at the index, or the last node when the list is shorter; count out: the list length.
NameNode* node_at(NameNode* first, uint32_t index, uint32_t* count) {
  NameNode* found = nullptr;
  NameNode* last = nullptr;
  uint32_t i = 0;
  for (NameNode* node = first; node; node = node->next, ++i) {
    if (i == index) found = node;
    last = node;
  }
  *count = i;
  return found ? found : last;
}
}  // namespace

// Answers STATUS_OK when nothing changed, 10 when only the path text did, and STATUS_NONE when the
// container, the object, its index or the first root object changed. With a scene set, path must
// not be null.
Status path_cursor_update(PathCursor* cursor) {
  if (!cursor->scene) {
    bool had = cursor->position || (cursor->path && cursor->path[0]);
    cursor->position = nullptr;
    if (cursor->path) cursor->path[0] = 0;
    return had ? STATUS_NONE : STATUS_OK;
  }
  SceneRecord* scene = cursor->scene;
  Walked walked = containers_walk(scene, cursor->path);
  NameNode* first = *walked.head;
  const ObjectId root_first = node_id(scene->root_objects);
  // Must be compared before the copy below overwrites the old text.
  const bool path_changed = walked.path != cursor->path;
  std::memcpy(cursor->path, walked.path.c_str(), walked.path.size() + 1);
  cursor->position = first;
  // A different container makes the old index and object meaningless, so the cursor starts again
  // at the first entry.
  if (walked.container != cursor->container) {
    cursor->container = walked.container;
    cursor->index = 0;
    cursor->current = node_id(first);
    cursor->root_first = root_first;
    return STATUS_NONE;
  }
  uint32_t index = 0;
  NameNode* stored = nullptr;
  for (NameNode* node = first; node && cursor->current; node = node->next, ++index) {
    if (node_id(node) == cursor->current) {
      stored = node;
      break;
    }
  }
  if (stored && index == cursor->index) {
    Status result = path_changed ? 10 : STATUS_OK;
    if (root_first != cursor->root_first) result = STATUS_NONE;
    cursor->root_first = root_first;
    return result;
  }
  // The object is still there but has moved, so the index follows it.
  if (stored) {
    cursor->index = index;
  } else {
    uint32_t count = 0;
    NameNode* node = node_at(first, cursor->index, &count);
    // If the object is gone, the one now at its index takes over, or else the last: index 5 in a
    // list of 3 becomes 2. An empty list keeps the index, since count - 1 would wrap.
    cursor->index = node && cursor->index >= count ? count - 1 : cursor->index;
    cursor->current = node_id(node);
  }
  cursor->root_first = root_first;
  return STATUS_NONE;
}
