// The paint module: its start and end (the 'PINT' class whose settings chunk carries the values
// one picture window leaves for the next) and PaintMemory, those remembered values: the last
// variant, top-bar strengths, the capture adjustments of the last three digitizers, the capture
// pegbar, the drawing-state slots, and the placement memory of level windows.
#pragma once
#include <cstdint>

#include "foundation/status.h"

// The seventeen capture adjustment values of one digitizer.
constexpr int32_t kCaptureParameterCount = 17;
struct CaptureParameterSet {
  uint32_t values[kCaptureParameterCount];
};
// A device's pair: the default half first, then the current half.
struct CaptureParameterPair {
  CaptureParameterSet defaults, current;
};

constexpr int32_t kDrawingStateBytes = 56;
constexpr int32_t kDrawingStateSlots = 6;
constexpr int32_t kTabletDevices = 8;
constexpr int32_t kCascadeSlots = 14;
constexpr int32_t kCascadeRemembered = 99;  // the slot of a window placed at the remembered rectangle
constexpr int32_t kPointAbsent = int32_t(0x8FFFFFFF);

struct PaintMemory {
  uint32_t mode_word;   // bits 0-1 the last variant; bit 2 averaging filter; bit 7 mirror vertically
  uint8_t flag_byte;    // 0x40 "Checkered background"; the capture switches in the other bits
  int8_t onion_strength;  // slider 124 less 128
  // Bit 3 the "=" toggle; bits 4-5 the "after" choice XOR 2; bits 6-7 the "before" choice XOR 2.
  uint8_t onion_menu;
  CaptureParameterPair capture_pairs[3];
  uint32_t device_tags[3];  // the first pair belongs to the device used last
  double pegbar[8];
  uint8_t drawing_states[kDrawingStateSlots][kDrawingStateBytes];
  int32_t tablet_slots[kTabletDevices];  // -1 none
  // Level window placement.
  uint32_t cascade_mask;  // bit k: a level window holds cascade slot k
  int32_t level_x, level_y, level_width, level_height;  // width -1: none remembered
  uint8_t level_mode;     // content mode (low 6 bits) and 0x40 for view flag bit 0
  int32_t level_sizers[2];  // the side pane width and the lower part height, each plus one
  int32_t dialog_width, dialog_height;  // the create-picture dialog; width -1 none
  int32_t last_point_x, last_point_y;   // kPointAbsent when none
};

PaintMemory* paint_memory();

// The built-in adjustment set and each value's upper bound.
extern const CaptureParameterSet kCaptureParametersBuiltIn;
extern const CaptureParameterSet kCaptureParameterBounds;
// Every value above its bound takes the bound.
void capture_parameters_clamp(CaptureParameterSet* set);

// Reference counted: the first start does the work (it needs the fx module), the last end undoes it.
Status init_paint();
void exit_paint();
// After a language change: the cached texts of the module are fetched again.
void paint_texts_reload();
// The class handler of the 'PINT' chunk: with no chunk it answers none (nothing is written yet);
// a read chunk is left alone.
uint8_t* paint_settings_chunk(uint8_t* chunk, int32_t horizontal, int32_t vertical);
