// The pixel map pool.
#include "image/pixel_map.h"

#include <cstdlib>

#include "foundation/log.h"

namespace {

// Lends word buffers to pixel maps and keeps released ones for reuse. A reserve tries the buffer
// the map already holds, then an idle entry, then the heap. While a pooled buffer is held, map and
// entry point at each other, so a holding map changes place only through pixmap_swap. The total
// covers pooled and unpooled buffers and must move with each allocation and free.
PixelPool g_pool;

uint32_t* heap_words(int64_t words) {
  // The bound keeps the byte count, four per word, from wrapping size_t.
  if (words < 0 || uint64_t(words) > (SIZE_MAX >> 2) - 1) return nullptr;
  // A request for 0 words still takes one, because malloc(0) may answer null and null means
  // failure here.
  return static_cast<uint32_t*>(std::malloc(size_t(words > 0 ? words : 1) * sizeof(uint32_t)));
}

// Leaves the owner alone: pixmap_reserve empties an entry this way while its map keeps it for the
// next buffer.
void entry_free(PixelPoolEntry* entry) {
  std::free(entry->buffer);
  g_pool.total -= entry->size;
  entry->buffer = nullptr;
  entry->size = 0;
}

void idle_entries_free() {
  for (PixelPoolEntry& entry : g_pool.entries)
    if (entry.buffer && !entry.owner) entry_free(&entry);
}

// The heap block, retried once after the idle buffers have been given back.
uint32_t* words_alloc(int64_t words) {
  uint32_t* buffer = heap_words(words);
  if (!buffer) {
    idle_entries_free();
    buffer = heap_words(words);
  }
  return buffer;
}

// The map ends up holding nothing and a given entry is free for others. The request is cleared
// too, so it must be set again before another reserve.
uint32_t* reserve_failed(PixelMap* map, PixelPoolEntry* entry) {
  if (entry) entry->owner = nullptr;
  map->entry = nullptr;
  map->buffer = nullptr;
  map->allocated = 0;
  map->requested = 0;
  log_error("No memory for pixelmap");
  return nullptr;
}

uint32_t* after_allocation(PixelMap* map) {
  // The new buffer survives this pass, being either owned or outside the table.
  if (g_pool.total > kPixelPoolBudget) idle_entries_free();
  return map->buffer;
}

uint32_t* allocate_pooled(PixelMap* map, PixelPoolEntry* entry, int64_t r) {
  entry->owner = map;  // not idle while the heap is asked
  uint32_t* buffer = words_alloc(r);
  if (!buffer) return reserve_failed(map, entry);
  entry->buffer = buffer;
  entry->size = r;
  map->entry = entry;
  map->buffer = buffer;
  g_pool.total += r;
  return after_allocation(map);
}

uint32_t* allocate_unpooled(PixelMap* map, int64_t r) {
  uint32_t* buffer = words_alloc(r);
  if (!buffer) return reserve_failed(map, nullptr);
  map->entry = nullptr;
  map->buffer = buffer;
  map->allocated = r;
  g_pool.total += r;
  return after_allocation(map);
}

}  // namespace

void pixmap_init(PixelMap* map) { *map = PixelMap{nullptr, nullptr, 0, 0}; }

uint32_t* pixmap_reserve(PixelMap* map) {
  int64_t r = map->requested > 0 ? map->requested : 0;
  if (map->buffer && map->entry) {
    PixelPoolEntry* entry = map->entry;
    int64_t s = entry->size;
    // Some excess is tolerated to avoid reallocating: for r = 1,600,000 a buffer of up to
    // 1,799,999 words is kept.
    if (r <= s && s <= r + r / 16 + 99999) return map->buffer;
    entry_free(entry);
    map->buffer = nullptr;
    return allocate_pooled(map, entry, r);
  }
  if (map->buffer) {
    int64_t a = map->allocated;
    // For r = 1000, sizes 1000 to 1999 are kept; r = 0 keeps none.
    if (r <= a && a < 2 * r) return map->buffer;
    std::free(map->buffer);
    g_pool.total -= a;
    map->buffer = nullptr;
    map->allocated = 0;
    return allocate_unpooled(map, r);
  }
  PixelPoolEntry* best = nullptr;     // smallest idle entry that fits; the later on ties
  PixelPoolEntry* largest = nullptr;  // largest idle entry too small; the earlier on ties
  PixelPoolEntry* empty = nullptr;    // first empty entry
  for (PixelPoolEntry& entry : g_pool.entries) {
    if (!entry.buffer) {
      if (!empty) empty = &entry;
      continue;
    }
    if (entry.owner) continue;
    if (entry.size >= r) {
      if (!best || entry.size <= best->size) best = &entry;
    } else if (!largest || entry.size > largest->size) {
      largest = &entry;
    }
  }
  // The total stays as it is, since idle buffers are already counted.
  if (best) {
    best->owner = map;
    map->entry = best;
    map->buffer = best->buffer;
    return map->buffer;
  }
  if (largest) {
    entry_free(largest);
    return allocate_pooled(map, largest, r);
  }
  // Here every entry with a buffer is owned. An unpooled buffer goes back to the heap on release.
  if (g_pool.total >= kPixelPoolBudget || !empty) return allocate_unpooled(map, r);
  return allocate_pooled(map, empty, r);
}

void pixmap_release(PixelMap* map) {
  if (!map->buffer) return;
  map->requested = 0;
  if (map->entry) {
    PixelPoolEntry* entry = map->entry;
    entry->owner = nullptr;
    map->entry = nullptr;
    map->buffer = nullptr;
    if (g_pool.total > kPixelPoolBudget) entry_free(entry);
    return;
  }
  std::free(map->buffer);
  g_pool.total -= map->allocated;
  map->buffer = nullptr;
  map->allocated = 0;
}

void pixmap_swap(PixelMap* a, PixelMap* b) {
  PixelMap t = *a;
  *a = *b;
  *b = t;
  // The entries still name the former holders until their owners are set again.
  if (a->buffer && a->entry) a->entry->owner = a;
  if (b->buffer && b->entry) b->entry->owner = b;
}

PixelPool* pixel_pool() { return &g_pool; }

// Unpooled buffers are not touched; their maps must release them.
void pixel_pool_free_all() {
  for (PixelPoolEntry& entry : g_pool.entries) {
    if (!entry.buffer) continue;
    if (entry.owner) {
      entry.owner->buffer = nullptr;
      entry.owner->entry = nullptr;
      entry.owner = nullptr;
    }
    entry_free(&entry);
  }
}
