// The items page of the x-sheet window's side list. The list shows the shown folder's name list
// itself (the scene's sorted children list), so the browse state is a path cursor that the
// refresh keeps valid while the scene changes.
#include "windows/xsheet/side_list_items.h"

#include <algorithm>
#include <cstring>

#include "display/draw_target.h"
#include "foundation/key_map.h"
#include "gui/message_routing.h"
#include "gui/window_paint.h"
#include "scene/object_paths.h"
#include "windows/level/item_list_rows.h"
#include "windows/xsheet/cell_operations.h"
#include "windows/xsheet/item_buttons.h"
#include "windows/xsheet/side_list_effects.h"
#include "windows/xsheet/side_list_menu.h"
#include "windows/xsheet/table/xsheet_table.h"
#include "windows/xsheet/xsheet_notices.h"
#include "windows/xsheet/xsheet_pane.h"
#include "windows/xsheet/xsheet_window.h"

namespace {

// Message flags of a list notice: a shifted click extends the range, an activation (double
// click or the OK key) steps into a folder or enters the item.
constexpr uint32_t kRangeExtend = 0x20000, kActivation = 0x40000;
// The pointer-button actions that span a range from the anchor while their key is held.
constexpr uint32_t kSelectContext = 0x4000, kMultiSelect = 0x4000, kSelectRange = 0x4001;

XsheetWindow* watcher_window(SceneWatcher* watcher) { return static_cast<XsheetWindow*>(watcher->user_data); }

// An object went: when it was the shown folder the list goes to the folder above; the entries
// are read again in every case, since the list shows the scene's own name list. While the window
// removes items itself it reads them once after the last (kXsheetWindowRemoving).
void object_removed(SceneWatcher* watcher, ObjectId id) {
  XsheetWindow* w = watcher_window(watcher);
  if (w->state & kXsheetWindowEffectsTab) return;
  if (id && (id & ~0xFFFu) == w->side_folder) path_cut_last_name(w->path_text);
  if (!(w->state & kXsheetWindowRemoving)) side_list_reload(w);
}

// A folder renamed or its entries changed: the path is spelt again and the entries read again.
void object_changed(SceneWatcher* watcher, ObjectId id) {
  XsheetWindow* w = watcher_window(watcher);
  item_list_item_changed(&w->side_binding, int32_t(id));
  if (!(w->state & (kXsheetWindowEffectsTab | kXsheetWindowRemoving))) side_list_reload(w);
}

// The cells show the names of their items and the samples of their sounds: after a change the
// tables let go of what they keep of a sound item (of every item when it is none) and the
// window is laid out and drawn again on its next idle pass, so that a renamed item's cells show
// its new name.
void cells_follow(XsheetWindow* w, ObjectId id) {
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  ObjectSlot* slot = scene && (id & ~0xFFFu) ? object_slot_find(scene, id & ~0xFFFu) : nullptr;
  const bool sound = slot && !object_is_container(slot) && object_head(slot)->tag == 'S';
  for (XsheetPane* p = w->panes; p; p = p->next)
    for (XsheetTable& t : p->tables) xsheet_table_sound_cache_forget(&t, sound ? id & ~0xFFFu : 0);
  xsheet_window_poll_request(w, kXsheetWindowRelayout);
}

// A folder's entries changed: the shown folder's entries are read again, since names added to
// or taken from the scene's name list leave its head, and so the refresh, unchanged.
Status contents_changed(SceneWatcher* watcher, ObjectId container) {
  XsheetWindow* w = watcher_window(watcher);
  const ObjectId shown = w->side_folder == ~0u ? 0 : w->side_folder;
  if (w->state & kXsheetWindowRemoving) {
    item_list_item_changed(&w->side_binding, int32_t(container));
  } else if (!(w->state & (kXsheetWindowEffectsTab | kXsheetWindowRefreshing)) &&
             (container & ~0xFFFu) == shown) {
    item_list_item_changed(&w->side_binding, int32_t(container));
    side_list_reread(w);
  } else {
    object_changed(watcher, container);
  }
  cells_follow(w, container);
  return STATUS_OK;
}

}  // namespace

void side_list_watch(XsheetWindow* w) {
  w->scene_watcher.select_object = object_removed;
  w->scene_watcher.object_changed = object_changed;
  w->scene_watcher.contents_changed = contents_changed;
}

void side_list_reread(XsheetWindow* w) {
  w->side_entries = nullptr;
  w->side_root_first = 0;
  w->side_folder = ~0u;
  side_list_reload(w);
}

void side_list_attach(XsheetWindow* w) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList);
  if (!g) return;
  ListGadget& list = g->list;
  // A drag over the rows reports each row it reaches: it spans a range. The buttons are read in
  // the selection context first, so that a Control click spans a range as a Shift click does
  // instead of starting a drag scroll, and a Shift click is no double click.
  list.list_flags |= LIST_NOTIFY_MOVES | LIST_CONTEXT_REPORTS | LIST_BUTTONS_5800;
  g->value.source_kind = VALUE_ENTRIES_RAW;
  g->value.source = w->side_entries;
  g->value.choice = w->side_row;
  list.list_flags &= ~LIST_COUNT_KNOWN;
  list.cached_entry = nullptr;
  list.current_row = w->side_row;
  list_update(&list);
  xsheet_gadget_redraw(w, kXsSideList);
}

NameNode* side_list_entry(const XsheetWindow* w, uint32_t row) {
  NameNode* n = w->side_entries;
  for (uint32_t i = 0; n && i < row; ++i) n = n->next;
  return n;
}

ObjectId side_entry_id(NameNode* n) { return n ? object_id_of(object_slot_of(n)) : 0; }

bool side_entry_is_folder(NameNode* n) { return n && object_is_container(object_slot_of(n)); }

namespace {

// The path of an object from the scene's root, a folder's ended by "/".
Status path_of(XsheetWindow* w, ObjectSlot* slot, char* out) {
  PathContext root = path_context_root(w->xsheet->scene);
  const Status status = object_path_build(&root, slot, out);
  if (status != STATUS_OK || !object_is_container(slot)) return status;
  const size_t n = std::strlen(out);
  if (n + 2 > kPathTextSize) return STATUS_DAMAGED;
  out[n] = '/';
  out[n + 1] = 0;
  return STATUS_OK;
}

}  // namespace

void side_list_item_take(XsheetWindow* w) {
  NameNode* n = side_list_entry(w, w->side_row);
  if (!n || side_entry_is_folder(n)) return;
  w->side_select = side_entry_id(n);
  if (path_of(w, object_slot_of(n), w->item_text) == STATUS_OK) xsheet_gadget_redraw(w, kXsItem);
}

void side_list_row_select(XsheetWindow* w, uint32_t row) {
  w->side_row = row;
  if (XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList)) {
    g->value.choice = row;
    list_select_row(&g->list, row);
  }
}

namespace {

void range_set(XsheetWindow* w, uint32_t a, uint32_t b) {
  w->range_first = std::min(a, b);
  w->range_end = std::max(a, b) + 1;
}

}  // namespace

Status side_list_refresh(XsheetWindow* w) {
  if (w->state & kXsheetWindowRefreshing) return STATUS_OK;
  w->state |= kXsheetWindowRefreshing;
  SceneRecord* scene = w->xsheet ? w->xsheet->scene : nullptr;
  PathCursor cursor{w->path_text, scene,          w->side_entries, w->side_row,
                    w->side_root_first, w->side_folder, w->side_select};
  Status status = path_cursor_update(&cursor);
  const bool effects = (w->state & kXsheetWindowEffectsTab) != 0;
  if (status != STATUS_OK) {
    w->side_folder = cursor.container;
    w->side_root_first = cursor.root_first;
    if (!effects) {
      w->side_entries = cursor.position;
      w->side_row = cursor.index;
      w->side_select = cursor.current;
      side_list_attach(w);
    }
  } else if (!effects && w->range_end > w->range_first) {
    status = STATUS_NONE;
  }
  if (!effects) {
    w->range_first = w->range_end = 0;
    item_buttons_grey(w);
  }
  w->state &= ~kXsheetWindowRefreshing;
  return status;
}

void side_list_start(XsheetWindow* w) {
  w->path_text[0] = 0;
  w->side_entries = nullptr;
  w->side_row = w->range_first = w->range_end = w->anchor_a = w->anchor_b = 0;
  w->side_root_first = w->side_select = 0;
  w->side_dragging = false;
  w->followed_level = nullptr;
  // A folder id no object has makes the refresh take the scene's root.
  w->side_folder = ~0u;
  if (w->state & kXsheetWindowEffectsTab) {
    w->side_folder = 0;
    return;
  }
  side_list_refresh(w);
  // The refresh wrote the folder shown into "Path:" after the field was laid out: laid out again,
  // the field shows it from the window's first drawing on.
  xsheet_gadget_redraw(w, kXsPath);
}

namespace {

ColumnEntry* cursor_level(XsheetWindow* w) {
  XsheetTable* t = w->active_table;
  if ((!t || !t->cursor_column) && w->panes) t = &w->panes->tables[0];
  return t && t->cursor_column && t->cursor_column->watcher ? column_level(t->cursor_column) : nullptr;
}

}  // namespace

void side_list_forget(XsheetWindow* w) {
  for (XsheetGadget& g : w->gadgets) {
    if (g.value.value != kXsSideList || g.value.source != w->side_entries) continue;
    g.value.source = nullptr;
    g.list.cached_entry = nullptr;
    g.list.list_flags &= ~LIST_COUNT_KNOWN;
  }
  w->side_entries = nullptr;
  w->side_row = w->range_first = w->range_end = 0;
  w->side_select = 0;
  w->followed_level = nullptr;
}

void side_list_reload(XsheetWindow* w) {
  side_list_refresh(w);
  // The level followed remembers the folder shown.
  if (w->followed_level && !(w->state & kXsheetWindowEffectsTab)) w->followed_level->browsed_folder = w->side_folder;
  xsheet_gadget_redraw(w, kXsPath);
  xsheet_gadget_redraw(w, kXsSideList);
}

void side_list_follow_level(XsheetWindow* w, ColumnEntry* level) {
  if (!level) level = cursor_level(w);
  if (!level || level == w->followed_level || !w->xsheet || !w->xsheet->scene) return;
  w->followed_level = level;
  ObjectSlot* slot = level->browsed_folder ? object_slot_find(w->xsheet->scene, level->browsed_folder) : nullptr;
  if (!slot || !object_is_container(slot) || path_of(w, slot, w->path_text) != STATUS_OK) {
    level->browsed_folder = 0;
    std::strcpy(w->path_text, "/");
  }
  w->state &= ~kXsheetWindowRefreshing;
  if (side_list_refresh(w) == STATUS_NONE && !(w->state & kXsheetWindowEffectsTab)) {
    xsheet_gadget_redraw(w, kXsSideList);
    item_buttons_update_all(w);
  }
  xsheet_gadget_redraw(w, kXsPath);
}

void side_list_reveal_item(XsheetWindow* w, ObjectId id) {
  if (w->state & kXsheetWindowEffectsTab) return;
  if (!w->xsheet || !w->xsheet->scene || !(id & 0x80000000u)) {
    display_bell();
    return;
  }
  id &= ~0xFFFu;
  w->side_select = id;
  ObjectSlot* slot = object_slot_find(w->xsheet->scene, id);
  if (slot && !object_is_container(slot) && path_of(w, slot, w->path_text) == STATUS_OK) {
    path_cut_last_name(w->path_text);
    side_list_reload(w);
  }
  uint32_t row = 0;
  for (NameNode* n = w->side_entries; n; n = n->next, ++row) {
    if (side_entry_id(n) != id) continue;
    side_list_row_select(w, row);
    break;
  }
}

void side_list_reveal_cell(XsheetWindow* w, uint32_t c) {
  if (c <= 254 || (c >= 0x1000000 && c <= 0x3fffffff)) {
    display_bell();
    return;
  }
  if (c & 0x80000000u) {
    if (w->state & kXsheetWindowEffectsTab) xsheet_window_tab_select(w, kXsTabItems);
    side_list_reveal_item(w, c);
    return;
  }
  if (!(w->state & kXsheetWindowEffectsTab)) xsheet_window_tab_select(w, kXsTabEffects);
  const int32_t row = effect_row_of_cell(c);
  if (row < 0) {
    display_bell();
    return;
  }
  side_list_row_select(w, uint32_t(row));
}

bool side_list_enter_folder(XsheetWindow* w) {
  NameNode* n = side_list_entry(w, w->side_row);
  if (!side_entry_is_folder(n) || (w->state & kXsheetWindowEffectsTab)) return false;
  if (path_of(w, object_slot_of(n), w->path_text) != STATUS_OK) return true;
  side_list_reload(w);
  return true;
}

void side_list_parent(XsheetWindow* w) {
  if (!w->side_folder || (w->state & kXsheetWindowEffectsTab)) return;
  const ObjectId left = w->side_folder;
  path_cut_last_name(w->path_text);
  side_list_reload(w);
  side_list_reveal_item(w, left);
}

void side_list_pressed(XsheetWindow* w, MessageRecord* m) {
  XsheetGadget* g = xsheet_gadget_entry(w, kXsSideList);
  if (!g) return;
  if (g->list.list_flags & LIST_MENU_REQUESTED) {
    g->list.list_flags &= ~LIST_MENU_REQUESTED;
    side_list_menu_open(w, m);
    return;
  }
  w->side_row = payload_u32(m, 4);
  if (w->state & kXsheetWindowEffectsTab) return;
  const uint32_t row = w->side_row;
  if ((m->flags & kRangeExtend) && !(m->flags & kActivation)) {
    range_set(w, row, w->anchor_a);
    w->anchor_b = row;
    w->side_dragging = true;
    xsheet_gadget_redraw(w, kXsSideList);
    item_buttons_update_all(w);
    return;
  }
  // A press with the range key held spans the range from the row pressed last.
  const bool pressing = !(m->flags & (MESSAGE_RELEASE | kActivation));
  const uint32_t held = keymap_lookup_buttons(m->flags, kSelectContext);
  if (pressing && held && (held == kMultiSelect || held == kSelectRange)) {
    w->anchor_a = w->anchor_b;
    range_set(w, row, w->anchor_b);
    w->anchor_b = row;
    w->side_dragging = true;
    xsheet_gadget_redraw(w, kXsSideList);
    item_buttons_update_all(w);
    return;
  }
  // The release that ends a drag or a range press keeps the range it spanned.
  const bool dragged = w->side_dragging;
  w->side_dragging = false;
  if (dragged && (m->flags & MESSAGE_RELEASE)) return;
  w->anchor_a = w->anchor_b = row;
  if (w->range_end > w->range_first) {
    w->range_first = w->range_end = 0;
    xsheet_gadget_redraw(w, kXsSideList);
    item_buttons_update_all(w);
  }
  // An activation (a double click, the OK key) steps into a folder, or makes the item the current
  // one and enters it into the cursor cell; any other notice only makes it the current item.
  if ((m->flags & kActivation) && side_list_enter_folder(w)) return;
  side_list_item_take(w);
  NameNode* n = side_list_entry(w, row);
  if ((m->flags & kActivation) && n && !side_entry_is_folder(n)) cell_operation_run(w, kCellOpEnter);
  item_buttons_update_all(w);
}

void side_list_value_echo(XsheetWindow* w) {
  if (!w->side_take_pending) return;
  w->side_take_pending = false;
  if ((w->state & kXsheetWindowEffectsTab) || w->range_end > w->range_first) return;
  w->anchor_a = w->anchor_b = w->side_row;
  side_list_item_take(w);
}
