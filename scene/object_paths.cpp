// Path contexts, building and resolving object paths, and creating objects at a path.
#include "scene/object_paths.h"

#include <cstdio>
#include <cstring>

#include "foundation/text_string.h"
#include "scene/cell_texts.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {
// One component of a path: its bytes and what follows it.
struct Component {
  // Points into the caller's path and is not terminated at length, so list_lookup copies the bytes
  // before searching.
  const char* start;
  uint32_t length;
  // Tells "a/" from "a", which have the same start and length.
  bool slash_follows;
};

Component component_at(const char* text) {
  const char* end = std::strchr(text, '/');
  if (!end) return {text, uint32_t(std::strlen(text)), false};
  return {text, uint32_t(end - text), true};
}

// Looks a component up in a list; null when it is not there or too long for a name.
NameNode* list_lookup(NameNode** head, NameNode* hint, const Component& part, NameNode** insertion) {
  char name[kPathTextSize];
  *insertion = nullptr;
  // A name of exactly kPathTextSize bytes is refused too, since the copy needs room for its
  // terminator.
  if (part.length >= kPathTextSize) return nullptr;
  std::memcpy(name, part.start, part.length);
  name[part.length] = 0;
  NameSearch search{head, hint, nullptr, name, kNameNatural};
  NameNode* node = name_list_find(&search);
  *insertion = search.insertion;
  return node;
}

bool is_picture(uint8_t kind) { return kind == 'P' || kind == 'X'; }

// The walk shared by object_path_resolve and object_path_parse.
ObjectSlot* path_walk(PathContext* context, const char* path, ExposureColumn* column,
                      uint32_t* code_out, uint8_t* marks_out) {
  // Cleared before the walk, so a path that is not found leaves zeros in both outs.
  if (code_out) *code_out = 0;
  if (marks_out) *marks_out = 0;
  SceneRecord* scene = context->scene;
  NameNode** head = context->list_head;
  NameNode* hint = context->found;
  // A leading slash starts at the scene's root. The context's hint is dropped because it belongs
  // to the context's own list, which may be another one.
  if (path[0] == '/') {
    head = &scene->root_objects;
    hint = nullptr;
    ++path;
  }
  for (;;) {
    Component part = component_at(path);
    NameNode* insertion = nullptr;
    NameNode* node = list_lookup(head, hint, part, &insertion);
    // Only a search in the context's own list moves its found mark, which is the hint for the next
    // search there. On a miss it takes the insertion point.
    if (head == context->list_head) context->found = node ? node : insertion;
    if (!node) return nullptr;
    ObjectSlot* slot = object_slot_of(node);
    const char* rest = part.start + part.length + (part.slash_follows ? 1 : 0);
    // Goes down one level only when something follows the slash, so "a/" answers the container a
    // itself.
    if (object_is_container(slot) && part.slash_follows && *rest) {
      head = &slot->children;
      hint = nullptr;
      path = rest;
      continue;
    }
    if (code_out) *code_out = object_id_of(slot);
    // After an object that is no container, the slash starts modifiers instead of a deeper name.
    // Without code_out they are not read and the object alone is answered.
    if (!object_is_container(slot) && part.slash_follows && code_out) {
      // "name//07": the low bits follow the name directly, the separator is their first "/".
      const char* modifiers = rest[0] == '/' ? rest - 1 : rest;
      *code_out = cell_modifiers_parse(scene, slot, modifiers, column, marks_out);
    } else if (marks_out) {
      *marks_out = 0xFF;
    }
    return slot;
  }
}

// A context standing in the container that the first length bytes of the path name ("/" alone
// the root); false when they name no container.
bool context_for_prefix(PathContext* context, const char* path, uint32_t length, PathContext* out) {
  *out = *context;
  out->found = nullptr;
  // No prefix means the caller's own container, already copied to out.
  if (length == 0) return true;
  if (length == 1 && path[0] == '/') {
    path_context_enter(nullptr, out);
    return true;
  }
  if (length >= kPathTextSize) return false;
  char prefix[kPathTextSize];
  std::memcpy(prefix, path, length);
  prefix[length] = 0;
  // The walk works on a copy, so the caller's found mark stays where it was.
  PathContext walk = *context;
  ObjectSlot* slot = object_path_resolve(&walk, prefix, nullptr, nullptr);
  if (!slot || !object_is_container(slot)) return false;
  path_context_enter(slot, out);
  return true;
}

// The terminator is stored with the name: "AB" takes 3 bytes plus the 12 ahead of it, 15 in all.
// The handle is the caller's to free until object_insert succeeds.
AttributeRecord* head_make(const char* name, uint8_t kind, ObjectId id, MemHandle* handle) {
  uint32_t length = text_length(name) + 1;
  auto* head = static_cast<AttributeRecord*>(mem4_alloc(uint64_t(length) + 12, handle));
  if (!head) return nullptr;
  *head = {0, 0, kind, 0, 0, id};
  std::memcpy(attribute_data(head), name, length);
  return head;
}
}  // namespace

PathContext path_context_root(SceneRecord* scene) {
  return PathContext{0, scene, nullptr, &scene->root_objects, nullptr, 0};
}

// A null slot or one that is no container leads to the root, whose id is 0. The found mark is
// cleared because it pointed into the list being left.
ObjectId path_context_enter(ObjectSlot* container, PathContext* context) {
  context->found = nullptr;
  if (!container || !object_is_container(container)) {
    context->container_id = 0;
    context->container_slot = nullptr;
    context->list_head = &context->scene->root_objects;
    return 0;
  }
  context->container_id = object_id_of(container);
  context->container_slot = container;
  context->list_head = &container->children;
  return context->container_id;
}

// Containers and other objects record their parent differently: the others hold a slot pointer, a
// container an id in parent whose low 12 bits are masked off. Null means the object lies at the
// root.
ObjectSlot* object_container(ObjectSlot* slot, SceneRecord* scene) {
  if (!object_is_container(slot)) return slot->container;
  ObjectId parent = slot->parent & ~0xFFFu;
  return (parent & kIdBit) ? object_slot_find(scene, parent) : nullptr;
}

// Leaves the found mark on the object, or on the insertion point when there is none.
// path_context_object relies on that mark for result 3.
ObjectSlot* path_context_find(PathContext* context, const char* name) {
  NameSearch search{context->list_head, context->found, nullptr, name, kNameNatural};
  NameNode* node = name_list_find(&search);
  context->found = node ? node : search.insertion;
  return node ? object_slot_of(node) : nullptr;
}

// The buffer must hold kPathTextSize bytes, since names are laid down from its far end. The path
// is relative when the slot lies below the context's container and starts with "/" otherwise; at
// the root no slash is needed. A null slot stands for the root, and the context's own container
// gives an empty text.
Status object_path_build(PathContext* context, ObjectSlot* slot, char* buffer) {
  buffer[0] = 0;
  if (!slot) {
    if (context->container_id != 0) std::strcpy(buffer, "/");
    return STATUS_OK;
  }
  if (slot == context->container_slot) return STATUS_OK;
  // Names go from the end of the buffer towards its start.
  uint32_t at = kPathTextSize - 1;
  buffer[at] = 0;
  auto put = [&](const char* text, uint32_t length) {
    // Keeps the text from running past the start of the buffer; the loop then breaks off and the
    // path is given up.
    if (length > at) return false;
    at -= length;
    std::memcpy(buffer + at, text, length);
    return true;
  };
  ObjectSlot* current = slot;
  for (;;) {
    const char* name = current->node.name;
    if (!put(name, text_length(name))) break;
    ObjectSlot* container = object_container(current, context->scene);
    if (container && container == context->container_slot) {
      // The text and its terminator move to the front. The two ranges may overlap, hence memmove.
      std::memmove(buffer, buffer + at, kPathTextSize - at);
      return STATUS_OK;
    }
    if (!container) {
      // The root was reached without meeting the context's container, so the path must start from
      // the root: object b in a gives "/a/b".
      if (context->container_id != 0 && !put("/", 1)) break;
      std::memmove(buffer, buffer + at, kPathTextSize - at);
      return STATUS_OK;
    }
    if (!put("/", 1)) break;
    current = container;
  }
  // The path did not fit: the partly written buffer is emptied rather than left with a piece of a
  // path.
  buffer[0] = 0;
  return STATUS_NONE;
}

ObjectSlot* object_path_resolve(PathContext* context, const char* path, ExposureColumn* column,
                                uint32_t* code_out) {
  return path_walk(context, path, column, code_out, nullptr);
}

// marks_out gets 0 when the path names nothing and 0xFF when no modifiers were read.
ObjectSlot* object_path_parse(PathContext* context, const char* path, ExposureColumn* column,
                              uint32_t* code_out, uint8_t* marks_out) {
  uint8_t marks = 0;
  ObjectSlot* slot = path_walk(context, path, column, code_out, &marks);
  if (marks_out) *marks_out = marks;
  return slot;
}

// Answers how many leading bytes name containers, slashes included. For "a/b/c" with a a container
// and b not, the answer is 2. A last name without a slash is not counted, even when it is a
// container.
uint32_t path_container_prefix(PathContext* context, const char* path) {
  uint32_t length = 0;
  NameNode** head = context->list_head;
  if (path[0] == '/') {
    head = &context->scene->root_objects;
    length = 1;
  }
  for (;;) {
    Component part = component_at(path + length);
    if (!part.slash_follows || part.length >= kPathTextSize) return length;
    NameNode* insertion = nullptr;
    NameNode* node = list_lookup(head, nullptr, part, &insertion);
    if (!node || !object_is_container(object_slot_of(node))) return length;
    head = &object_slot_of(node)->children;
    length += part.length + 1;
  }
}

// The head record stays, and with it the object's name; the records chained after it are freed.
void object_empty(SceneRecord* scene, ObjectSlot* slot, uint8_t kind) {
  AttributeRecord* head = object_head(slot);
  // Must come before the tag changes, because the old tag tells whether the object was a picture.
  if (is_picture(head->tag)) object_swap_release(scene, slot);
  // The subtag is 1 when the kind stays and 2 when it changes, so the old tag is compared before
  // the next line overwrites it.
  head->subtag = head->tag == kind ? 1 : 2;
  head->tag = kind;
  chain_free(&head->next, 0);
}

// An object already at the path is emptied and given the new kind; otherwise a new one is
// inserted. Null means refused or no memory.
AttributeRecord* object_create_at_path(const char* path, PathContext* context, uint8_t kind,
                                       ObjectId id) {
  if (!path[0] || std::strcmp(path, "/") == 0) return nullptr;
  SceneRecord* scene = context->scene;
  PathContext walk = *context;
  AttributeRecord* head = nullptr;
  if (ObjectSlot* slot = object_path_resolve(&walk, path, nullptr, nullptr)) {
    // A 'D' never takes the place of an existing object, and a container is never emptied this
    // way.
    if (kind == 'D' || object_is_container(slot)) return nullptr;
    object_empty(scene, slot, kind);
    head = object_head(slot);
  } else {
    const char* last = std::strrchr(path, '/');
    const char* name = last ? last + 1 : path;
    PathContext target;
    // The prefix leaves out the last slash except when that slash is the root's: "a/b" gives 1
    // (a), "/b" gives 1 (the slash), "b" gives 0.
    uint32_t prefix = last ? uint32_t(last - path) + (last == path ? 1 : 0) : 0;
    if (!name[0] || !context_for_prefix(context, path, prefix, &target)) return nullptr;
    MemHandle handle = 0;
    head = head_make(name, kind, id, &handle);
    if (!head) return nullptr;
    if (object_insert(head, handle, &target) != STATUS_OK) {
      // The head was not taken into the list, so it is still owned here and must be freed.
      mem4_free(handle);
      return nullptr;
    }
  }
  // Clears the low 12 bits, as object_container does with a parent id.
  undo_select_key(scene, head->size & ~0xFFFu);
  return head;
}

// The answer is made for path_context_object: 0 for nothing to do, 1 for a new free name written
// into name, 2 for a name not in use, 3 for an existing object just emptied, otherwise the id of
// an object to use as it is.
uint32_t path_context_lookup(PathContext* context, char* name, uint32_t size, uint8_t kind) {
  ObjectSlot* slot = path_context_find(context, name);
  if (!slot) return 2;
  const uint32_t mode = context->mode;
  uint32_t length = text_length(name);
  if ((mode & kImportNumbered) && length + 3 < size) {
    // "_1", "_2", ... after the name, until no object has the whole name or the room runs out.
    for (uint32_t n = 1; n != 0; ++n) {
      char suffix[16];
      int written = std::snprintf(suffix, sizeof suffix, "_%u", n);
      // "Cat" in 7 bytes can go up to "Cat_99"; "_100" would need 8, and the answer is 0. The
      // buffer then still holds the last name tried.
      if (length + uint32_t(written) + 1 > size) return 0;
      std::memcpy(name + length, suffix, size_t(written) + 1);
      if (!path_context_find(context, name)) return 1;
    }
    return 0;
  }
  AttributeRecord* head = object_head(slot);
  switch (mode & 3) {
    case kImportReuse:
      if (!head->next) return head->tag == kind ? object_id_of(slot) : 0;
      object_empty(context->scene, slot, kind);
      return 3;
    // Only an object of the same kind is emptied; another kind is left untouched and 0 answered.
    case kImportReplace:
      if (head->tag != kind) return 0;
      object_empty(context->scene, slot, kind);
      return 3;
    case kImportUse:
      return object_id_of(slot);
    default:
      return 0;
  }
}

uint32_t path_context_object(PathContext* context, uint32_t result, const char* name,
                             AttributeRecord** head_out, uint8_t kind) {
  *head_out = nullptr;
  if (result == 0) return 0;
  // Result 3 finds its object through the found mark, so no other search may use this context
  // between path_context_lookup and this call.
  if (result == 3 || (result & kIdBit)) {
    ObjectSlot* slot = result == 3 ? (context->found ? object_slot_of(context->found) : nullptr)
                                   : object_slot_find(context->scene, result);
    if (!slot) return 0;
    *head_out = object_head(slot);
    return object_id_of(slot);
  }
  MemHandle handle = 0;
  AttributeRecord* head = head_make(name, kind, 0, &handle);
  // As an answer of this function, 3 means the object could not be made, and head_out stays null;
  // 1 means a new one was inserted.
  if (!head) return 3;
  if (object_insert(head, handle, context) != STATUS_OK) {
    mem4_free(handle);
    return 3;
  }
  *head_out = head;
  return 1;
}
