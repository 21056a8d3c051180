// Committing edits into the selected sublayer's chunk, and replaying undo steps.
#include "capture/sublayer_commit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "capture/canvas_buffers.h"
#include "capture/canvas_load.h"
#include "capture/colour_range.h"
#include "capture/picture_undo.h"
#include "capture/selection_masks.h"
#include "capture/sublayers.h"
#include "foundation/byte_order.h"
#include "foundation/handle_memory.h"
#include "foundation/log.h"
#include "image/picture_data.h"
#include "image/run_coded_image.h"
#include "paint/pen_modes.h"
#include "paint/stroke_draw.h"
#include "raster/flat_band_launch.h"
#include "scene/attribute_chain.h"
#include "scene/bitmask_storing.h"
#include "scene/object_store.h"
#include "scene/picture_swap.h"
#include "scene/scene_notify.h"
#include "scene/scene_record.h"
#include "scene/temp_file_numbers.h"
#include "scene/undo_journal.h"

namespace {

constexpr uint32_t kClear = 0x0000FFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kChangedFlag = 0x800;
constexpr uint32_t kDeleteKinds = 0x600;  // bits 9 and 10: not a picture step
constexpr uint8_t kPaintVariant = 2;      // PictureWindowState::paint_variant of the Paint variant
// "The current sublayer contains attached palette data. It is not possible to delete ..."
constexpr uint32_t kTextHasPalette = 0x1001E2;

SublayerCommitHooks& hooks() { return *sublayer_commit_hooks(); }
SceneRecord* scene_of(const PictureWindowState* s) { return static_cast<SceneRecord*>(s->scene); }
void call(PictureWindowState* s, void (*SublayerCommitHooks::*m)(PictureWindowState*)) {
  if (hooks().*m) (hooks().*m)(s);
}

AttributeRecord* chunk_of(const SublayerEntry* row) {
  return row ? static_cast<AttributeRecord*>(const_cast<void*>(row->stored_data)) : nullptr;
}

// The record after which the selected row's chunk lives: the last chunk of an earlier row, else
// the head, passing over the records that follow it and are not chunks.
AttributeRecord* chunk_predecessor(PictureWindowState* s, AttributeRecord* head, const SublayerEntry* selected) {
  AttributeRecord* before = head;
  for (const SublayerEntry* e = s->sublayers; e && e != selected; e = e->next)
    if (row_is_sublayer(e) && chunk_of(e)) before = chunk_of(e);
  if (const AttributeRecord* own = chunk_of(selected)) {
    // The record right before the chunk itself.
    for (AttributeRecord* r = before; r; r = attribute_record(r->next))
      if (attribute_record(r->next) == own) return r;
  }
  for (AttributeRecord* next = attribute_record(before->next); next && next->tag != 'F';
       next = attribute_record(before->next))
    before = next;
  return before;
}

// Decodes a chunk into the raw work picture; a damaged one shows over opaque red.
void chunk_expand(PictureWindowState* s, AttributeRecord* f, uint32_t* work) {
  canvas_chunk_decode(s, f, nullptr, work, s->canvas_width, s->canvas_height);
  expand_runs(work, s->canvas_width, s->canvas_height);
}

// The palette rows under a sublayer name the word that holds their palette: for the first one
// that is the link of the record before it, which moves when that record is replaced or dropped.
void palette_link_move(PictureWindowState* s, const MemHandle* from, const MemHandle* to) {
  for (SublayerEntry* e = s->sublayers; e; e = e->next)
    if (e->stored_data == from) e->stored_data = to;
  if (hooks().palette_link_moved) hooks().palette_link_moved(s, from, to);
}

// Deletes the 'K' records that follow the chunk (editing keeps 8 bits a channel); palettes that
// followed them are then held by the chunk's own link.
void high_colour_drop(PictureWindowState* s, SublayerEntry* row, AttributeRecord* f) {
  if (!(row->kind & kSublayerHighDepth)) return;
  row->kind &= ~kSublayerHighDepth;
  for (AttributeRecord* next = attribute_record(f->next); next && next->tag == 'K'; next = attribute_record(f->next)) {
    palette_link_move(s, &next->next, &f->next);
    attribute_remove(&f->next, next, nullptr);
  }
}

void contents_changed(PictureWindowState* s) {
  SceneRecord* scene = scene_of(s);
  if (!scene) return;
  // The fill's mask describes the picture it was built from; a fill sets the bit again after
  // its own commit. (The Record variant's crop mode shares the bit.)
  if (s->paint_variant == kPaintVariant) s->flags &= ~kPictureFlagFillMaskValid;
  picture_unload(scene, s->current_item_id);
  s->picture_changed = 1;
  s->flags |= kChangedFlag;
  scene_notify_contents(scene, s->current_item_id);
}

// Whether a raw picture holds a palette reference, looked for in flat bands on the band pool.
bool raw_references_any(const uint32_t* work, int64_t n) {
  std::atomic<bool> found{false};
  flat_bands_run(pixel_words_threads(n), n, [&](int64_t first, int64_t end) {
    for (int64_t i = first; i < end && !found.load(std::memory_order_relaxed); ++i)
      if (work[i] < 0x01000000 && work[i] != kClear && work[i] != 0) found.store(true, std::memory_order_relaxed);
  }, int64_t(1) << 12);
  return found.load();
}

// Stores the raw work picture as the row's chunk after its predecessor. The new record is made
// before the old one goes, so that running out of memory keeps the sublayer.
void chunk_store(PictureWindowState* s, AttributeRecord* head, SublayerEntry* row, uint32_t* work) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  // Palette references are looked for in the raw picture: run counts would pass for them.
  const bool references = raw_references_any(work, int64_t(w) * h);
  compress_runs(work, w, h);
  const bool palette_next = row->next && (row->next->kind & kRowPalette);
  const uint8_t subtag = uint8_t((row->kind >> kSublayerModeShift & 7) | (row_layer(row) << kChunkLayerShift) |
                                 (references ? kChunkPaletteRefs : 0) | (palette_next ? 0x80 : 0));
  const int64_t packed = picture_pack(work, w, h);
  const int64_t words = picture_encode(work, packed);
  AttributeRecord* before = chunk_predecessor(s, head, row);
  AttributeRecord* old = chunk_of(row);
  MemHandle fresh = 0;
  AttributeRecord* f = attribute_add(&fresh, uint32_t(words * 4));
  if (!f) {
    log_error("create picture: no memory");
  } else {
    f->tag = 'F';
    f->subtag = subtag;
    f->flags = kPictureChecked;
    std::memcpy(attribute_data(f), work, size_t(words) * 4);
    if (old) {
      // The new record goes right after the old one, which then leaves the chain.
      f->owner = old->owner;
      f->next = old->next;
      old->next = fresh;
      palette_link_move(s, &old->next, &f->next);
      attribute_remove(&before->next, old, nullptr);
    } else {
      f->next = before->next;
      before->next = fresh;
    }
    row->stored_data = f;
  }
  s->flags &= ~kPictureFlagPendingEdit;
  picture_header_summary_update(head);
  contents_changed(s);
}

// Removes the row's chunk; a row followed by a palette keeps a transparent chunk instead.
void chunk_delete(PictureWindowState* s, AttributeRecord* head, SublayerEntry* row, uint32_t* work) {
  AttributeRecord* old = chunk_of(row);
  if (!old) return;
  if (row->next && (row->next->kind & kRowPalette)) {
    if (hooks().message_once)
      hooks().message_once(s, kTextHasPalette, nullptr);
    fill_words(work, kClear, int64_t(s->canvas_width) * s->canvas_height);
    return chunk_store(s, head, row, work);
  }
  AttributeRecord* before = chunk_predecessor(s, head, row);
  attribute_remove(&before->next, old, nullptr);
  row->stored_data = nullptr;
  s->flags &= ~kPictureFlagPendingEdit;
  picture_header_summary_update(head);
  contents_changed(s);
}

// Selects the row of a step value (rebuilding the list when it is not the selected one) and
// decodes it into the work picture.
void step_sublayer_select(PictureWindowState* s, uint32_t value) {
  if (picture_step_value(s) != value) sublayer_list_build(s);
  int32_t index = 0, found = -1;
  uint32_t stored = 0;
  for (SublayerEntry* e = s->sublayers; e; e = e->next, ++index) {
    if (!row_is_sublayer(e) || !chunk_of(e)) continue;
    if (stored == value >> 8) {
      found = index;
      break;
    }
    ++stored;
  }
  if (found >= 0) {
    s->sublayer_index = found;
    if (s->hooks && s->hooks->delete_button_update) s->hooks->delete_button_update(s);
  } else {
    // No stored row: the draw layer's row (the placeholder when it has no chunk) is selected.
    s->sublayer_index = 0;
    draw_layer_select(s, int32_t(value & 0xFF));
    sublayer_list_refresh(s, 0);
  }
  if (s->hooks && s->hooks->list_redraw) s->hooks->list_redraw(s, -1);
  uint32_t* work = pixel_map_hold(&s->work_map, int64_t(s->canvas_width) * s->canvas_height);
  if (!work) return;
  const SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (AttributeRecord* f = row && row_is_sublayer(row) ? chunk_of(row) : nullptr)
    chunk_expand(s, f, work);
  else
    fill_words(work, kClear, int64_t(s->canvas_width) * s->canvas_height);
}

// Puts a rectangle step back into the work picture.
uint32_t rect_replay(PictureWindowState* s, const UndoRecord* r, const uint8_t* data, uint32_t length) {
  const int32_t x0 = int32_t(r->values[1]), y0 = int32_t(r->values[2]);
  const int32_t rw = int32_t(r->values[3]), rh = int32_t(r->values[4]);
  const int32_t w = s->canvas_width, h = s->canvas_height;
  uint32_t* work = s->work_map.buffer;
  if (!work || rw <= 0 || rh <= 0 || x0 < 0 || y0 < 0 || int64_t(x0) + rw > w || int64_t(y0) + rh > h) return 0;
  if (length == 0) {
    for (int32_t y = 0; y < rh; ++y) fill_words(work + int64_t(y0 + y) * w + x0, kClear, rw);
    return kUndoRectCleared;
  }
  const int64_t n = int64_t(rw) * rh;
  auto* part = static_cast<uint32_t*>(std::malloc(size_t(n) * 4));
  auto* stored = static_cast<uint32_t*>(std::malloc(size_t(length + 3) / 4 * 4 + 4));
  if (!part || !stored) {
    std::free(part), std::free(stored);
    return kUndoPixelsRestored;
  }
  std::memcpy(stored, data, length);
  const int64_t words = picture_encode(stored, length / 4);
  fill_words(part, kRed, n);
  if (picture_decode_expand(stored, part, words, rw, rh, nullptr) != STATUS_OK) {
    fill_words(part, kRed, n);
    picture_decode_expand(stored, part, words, rw, rh, nullptr);
  }
  for (int32_t y = 0; y < rh; ++y)
    std::memcpy(work + int64_t(y0 + y) * w + x0, part + int64_t(y) * rw, size_t(rw) * 4);
  std::free(part), std::free(stored);
  return kUndoPixelsRestored;
}

// XORs undo data into a mask of the canvas size, making it (cleared) when absent or too small.
void mask_xor(PictureWindowState* s, uint8_t** mask, int64_t* capacity, const uint8_t* data, uint32_t length) {
  const int64_t n = int64_t(s->canvas_width) * s->canvas_height;
  if (!*mask || *capacity < n) {
    if (!byte_mask_hold(mask, capacity, n)) return;
    std::memset(*mask, 0, size_t(n));
  }
  byte_run_xor(data, length, *mask, n);
}

void selection_drop(PictureWindowState* s) {
  std::free(s->selection_mask);
  s->selection_mask = nullptr;
  s->selection_capacity = 0;
  s->flags &= ~kPictureFlagSelectionActive;
}

// Rebuilds an object's chain from a whole-chain step: false when the parts do not use up the
// data exactly (nothing changes then).
bool chain_replay(AttributeRecord* head, const UndoRecord* r, const uint8_t* data, uint32_t length) {
  MemHandle fresh = 0;
  MemHandle* tail = &fresh;
  uint32_t at = 0;
  while (at < length) {
    if (length - at < kAttributeHeaderSize) break;
    uint32_t words, size;
    std::memcpy(&words, data + at, 4);
    std::memcpy(&size, data + at + 8, 4);
    const uint64_t part = uint64_t(words) * 4;
    if (part < kAttributeHeaderSize || part > length - at || uint64_t(size) + kAttributeHeaderSize > part) break;
    AttributeRecord* c = attribute_add(tail, size);
    if (!c) break;
    std::memcpy(reinterpret_cast<uint8_t*>(c) + 4, data + at + 4, kAttributeHeaderSize - 4 + size);
    c->next = 0;
    tail = &c->next;
    at += uint32_t(part);
  }
  if (at != length) {
    chain_free(&fresh, 0);
    return false;
  }
  chain_free(&head->next, 0);
  head->next = fresh;
  head->tag = uint8_t(r->values[1]);
  head->subtag = uint8_t(r->values[2]);
  head->owner = uint8_t(r->values[3]);
  head->flags = uint8_t(r->values[4]);
  return true;
}

}  // namespace

SublayerCommitHooks* sublayer_commit_hooks() {
  static SublayerCommitHooks h{};
  return &h;
}

uint32_t picture_undo_step(PictureWindowState* s, int32_t pop) {
  SceneRecord* scene = scene_of(s);
  if (!scene) return 0;
  const uint32_t item_key = s->current_item_id, sheet_key = picture_selection_key(s);
  uint32_t bits = 0;
  bool chained = false;
  for (;;) {
    scene->undo.marked_key = item_key;
    MemHandle* link = &scene->undo.first;
    UndoRecord* r = nullptr;
    while (*link) {
      r = static_cast<UndoRecord*>(mem4_translate(*link));
      if (!r) break;
      if ((item_key && r->key == item_key) || (!chained && r->key == sheet_key)) break;
      link = &r->next;
      r = nullptr;
    }
    scene->undo.marked_key = 0;
    if (!r || (r->step & kDeleteKinds)) return bits;
    const MemHandle handle = *link;
    const uint32_t length = r->size - kUndoHeadSize;
    uint8_t* swapped = nullptr;
    const uint8_t* data = undo_record_data(r);
    if (r->swap_number) {
      swapped = undo_swap_read(r);
      data = swapped ? swapped + 4 : nullptr;
    }
    const uint32_t kind = r->step;
    chained = false;
    // A whole-chain step of an object that is gone stays in the journal.
    ObjectSlot* slot = kind == kUndoChain ? object_slot_find(scene, r->key) : nullptr;
    if (kind == kUndoChain && !slot) {
      std::free(swapped);
      return 0;
    }
    if (pop == 1) {
      *link = r->next;
      scene->undo.bytes -= r->size;
    }
    if (!data && length) {
      // A swapped step whose file cannot be read is skipped.
    } else if (kind == kUndoChain) {
      AttributeRecord* head = object_head(slot);
      const uint8_t before = head->tag;
      if (head->tag == 'D') {
        undo_select_key(scene, r->key);
      } else if (r->key != item_key) {
        bits |= kUndoOtherStep;
      } else if (chain_replay(head, r, data, length)) {
        bits |= kUndoChainReplaced | (head->tag != before ? kUndoKindChanged : 0);
        picture_unload(scene, r->key);
        if (head->tag != before)
          scene_notify_object_and_container(scene, r->key);
        else
          scene_notify_contents(scene, r->key);
      }
    } else if (kind == kUndoRect || kind == kUndoWholeSublayer) {
      if (kind == kUndoWholeSublayer) {
        step_sublayer_select(s, r->values[0]);
        bits |= kUndoSublayerLoaded;
      }
      bits |= rect_replay(s, r, data, length);
    } else if (kind == kUndoSelectionCreated || kind == kUndoSelectionDropChained) {
      selection_drop(s);
      selection_operation(s, kSelectionBoundFloating);
      bits |= kUndoSelectionChangedBit;
      chained = kind == kUndoSelectionDropChained;
    } else if (kind == kUndoSelectionChanged || kind == kUndoSelectionChangedChained) {
      mask_xor(s, &s->selection_mask, &s->selection_capacity, data, length);
      s->flags &= ~kPictureFlagSelectionActive;
      selection_operation(s, kSelectionTake);
      bits |= kUndoSelectionChangedBit;
      chained = kind == kUndoSelectionChangedChained;
    } else if (kind == kUndoSelectionInverted) {
      const int64_t n = int64_t(s->canvas_width) * s->canvas_height;
      if (s->selection_mask && s->selection_capacity >= n)
        for (int64_t i = 0; i < n; ++i) s->selection_mask[i] = uint8_t(255 - s->selection_mask[i]);
      s->flags &= ~kPictureFlagSelectionActive;
      selection_operation(s, kSelectionTake);
      bits |= kUndoSelectionChangedBit;
    } else if (kind == kUndoFloatingFromSelection) {
      std::free(s->selection_mask);
      s->selection_mask = s->piece_mask;
      s->selection_capacity = s->floating_capacity;
      s->piece_mask = nullptr;
      s->floating_capacity = 0;
      s->flags &= ~kPictureFlagSelectionActive;
      selection_operation(s, kSelectionTake);
      bits |= kUndoSelectionChangedBit;
    } else if (kind == kUndoFloatingChanged || kind == kUndoFloatingMoved) {
      mask_xor(s, &s->piece_mask, &s->floating_capacity, data, length);
      selection_operation(s, kSelectionBoundFloating);
      bits |= kUndoSelectionChangedBit;
      chained = kind == kUndoFloatingMoved;
    } else if (kind == kUndoFloatingReplaced) {
      std::swap(s->selection_mask, s->piece_mask);
      std::swap(s->selection_capacity, s->floating_capacity);
      if (s->piece_mask) std::memset(s->piece_mask, 0, size_t(s->floating_capacity));
      mask_xor(s, &s->piece_mask, &s->floating_capacity, data, length);
      selection_operation(s, kSelectionBoundFloating);
      s->flags &= ~kPictureFlagSelectionActive;
      selection_operation(s, kSelectionTake);
      bits |= kUndoSelectionChangedBit;
    } else if ((kind == kUndoRampFirst || kind == kUndoRampFirst + 1) && length >= 255 * 4) {
      std::memcpy(s->gradient_tables[kind - kUndoRampFirst] + 1, data, 255 * 4);
      s->tint_key = 0;
      if (hooks().ramp_redraw) hooks().ramp_redraw(s, int32_t(kind - kUndoRampFirst));
      bits |= kUndoRampRestored;
    } else if (kind == 270) {
      if (hooks().vector_replay) chained = hooks().vector_replay(s, data, length);
      bits |= kUndoOtherStep;
    } else if (kind == kUndoSublayerMoved && length >= 4) {
      step_sublayer_select(s, be32_read(data));
      sublayer_operation(s, r->values[0] & 0xFF, kSublayerFollow | kSublayerReplay, r->values[0]);
      bits |= kUndoSublayerOperation;
    } else if (kind == kUndoSublayerMode && length >= 1) {
      step_sublayer_select(s, r->values[0]);
      s->linear_colour_space = (data[0] & kChunkModeBits) == 1;
      sublayer_operation(s, data[0] & 7u, kSublayerReplay | kSublayerSetMode | kSublayerSetVector, r->values[0]);
      bits |= kUndoOtherStep;
    }
    std::free(swapped);
    if (pop == 1) {
      const uint32_t number = r->swap_number;
      mem4_free(handle);
      temp_file_id_free(number, 1);
    }
    if (!chained) return bits;
  }
}

Status picture_compose(PictureWindowState* s, const Rect* rect, int32_t mode) {
  SceneRecord* scene = scene_of(s);
  const bool undo = !rect && mode != kCommitClear;
  if (rect && !(s->flags & kPictureFlagPendingEdit)) return STATUS_OK;
  if (undo && scene) {
    if (mode == kCommitDecode)
      for (auto& point : s->remembered_points) point[0] = point[1] = kNoRememberedPoint;
    bool found = false;
    const uint32_t sheet_key = picture_selection_key(s);
    for (MemHandle h = scene->undo.first; h && !found;) {
      auto* r = static_cast<UndoRecord*>(mem4_translate(h));
      if (!r) break;
      found = (s->current_item_id && r->key == s->current_item_id) || r->key == sheet_key;
      h = r->next;
    }
    if (!found) {
      scene->undo.marked_key = s->current_item_id;
      return STATUS_OK;
    }
  }
  call(s, &SublayerCommitHooks::busy_cursor);
  if (s->flags & kPictureFlagBatch) s->batch_progress = kBatchRunning;
  // The window hears the change of its own scene before anyone else.
  call(s, &SublayerCommitHooks::watcher_first);
  const auto finish = [&](Status status) {
    s->flags &= ~kPictureFlagPendingEdit;
    if (!(s->flags & kPictureFlagBatch)) call(s, &SublayerCommitHooks::press_tracking_stop);
    return status;
  };
  AttributeRecord* head = sublayer_item_head(s);
  if (!head) {
    if (undo && (picture_undo_step(s, 1) & kUndoSelectionChangedBit)) canvas_ensure(s);
    return finish(STATUS_OK);
  }
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  uint32_t* work = s->work_map.buffer;
  if (mode != kCommitClear) {
    bool fresh = false;
    work = pixel_map_hold(&s->work_map, n, &fresh);
    if (!work) {
      log_error("create picture: no memory");
      s->batch_progress = kBatchFailed;
      return finish(STATUS_NO_MEMORY);
    }
    if (fresh && mode == kCommitInPlace) mode = kCommitDecode;
  }
  SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (!row) return finish(STATUS_OK);
  AttributeRecord* f = row_is_sublayer(row) ? chunk_of(row) : nullptr;
  if (f && f->tag != 'F') {
    log_error("create picture: bad list");
    s->batch_progress = kBatchFailed;
    return finish(STATUS_DAMAGED);
  }
  if (mode != kCommitClear) {
    if (f) {
      if (mode != kCommitInPlace) chunk_expand(s, f, work);
      high_colour_drop(s, row, f);
    } else if (mode != kCommitInPlace) {
      fill_words(work, kClear, n);
    }
  }
  if (rect) {
    const int32_t r4[4] = {rect->x1, rect->y1, rect->x2, rect->y2};
    undo_record_rect(s, f ? work : nullptr, r4, kUndoRect);
    pen_mode_apply_rect(s, work, rect);
    chunk_store(s, head, row, work);
    return finish(STATUS_OK);
  }
  if (mode == kCommitClear) {
    if (!f) return finish(STATUS_OK);
    work = pixel_map_hold(&s->work_map, n);
    if (!work) return finish(STATUS_NO_MEMORY);
    chunk_expand(s, f, work);
    undo_record_rect(s, work, nullptr, kUndoWholeSublayer);
    fill_words(work, kClear, n);
    chunk_delete(s, head, row, work);
    return finish(STATUS_OK);
  }
  const uint32_t bits = picture_undo_step(s, 1);
  if (bits & kUndoChainReplaced) {
    // The rows pointed into the records that were replaced.
    sublayer_list_build(s);
    sublayer_list_refresh(s, 0);
    s->flags |= kChangedFlag;
    return finish(STATUS_OK);
  }
  if (bits & (kUndoOtherStep | kUndoSublayerOperation | kUndoRampRestored)) return finish(STATUS_OK);
  // A selection step alone only redraws; chained with a pixel step (an edit inside a selection)
  // the restored pixels are stored as well.
  if (bits & kUndoSelectionChangedBit) canvas_ensure(s);
  if (!(bits & (kUndoSublayerLoaded | kUndoRectCleared | kUndoPixelsRestored))) return finish(STATUS_OK);
  row = sublayer_row_at(s, s->sublayer_index);
  if (!row || !row_is_sublayer(row) || !bits) return finish(STATUS_OK);
  if (bits & kUndoRectCleared) {
    // The first stroke on an empty sublayer is undone by removing the sublayer's chunk.
    chunk_delete(s, head, row, s->work_map.buffer);
    return finish(STATUS_OK);
  }
  chunk_store(s, head, row, s->work_map.buffer);
  return finish(STATUS_OK);
}

void undo_steps_swap(PictureWindowState* s) {
  SceneRecord* scene = scene_of(s);
  if (!scene || !scene->undo.first) return;
  auto* first = static_cast<UndoRecord*>(mem4_translate(scene->undo.first));
  auto* second = first && first->next ? static_cast<UndoRecord*>(mem4_translate(first->next)) : nullptr;
  if (!first || !second) return;
  const uint32_t sheet_key = picture_selection_key(s);
  if (first->key != s->current_item_id || (first->step != kUndoRect && first->step != kUndoWholeSublayer) ||
      second->key != sheet_key || (second->step != kUndoSelectionCreated && second->step != kUndoSelectionChanged))
    return;
  const MemHandle a = scene->undo.first, b = first->next;
  first->next = second->next;
  second->next = a;
  scene->undo.first = b;
  if (s->batch_link) {
    s->flags &= ~(kPictureFlagPatternTaken | kPictureFlagProvisionalEdit);
    picture_compose(s, nullptr, kCommitDecode);
    picture_load_to_canvas(s, kCanvasLoadInfoLine);
  } else {
    second->step = second->step == kUndoSelectionCreated ? kUndoSelectionDropChained : kUndoSelectionChangedChained;
  }
}

namespace {

// The pen settings a batch-list entry sets.
struct PenSettings {
  int32_t size, pressure, mode, slot;
  uint8_t shape, trace_on, fill_inside, line_gradient;
};

PenSettings pen_save(const PictureWindowState* s) {
  return {s->pen_size, s->pen_pressure, s->pen_mode, s->colour_slot_index, s->pen_shape, s->trace_on, s->fill_inside,
          s->line_gradient};
}

void pen_restore(PictureWindowState* s, const PenSettings& p) {
  s->pen_size = p.size, s->pen_pressure = p.pressure, s->pen_mode = p.mode, s->colour_slot_index = p.slot;
  s->pen_shape = p.shape, s->trace_on = p.trace_on, s->fill_inside = p.fill_inside, s->line_gradient = p.line_gradient;
}

// Sets the pen from one 4-byte entry: the size and pressure (bytes 0 and 3), the mode (byte 1
// bits 0-3), the shape byte, the two switches of bit 7 of bytes 1 and 2, the colour slot (byte 2
// bits 0-1 when bit 2 is set) and the third switch (on while byte 2 bit 3 is clear). Byte 1 bit 7
// is "Fill inside", which also draws the stroke without drawing flag 0x80, as the whole-picture
// step does; byte 2 bit 7 is "Trace", whose edge mask the panel prepares before the drawing.
void pen_from_entry(PictureWindowState* s, const uint8_t* e) {
  s->pen_size = e[0];
  s->pen_pressure = e[3];
  s->pen_mode = e[1] & 0x0F;
  s->pen_shape = uint8_t((((e[2] >> 4) * 8) & 0x38) | ((e[1] >> 4) & 7));
  s->fill_inside = (e[1] & 0x80) != 0;
  s->trace_on = (e[2] & 0x80) != 0;
  if (e[2] & 0x04) s->colour_slot_index = e[2] & 3;
  s->line_gradient = (e[2] & 0x08) == 0;
}

}  // namespace

Status picture_script_replay(PictureWindowState* s, const StrokeElement* stroke, int32_t stroke_kind,
                             int32_t drawing_flags) {
  if (!s->batch_list || s->batch_list[0] == 0) return STATUS_NONE;
  AttributeRecord* head = sublayer_item_head(s);
  SublayerEntry* row = sublayer_row_at(s, s->sublayer_index);
  if (!head || !row || !row_is_sublayer(row)) return STATUS_OK;
  AttributeRecord* f = chunk_of(row);
  if (f && f->tag != 'F') {
    log_error("picture script: bad list");
    return STATUS_DAMAGED;
  }
  const int32_t w = s->canvas_width, h = s->canvas_height;
  const int64_t n = int64_t(w) * h;
  uint32_t* work = pixel_map_hold(&s->work_map, n);
  if (!work || !byte_mask_hold(&s->coverage_mask, &s->coverage_capacity, n)) return STATUS_NO_MEMORY;
  if (f)
    chunk_expand(s, f, work);
  else
    fill_words(work, kClear, n);
  const uint32_t count = s->batch_list[0];
  const auto* entries = reinterpret_cast<const uint8_t*>(s->batch_list + 1);
  const PenSettings saved = pen_save(s);
  s->dirty_rect = {0, 0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    pen_from_entry(s, entries + 4 * i);
    StrokeElement element = *stroke;
    pen_stroke_draw(s, &element, stroke_kind, drawing_flags | kStrokeRectOnly);
  }
  const Rect all = s->dirty_rect;
  const int32_t rect[4] = {std::max(all.x1, 0), std::max(all.y1, 0), std::min(all.x2, w), std::min(all.y2, h)};
  undo_record_rect(s, f ? work : nullptr, rect, kUndoRect);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + 4 * i;
    pen_from_entry(s, e);
    if ((e[2] & 0x80) && hooks().pen_prepare && hooks().pen_prepare(s, work) != 0) {
      pen_restore(s, saved);
      return STATUS_NO_MEMORY;
    }
    std::memset(s->coverage_mask, 0, size_t(n));
    s->dirty_rect = {0, 0, 0, 0};
    StrokeElement element = *stroke;
    pen_stroke_draw(s, &element, stroke_kind, (e[1] & 0x80) ? drawing_flags & ~0x80 : drawing_flags);
    const Rect drawn{std::max(s->dirty_rect.x1, 0), std::max(s->dirty_rect.y1, 0), std::min(s->dirty_rect.x2, w),
                     std::min(s->dirty_rect.y2, h)};
    if (drawn.x1 < drawn.x2 && drawn.y1 < drawn.y2) pen_mode_apply_rect(s, work, &drawn);
  }
  pen_restore(s, saved);
  if (f) high_colour_drop(s, row, f);
  chunk_store(s, head, row, work);
  return STATUS_OK;
}

void stroke_path_mark(PictureWindowState* s) {
  const int32_t w = s->canvas_width, h = s->canvas_height;
  if (!s->coverage_mask || w <= 0 || h <= 0) return;
  auto mark = [&](int64_t x, int64_t y) {
    if (x >= 0 && y >= 0 && x < w && y < h) s->coverage_mask[y * w + x] = 6;
  };
  bool have = false;
  int64_t px = 0, py = 0;
  for (const StrokePointBlock* b = s->stroke_points; b; b = b->next)
    for (int32_t i = 0; i < std::min(b->count, 512); ++i) {
      const int64_t x = b->points[i][0], y = b->points[i][1];
      if (have && (x != px || y != py)) {
        // Bresenham from the previous point up to (not including) this one.
        const int64_t dx = std::llabs(x - px), dy = -std::llabs(y - py);
        const int64_t sx = px < x ? 1 : -1, sy = py < y ? 1 : -1;
        int64_t err = dx + dy, cx = px, cy = py;
        while (cx != x || cy != y) {
          mark(cx, cy);
          const int64_t e2 = 2 * err;
          if (e2 >= dy) err += dy, cx += sx;
          if (e2 <= dx) err += dx, cy += sy;
        }
      }
      have = true;
      px = x, py = y;
    }
  if (have) mark(px, py);
}
