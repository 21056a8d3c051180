// Pixel maps and byte masks held at a size.
#include "capture/canvas_buffers.h"

#include <cstdlib>

uint32_t* pixel_map_hold(PixelMap* map, int64_t words, bool* fresh) {
  if (fresh) *fresh = false;
  const int64_t capacity = map->entry ? map->entry->size : map->allocated;
  if (map->buffer && capacity >= words) return map->buffer;
  PixelMap other;
  pixmap_init(&other);
  other.requested = words;
  if (!pixmap_reserve(&other)) return nullptr;
  pixmap_swap(map, &other);
  pixmap_release(&other);
  if (fresh) *fresh = true;
  return map->buffer;
}

uint8_t* byte_mask_hold(uint8_t** mask, int64_t* capacity, int64_t bytes, bool* fresh) {
  if (fresh) *fresh = false;
  if (*mask && *capacity >= bytes) return *mask;
  std::free(*mask);
  *mask = static_cast<uint8_t*>(std::malloc(size_t(bytes > 0 ? bytes : 1)));
  *capacity = *mask ? bytes : 0;
  if (fresh) *fresh = *mask != nullptr;
  return *mask;
}
