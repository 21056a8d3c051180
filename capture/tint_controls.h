// The onion-skin tint controls of the display settings: four tints (before, keys before, after,
// keys after), each a row of a label, a colour swatch and a hue slider, with a hue ramp above
// them. Hues become the tint colour T and its two companions A and B the onion skin uses; clicks
// on the ramp, the swatches and the sliders set, reset, exchange and copy hues; the rows are
// enabled together with the tint option.
#pragma once
#include <cstdint>

#include "gui/gadget.h"
#include "gui/gadget_value.h"
#include "gui/label.h"
#include "gui/scroller.h"

struct PictureWindowState;

// Gadget codes (the value word of each gadget's value record).
constexpr uint32_t kTintRampCode = 132;
constexpr uint32_t kTintSwatchCode = 133;  // 133 ... 136
constexpr uint32_t kTintSliderCode = 137;  // 137 ... 140

// The tints in row order.
constexpr int32_t kTintBefore = 0, kTintKeysBefore = 1, kTintAfter = 2, kTintKeysAfter = 3;
constexpr int32_t kTintCount = 4;

// The onion skin's colour choice that shows the tints.
constexpr int32_t kOnionTinted = 1;

// Bit 4 of a tint_colours_update request: the hues are also remembered.
constexpr uint32_t kTintRemember = 0x10;

struct TintRow {
  LabelGadget label;
  GadgetValue label_value;
  GadgetRecord swatch;
  GadgetValue swatch_value;  // value word 133 + i
  ScrollerGadget slider;
  RangeValue hue;  // value word 137 + i, position the hue 0 ... 255
};

struct TintControls {
  GadgetRecord ramp;
  GadgetValue ramp_value;  // value word 132
  uint32_t frame_code;     // the theme code whose frame surrounds the ramp
  TintRow rows[kTintCount];
  uint32_t colours[kTintCount][3];  // T, A, B (alpha 0)
  int32_t onion_colours;            // the onion skin's colour choice
  bool settings_shown;              // the display settings are open
  GadgetRecord* tint_option;        // the option whose shown state the rows follow
};

// The three colours of a hue: T, A, B.
void tint_colours_of(int32_t hue, uint32_t out[3]);

// Recomputes the tints selected by bits 0-3; answers the set whose colour changed. Bit 4 also
// remembers the hues in the GUI option bytes 3 to 6.
uint32_t tint_colours_update(PictureWindowState* state, uint32_t request);
// Handles a change notice of a tint gadget (its press for the ramp and the swatches, carrying the
// pointer and buttons): 41487 when a tint changed while the onion skin shows tinted colours.
int32_t tint_controls_event(PictureWindowState* state, MessageRecord* message);
// The drawing callback of the ramp and the swatches.
void tint_swatch_draw(GadgetRecord* gadget);
// Picture fills of the swatches (compositor/display_views.h): the hue ramp, and one colour
// (data: the colour word) in run-coded form.
uint32_t tint_ramp_fill(uint32_t* pixels, int32_t width, int32_t height, const void* data);
uint32_t tint_uniform_fill(uint32_t* pixels, int32_t width, int32_t height, const void* colour);
// Flips the rows' and the ramp's enabled state when it disagrees with the tint option's.
void tint_rows_enable(PictureWindowState* state);

// Sets up the ramp or a swatch as a gadget of the window: drawn by tint_swatch_draw, its press
// sent on as a change notice. owner is the window's picture state.
void tint_gadget_init(GadgetRecord* gadget, GadgetValue* value, WindowRecord* window, PictureWindowState* owner);
