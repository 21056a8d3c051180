// The remap table of an exposure column (object ids for cells in the remap form, which keep 24
// modifier bits) and the change window that tells the commit step what the edits changed.
#include <algorithm>
#include <cstring>

#include "scene/exposure_column.h"
#include "scene/scene_record.h"

namespace {
constexpr int kRemapWords = 64;

int remap_free_word(const uint32_t* table) {
  // Word 0 holds the memory handle, which leaves 63 ids and lets 0 mean that the table is full.
  for (int i = 1; i < kRemapWords; ++i) {
    if (table[i] == 0) return i;
  }
  return 0;
}

void note_changed(ExposureColumn* column) {
  if (column->owner) column->owner->flags |= kSceneColumnChanged;
}
}  // namespace

uint32_t column_remap_entry(ExposureColumn* column, uint32_t id) {
  if (!column) return 0;
  // The low 12 bits are not part of the id and are dropped, so codes that differ only there share
  // one word. The result is the word's index in the top byte, ready to be combined with 24
  // modifier bits: word 3 gives 0x03000000. 0 means no entry could be made.
  id &= ~0xFFFu;
  if (!column->remap) {
    MemHandle handle = 0;
    auto* table = static_cast<uint32_t*>(mem4_alloc(kRemapWords * 4, &handle));
    if (!table) return 0;
    std::memset(table, 0, kRemapWords * 4);
    table[0] = handle;
    table[1] = id;
    column->remap = table;
    return 1u << 24;
  }
  uint32_t* table = column->remap;
  for (int i = kRemapWords - 1; i >= 1; --i) {
    if (table[i] == id) return uint32_t(i) << 24;
  }
  int word = remap_free_word(table);
  if (!word) {
    // A full table is compacted with keep set, so it is not freed even when no cell uses it and
    // can still take the new id.
    column_remap_compact(column, 1);
    table = column->remap;
    word = table ? remap_free_word(table) : 0;
    if (!word) return 0;
  }
  table[word] = id;
  return uint32_t(word) << 24;
}

void column_remap_compact(ExposureColumn* column, int keep) {
  uint32_t* table = column->remap;
  if (!table) return;
  bool used[kRemapWords] = {};
  bool any = false;
  for (ExposureBlock* block = column->first_block; block; block = block->next) {
    for (uint32_t i = 0; i < block->count; ++i) {
      uint32_t code = block->runs[i].code;
      if (cell_is_remap(code)) {
        // Only runs already counted in a block mark their word as used. An id that was entered but
        // not yet written to a run is cleared here.
        used[cell_remap_index(code)] = true;
        any = true;
      }
    }
  }
  if (!any && !keep) {
    mem4_free(table[0]);
    column->remap = nullptr;
    return;
  }
  for (int i = 1; i < kRemapWords; ++i) {
    if (!used[i]) table[i] = 0;
  }
}

void column_note_insert(ExposureColumn* column, uint32_t n, uint32_t frame) {
  if (n == 0) return;
  ChangeWindow& w = column->window;
  if (!(column->flags & kColumnWindowSet)) {
    w = {frame, n, n, 0};
    column->flags |= kColumnWindowSet | kColumnNotesFollow;
  } else {
    uint32_t end = w.start + w.length;
    w.inserted += n;
    // The window grows to cover the old range and the new frames. With start 10 and length 5,
    // inserting 3 frames at 12 gives length 8 and at 20 gives 13; at 4 the start becomes 4 and the
    // length 14.
    if (frame > w.start) {
      w.length = frame < end ? w.length + n : frame + n - w.start;
    } else {
      w.length = end + n - frame;
      w.start = frame;
    }
  }
  note_changed(column);
}

void column_note_delete(ExposureColumn* column, uint32_t e, uint32_t frame) {
  if (e == 0) return;
  ChangeWindow& w = column->window;
  if (!(column->flags & kColumnWindowSet)) {
    w = {frame, 0, 0, e};
    column->flags |= kColumnWindowSet | kColumnNotesFollow;
  } else {
    int64_t end = int64_t(w.start) + w.length;
    w.deleted += e;
    // The part of the window behind the deletion, in signed 64 bits so that a deletion reaching
    // past the end gives 0 and does not wrap. For a window from 10 to 20, deleting 4 at 12 leaves
    // 4 behind and 2 in front, length 6; deleting 15 there leaves length 2.
    int64_t after = std::max<int64_t>(end - frame - e, 0);
    if (frame > w.start) {
      w.length = uint32_t((frame - w.start) + after);
    } else {
      w.start = frame;
      w.length = uint32_t(after);
    }
  }
  note_changed(column);
}
