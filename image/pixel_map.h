// Pixel maps and their pool: a PixelMap owns one picture buffer of a requested number of 32-bit
// words. Up to 16 released buffers stay pooled for the next request of a similar size, while a
// budget of 2,500,000 words of pixel-map memory decides when idle buffers are given back. The
// budget never refuses a request: larger pictures get their buffers all the same.
#pragma once
#include <cstdint>

struct PixelPoolEntry;

struct PixelMap {
  PixelPoolEntry* entry;  // pool entry whose buffer this map holds; null when unpooled or none
  uint32_t* buffer;
  int64_t requested;  // words wanted; set by the user before pixmap_reserve
  int64_t allocated;  // words of an unpooled buffer
};

struct PixelPoolEntry {
  PixelMap* owner;   // null when idle or empty
  uint32_t* buffer;  // null when empty
  int64_t size;      // words
};

constexpr int kPixelPoolEntries = 16;
constexpr int64_t kPixelPoolBudget = 2500000;

struct PixelPool {
  PixelPoolEntry entries[kPixelPoolEntries];
  int64_t total;  // words of every pixel-map buffer that exists, pooled or not
};

void pixmap_init(PixelMap* map);
// A buffer of at least map->requested words (contents not kept), or null when no memory can
// be had ("No memory for pixelmap" is logged; callers answer 1000).
uint32_t* pixmap_reserve(PixelMap* map);
void pixmap_release(PixelMap* map);
void pixmap_swap(PixelMap* a, PixelMap* b);

// The pool of the process.
PixelPool* pixel_pool();
// Frees every pooled buffer, detaching the maps that still own one (at module end).
void pixel_pool_free_all();
