// Bitmask life cycle and whole-mask operations.
#include "image/bitmask.h"

#include <cstring>

#include "foundation/log.h"

// Manages one block of handle memory per mask, with a null buffer as the sole sign of an empty
// mask. Initialise a record before its first allocation, which reads that pointer to decide
// between reuse and a new block.
void bitmask_init(Bitmask* mask) { mask->buffer = nullptr; }

Status bitmask_alloc(Bitmask* mask, int32_t width, int32_t height) {
  // Rounds the width up to 32 bits: 33 pixels take 64 bits, or 8 bytes. Negative sizes count as 0.
  int64_t stride = ((int64_t(width > 0 ? width : 0) + 31) & ~int64_t(31)) / 8;
  int64_t size = stride * (height > 0 ? height : 0);
  if (mask->buffer && mask->size == size) {
    // Equal size can hide another shape: 64 x 10 and 32 x 20 both take 80 bytes.
    mask->row_stride = int32_t(stride);
    std::memset(mask->buffer, 0, size_t(size));
    return STATUS_OK;
  }
  if (mask->buffer) mem4_free(mask->handle);
  mask->buffer = static_cast<uint32_t*>(mem4_alloc(uint64_t(size), &mask->handle));
  if (!mask->buffer) {
    log_error("No memory for bitmask");
    return STATUS_NO_MEMORY;
  }
  mask->size = size;
  mask->row_stride = int32_t(stride);
  std::memset(mask->buffer, 0, size_t(size));
  return STATUS_OK;
}

void bitmask_free(Bitmask* mask) {
  if (!mask->buffer) return;
  mem4_free(mask->handle);
  mask->buffer = nullptr;
  mask->handle = 0;
}

void bitmask_clear(Bitmask* mask, int64_t n) {
  if (!mask->buffer) return;
  int64_t words = mask->size / 4;
  if (n == 0 || n > words) n = words;
  if (n > 0) std::memset(mask->buffer, 0, size_t(n) * 4);
}

void bitmask_invert(Bitmask* mask) {
  if (!mask->buffer) return;
  int64_t words = mask->size / 4;
  // Padding bits past the width flip too.
  for (int64_t i = 0; i < words; ++i) mask->buffer[i] = ~mask->buffer[i];
}

void bitmask_or(const Bitmask* source, Bitmask* target) {
  if (!source->buffer || !target->buffer || source->size != target->size) return;
  int64_t words = target->size / 4;
  for (int64_t i = 0; i < words; ++i) target->buffer[i] |= source->buffer[i];
}

void bitmask_swap(Bitmask* a, Bitmask* b) {
  // Ownership moves with the records; no pixels are copied.
  Bitmask t = *a;
  *a = *b;
  *b = t;
}

void stored_mask_init(StoredMask* stored) { *stored = StoredMask{0, 0, 0}; }
