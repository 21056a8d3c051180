// Rebuilding the cell clipboard of another scene as cells of a target scene, through the cell
// texts: each entry is written as a path relative to the clipboard's source container and read
// back relative to the target container.
#include <string>

#include "scene/cell_clipboard.h"
#include "scene/cell_texts.h"
#include "scene/object_paths.h"
#include "scene/scene_record.h"

namespace {
// Turns a foreign clipboard into the target's own table. clipboard_translate makes both path
// contexts once, then sends each entry through clipboard_entry_text and text_read and stores the
// code that comes back. Text that cannot be read becomes code 0 but keeps its length, so the frame
// count taken over from the owner still fits the entries.
uint32_t text_read(PathContext* target, const std::string& text, ExposureColumn* column) {
  if (text.empty()) return 0;
  if (text.rfind("//", 0) == 0) return effect_word_parse(target, text.c_str());
  uint32_t code = 0;
  ObjectSlot* slot = object_path_resolve(target, text.c_str(), column, &code);
  if (!slot || object_is_container(slot)) return 0;
  return code;
}

// The old entries are not kept: a table too small is freed and the whole clipboard record reset
// before allocating, so a failed allocation leaves no handle to freed memory.
bool table_room(SceneRecord* target, uint64_t count) {
  CellClipboard& clip = target->clipboard;
  if (clip.table && clip.capacity >= count) return true;
  if (clip.table) {
    mem4_free(clip.table_handle);
    clip = CellClipboard{};
  }
  MemHandle handle = 0;
  auto* table = static_cast<ClipEntry*>(mem4_alloc(count * sizeof(ClipEntry), &handle));
  if (!table) return false;
  clip.table = table;
  clip.table_handle = handle;
  clip.capacity = count;
  return true;
}
}  // namespace

PathContext path_context_at(SceneRecord* scene, ObjectId container) {
  PathContext context = path_context_root(scene);
  ObjectSlot* slot = (container & kIdBit) ? object_slot_find(scene, container) : nullptr;
  path_context_enter(slot, &context);
  return context;
}

std::string clipboard_entry_text(PathContext* source, const ClipEntry& entry) {
  uint32_t code = entry.stored;
  uint32_t table[64] = {};
  const uint32_t* remap = nullptr;
  if (cell_is_remap(code)) {
    // A remap index means something only in its own column, so the recorded object goes into slot
    // 1 of a private table and the code is pointed there: a remap code 0x05000123 becomes
    // 0x01000123.
    table[1] = entry.resolved & ~0xFFFu;
    code = 0x01000000u | (code & 0xFFFFFF);
    remap = table;
  }
  const char* text = cell_text_format(source, code, kCellTextRelative, remap, nullptr);
  return text ? text : "";
}

void clipboard_translate(SceneRecord* target, ObjectId container, ExposureColumn* column) {
  SceneRecord* owner = clipboard_owner();
  if (!owner || owner == target || !owner->clipboard.table || !owner->clipboard.entry_count) return;
  const CellClipboard& from = owner->clipboard;
  if (!table_room(target, from.entry_count)) {
    target->clipboard.entry_count = 0;
    target->clipboard.frame_count = 0;
    return;
  }
  CellClipboard& to = target->clipboard;
  target->flags = (target->flags & ~kSceneClipboardFromObjects) |
                  (owner->flags & kSceneClipboardFromObjects);
  to.frame_count = from.frame_count;
  to.source_key = container;
  PathContext source = path_context_at(owner, from.source_key);
  PathContext place = path_context_at(target, container);
  uint64_t count = 0;
  for (uint64_t i = 0; i < from.entry_count; ++i) {
    const ClipEntry& entry = from.table[i];
    uint32_t code = text_read(&place, clipboard_entry_text(&source, entry), column);
    // Codes below 256 are stored as 0, like unreadable text, so neighbours of both kinds can join
    // below.
    if (code < 256) code = 0;
    // Equal neighbours become one entry: 3 and 2 frames of the same code give one of 5. The count
    // thus stays within the room made for the source's entries.
    if (count > 0 && to.table[count - 1].stored == code) {
      to.table[count - 1].length += entry.length;
      continue;
    }
    uint32_t resolved = cell_is_remap(code) ? column_resolve_code(column, code) : code;
    to.table[count++] = {entry.length, code, resolved};
  }
  to.entry_count = count;
}
