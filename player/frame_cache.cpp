// The render-ahead frame cache.
#include "player/frame_cache.h"

#include <cstdlib>
#include <cstring>

#include "foundation/log.h"

namespace {

// Keeps copies of rendered pictures for playback, each covering a run of frames, in an array that
// frame_cache_find searches by halves. Pictures must therefore be added in ascending frame order
// without overlap. When the budget, the picture limit or memory runs out, the whole cache is
// dropped and gave_up makes later adds do nothing until frame_cache_free or frame_cache_init.
void give_up(FrameCache* cache, const char* why) {
  frame_cache_free(cache);
  // Set after the call above, which clears the flag.
  cache->gave_up = true;
  log_remark(why);
}

}  // namespace

void frame_cache_init(FrameCache* cache, uint64_t budget) {
  *cache = FrameCache{};
  cache->budget = budget;
  // A replacement allocator must return memory that std::free accepts, since the blocks are
  // released with it.
  cache->allocate = std::malloc;
}

Status frame_cache_add(FrameCache* cache, uint32_t frame, uint32_t hold, int32_t width,
                       int32_t height, const uint32_t* words, uint32_t word_count) {
  if (cache->gave_up) return STATUS_NONE;
  const uint64_t bytes = uint64_t(word_count) * 4;
  // The budget counts picture words only, not the table of entries.
  if (cache->count >= kCacheMostPictures || cache->bytes + bytes > cache->budget) {
    give_up(cache, "render ahead: the frame cache is full; playing without it");
    return STATUS_NONE;
  }
  if (cache->count == cache->capacity) {
    const uint32_t capacity = cache->capacity ? cache->capacity * 2 : 64;
    auto* grown = static_cast<CachedPicture*>(cache->allocate(capacity * sizeof(CachedPicture)));
    if (!grown) {
      give_up(cache, "render ahead: not enough memory for the frame cache; playing without it");
      return STATUS_NO_MEMORY;
    }
    if (cache->count) std::memcpy(grown, cache->pictures, cache->count * sizeof(CachedPicture));
    std::free(cache->pictures);
    cache->pictures = grown;
    cache->capacity = capacity;
  }
  // An empty picture still asks for 4 bytes, because malloc may answer null for a size of 0 and
  // that would look like a failure.
  auto* copy = static_cast<uint32_t*>(cache->allocate(bytes ? bytes : 4));
  if (!copy) {
    give_up(cache, "render ahead: not enough memory for the frame cache; playing without it");
    return STATUS_NO_MEMORY;
  }
  std::memcpy(copy, words, bytes);
  cache->pictures[cache->count++] = {frame, hold, width, height, word_count, copy};
  cache->bytes += bytes;
  return STATUS_OK;
}

const CachedPicture* frame_cache_find(const FrameCache* cache, uint32_t frame) {
  uint32_t lo = 0, hi = cache->count;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    const CachedPicture& p = cache->pictures[mid];
    // A picture at frame 10 with hold 3 answers for 10, 11 and 12; frame 13 continues in the upper
    // half.
    if (frame < p.frame)
      hi = mid;
    else if (frame >= p.frame + p.hold)
      lo = mid + 1;
    else
      return &p;
  }
  return nullptr;
}

// The budget and allocator survive, so the cache can be filled again without another init.
void frame_cache_free(FrameCache* cache) {
  for (uint32_t i = 0; i < cache->count; ++i) std::free(cache->pictures[i].words);
  std::free(cache->pictures);
  cache->pictures = nullptr;
  cache->count = cache->capacity = 0;
  cache->bytes = 0;
  cache->gave_up = false;
}

void frame_cache_give_up(FrameCache* cache) {
  if (cache->gave_up) return;
  give_up(cache, "render ahead: the frame cache was dropped; playing without it");
}
