// What frame rendering carries through the entry walk of one frame, shared by the frame
// pipeline (render_frame.cpp) and the column layer walk (layer_walk.cpp).
#pragma once
#include <cstdint>

#include "compositor/compositor_context.h"

// Pass flags exchanged with the 16-bit renderer's slot and used by the walk.
constexpr uint32_t kPassNothing = 0x10;
constexpr uint32_t kPassTargetFilled = 0x40;
constexpr uint32_t kPassFrameHolds = 0x200;
constexpr uint32_t kPassGroup = 0x400;
constexpr uint32_t kPassGroupResult = 0x800;
constexpr uint32_t kPassPendingLayer = 0x1000;
constexpr uint32_t kPassFrame16 = 0x2000;
constexpr uint32_t kPassLater16 = 0x4000;
constexpr uint32_t kPassRendererMemory = 0x8000;
constexpr uint32_t kPassCheckerBase = 0x10000;
constexpr uint32_t kPassBlendStack = 0x20000;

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
