// Pixel maps and byte masks held at a size.
#include "capture/canvas_buffers.h"

#include <cstdlib>

#include "foundation/band_loop.h"
#include "foundation/loop_threads.h"

namespace {

constexpr int64_t kPageBytes = 4096;

// A new buffer is about to be written whole, most often by one thread (a decode): one byte of
// each of its pages is written first in bands on the band pool, so that the system maps its
// pages on every core at once instead of one at a time under the first writer.
void pages_touch(void* buffer, int64_t bytes) {
  auto* p = static_cast<volatile uint8_t*>(buffer);
  const int64_t pages = bytes / kPageBytes;
  const int64_t units = pages >> 6;
  flat_bands_run(loop_thread_count(units > INT32_MAX ? INT32_MAX : int32_t(units)), pages,
                 [&](int64_t first, int64_t end) {
                   for (int64_t k = first; k < end; ++k) p[k * kPageBytes] = 0;
                 });
}

}  // namespace

uint32_t* pixel_map_hold(PixelMap* map, int64_t words, bool* fresh) {
  if (fresh) *fresh = false;
  const int64_t capacity = map->entry ? map->entry->size : map->allocated;
  if (map->buffer && capacity >= words) return map->buffer;
  PixelMap other;
  pixmap_init(&other);
  other.requested = words;
  if (!pixmap_reserve(&other)) return nullptr;
  pages_touch(other.buffer, words * 4);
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
  if (*mask) pages_touch(*mask, bytes);
  if (fresh) *fresh = *mask != nullptr;
  return *mask;
}
