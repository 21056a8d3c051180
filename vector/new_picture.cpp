// NEW: the item's name is NEW's name followed by the name of the item the run started on, looked
// up in the picture window's container. A name that could reach another container (a path
// separator, "..") or that holds control characters is refused.
#include "vector/new_picture.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/text_string.h"
#include "paint/picture_window_state.h"
#include "scene/attribute_chain.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_list.h"
#include "vector/shader_compile.h"
#include "vector/shader_program.h"
#include "vector/shader_run.h"

namespace {

// Moves a running script on to another picture item in two phases. First the joined name, the kind
// of an existing item and its geometry are checked, or the header of a new one is prepared. Only
// then does shader_run_finish store the current item, after which the target is created if needed,
// swapped in and its 'F' records entered in slot_records. A refusal in the first phase leaves
// current_object and slot_records as they were; a failed creation in the second leaves no current
// object.
constexpr uint32_t kNameBytes = 500;

Status refuse(ShaderProgram* program, const char* text, Status status) {
  program->error_text = text;
  return status;
}

// Bytes from 0x80 upwards pass, which needs the cast: as a signed char, 0xE9 would compare below
// 0x20 and be refused. Two dots are refused anywhere, so "a..b" fails too.
bool name_is_safe(const char* name) {
  if (!name[0] || std::strchr(name, '/') || std::strstr(name, "..")) return false;
  for (const char* c = name; *c; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Whether a stored header describes pictures of the run's geometry.
bool same_geometry(const ShaderProgram* program, const uint8_t* data, uint32_t size) {
  if (size < 8 || be16_read(data + 4) != uint32_t(program->aspect)) return false;
  uint32_t w = 0, h = 0;
  picture_header_full_size(data, size, &w, &h);
  return w == uint32_t(program->width) && h == uint32_t(program->height);
}

}  // namespace

Status shader_new_picture(ShaderProgram* program, ShaderNode* group) {
  if (!group || !group->words || !reinterpret_cast<const char*>(group->words)[0]) return STATUS_OK;
  ShaderLevelWindow* window = program->run_window;
  if (!window || !window->scene || !window->picture) return STATUS_DENIED;
  if (shader_target_store(program)) return STATUS_NO_MEMORY;
  SceneRecord* scene = window->scene;
  ObjectSlot* start = object_slot_find(scene, program->start_object);
  if (!start) return STATUS_DENIED;
  char name[kNameBytes];
  // The second copy starts where the first ended and gets only the room left, for instance 490
  // bytes after 10 characters.
  char* end = text_copy_chars(reinterpret_cast<const char*>(group->words), name, kNameBytes);
  text_copy_chars(reinterpret_cast<const char*>(attribute_data(object_head(start))), end,
                  uint32_t(name + kNameBytes - end));
  // Checked after joining, because a ".." can also form at the seam, as in "a." followed by ".b".
  if (!name_is_safe(name)) return refuse(program, "picture name not usable", STATUS_DENIED);

  const int32_t container = window->picture->container_id;
  PathContext context = path_context_at(scene, container < 0 ? ObjectId(container) : 0);
  uint32_t code = 0;
  uint8_t marks = 0;
  ObjectSlot* found = object_path_parse(&context, name, nullptr, &code, &marks);
  MemHandle header = 0;
  if (found) {
    AttributeRecord* head = object_head(found);
    if (!head || head->tag != 'P') return refuse(program, "existing non-picture item", STATUS_DENIED);
    auto* data = static_cast<uint8_t*>(attribute_find(head->next, 'H', 0, nullptr));
    if (!data) return refuse(program, "damaged picture item", STATUS_DENIED);
    if (!same_geometry(program, data, attribute_header(data)->size)) {
      return refuse(program, "different picture item geometry", STATUS_DENIED);
    }
  } else {
    // Built before the store, so that running out of memory shows while the current item is still
    // in place.
    AttributeRecord* record = attribute_add(&header, 8);
    if (!record) return refuse(program, "out of memory", STATUS_NO_MEMORY);
    record->tag = 'H';
    uint8_t* data = attribute_data(record);
    be16_write(data, uint16_t(program->width));
    be16_write(data + 2, uint16_t(program->height));
    be16_write(data + 4, uint16_t(program->aspect));
    data[6] = data[7] = 0;
  }
  // Only the id is carried across the store; the slot is looked up afresh afterwards.
  const ObjectId found_id = found ? object_id_of(found) : 0;

  // The store of a run's end: the current item takes its new levels and gives up its use.
  if (window->picture->shader_program != program) {
    // The prepared header belongs to this function until it is linked to the new head, so each
    // earlier exit frees it.
    if (header) chain_free(&header, 1);
    return STATUS_DENIED;
  }
  program->overlay_slot = kShaderNoSlot;
  const Status stored = shader_run_finish(window, program);
  // These point at the old item's records, and the loop at the end fills empty entries only.
  for (int k = 0; k < 8; ++k) program->slot_records[k] = nullptr;
  program->current_object = 0;
  if (stored) {
    if (header) chain_free(&header, 1);
    return stored;
  }

  ObjectId id = found_id;
  if (!found) {
    AttributeRecord* head = object_create_at_path(name, &context, 'P', 0);
    if (!head) {
      chain_free(&header, 1);
      return refuse(program, "cannot create picture", STATUS_DENIED);
    }
    head->next = header;
    // The id is the size field without its low 12 bits.
    id = head->size & ~0xFFFu;
    if (head->subtag != 1) program->run_flags |= kShaderObjectReplaced;
  }
  picture_swap_in(scene, id);
  program->current_object = id;
  ObjectSlot* slot = object_slot_find(scene, id);
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  if (!head || !attribute_find(head->next, 'H', 0, nullptr)) return STATUS_DENIED;
  // Bits 3 to 5 of the subtag give the slot: 0x1A gives 3. Of several records for one slot the
  // first in the chain wins.
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    const uint32_t k = (r->subtag >> 3) & 7;
    if (r->tag == 'F' && !program->slot_records[k]) program->slot_records[k] = r;
  }
  return STATUS_OK;
}
