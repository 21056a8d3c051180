// The pre-rendered frame: one record of a compositor context's frame cache, a chain in handle
// memory that the player's render sink writes and frame rendering shows instead of composing.
#pragma once
#include <cstdint>

#include "foundation/handle_memory.h"

// Flags of a record's `words`.
constexpr uint32_t kCacheRaw = 0x80000000;
constexpr uint32_t kCacheKeyUnpacked = 0x40000000;
constexpr uint32_t kCacheDeviceForm = 0x20000000;
constexpr uint32_t kCacheDelta = 0x10000000;
constexpr uint32_t kCacheWordsMask = 0x0FFFFFFF;
constexpr int kCacheHeadWords = 5;

// A pre-rendered frame: one record of a context's frame cache in handle memory, in host order,
// its data words (raw, packed run-coded, delta or the device's own form) following the head.
struct PrerenderedFrame {
  uint32_t next;      // handle of the next record, 0 for the last
  uint32_t link;      // a delta frame's key frame; an interval record's next interval record
  uint32_t words;     // the number of data words or'ed with the kCache flags
  uint32_t hold_end;  // the output frame at which the picture's hold ends
  uint32_t size;      // width << 16 | height
};
static_assert(sizeof(PrerenderedFrame) == 4 * kCacheHeadWords, "the record head is five words");

inline PrerenderedFrame* prerendered_frame(MemHandle handle) {
  return static_cast<PrerenderedFrame*>(mem4_translate(handle));
}
inline uint32_t* prerendered_data(PrerenderedFrame* frame) { return reinterpret_cast<uint32_t*>(frame + 1); }
inline const uint32_t* prerendered_data(const PrerenderedFrame* frame) {
  return reinterpret_cast<const uint32_t*>(frame + 1);
}
