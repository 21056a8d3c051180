// The picture window's remembered settings and their settings chunk 'PINT' in the window-layout
// file: the first level window's placement, the capture parameters of up to three digitizers, the
// capture options, the side-panel choices and two dialog values and a dialog size. The values
// live in one record between picture windows: the chunk reader fills it at start-up, the chunk
// writer reads it at the end, and the picture windows and the capture page take values from it
// and give them back.
#pragma once
#include <cstdint>

#include "capture/capture_parameters.h"

struct PictureWindowState;

struct PictureSettings {
  // The first level window's rectangle; width -1 when none is stored. placement_used is set
  // once the first level window took it.
  int32_t level_x, level_y, level_width, level_height;
  uint8_t placement_used;
  uint16_t level_layout;  // the level window's layout value plus 1 (0 not set)
  uint16_t pane_width;    // its side pane's width plus 1 (0 not set)
  uint16_t resolution;    // capture parameter 18
  uint16_t field_aspect;  // capture parameter 21 plus 100
  uint8_t level_mode;     // bits 0-5 the level window mode, bit 6 a view flag
  uint8_t options_a, options_b, options_c;  // capture options (see the chunk's layout)
  CaptureParameterMemory memory;  // up to three parameter sets with their digitizer tags
  uint16_t field_width, field_height;
  uint8_t transparency;
  int32_t dialog_value1, dialog_value2;  // remembered panel values; -1 when not set
  uint8_t panel[7];  // side-panel bytes 7 to 13 of the chunk's tail
  int32_t new_picture_width, new_picture_height;  // the "Create new picture" dialog; -1 none
  // The onion opacity slider less 128. It follows the tail in one more byte when the length byte
  // has room for it (fewer than three parameter sets); a chunk without it leaves the value.
  int8_t onion_strength;
  // Kept between windows only: the six drawing states and eight further slot numbers (-1 none).
  uint8_t drawing_states[6][56];
  int32_t slots[8];
};

// Capture options A: bit 2 averaging, bit 7 mirror vertically, bits 3-6 a side-panel value.
constexpr uint8_t kOptionsAAverage = 0x04, kOptionsAMirrorY = 0x80, kOptionsAPanelMask = 0x78;
// Capture options B: rotation in bits 0-2 (bit 6 set for the choices 8 and 9), sublayer choice
// in bits 3-5, bit 7 the shadow mask.
constexpr uint8_t kOptionsBRotationHigh = 0x40, kOptionsBShadowMask = 0x80;
// Capture options C: bit 0 white paper, bit 2 colour mode, bit 3 negative, bit 5 mirror
// horizontally; bits 1, 4 and 7 further capture-page options.
constexpr uint8_t kOptionsCWhitePaper = 0x01, kOptionsCColour = 0x04, kOptionsCNegative = 0x08,
                  kOptionsCMirrorX = 0x20, kOptionsCDependent = 0x80;

// The chunk's length byte with one parameter set, and what each further set adds.
constexpr int32_t kPictureChunkLength = 111;
constexpr int32_t kPictureChunkSetLength = 72;
// The byte of the onion strength after the tail, and the largest length it still fits in.
constexpr int32_t kPictureChunkOnionLength = 1;
constexpr int32_t kPictureChunkLengthMax = 255;

// The record the chunk reads into and writes from.
PictureSettings* picture_settings();
// The values of a first run: no placement, no dialog values, the default parameter memory.
void picture_settings_reset();

// Without a chunk: builds the chunk in the shared scratch buffer from the remembered values and
// answers it (tag left to the caller; the active digitizer's tag stands in for a first set
// without one). With a chunk (length byte plus 6 bytes long): reads it into the remembered
// values, scaling positions by the ratios in eighths; a length byte of 90 or less is ignored.
uint8_t* picture_settings_chunk(uint8_t* chunk, int32_t x_ratio, int32_t y_ratio);

// A new window (rebuild 0) takes the drawing states and side-panel values; either way the
// window's transient tool state is reset and its side panel built.
void picture_settings_restore(PictureWindowState* state, int32_t rebuild);
// The closing window's current drawing state is stored into its slot, the remembered values are
// taken back from it, and its gadgets and resources are released.
void picture_settings_remember(PictureWindowState* state);

// The capture options of the remembered record applied to, and taken back from, a picture
// window's capture state: the options' parameters and choices, and the parameter memory.
void picture_settings_capture_restore(PictureWindowState* state);
void picture_settings_capture_remember(const PictureWindowState* state);
