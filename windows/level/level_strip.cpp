// The item strip of the level window as the frame uses it: its current row taken as the current
// item, and an item selected in it.
#include "foundation/text_string.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "windows/level/level_window.h"

void level_strip_reload(LevelWindow* l) {
  ListGadget* strip = &l->item_strip;
  l->strip_list_value.source = l->strip_head;
  strip->list_flags &= ~LIST_COUNT_KNOWN;
  strip->cached_entry = nullptr;
  strip->current_row = l->strip_list_value.choice;
  list_update(strip);
}

void level_strip_row_taken(LevelWindow* l, uint32_t command) {
  uint32_t row = 0;
  NameNode* node = l->strip_head;
  while (node && row < l->strip_list_value.choice) {
    node = node->next;
    ++row;
  }
  if (!node) return;
  ObjectSlot* slot = object_slot_of(node);
  l->current_item = object_id_of(slot);
  l->anchor_row = l->strip_list_value.choice;
  text_copy_chars(node->name ? node->name : "", l->item_name, kLevelTextBytes);
  input_update(&l->item_input);
  level_window_hook_command(l, command);
}

void level_window_select_item(LevelWindow* l, int32_t by, ObjectId item) {
  if (!l->scene) return;
  if (by == 0) item = l->current_item;
  ObjectSlot* slot = int32_t(item) < 0 ? object_slot_find(l->scene, item) : nullptr;
  if (!slot) return;
  ObjectSlot* folder = object_container(slot, l->scene);
  const ObjectId folder_id = folder ? object_id_of(folder) : 0;
  if (folder_id != l->shown_container) {
    PathContext root = path_context_root(l->scene);
    if (folder) object_path_build(&root, folder, l->path_text);
    else text_copy_chars("//", l->path_text, kLevelTextBytes);
    l->current_item = item;
    level_window_path_refresh(l);
  }
  uint32_t row = 0;
  for (NameNode* n = l->strip_head; n; n = n->next, ++row) {
    if (object_id_of(object_slot_of(n)) == item) {
      l->strip_list_value.choice = row;
      l->current_item = item;
      list_select_row(&l->item_strip, row);
      return;
    }
  }
}
