// The paint module: its start and end (the 'PINT' class, whose settings chunk carries the
// remembered picture settings of capture/picture_settings_chunk.h) and the few values one
// picture window leaves for the next that the chunk does not carry: the cascade slots of the open
// level windows, the capture pegbar and the last pointer point. Where the chunk's record keeps
// them: the last variant in bits 0-1 of its options A, the "Checkered background" flag in bit 6
// of its options C, the onion strength in its own byte. The onion menu byte lives in the picture
// view window's option byte D (bits 3-7), which the file module's chunk carries.
#pragma once
#include <cstdint>

#include "foundation/status.h"

constexpr int32_t kCascadeSlots = 14;
constexpr int32_t kCascadeRemembered = 99;  // the slot of a window placed at the remembered rectangle
constexpr int32_t kPointAbsent = int32_t(0x8FFFFFFF);
constexpr uint8_t kOptionsAVariant = 0x03;
constexpr uint8_t kOptionsCCheckerboard = 0x40;

struct PaintMemory {
  uint32_t cascade_mask;  // bit k: a level window holds cascade slot k
  double pegbar[8];
  int32_t last_point_x, last_point_y;  // kPointAbsent when none
};

PaintMemory* paint_memory();

// Reference counted: the first start does the work (it needs the fx module), the last end undoes it.
Status init_paint();
void exit_paint();
// After a language change: the cached texts of the module are fetched again.
void paint_texts_reload();
