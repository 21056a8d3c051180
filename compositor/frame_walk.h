// What frame rendering carries through the entry walk of one frame, shared by the frame
// pipeline (render_frame.cpp) and the column layer walk (layer_walk.cpp).
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"
#include "compositor/pass_flags.h"

constexpr int kFrameMap = 3;
constexpr int kLaterEntryMap = 4;
constexpr int kLayerMap = 0;
constexpr int kMaskWorkMap = 5;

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
};

// Composes every column layer of the entry into the walk's target. Answers 0, 1000 when a pixel
// map cannot be reserved (the context is marked), or 41487 when the frame was aborted.
Status entry_layers_compose(FrameWalk* walk, CompositorEntry* entry);
// Adds one name and record to the caller's frame-contents lists, when it asked for them.
void frame_contents_add(FrameWalk* walk, const char* name, const void* object, uint32_t code,
                        uint32_t offset, uint32_t length);
