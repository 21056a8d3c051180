// The picture window's current item, its fill pattern and its picture handles.
#include "capture/item_switch.h"

#include "capture/picture_registration.h"

#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/canvas_services.h"
#include "capture/sublayers.h"
#include "foundation/handle_memory.h"
#include "foundation/text_tables.h"
#include "image/run_coded_image.h"
#include "player/picture_io.h"
#include "scene/attribute_chain.h"
#include "scene/object_paths.h"
#include "scene/picture_swap.h"
#include "scene/scene_record.h"

namespace {

// Decides which item a picture window works on, keeps one picture swapped in for it, and cuts fill
// patterns out of pictures. picture_item_switch finds the item by mode, swaps pictures, rebuilds
// the sublayer list and reloads the canvas when the shader flag asks for it.
// reference_picture_load runs apart from that path: it puts a canvas-sized picture into the
// window's work map and copies it, cropped and weighted by the selection, into a handle block.
// Both reach the panel through hooks that are tested for null first.
constexpr uint32_t kFollowCursor = 0x2000;
constexpr uint32_t kStripRedraw = 0x4000;
constexpr uint32_t kStripLocked = 0x100;
constexpr uint32_t kDamageRed = 0xFFFF0000;
constexpr int32_t kHandleListFirst = 514;
// "No picture selected. You can only get the pattern from an existing picture type item. ..."
constexpr uint32_t kTextNoPictureForPattern = 0x1001DE;
// "The selected picture sublayer does not exist yet. Draw something on it first."
constexpr uint32_t kTextNoSublayer = 0x1001E0;

ItemSwitchHooks& hooks() { return *item_switch_hooks(); }

void message(PictureWindowState* s, uint32_t text_id) {
  if (hooks().message_once) hooks().message_once(s, text_id, nullptr);
}

void list_hook(PictureWindowState* s, void (*PictureWindowHooks::*member)(PictureWindowState*)) {
  if (s->hooks && s->hooks->*member) (s->hooks->*member)(s);
}

// No item: the list shows the owners only.
void switch_to_none(PictureWindowState* s) {
  // The ids are cleared before the list is built, because the build works from the window's state.
  s->current_item_id = 0;
  s->item_record = 0;
  s->sublayer_built_id = 0;
  sublayer_list_build(s);
  sublayer_list_refresh(s, 0);
  list_hook(s, &PictureWindowHooks::palette_row_activate);
  if (!(s->flags & kPictureFlagListSyncPending)) sublayer_selection_sync(s);
}

}  // namespace

ItemSwitchHooks* item_switch_hooks() {
  static ItemSwitchHooks h{};
  return &h;
}

// Mode 1 takes the cell's object and has no fallback: without one the window shows no item. Mode 0
// tries the cell object for a linked batch window, or the cursor's object when the window follows
// the cursor, and falls back to the item list. Mode 2 goes straight to the list.
void picture_item_switch(PictureWindowState* s, int32_t mode) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  uint32_t e = 0;
  if (mode == 1) {
    if (hooks().cell_object) e = hooks().cell_object(s);
  } else if (mode == 0) {
    if ((s->flags & kPictureFlagBatch) && s->batch_link) {
      if (hooks().cell_object) e = hooks().cell_object(s);
    } else if ((s->window_options & kFollowCursor) && hooks().cursor_object) {
      e = hooks().cursor_object(s);
    }
  }
  if (mode == 2 || (mode == 0 && e == 0)) {
    if (s->window_options & kStripRedraw) {
      if (hooks().strip_redraw) hooks().strip_redraw(s);
      s->window_options &= ~kStripRedraw;
    }
    if (!(s->window_options & kStripLocked) && s->hooks && s->hooks->item_list_reload) {
      e = s->hooks->item_list_reload(s);
      // The item the list shows is the level window's current item, whose neighbours the onion
      // skin shows.
      s->level_item_id = e;
    }
    // A fallback from mode 0 is treated as a list choice from here on, which keeps the name field
    // below from being rewritten.
    mode = 2;
  }
  ObjectSlot* slot = e && scene ? object_slot_find(scene, e) : nullptr;
  AttributeRecord* head = slot ? object_head(slot) : nullptr;
  if (!head) return switch_to_none(s);
  if (mode != 2 && !s->name_field_locked && hooks().name_field_set) {
    char path[kPathTextSize] = "";
    PathContext context = path_context_root(scene);
    if (object_path_build(&context, slot, path) == STATUS_OK) hooks().name_field_set(s, path);
  }
  s->current_item_id = e;
  s->item_record = head->tag == 'P' ? slot->head : 0;
  // A different item invalidates the list built for the old one. The same item with a head that is
  // not 'P' has no picture to show and ends as no item.
  if (e != s->sublayer_built_id) {
    s->sublayer_built_id = 0;
  } else if (head->tag != 'P') {
    return switch_to_none(s);
  }
  if (s->swapped_in_id != e) {
    const uint32_t previous = s->swapped_in_id;
    // The old picture is given back before the new one is swapped in, so the window holds one at a
    // time. The new id is stored before the hook runs, and the hook still gets the old id as an
    // argument.
    if (previous) picture_release(scene, previous, 0);
    picture_swap_in(scene, e);
    s->swapped_in_id = e;
    const bool fit = hooks().item_changed && hooks().item_changed(s, previous, e);
    if (fit && canvas_services()->picture_view_scroll_update) canvas_services()->picture_view_scroll_update(s, -1);
  }
  sublayer_list_build(s);
  if (s->sublayer_index == 0) sublayer_list_refresh(s, 0);
  for (SublayerEntry* row = s->sublayers; row; row = row->next) {
    if (row_is_sublayer(row) && int32_t(row_layer(row)) == s->draw_layer) sublayer_depth_warn(s, row);
  }
  if (s->hooks && s->hooks->list_redraw) s->hooks->list_redraw(s, -1);
  if (!(s->flags & kPictureFlagListSyncPending)) sublayer_selection_sync(s);
  if (s->flags & kPictureFlagShaderReplaced) {
    // Cleared before the reload, so the request is served once. The pending list sync is dropped
    // only on the path without a reload.
    s->flags &= ~kPictureFlagShaderReplaced;
    if (hooks().poll_stop) hooks().poll_stop(s);
    const bool info = (s->flags & 0x8) && !(s->flags & 0x200);
    picture_load_to_canvas(s, info ? kCanvasLoadInfoLine : 0);
    list_hook(s, &PictureWindowHooks::palette_row_activate);
  } else {
    s->flags &= ~kPictureFlagListSyncPending;
  }
}

// With the swapped-in id at 0, the next switch swaps its picture in anew, even when it is the same
// item.
void picture_item_let_go(PictureWindowState* s) {
  auto* scene = static_cast<SceneRecord*>(s->scene);
  if (s->swapped_in_id && scene) picture_release(scene, s->swapped_in_id, 0);
  s->swapped_in_id = 0;
  switch_to_none(s);
}

// The pattern pointer looks into the handle's block, so both are cleared together. Calling it
// without a pattern is harmless.
void fill_pattern_free(PictureWindowState* s) {
  if (s->pattern_handle) mem4_free(s->pattern_handle);
  s->pattern_handle = 0;
  s->pattern = nullptr;
}

void picture_handle_list_free(PictureWindowState* s) {
  if (!s->picture_handles) return;
  // Element 0 holds the number of handles and the handles start at element 514. Zero handles are
  // skipped; the array itself is plain heap memory, unlike the blocks it names.
  const uint32_t n = s->picture_handles[0];
  for (uint32_t i = 0; i < n; ++i)
    if (s->picture_handles[kHandleListFirst + i]) mem4_free(s->picture_handles[kHandleListFirst + i]);
  std::free(s->picture_handles);
  s->picture_handles = nullptr;
}

void reference_picture_load(PictureWindowState* s, int32_t source) {
  if (!s->panel_built) return;
  auto* scene = static_cast<SceneRecord*>(s->scene);
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  if (n <= 0) return;
  uint32_t* work = nullptr;
  if (source == kPatternFromSublayer) {
    if (!s->current_item_id)
      return message(s, kTextNoPictureForPattern);
    SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
    if (!row || !row_is_sublayer(row)) return;
    if (!row->stored_data)
      return message(s, kTextNoSublayer);
    // The old pattern goes only after the source has passed its checks, so a refused request keeps
    // it. From here on, an early return leaves the window without a pattern.
    fill_pattern_free(s);
    work = pixel_map_hold(&s->work_map, n);
    if (!work) return;
    auto* chunk = static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data));
    canvas_chunk_decode(s, chunk, nullptr, work, w, h);
    expand_runs(work, w, h);
  } else if (source == kPatternFromOver || source == kPatternFromUnder) {
    // Source 1 is reference 0 and source 2 is reference 1.
    const int32_t k = source - 1;
    ObjectSlot* slot = scene && s->references[k].id ? object_slot_find(scene, s->references[k].id) : nullptr;
    AttributeRecord* head = slot ? object_head(slot) : nullptr;
    if (!head || head->tag != 'P') {
      if (hooks().bell) hooks().bell(s);
      return;
    }
    fill_pattern_free(s);
    work = pixel_map_hold(&s->work_map, n);
    if (!work) return;
    const Pegbar* pegbar = s->canvas_pegbar_valid ? &s->canvas_pegbar : nullptr;
    const PictureReference& reference = s->references[k];
    // The reference's sublayer set (bit k: sublayer k + 1) as layer options; none draws all.
    const uint32_t layers = reference.sublayer ? uint32_t(reference.sublayer) << 3 : kPictureIoAllLayers;
    // The render registers the picture itself; the last argument is the mask byte, which keeps
    // every pixel.
    const Status rendered = picture_register_render(s, &s->work_map, reference.id, 0xFFFF, w, h, s->picture_aspect,
                                                    pegbar, &reference.placement, layers, kPictureIoNoMask);
    // Fetched again because the render was given the map itself, not the pointer held above.
    work = s->work_map.buffer;
    // A failed render still yields a pattern, in solid red, so the failure is visible.
    if (rendered != STATUS_OK) fill_words(work, kDamageRed, n);
  } else {
    return;
  }
  int32_t x0 = 0, y0 = 0, pw = w, ph = h;
  const uint8_t* mask = nullptr;
  s->shift_x = s->shift_y = 0;
  if ((s->flags & kPictureFlagSelectionActive) && s->selection_mask) {
    mask = s->selection_mask;
    x0 = s->selection_rect.x1;
    y0 = s->selection_rect.y1;
    pw = s->selection_rect.x2 - x0;
    ph = s->selection_rect.y2 - y0;
    if (pw <= 0 || ph <= 0) return;
    // The shift makes the selection's corner fall on a multiple of the pattern size. With x0 = 130
    // and pw = 50, 130 % 50 is 30 and the shift is 20, as 130 + 20 = 150. When x0 is already a
    // multiple, the shift is pw rather than 0.
    s->shift_x = pw - x0 % pw;
    s->shift_y = ph - y0 % ph;
  }
  MemHandle handle = 0;
  auto* block = static_cast<uint32_t*>(mem4_alloc(8 + 4 * uint64_t(pw) * uint64_t(ph), &handle));
  if (!block) return message(s, kTextNoMemoryForOperation);
  // Word 0 keeps the block's own handle, word 1 the width in the low and the height in the high 16
  // bits, and the pixels follow from word 2. A 640 by 480 pattern has 0x01E00280 in word 1.
  block[0] = handle;
  block[1] = uint32_t(pw) | uint32_t(ph) << 16;
  for (int32_t y = 0; y < ph; ++y)
    for (int32_t x = 0; x < pw; ++x) {
      // Picture and mask are both indexed by canvas rows of w pixels; only the block written uses
      // rows of pw.
      const int64_t i = int64_t(y + y0) * w + (x + x0);
      uint32_t p = work[i];
      if (mask) {
        const uint32_t m = mask[i];
        // Pixels outside the mask become 0xFFFF, the same value given below to pixels whose weight
        // scales down to nothing. Mask 255 leaves a pixel as it is.
        if (m == 0) {
          p = 0xFFFF;
        } else if (m != 255) {
          if (p >= 0x01000000) {
            // A pixel with a non-zero top byte has that byte scaled: mask 127 turns 255 into 128 *
            // 255 / 256 = 127. Mask 1 turns 100 into 2 * 100 / 256 = 0, so the pixel becomes
            // 0xFFFF.
            const uint32_t a = (m + 1) * (p >> 24) / 256;
            p = a ? (p & 0x00FFFFFF) | a << 24 : 0xFFFF;
          } else if (p != 0xFFFF) {
            // With a zero top byte, bits 16 to 23 carry the strength and are scaled instead, the
            // other bits staying: mask 63 turns 128 into 64 * 128 / 256 = 32.
            const uint32_t strength = (m + 1) * (p >> 16 & 0xFF) / 256;
            p = strength ? (p & 0xFF00FFFF) | strength << 16 : 0xFFFF;
          }
        }
      }
      block[2 + int64_t(y) * pw + x] = p;
    }
  // The window gets the block only once every pixel is written.
  s->pattern_handle = handle;
  s->pattern = block;
  s->fill_pattern_on = 1;
  s->flags |= kPictureFlagPatternTaken;
  if (hooks().pattern_gadgets_reset) hooks().pattern_gadgets_reset(s);
}
