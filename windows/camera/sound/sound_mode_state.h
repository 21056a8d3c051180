// The state of a level window's sound content as its lip-sync editing sees it: the shown sound
// item, the block (the selected span of samples) with its alignment, the selected base point
// and the view of the lip-sync strip that turns samples into pixels.
#pragma once
#include <cstdint>

#include "scene/object_store.h"

struct SceneRecord;

// Units of the block's alignment (the "Align to:" choice).
constexpr uint8_t kAlignSamples = 0;
constexpr uint8_t kAlignFrames = 1;
constexpr uint8_t kAlignSeconds = 2;

// Flags of the block.
constexpr uint32_t kSoundBlockChanged = 0x1;  // the block moved since it was last aligned
constexpr uint32_t kSoundBlockTyped = 0x2;    // the Block start and length fields were typed
constexpr uint32_t kSoundBaseDragStarted = 0x4;  // the present base drag recorded its step

// The window of samples the lip-sync strip shows and where the block lies in it.
struct LipsyncView {
  uint32_t view_start;    // first sample shown
  uint32_t view_samples;  // samples across the inner width
  int32_t inner_width;    // pixels
  uint32_t sample_rate;
  uint32_t frame_rate;     // frames per second x 256
  uint32_t base_position;  // frames are counted from here
  int32_t block_first_x, block_end_x;  // block pixels, from the inner area's left
};

struct SoundModeState {
  SceneRecord* scene;
  ObjectId item_id;   // the shown sound; 0 when none
  uint32_t length;    // its sample count
  uint32_t block_start, block_end;  // [start, end); empty stands for the whole sound
  uint32_t anchor;    // the fixed end while the block is dragged
  uint32_t typed_start, typed_length;  // the Block start and length fields, in the unit
  uint8_t align_mode;
  uint32_t flags;
  int32_t selected_base;   // 1..255, or -1
  char base_name[65];      // the "Base name:" field
  LipsyncView view;
};
