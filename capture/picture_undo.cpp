// Undo steps of the picture window filed in the scene's undo journal.
#include "capture/picture_undo.h"

#include <cstdlib>
#include <cstring>

#include "capture/sublayers.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "raster/rect_copy_bands.h"
#include "scene/attribute_chain.h"
#include "scene/scene_record.h"
#include "scene/undo_journal.h"
#include "vector/vx_services.h"

namespace {

// Turns changes to the picture window into steps of the scene's undo journal. A recorder gathers
// five values, gets a data area from picture_step_record, fills it and passes it with the swap
// number to picture_step_finish. The rectangle and chain recorders run that whole path, while
// undo_step_alloc leaves filling and finishing to its caller. If a step cannot be had, these
// recorders clear the window's provisional edit flag.
SceneRecord* window_scene(const PictureWindowState* window) { return static_cast<SceneRecord*>(window->scene); }

// The head's size field serves as the object's id here. Its low 12 bits are dropped, so 0x5003
// gives key 0x5000; replay masks keys the same way before comparing them.
uint32_t object_key(const AttributeRecord* head) { return head->size & ~0xFFFu; }

}  // namespace

// The walk stops at the selected row and the last match wins: with row 3 selected and data in rows
// 0, 2 and 5, row 2 is taken.
uint32_t picture_step_value(const PictureWindowState* window) {
  const SublayerEntry* stored = nullptr;
  int32_t index = 0;
  for (const SublayerEntry* e = window->sublayers; e && index <= window->sublayer_index; e = e->next, ++index) {
    if (row_is_sublayer(e) && e->stored_data) stored = e;
  }
  return stored ? sublayer_position_code(window, stored) : 0;
}

uint8_t* picture_step_record(PictureWindowState* window, uint32_t key, const uint32_t values[5], uint32_t kind,
                             uint32_t size, uint32_t* swap) {
  *swap = 0;
  // *swap is already 0 at this exit, so callers can pass it on even when no data came back.
  SceneRecord* scene = window_scene(window);
  if (!scene) return nullptr;
  uint32_t cap = 0;
  int64_t limit = -1;
  undo_picture_cap(&cap, &limit);
  void* data = undo_record(scene, key, values[0], values[1], values[2], values[3], values[4], kind, size, cap, limit,
                           swap);
  if (!data) undo_select_key(scene, key);
  return static_cast<uint8_t*>(data);
}

void picture_step_finish(uint8_t* data, uint32_t swap) {
  if (data && swap && undo_swap_write(data, swap) != STATUS_OK) undo_swap_discard(data);
}

uint8_t* undo_step_alloc(PictureWindowState* window, int32_t a, int32_t b, int32_t width, int32_t height,
                         uint32_t key, uint32_t kind, uint32_t size, uint32_t* swap) {
  // For rectangle kinds, replay reads a and b as the left and top edges, so this order must match
  // undo_record_rect.
  const uint32_t values[5] = {picture_step_value(window), uint32_t(a), uint32_t(b), uint32_t(width),
                              uint32_t(height)};
  uint8_t* data = picture_step_record(window, key, values, kind, size, swap);
  if (!data) window->flags &= ~kPictureFlagProvisionalEdit;
  return data;
}

void undo_record_rect(PictureWindowState* window, const uint32_t* pixels, const int32_t* rect, uint32_t kind) {
  const int32_t x0 = rect ? rect[0] : 0, y0 = rect ? rect[1] : 0;
  // The right and bottom edges are exclusive: {10, 20, 30, 25} is 20 by 5. Subtracting in 64 bits
  // keeps far-apart corners from overflowing.
  const int64_t width = rect ? int64_t(rect[2]) - x0 : window->canvas_width;
  const int64_t height = rect ? int64_t(rect[3]) - y0 : window->canvas_height;
  if (width <= 0 || height <= 0) {
    window->flags &= ~(kPictureFlagRectWithoutPixels | kPictureFlagProvisionalEdit);
    return;
  }
  uint32_t* map = nullptr;
  uint64_t size = 0;
  // Without pixels the map stays null and the size 0, which replay takes as an order to clear the
  // rectangle.
  if (pixels && !(window->flags & kPictureFlagRectWithoutPixels)) {
    map = static_cast<uint32_t*>(std::malloc(uint64_t(width) * uint64_t(height) * 4));
    if (!map) {
      window->flags &= ~kPictureFlagProvisionalEdit;
      return;
    }
    // The rectangle is not clipped here, so it must lie within the canvas.
    rect_copy_bands(pixels + int64_t(y0) * window->canvas_width + x0, map, int32_t(width), int32_t(height),
                    window->canvas_width, width);
    compress_runs(map, int32_t(width), int32_t(height));
    size = uint64_t(picture_pack(map, int32_t(width), int32_t(height))) * 4;
  }
  // The flag holds for one step only and is used up even if recording fails below.
  window->flags &= ~kPictureFlagRectWithoutPixels;
  const uint32_t values[5] = {picture_step_value(window), uint32_t(x0), uint32_t(y0), uint32_t(width),
                              uint32_t(height)};
  uint32_t swap = 0;
  uint8_t* data = size <= 0xFFFFFFFFu
                      ? picture_step_record(window, window->current_item_id, values, kind, uint32_t(size), &swap)
                      : nullptr;
  if (!data) {
    // An oversized step never reached picture_step_record, so its key has to be marked here.
    if (size > 0xFFFFFFFFu && window_scene(window)) undo_select_key(window_scene(window), window->current_item_id);
    window->flags &= ~kPictureFlagProvisionalEdit;
  } else {
    if (size) std::memcpy(data, map, size);
    picture_step_finish(data, swap);
  }
  std::free(map);
}

void undo_record_chain(PictureWindowState* window, AttributeRecord* head) {
  if (!head) return;
  uint64_t size = 0;
  // This pass only measures. It must round as the writing pass does, or the parts would not fit
  // the data area: 13 bytes take 16.
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    size += (kAttributeHeaderSize + uint64_t(r->size) + 3) & ~uint64_t(3);
  }
  // The head's four fields travel as step values, and its own data is not recorded.
  const uint32_t values[5] = {picture_step_value(window), head->tag, head->subtag, head->owner, head->flags};
  uint32_t swap = 0;
  uint8_t* data =
      size <= 0xFFFFFFFFu ? picture_step_record(window, object_key(head), values, kUndoChain, uint32_t(size), &swap)
                          : nullptr;
  if (!data) {
    if (size > 0xFFFFFFFFu && window_scene(window)) undo_select_key(window_scene(window), object_key(head));
    window->flags &= ~kPictureFlagProvisionalEdit;
    return;
  }
  uint8_t* p = data;
  for (AttributeRecord* r = attribute_record(head->next); r; r = attribute_record(r->next)) {
    const uint32_t part = (kAttributeHeaderSize + r->size + 3) & ~3u;
    std::memcpy(p, r, kAttributeHeaderSize + r->size);
    std::memset(p + kAttributeHeaderSize + r->size, 0, part - kAttributeHeaderSize - r->size);
    // The part's first four bytes become its length in words, 4 for 16 bytes, by which
    // chain_rebuild finds the next part.
    const uint32_t words = part / 4;
    std::memcpy(p, &words, 4);
    p += part;
  }
  picture_step_finish(data, swap);
}

void undo_forget_item(PictureWindowState* window) {
  if (window_scene(window)) undo_select_key(window_scene(window), window->current_item_id);
}

uint32_t picture_selection_key(const PictureWindowState* window) {
  const auto* xsheet = static_cast<const XsheetRecord*>(window->xsheet);
  return xsheet && xsheet->undo_key ? xsheet->undo_key + 128 : 1;
}

void undo_drop_selection_steps(PictureWindowState* window, int32_t mode) {
  SceneRecord* scene = window_scene(window);
  if (!scene || (mode != 1 && mode != 2)) return;
  // Mode 1 also reaches the two kinds above the selection range, 268 and 269.
  undo_drop_steps(scene, picture_selection_key(window), kUndoSelectionFirst,
                  mode == 1 ? kUndoRampLast : kUndoSelectionLast);
}

void picture_undo_services_install() { vx_services()->undo_step_alloc = undo_step_alloc; }
