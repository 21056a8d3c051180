// Bitmasks: one bit per pixel in handle memory, rows padded to whole 32-bit words. Pixel (x, y)
// is bit x mod 32 of word y * stride / 4 + x / 32 (bit 0 the leftmost). Users keep the width and
// height; the record keeps the block and its layout.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"
#include "foundation/status.h"

struct Bitmask {
  uint32_t* buffer;  // null when the mask is empty
  MemHandle handle;
  int64_t size;        // bytes: row stride x height
  int32_t row_stride;  // bytes per row: 4 * ceil(width / 32)
};

// The record through which a mask is stored for undo.
struct StoredMask {
  int32_t key_offset;
  int64_t size;
  int32_t row_stride;
};

void bitmask_init(Bitmask* mask);
// Makes the mask width x height with every bit clear, reusing a block of the same size.
// 0, or 1000 with the mask left empty.
Status bitmask_alloc(Bitmask* mask, int32_t width, int32_t height);
void bitmask_free(Bitmask* mask);
// Clears the first n words, or every word when n is 0.
void bitmask_clear(Bitmask* mask, int64_t n);
void bitmask_invert(Bitmask* mask);
// Sets in the target every bit of the source when both hold buffers of the same size.
void bitmask_or(const Bitmask* source, Bitmask* target);
void bitmask_swap(Bitmask* a, Bitmask* b);
void stored_mask_init(StoredMask* stored);
