// Item memories: the remembered view of each picture item, and the side-panel settings that an
// item keeps per drawing-state slot.
#include "windows/picture/item_memories.h"

#include <algorithm>
#include <cstdlib>

#include "files/file_requests.h"
#include "gui/scroller.h"
#include "scene/attribute_chain.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "windows/level/level_window.h"
#include "windows/picture/canvas_refresh.h"
#include "windows/picture/canvas_view.h"
#include "windows/picture/drawing_state.h"
#include "windows/picture/picture_operations.h"
#include "windows/picture/picture_window.h"
#include "windows/picture/side_panel.h"

namespace {

constexpr Status kSame = 9, kNothing = 8, kNoMemory = 1000;

// Object ids are negative when read as int32_t, so 0 and positive ids count as no object and never
// get a remembered view.
bool is_object(int32_t id) { return id < 0; }

// Only the head block can be partly filled; blocks behind it are full. A head with used == 0 is
// full as well, so it counts 200 entries, not none.
int32_t block_count(const ItemViewMemory& m, const ItemViewBlock* b) {
  return b == m.head && m.used != 0 ? m.used : kItemViewBlockEntries;
}

// The id range only rules a block out quickly. It can be wider than the ids still present, so a
// hit in the range must be confirmed by the scan.
ItemViewEntry* entry_find(ItemViewMemory& m, int32_t id) {
  for (ItemViewBlock* b = m.head; b; b = b->next) {
    if (id < b->smallest || id > b->largest) continue;
    const int32_t n = block_count(m, b);
    for (int32_t i = 0; i < n; ++i)
      if (b->entries[i].id == id) return &b->entries[i];
  }
  return nullptr;
}

void widen(ItemViewBlock* b, int32_t id) {
  b->smallest = std::min(b->smallest, id);
  b->largest = std::max(b->largest, id);
}

// The present view as an entry of the id.
ItemViewEntry present_view(const PictureWindow* w, int32_t id) {
  const RangeValue& h = w->level->hscroll_value;
  const RangeValue& v = w->level->vscroll_value;
  // The centre is kept instead of the position, so the same spot can be brought back to the middle
  // when the visible extent has changed.
  return ItemViewEntry{id, int32_t(h.position + h.visible / 2), int32_t(v.position + v.visible / 2), int32_t(h.total),
                       int32_t(v.total)};
}

// One axis restored from the entry: 0 .. total - visible in signed arithmetic; a visible part
// larger than the total gives 0.
bool axis_restore(RangeValue* bar, int32_t centre, int32_t total) {
  const RangeValue before = *bar;
  int64_t visible = bar->visible;
  // A different total means another zoom, so the visible part is scaled by the same ratio. With
  // total 1000, visible 500 and a remembered total of 2000 and centre 1000, visible becomes 1000
  // and the position 500. The check for a total above 0 also guards the division.
  if (int64_t(bar->total) != total && bar->total > 0) {
    visible = std::max<int64_t>(visible * total / int64_t(bar->total), 1);
    bar->total = uint32_t(total);
  }
  const int64_t p = int64_t(centre) - visible / 2;
  const int64_t end = std::max<int64_t>(int64_t(total) - visible, 0);
  bar->visible = uint32_t(visible);
  bar->position = uint32_t(std::clamp<int64_t>(p, 0, end));
  return before.position != bar->position || before.visible != bar->visible || before.total != bar->total;
}

}  // namespace

// The current item id must already be the new one while the scroll values still show the previous
// item, because those values are what gets stored under previous_id.
Status item_view_memory(PictureWindow* w, int32_t previous_id) {
  ItemViewMemory& m = w->item_views;
  const int32_t current = int32_t(w->state.current_item_id);
  if (previous_id == current) return kSame;
  if (is_object(previous_id)) {
    const ItemViewEntry now = present_view(w, previous_id);
    if (ItemViewEntry* e = entry_find(m, previous_id)) {
      *e = now;
    } else {
      // used == 0 means either no block yet or a full head; both need a new block in front.
      if (!m.head || m.used == 0) {
        auto* b = static_cast<ItemViewBlock*>(std::calloc(1, sizeof(ItemViewBlock)));
        if (!b) return kNoMemory;
        b->next = m.head;
        // Both ends start at the first id. The zeros from calloc would otherwise leave largest at
        // 0, above every object id, and weaken the range test.
        b->smallest = b->largest = previous_id;
        m.head = b;
        m.used = 0;
      }
      m.head->entries[m.used] = now;
      widen(m.head, previous_id);
      // Filling the last entry wraps 200 to 0, the mark for a full head, so the next new id
      // allocates a block.
      m.used = (m.used + 1) % kItemViewBlockEntries;
    }
  }
  if (!is_object(current)) return kSame;
  const ItemViewEntry* e = entry_find(m, current);
  if (!e) return kNothing;
  LevelWindow* l = w->level;
  // Both axes are restored before either result is tested, so an unchanged or changed horizontal
  // axis cannot keep the vertical one from being restored.
  const bool h = axis_restore(&l->hscroll_value, e->centre_x, e->total_width);
  const bool v = axis_restore(&l->vscroll_value, e->centre_y, e->total_height);
  if (!h && !v) return kNothing;
  scroller_update(&l->content_hscroll);
  scroller_update(&l->content_vscroll);
  view_scroller_sync(l, 0);
  canvas_scroll_bars_changed(w);
  return STATUS_OK;
}

// Keeps every block but the head full: the gap is filled from the head's end, whichever block the
// forgotten entry was in, and the head shrinks by one.
void item_view_forget(PictureWindow* w, int32_t id) {
  ItemViewMemory& m = w->item_views;
  ItemViewBlock* head = m.head;
  if (!head) return;
  ItemViewEntry* e = nullptr;
  ItemViewBlock* holder = nullptr;
  for (ItemViewBlock* b = head; b && !e; b = b->next) {
    if (b != head && (id < b->smallest || id > b->largest)) continue;
    const int32_t n = block_count(m, b);
    for (int32_t i = 0; i < n; ++i) {
      if (b->entries[i].id == id) {
        e = &b->entries[i];
        holder = b;
        break;
      }
    }
  }
  if (!e) return;
  // The head block's last entry takes the forgotten one's place.
  const int32_t last = (m.used == 0 ? kItemViewBlockEntries : m.used) - 1;
  *e = head->entries[last];
  // e->id is by now the id of the entry moved in, which may lie outside an older block's range;
  // without widening, entry_find would skip it. Ranges are never narrowed.
  if (holder != head || e != &head->entries[last]) widen(holder, e->id);
  // The head held a single entry and is now empty, so it is freed. If no block follows, head
  // becomes null and the memory is empty again.
  if (last == 0) {
    m.head = head->next;
    std::free(head);
    m.used = 0;  // the next block is full
  } else {
    m.used = last;
  }
}

void item_view_memory_free(PictureWindow* w) {
  for (ItemViewBlock* b = w->item_views.head; b;) {
    ItemViewBlock* next = b->next;
    std::free(b);
    b = next;
  }
  w->item_views = ItemViewMemory{};
}

// Payload layout as used here: byte 0 is the record size, byte 1 has one bit per slot, and the
// records start at byte 2. With record size 6, slot 2 starts at byte 14 and needs a payload of at
// least 20 bytes. In longer records the bytes after the sixth stay untouched, as does byte 1.
bool panel_settings_write(uint8_t* p, uint32_t size, int32_t slot, const uint8_t bytes[kPanelSettingBytes]) {
  if (!p || size < 2 || slot < 0 || slot >= kDrawingStateSlots) return false;
  const uint32_t s = p[0];
  if (s < kPanelSettingBytes || 2 + uint32_t(slot + 1) * s > size) return false;
  uint8_t* record = p + 2 + uint32_t(slot) * s;
  bool changed = false;
  for (int32_t i = 0; i < kPanelSettingBytes; ++i) {
    changed |= record[i] != bytes[i];
    record[i] = bytes[i];
  }
  return changed;
}

bool panel_settings_read(const uint8_t* p, uint32_t size, int32_t slot, uint8_t bytes[kPanelSettingBytes]) {
  if (!p || size < 2 || slot < 0 || slot >= kDrawingStateSlots || !(p[1] & (1u << slot))) return false;
  const uint32_t s = p[0];
  if (s < kPanelSettingBytes || 2 + uint32_t(slot + 1) * s > size) return false;
  std::copy(p + 2 + uint32_t(slot) * s, p + 2 + uint32_t(slot) * s + kPanelSettingBytes, bytes);
  return true;
}

namespace {

// The item's attribute 113 and its size; null when it has none.
uint8_t* settings_attribute(PictureWindow* w, int32_t id, uint32_t* size) {
  auto* scene = static_cast<SceneRecord*>(w->state.scene);
  ObjectSlot* slot = scene ? object_slot_find(scene, ObjectId(id)) : nullptr;
  if (!slot) return nullptr;
  auto* data = static_cast<uint8_t*>(attribute_find(object_head(slot)->next, kItemSettingsAttribute, 0, nullptr));
  if (data) *size = attribute_header(data)->size;
  return data;
}

void preset_kind_set(PictureWindow* w, int32_t slot, uint32_t bits) {
  uint32_t& kind = w->drawing.preset_kind[slot];
  // Bits outside kPresetKindBits are carried over, and an unchanged kind returns before the
  // redraw.
  const uint32_t next = (kind & ~kPresetKindBits) | bits;
  if (next == kind) return;
  kind = next;
  preset_redraw(w, slot);
}

}  // namespace

void item_panel_settings_store(PictureWindow* w, int32_t id) {
  const int32_t slot = w->current_slot;
  if (!is_object(id) || slot < 0 || slot >= kDrawingStateSlots) return;
  // Connected must be set and not-connected clear. The no-item kind 0xE0 has both bits, giving
  // 0x60 here, and is therefore refused.
  if ((w->drawing.preset_kind[slot] & 0x60) != kPresetConnected) return;
  uint32_t size = 0;
  uint8_t* payload = settings_attribute(w, id, &size);
  // Identical bytes end here too, so the picture is released and the scene notified only after a
  // real change.
  if (!payload || !panel_settings_write(payload, size, slot, w->drawing.bytes)) return;
  auto* scene = static_cast<SceneRecord*>(w->state.scene);
  picture_release(scene, ObjectId(id), 1);
  scene_notify_object(scene, ObjectId(id));
}

uint32_t item_panel_settings_load(PictureWindow* w, int32_t item, int32_t mode) {
  if (item == 0) {
    for (int32_t k = 0; k < kDrawingStateSlots; ++k) preset_kind_set(w, k, kPresetKindBits);
    return 0;
  }
  uint32_t size = 0;
  const uint8_t* payload = settings_attribute(w, item, &size);
  if (!payload) {
    const LevelWindow* l = w->level;
    // The selection's end is exclusive: first 4 and end 5 is one item, end 6 is several.
    const bool several = l && l->selection_end > l->selection_first + 1;
    for (int32_t k = 0; k < kDrawingStateSlots; ++k) preset_kind_set(w, k, several ? kPresetNotConnected : 0xC0);
    return 0;
  }
  const uint8_t set = size >= 2 ? payload[1] : 0;
  for (int32_t k = 0; k < kDrawingStateSlots; ++k)
    preset_kind_set(w, k, (set >> k) & 1 ? kPresetConnected : kPresetNotConnected);
  uint8_t bytes[kPanelSettingBytes];
  // A negative mode updates only the buttons. The panel bytes also stay as they are when the
  // current slot's bit is clear.
  if (mode < 0 || !panel_settings_read(payload, size, w->current_slot, bytes)) return 0;
  uint32_t changes = 0;
  for (int32_t i = 0; i < kPanelSettingBytes; ++i) {
    if (w->drawing.bytes[i] == bytes[i]) continue;
    w->drawing.bytes[i] = bytes[i];
    // Bit 1 is set with every change: byte 0 alone gives 3, byte 5 alone gives 65.
    changes |= 1u | (2u << i);
  }
  return changes;
}

// The titles of the drawing-state file requests (text ids).
constexpr uint32_t kTitleSaveState = 60211, kTitleSaveAllStates = 60213, kTitleLoadState = 60215,
                   kTitleLoadAllStates = 60217;

void drawing_state_action(PictureWindow* w, int32_t slot) {
  if (slot < 0 || slot >= kDrawingStateSlots) return;
  DrawingStateControls& d = w->drawing;
  DrawingStatesOwner& owner = d.states;
  // The owner is filled anew on each call, since the current slot and the panel's attachment may
  // differ from last time.
  owner.window = &w->level->window;
  owner.current = w->current_slot;
  owner.apply = drawing_states_slot_apply;
  owner.has_controls = w->panel.attached;
  const int32_t entry = d.preset_entry[slot];
  switch (entry) {
    case 1:
    case 2:
      if (entry == 1) drawing_state_slot_pack(w, slot);
      else for (int32_t k = 0; k < kDrawingStateSlots; ++k) drawing_state_slot_pack(w, k);
      d.request = FileRequest{};
      d.request.flags = kRequestSave;
      d.request.title = int32_t(entry == 1 ? kTitleSaveState : kTitleSaveAllStates);
      drawing_states_save(&owner, slot, entry == 2, &d.request);
      return;
    case 3:
    case 4:
      // A request of the window that is still open is closed first.
      if (FileRequest* open = w->state.pending_file_request; open && open->selector) file_request_close(open, 0);
      // The request closed above may be this same structure, left from an earlier load, so it is
      // cleared only after the close.
      d.request = FileRequest{};
      d.request.title = int32_t(entry == 3 ? kTitleLoadState : kTitleLoadAllStates);
      w->state.pending_file_request = &d.request;
      drawing_states_load(&owner, slot, entry == 4, &d.request);
      return;
    case 5:
    case 6:
    case 7: {
      // For slot 2, entry 5 gives word 2 and operation 25, entry 6 gives word 0x42 and operation
      // 31. Entry 7 gives 0x80 and 35 whatever the slot.
      const int32_t word = entry == 5 ? slot : entry == 6 ? slot + 0x40 : 0x80;
      const int32_t operation = entry == 5 ? 23 + slot : entry == 6 ? 29 + slot : 35;
      drawing_state_link_run(w, word, operation);
      return;
    }
    default:
      return;
  }
}
