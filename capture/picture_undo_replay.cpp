// Replaying the picture window's undo steps: a rectangle of pixels put back into the work
// picture (cleared when the step carries none), a whole sublayer put back after its sublayer is
// selected again, and a whole attribute chain that replaces the item's.
#include <cstdlib>
#include <cstring>

#include "capture/picture_undo.h"
#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "paint/floating_piece.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"

namespace {

constexpr uint32_t kTransparentWord = 0xFFFF;

SceneRecord* window_scene(const PictureWindowState* window) {
  return static_cast<SceneRecord*>(window->scene);
}

UndoRecord* record_at(MemHandle h) { return static_cast<UndoRecord*>(mem4_translate(h)); }

// Selects the sublayer a step value names (the list rebuilt first when another is selected) and
// loads it into the work picture.
void step_sublayer_select(PictureWindowState* window, uint32_t value) {
  if (picture_step_value(window) != value) sublayer_list_build(window);
  int32_t index = 0;
  for (const SublayerEntry* e = window->sublayers; e; e = e->next, ++index) {
    if (row_is_sublayer(e) && e->stored_data && sublayer_position_code(window, e) == value) {
      window->sublayer_index = index;
      sublayer_picture_load(window);
      return;
    }
  }
  window->sublayer_index = 0;
  window->draw_layer = int32_t(value & 7);
  sublayer_picture_load(window);
}

// Puts a rectangle step's pixels back into the work picture, or clears the rectangle.
uint32_t rectangle_replay(PictureWindowState* window, const UndoRecord* r, const uint8_t* data) {
  uint32_t* work = window->sublayer_picture;
  const int64_t cw = window->canvas_width, ch = window->canvas_height;
  const int64_t x0 = r->values[1], y0 = r->values[2], w = r->values[3], h = r->values[4];
  if (!work || x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > cw || y0 + h > ch) return 0;
  const uint32_t size = r->size - kUndoHeadSize;
  if (size == 0) {
    for (int64_t y = 0; y < h; ++y) {
      uint32_t* row = work + (y0 + y) * cw + x0;
      for (int64_t x = 0; x < w; ++x) row[x] = kTransparentWord;
    }
    return 0x02 | 0x10;
  }
  auto* stored = static_cast<uint32_t*>(std::malloc(size));
  auto* pixels = static_cast<uint32_t*>(std::malloc(uint64_t(w) * uint64_t(h) * 4));
  uint32_t result = 0x10;
  if (stored && pixels) {
    std::memcpy(stored, data, size);
    const int64_t n = picture_encode(stored, size / 4);
    picture_decode_expand_shown(stored, pixels, n, int32_t(w), int32_t(h));
    for (int64_t y = 0; y < h; ++y) {
      std::memcpy(work + (y0 + y) * cw + x0, pixels + y * w, uint64_t(w) * 4);
    }
  }
  std::free(stored);
  std::free(pixels);
  return result;
}

// A chain rebuilt from a kind 1 step's parts; 0 when the parts do not use up the data exactly.
MemHandle chain_rebuild(const uint8_t* data, uint32_t size) {
  MemHandle chain = 0;
  MemHandle* tail = &chain;
  uint32_t at = 0;
  while (at < size) {
    uint32_t words = 0, stored_size = 0;
    if (size - at < kAttributeHeaderSize) break;
    std::memcpy(&words, data + at, 4);
    std::memcpy(&stored_size, data + at + 8, 4);
    const uint64_t part = uint64_t(words) * 4;
    if (part < kAttributeHeaderSize || part > size - at ||
        part != ((kAttributeHeaderSize + uint64_t(stored_size) + 3) & ~uint64_t(3))) {
      break;
    }
    AttributeRecord* record = attribute_add(tail, stored_size);
    if (!record) break;
    record->owner = data[at + 4];
    record->tag = data[at + 5];
    record->subtag = data[at + 6];
    record->flags = data[at + 7];
    std::memcpy(attribute_data(record), data + at + kAttributeHeaderSize, stored_size);
    tail = &record->next;
    at += uint32_t(part);
  }
  if (at != size) {
    chain_free_at(chain);
    return 0;
  }
  return chain;
}

// Replaces the object's chain by the step's; 0x100 (and 0x200 with a new kind letter), or
// STATUS_NONE when the step must stay in the journal.
uint32_t chain_replay(PictureWindowState* window, const UndoRecord* r, const uint8_t* data, bool* keep) {
  SceneRecord* scene = window_scene(window);
  const uint32_t id = window->current_item_id ? window->current_item_id : r->key;
  ObjectSlot* slot = object_slot_find(scene, id);
  if (!slot) {
    *keep = true;
    return 0;
  }
  if ((object_id_of(slot) & ~0xFFFu) != (r->key & ~0xFFFu)) return 0x80;
  if (object_is_container(slot)) {
    undo_select_key(scene, r->key);
    return 0;
  }
  const uint32_t size = r->size - kUndoHeadSize;
  MemHandle chain = size ? chain_rebuild(data, size) : 0;
  if (size && !chain) return 0;
  AttributeRecord* head = object_head(slot);
  const bool kind_changed = head->tag != uint8_t(r->values[1]);
  if (head->tag == 'P' || head->tag == 'X') picture_unload(scene, id);
  chain_free(&head->next, 0);
  head = object_head(slot);
  head->next = chain;
  head->tag = uint8_t(r->values[1]);
  head->subtag = uint8_t(r->values[2]);
  head->owner = uint8_t(r->values[3]);
  head->flags = uint8_t(r->values[4]);
  if (kind_changed) scene_notify_object_and_container(scene, id);
  else scene_notify_object(scene, id);
  return kind_changed ? 0x100 | 0x200 : 0x100;
}

}  // namespace

uint32_t picture_undo_step(PictureWindowState* window, int32_t pop) {
  SceneRecord* scene = window_scene(window);
  if (!scene) return 0;
  const uint32_t item_key = window->current_item_id & ~0xFFFu;
  const uint32_t xsheet_key = picture_selection_key(window);
  MemHandle* link = &scene->undo.first;
  UndoRecord* r = nullptr;
  while (*link) {
    r = record_at(*link);
    const uint32_t key = r->key & ~0xFFFu;
    if (!item_key || key == item_key || r->key == xsheet_key) break;
    link = &r->next;
    r = nullptr;
  }
  if (!r || (r->step & 0x600)) return 0;
  if (r->step != kUndoChain && r->step != kUndoRect && r->step != kUndoWholeSublayer) return 0;
  uint8_t* swapped = r->swap_number ? undo_swap_read(r) : nullptr;
  if (r->swap_number && !swapped) return 0;
  const uint8_t* data = swapped ? swapped + 4 : undo_record_data(r);
  uint32_t result = 0;
  bool keep = false;
  if (r->step == kUndoChain) {
    result = chain_replay(window, r, data, &keep);
  } else {
    if (r->step == kUndoWholeSublayer) {
      step_sublayer_select(window, r->values[0]);
      result |= 0x01;
    }
    result |= rectangle_replay(window, r, data);
  }
  std::free(swapped);
  if (pop == 1 && !keep) undo_record_remove(scene, link);
  return result;
}
