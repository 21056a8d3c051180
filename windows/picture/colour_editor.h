// The colour editor of the Paint side panel: the seven colour sliders with their number fields,
// the colour ramps behind them, the four pen slots and the target colour with their colour
// actions and context menu, "Palette colors" and "Linear color space". It keeps the colour model:
// the conversions between RGB and HSV and the arithmetic of a drag in a ramp's field.
#pragma once
#include <cstdint>

#include "windows/picture/colour_slot_looks.h"

struct MessageRecord;
struct PictureWindow;

// Slider rows of the editor: alpha, red, green, blue, hue, saturation, value.
enum ColourRow : int32_t { kRowAlpha, kRowRed, kRowGreen, kRowBlue, kRowHue, kRowSaturation, kRowValue };

// Ramp redraw bits: a channel that changed (red 1, green 2, blue 4) redraws the ramps that show
// it; hue 0x40, saturation 0x10 and value 0x20 name the hue, saturation and value ramps.
constexpr uint32_t kRampBitRed = 0x1, kRampBitGreen = 0x2, kRampBitBlue = 0x4;

// A ramp's drag word: bits 0..11 the position along the ramp (0..4095), bits 16..23 the amount
// (0 at the field's top row, 255 at its bottom row, the colour itself); bit 24 marks a drag.
constexpr uint32_t kRampDragMark = 0x1000000;

// The slot context menu's answer code and entries.
constexpr uint32_t kSlotMenuCode = 99;
constexpr int32_t kSlotMenuEntries = 5;

// What the editor keeps beside the sliders.
struct ColourEditor {
  uint32_t colour_memory;   // the colour the toggle actions bring back; 0 or 0xFFFF none
  uint8_t selection_basis;  // 0 none, n: slot n - 1 is the selection basis
  uint8_t slot_menu_pending;  // n + 1 while slot n's context menu is open
  uint32_t ramp_snapshot;   // the colour the drag started from (ARGB, or H << 16 | S << 8 | V)
  const char* slot_menu[kSlotMenuEntries + 1];
  SlotSwatchLook swatches[5];  // the pen slots' and the target's looks
};

// The number fields, the sliders and the ramps show the values the sliders hold (the number
// fields take them first).
void colour_editor_show(PictureWindow* window);

// The target colour takes c with its direct colour; the level window's target word follows (its
// colour-usage view matches it) and the pending target pick is over.
void picture_target_set(PictureWindow* window, uint32_t c, uint32_t direct);

// The colour copied with "Copy this color" (shared by every picture window; 0 none).
uint32_t copied_colour();
void copied_colour_set(uint32_t colour);

// Recomputes hue, saturation and value from the sliders, redraws those that changed and answers
// the ramp bits of the change (0x70 hue, 0x60 saturation, 0x50 value, or'ed).
uint32_t colour_hsv_refresh(PictureWindow* window);
// Red, green and blue from the hue, saturation and value sliders; the slot takes the colour.
void colour_from_hsv(PictureWindow* window);
// The integer HSV to RGB of the editor: hue 0..359, saturation and value 0..100.
void hsv_to_panel_rgb(int32_t hue, int32_t saturation, int32_t value, int32_t* r, int32_t* g, int32_t* b);
// Redraws the ramps that depend on the changed components (the alpha ramp always).
void colour_ramps_redraw(PictureWindow* window, uint32_t bits);
// Red, green and blue all become v.
void colour_set_grey(PictureWindow* window, int32_t v);
// A drag in the field of the alpha ramp (fixed 0), the red (4), green (2) or blue (1) ramp.
void colour_ramp_mix(PictureWindow* window, int32_t fixed, uint32_t word);
// The value (1..255, 0 left of the track) a pointer at x stands for on a ramp of left edge left
// and width, inside a frame of frame pixels plus margin.
int32_t ramp_value_at(int32_t margin, int32_t frame, int32_t left, int32_t width, int32_t x);
// The same to max; with a drag word the complement of the word's position scaled to max.
int32_t ramp_value_at_max(int32_t frame, int32_t left, int32_t width, int32_t x, int32_t max, uint32_t word);
// The drag word of a pad position (py << 12 | px, 0..4095 each) in a ramp's field.
uint32_t ramp_drag_word(uint32_t pad_position);

// The editor's gadgets (200..210, 239, 300..306, 310..314, 321) and the slot menu's answer;
// false for other codes.
bool colour_editor_event(PictureWindow* window, MessageRecord* message, uint32_t code);
// A colour action (paint_color_black, _transparent, _gray, _swap) on slot 0..4, as a click on the
// slot bound to it: the slot takes the action's colour, or its remembered colour back.
void colour_slot_action(PictureWindow* window, int32_t slot, uint32_t action);
// The colour actions of keys: paint_pen1..4, paint_opaque, paint_transparent; false for others.
bool colour_editor_action(PictureWindow* window, uint32_t action);
// The stops of the alpha slider (from its present value c) and of a red, green or blue slider
// (the other channels' values as further stops): mode 0 jumps down, 3 up, other modes answer
// proposed.
uint32_t alpha_slider_stops(uint32_t c, uint32_t mode, uint32_t proposed);
uint32_t colour_slider_stops(uint32_t c, uint32_t mode, uint32_t proposed, const uint32_t stops[3]);
// After each build: the alpha and colour sliders get their stops, the slot buttons their
// handler (which hands the pointer to their open context menu) and their swatches.
void colour_editor_gadgets_install(PictureWindow* window);
