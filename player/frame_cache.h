// The render-ahead frame cache of the player: the composed pictures of a range, one per hold,
// kept as run-coded words so that playback of heavy scenes only puts finished pictures on
// screen. It is bounded by a number of pictures and a byte budget; when memory runs short it
// frees everything it holds and gives up, and the player plays by composing again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/status.h"

constexpr uint32_t kCacheMostPictures = 9999;
constexpr uint64_t kCacheDefaultBudget = uint64_t(512) << 20;

struct CachedPicture {
  uint32_t frame;  // first frame the picture shows
  uint32_t hold;   // frames it holds
  int32_t width, height;
  uint32_t word_count;
  uint32_t* words;
};

struct FrameCache {
  CachedPicture* pictures;  // in frame order
  uint32_t count, capacity;
  uint64_t bytes, budget;
  bool gave_up;  // memory or the budget ran out; nothing is held
  void* (*allocate)(size_t bytes);  // malloc unless a test replaces it
};

void frame_cache_init(FrameCache* cache, uint64_t budget);
// Appends a picture after the last one: 0; 41487 when the cache has given up, the count or the
// budget would be exceeded; 1000 when memory ran short. On either failure everything held is
// freed and the cache gives up.
Status frame_cache_add(FrameCache* cache, uint32_t frame, uint32_t hold, int32_t width,
                       int32_t height, const uint32_t* words, uint32_t word_count);
// The picture that shows the frame, or none.
const CachedPicture* frame_cache_find(const FrameCache* cache, uint32_t frame);
// Frees every picture; the cache may be filled again.
void frame_cache_free(FrameCache* cache);
// Frees every picture and gives up: nothing more is added until the cache is freed again.
void frame_cache_give_up(FrameCache* cache);
