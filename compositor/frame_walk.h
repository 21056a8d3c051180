// What frame rendering carries through the entry walk of one frame, shared by the frame
// pipeline (renderer/frame_pipeline.cpp, renderer/entry_passes.cpp) and the column layer walk
// (layer_walk.cpp).
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/compositor_flags.h"
#include "compositor/pass_flags.h"

constexpr int kFrameMap = 3;
constexpr int kLaterEntryMap = 4;
constexpr int kLayerMap = 0;
constexpr int kMaskWorkMap = 5;
constexpr int kGroupMap = 9;
constexpr int kFieldMap = 11;   // the first field of an interlaced frame
constexpr int kEyeMap = 12;     // the first eye of a stereo pair   // a further Cross group pass of a later entry
constexpr int kMultiMap = 10;  // the exposures of a Multi group mixed so far
constexpr int kSmoothMap = 18;  // the previous frame of the edge smoothing

struct FrameWalk {
  CompositorContext* context;
  int32_t width, height;  // the size composed at
  uint32_t aspect;        // the output aspect fraction
  uint32_t pass_flags;
  uint32_t eye_mask;
  uint32_t background;  // of the entry being composed, 0 = transparent
  PixelMap* target;
  int32_t countdown;  // highlight countdown
  int32_t probe_counter;
  int32_t pick;        // probe counter value (2 or more) of the last layer under the probe point
  int32_t list_count;  // frame-contents entries written
  int32_t group;       // the Cross group of the running group pass, -1 none
  bool rewalk;         // the entry is walked again: no frame-contents entries
  bool frame16;        // the frame is built and finished in 16-bit pixels (the 16-bit renderer)
  int64_t frame_words;  // words the frame map holds at least: what the device asked for
};

// Reserves the context's work map `index` for `words` words; without memory the context is
// marked out of memory and the answer is null.
inline uint32_t* work_map_reserve(CompositorContext* context, int index, int64_t words) {
  PixelMap* map = &context->work_maps[index];
  map->requested = words;
  uint32_t* buffer = pixmap_reserve(map);
  if (!buffer) context->flags |= kContextOutOfMemory;
  return buffer;
}

// The words a map of the walk is reserved for: the frame map (map 3) never fewer than the
// device asked for, any other map the words given.
inline int64_t walk_map_words(const FrameWalk* w, const PixelMap* map, int64_t words) {
  return map == &w->context->work_maps[kFrameMap] && w->frame_words > words ? w->frame_words : words;
}

// Composes every column layer of the entry into the walk's target. Answers 0, 1000 when a pixel
// map cannot be reserved (the context is marked), or 41487 when the frame was aborted.
Status entry_layers_compose(FrameWalk* walk, CompositorEntry* entry);
// Adds one name and record to the caller's frame-contents lists, when it asked for them.
void frame_contents_add(FrameWalk* walk, const char* name, const void* object, uint32_t code,
                        uint32_t offset, uint32_t length);
// Adds a column layer (its picture's name and record) to the frame-contents lists and marks it
// listed; nothing during the second eye of a stereo pair or a further walk of the entry.
void layer_contents_add(FrameWalk* w, ColumnLayer* layer);
