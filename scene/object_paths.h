// Object names and paths. Objects of a scene are named, and containers ('D' objects) hold other
// objects, so every object has a path: names separated by "/", from the scene's root when the
// path begins with "/", else from a path context's container. After an item's name the rest of a
// path is that cell's modifier text ('chars/walk/+BR'). Paths are built in 500-byte buffers.
#pragma once
#include <cstdint>

#include "foundation/status.h"
#include "scene/object_store.h"

struct ExposureColumn;
struct XsheetRecord;
struct ColumnEntry;

constexpr uint32_t kPathTextSize = 500;

// Lookup modes of path_context_lookup (context mode bits 0-1) and the numbered-name bit.
constexpr uint32_t kImportSkip = 0;
constexpr uint32_t kImportReuse = 1;
constexpr uint32_t kImportReplace = 2;
constexpr uint32_t kImportUse = 3;
constexpr uint32_t kImportNumbered = 8;

struct PathCursor {
  char* path;  // caller buffer of at least 500 bytes
  SceneRecord* scene;
  NameNode* position;  // first node of the current container's list
  uint32_t index;      // of the current object in that list
  ObjectId root_first;
  ObjectId container;
  ObjectId current;
};

inline bool object_is_container(const ObjectSlot* slot) {
  return (slot->parent & kParentIsContainer) != 0;
}
inline ObjectId object_id_of(const ObjectSlot* slot) { return object_head(slot)->size & ~0xFFFu; }

ObjectId path_context_enter(ObjectSlot* container, PathContext* context);
// A context at the scene's root.
PathContext path_context_root(SceneRecord* scene);
ObjectSlot* object_container(ObjectSlot* slot, SceneRecord* scene);
ObjectSlot* path_context_find(PathContext* context, const char* name);
Status object_path_build(PathContext* context, ObjectSlot* slot, char* buffer);
ObjectSlot* object_path_resolve(PathContext* context, const char* path, ExposureColumn* column,
                                uint32_t* code_out);
ObjectSlot* object_path_parse(PathContext* context, const char* path, ExposureColumn* column,
                              uint32_t* code_out, uint8_t* marks_out);
uint32_t path_container_prefix(PathContext* context, const char* path);
AttributeRecord* object_create_at_path(const char* path, PathContext* context, uint8_t kind,
                                       ObjectId id);
uint32_t path_context_lookup(PathContext* context, char* name, uint32_t size, uint8_t kind);
uint32_t path_context_object(PathContext* context, uint32_t result, const char* name,
                             AttributeRecord** head_out, uint8_t kind);
// Empties an object for reuse: a picture gives up its swap file and proxies, the head takes the
// kind letter (subtag 1 same kind, 2 kind changed) and every attribute after it is freed.
void object_empty(SceneRecord* scene, ObjectSlot* slot, uint8_t kind);
Status path_cursor_update(PathCursor* cursor);

void path_cut_last_name(char* text);
Status text_trim_trailing_blanks(char* text);
uint32_t path_number_start(const char* text, uint32_t end);
void path_resolve_relative(const char* base, const char* text, char* out, int32_t* counter);
void path_make_relative(char* path, const char* base, PathContext* context);

ColumnEntry* xsheet_level_by_path(XsheetRecord* xsheet, const char* text, uint32_t* length_out);
Status level_display_name(ColumnEntry* level, char* buffer, uint32_t size);
